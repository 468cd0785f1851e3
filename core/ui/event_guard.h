#pragma once
// Exceptions must never unwind into Qt's event loop: every event handler and
// command slot of the views runs its body through GuardEvent, which reports
// what was thrown in the message window (when there is one) or a message box.

#include "core/reported_failure.h"
#include "platform/view_interfaces.h"

#include <exception>
#include <string>
#include <utility>

// Reports a failure: a line in the log followed by Auto Show, else a message
// box with a Help button for the message's context, else a Qt message box.
void ReportFailure(const ReportedFailure& failure, IMessageLog* log, IMessageBox* box);

// Runs the handler; answers false when it threw (the failure was reported).
template <class Handler> bool GuardEvent(IMessageLog* log, IMessageBox* box, Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
        return true;
    } catch (...) {
        try {
            ReportFailure(DescribeCurrentException(), log, box);
        } catch (...) {
            // Reporting itself failed (out of memory): the event is dropped.
        }
        return false;
    }
}
