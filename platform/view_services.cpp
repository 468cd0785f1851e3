#include "platform/view_interfaces.h"

namespace {
IProgressDialog* g_progressDialog = nullptr;
IWaitCursor* g_waitCursor = nullptr;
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
