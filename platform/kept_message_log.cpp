/*
 * Keeps messages and stream text in the order they came. Stream text written since the last
 * message becomes its own entry before each message and before replay, so WriteInto reproduces
 * their interleaving.
 */
#include "platform/kept_message_log.h"

#include <ostream>

void KeptMessageLog::KeepStreamText() {
    std::string text = m_stream.str();
    if (text.empty()) return;
    m_entries.push_back({false, 0, false, std::move(text)});
    m_stream.str(std::string());
    m_stream.clear();
}

void KeptMessageLog::LogMessage(unsigned messageId, const char* detail) {
    KeepStreamText();
    m_entries.push_back({true, messageId, detail != nullptr, detail ? detail : ""});
}

void KeptMessageLog::ClearLog() {
    m_entries.clear();
    m_stream.str(std::string());
    m_stream.clear();
}

bool KeptMessageLog::IsEmpty() const {
    return m_entries.empty() && m_stream.str().empty();
}

void KeptMessageLog::WriteInto(IMessageLog& window) {
    KeepStreamText();
    window.ClearLog();
    for (const Entry& e : m_entries) {
        // hasDetail gives back a null detail as null, not as an empty string.
        if (e.isMessage)
            window.LogMessage(e.messageId, e.hasDetail ? e.text.c_str() : nullptr);
        else
            window.GetStream() << e.text << std::flush;
    }
    window.AutoShow();
}
