#include "platform/view_interfaces.h"

#include "platform/format.h"
#include "res/string_table.h"

namespace {
// Both are windows of the user-interface thread, installed there: a design
// computed on another thread (a study's private copy) finds none and shows
// nothing.
thread_local IProgressDialog* g_progressDialog = nullptr;
thread_local IWaitCursor* g_waitCursor = nullptr;
} // namespace

void SetProgressDialog(IProgressDialog* dialog) {
    g_progressDialog = dialog;
}
IProgressDialog* GetProgressDialog() {
    return g_progressDialog;
}

void SetWaitCursor(IWaitCursor* cursor) {
    g_waitCursor = cursor;
}
IWaitCursor* GetWaitCursor() {
    return g_waitCursor;
}

void ShowNumberedMessage(IMessageBox* box, unsigned messageId, const char* argument) {
    if (!box) return;
    const char* text = LoadString(messageId);
    box->Show(argument ? Format(text, argument) : std::string(text), IMessageBox::OkHelp,
              HelpContextOfMessage(messageId));
}
