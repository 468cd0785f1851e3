// The messages of a pass kept for a message window that comes later: written
// into it, the window shows the same text and help lines as if the pass had
// written there itself.

#include "platform/kept_message_log.h"
#include "platform/recorders.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// What a pass writes: numbered messages with and without a detail, whole
// lines, and a line written in two pieces around nothing else.
void WritePass(IMessageLog& log) {
    log.ClearLog();
    log.GetStream() << "stale line" << std::endl;
    log.ClearLog();
    log.LogMessage(201, " R1");
    log.GetStream() << "\tProcessing Terminated due to error" << std::endl;
    log.LogMessage(205, nullptr);
    log.GetStream() << "\t\t1 warning,";
    log.GetStream() << "  processing complete " << std::endl;
    log.AutoShow();
}

} // namespace

TEST(KeptMessageLog, WrittenIntoTheWindowLaterShowsWhatThePassWrote) {
    RecordingMessageLog direct;
    WritePass(direct);

    KeptMessageLog kept;
    WritePass(kept);
    EXPECT_FALSE(kept.IsEmpty());
    RecordingMessageLog window;
    window.GetStream() << "before the window took the kept messages" << std::endl;
    kept.WriteInto(window);

    EXPECT_EQ(window.Text(), direct.Text());
    ASSERT_EQ(window.HelpLines().size(), direct.HelpLines().size());
    for (std::size_t i = 0; i < direct.HelpLines().size(); ++i) {
        EXPECT_EQ(window.HelpLines()[i].line, direct.HelpLines()[i].line) << i;
        EXPECT_EQ(window.HelpLines()[i].helpContext, direct.HelpLines()[i].helpContext) << i;
    }
    EXPECT_EQ(window.AutoShows(), 1) << "the window's Auto Show runs once, after the text";
}

TEST(KeptMessageLog, ANothingLoggedPassLeavesTheWindowEmpty) {
    KeptMessageLog kept;
    kept.ClearLog();
    EXPECT_TRUE(kept.IsEmpty());
    RecordingMessageLog window;
    kept.WriteInto(window);
    EXPECT_TRUE(window.IsEmpty());
    EXPECT_EQ(window.Clears(), 1);
}
