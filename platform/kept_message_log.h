#pragma once
// A message window's log kept for a window that does not exist yet: a design
// is opened and computed before its window is built, and the messages of
// that pass are shown in the window when it comes, as if written there.

#include "platform/view_interfaces.h"

#include <sstream>
#include <string>
#include <vector>

class KeptMessageLog : public IMessageLog {
public:
    void LogMessage(unsigned messageId, const char* detail) override;
    std::ostream& GetStream() override { return m_stream; }
    void ClearLog() override;
    // Nothing is shown yet: the window applies its Auto Show when written into.
    void AutoShow() override {}
    bool IsEmpty() const override;

    // Writes what was kept into the window in the order it came (the window
    // cleared first), then applies the window's Auto Show.
    void WriteInto(IMessageLog& window);

private:
    // The text written to the stream since the last message, as an entry.
    void KeepStreamText();

    struct Entry {
        bool isMessage;
        unsigned messageId;
        bool hasDetail;
        std::string text; // the detail of a message, or stream text
    };
    std::vector<Entry> m_entries;
    std::ostringstream m_stream;
};
