/*
 * Checks that GuardEvent catches whatever its handler throws, returns false and reports the
 * failure once. With a message log, the report is one tab-indented line and the log is auto-shown.
 * Without a log, it is a message box with OK and Help. A handler that returns normally yields true
 * and reports nothing.
 */
#include "core/ui/event_guard.h"

#include "core/exceptions.h"
#include "platform/recorders.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

TEST(GuardEvent, EveryKindOfFailureIsReportedWithItsMessage) {
    struct Case {
        void (*thrower)();
        const char* line; // as logged
    };
    // Library exceptions fall into Out of Memory or Internal Error, a thrown int leaves no message
    // text, and the logged error number need not equal the code thrown (210 logs as 201).
    const Case cases[] = {
        {[] { throw XRecalc(210, "R2 < 0"); }, "\tError 201: Loop Filter Error - R2 < 0"},
        {[] { throw XMemError("Vector<T>::dimension"); },
         "\tError 115: Out of Memory - Vector<T>::dimension"},
        {[] { throw XError("Bad index", 3, 4); }, "\tError 112: Internal Error: Bad index"},
        {[] { throw std::bad_alloc(); }, "\tError 115: Out of Memory - "},
        {[] { throw std::runtime_error("odd"); }, "\tError 112: Internal Error: odd"},
        {[] { throw 42; }, "\tError 112: Internal Error"},
    };
    for (const Case& c : cases) {
        RecordingMessageLog log;
        EXPECT_FALSE(GuardEvent(&log, nullptr, c.thrower));
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0], c.line);
        EXPECT_EQ(log.AutoShows(), 1);
    }
}

TEST(GuardEvent, WithoutAMessageWindowAMessageBoxWithHelpReports) {
    RecordingMessageBox box;
    EXPECT_FALSE(GuardEvent(nullptr, &box, [] { throw XRecalc(211, ""); }));
    ASSERT_EQ(box.Boxes().size(), 1u);
    EXPECT_EQ(box.Boxes()[0].text, "Error 202: Zero Loop Gain");
    EXPECT_EQ(box.Boxes()[0].buttons, IMessageBox::OkHelp);
    // The help context is the thrown code plus 0x30000, so 211 gives 211 + 0x30000.
    EXPECT_EQ(box.Boxes()[0].helpContext, 211 + 0x30000);
    // A handler that returns normally gives true and adds no second box.
    EXPECT_TRUE(GuardEvent(nullptr, &box, [] {}));
    EXPECT_EQ(box.Boxes().size(), 1u);
}
