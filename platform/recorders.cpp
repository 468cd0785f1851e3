/*
 * Keeps a message log as text: each logged message appends a tab-led line, records its zero-based
 * line index with its help context, and Lines and IsEmpty read that text back split at LF.
 */
#include "platform/recorders.h"

#include "res/string_table.h"

#include <algorithm>

void RecordingMessageLog::LogMessage(unsigned messageId, const char* detail) {
    m_stream << '\t' << LoadString(messageId);
    if (detail) m_stream << detail;
    m_stream.flush();
    // The caret stands on the last line of the text written so far.
    const std::string text = m_stream.str();
    const int line = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    // Only the first 50 messages get a help entry; later ones are still logged.
    if (m_help.size() < 50) m_help.push_back({line, HelpContextOfMessage(messageId)});
    m_stream << std::endl;
}

bool RecordingMessageLog::IsEmpty() const {
    const std::vector<std::string> lines = Lines();
    // A single line under two characters, such as a lone tab, counts as empty.
    return lines.empty() || (lines.size() == 1 && lines[0].size() < 2);
}

std::vector<std::string> RecordingMessageLog::Lines() const {
    std::vector<std::string> lines;
    const std::string text = m_stream.str();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        // A trailing LF adds no empty last line.
        if (nl == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}
