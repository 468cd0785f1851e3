#include "core/ui/event_guard.h"

#include "core/exceptions.h"
#include "core/ui/qt_message_box.h"
#include "res/string_table.h"

#include <new>
#include <ostream>

ReportedFailure DescribeCurrentException() {
    try {
        throw;
    } catch (const XRecalc& e) {
        if (e.messageId != 0) return {static_cast<unsigned>(e.messageId), e.text + e.extra};
        return {IDS_INTERNAL_ERROR, ": " + e.text};
    } catch (const XMemError& e) {
        return {IDS_OUT_OF_MEMORY, e.text ? e.text : ""};
    } catch (const XError& e) {
        return {IDS_INTERNAL_ERROR, std::string(": ") + (e.text ? e.text : "")};
    } catch (const std::bad_alloc&) {
        return {IDS_OUT_OF_MEMORY, ""};
    } catch (const std::exception& e) {
        return {IDS_INTERNAL_ERROR, std::string(": ") + e.what()};
    } catch (...) {
        return {IDS_INTERNAL_ERROR, ""};
    }
}

void ReportFailure(const ReportedFailure& failure, IMessageLog* log, IMessageBox* box) {
    if (log) {
        log->LogMessage(failure.messageId, failure.detail.c_str());
        log->AutoShow();
        return;
    }
    const std::string text = std::string(LoadString(failure.messageId)) + failure.detail;
    const int help = HelpContextOfMessage(failure.messageId);
    if (box) {
        box->Show(text, IMessageBox::OkHelp, help);
        return;
    }
    QtMessageBox(nullptr, nullptr).Show(text, IMessageBox::OkHelp, help);
}
