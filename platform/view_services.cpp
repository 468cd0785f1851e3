#include "platform/view_interfaces.h"

namespace {
IProgressDialog* g_progressDialog = nullptr;
}

void SetProgressDialog(IProgressDialog* dialog) {
    g_progressDialog = dialog;
}
IProgressDialog* GetProgressDialog() {
    return g_progressDialog;
}
