/*
 * Sends a failure to the first target present: the message log, else the given box, else a new Qt
 * message box.
 */
#include "core/ui/event_guard.h"

#include "core/ui/qt_message_box.h"
#include "res/string_table.h"

#include <ostream>

void ReportFailure(const ReportedFailure& failure, IMessageLog* log, IMessageBox* box) {
    const std::string after = DetailAfterMessage(failure.messageId, failure.detail.c_str());
    if (log) {
        log->LogMessage(failure.messageId, after.c_str());
        log->AutoShow();
        return;
    }
    // A box gets the loaded message text followed by the detail, whereas the log takes only the id
    // and the detail.
    const std::string text = std::string(LoadString(failure.messageId)) + after;
    const int help = HelpContextOfMessage(failure.messageId);
    if (box) {
        box->Show(text, IMessageBox::OkHelp, help);
        return;
    }
    QtMessageBox(nullptr, nullptr).Show(text, IMessageBox::OkHelp, help);
}
