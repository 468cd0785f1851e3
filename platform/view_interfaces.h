#pragma once
// The small interfaces through which the model reaches the screen. The views
// implement them with Qt; tests implement them with the recorders of
// platform/recorders.h. Nothing here includes a GUI header.

#include "platform/service_scope.h"

#include <cstdint>
#include <ostream>
#include <string>

// Window message numbers kept from the original message protocol.
constexpr unsigned WM_COMMAND = 0x0111;
constexpr unsigned WM_APP = 0x8000;
// A link clicked in a rich-text page, to the design document.
constexpr unsigned WM_APP_LINK_CLICKED = WM_APP + 1;
// (WM_APP+2, the automatic recalculation, is no message any more: passes go
// through the deferred calls of platform/deferred_calls.h.)
// A posted call from the worker thread: wParam the registry index, lParam the argument.
constexpr unsigned WM_APP_POSTED_CALL = WM_APP + 4;

// Posts a message to the workbook view. Must be safe to call from any thread;
// returns nonzero when the message was queued.
class IViewPoster {
public:
    virtual ~IViewPoster() = default;
    virtual int PostToView(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
};

// The message window's log: numbered messages with help contexts, and a text
// stream for whole lines (each ended with std::endl, which also flushes).
class IMessageLog {
public:
    virtual ~IMessageLog() = default;
    // One line: a tab, the string-table text of the id and the detail (when not null).
    virtual void LogMessage(unsigned messageId, const char* detail) = 0;
    virtual std::ostream& GetStream() = 0;
    virtual void ClearLog() = 0;
    // Applies Auto Show after messages were written or the log was cleared.
    virtual void AutoShow() = 0;
    virtual bool IsEmpty() const = 0;
};

// A modal message box. Returns the button pressed.
class IMessageBox {
public:
    enum Buttons { Ok = 0, OkHelp = 1, OkCancel = 2, YesNo = 3, YesNoCancel = 4 };
    enum Result { IdOk = 1, IdCancel = 2, IdYes = 6, IdNo = 7 };
    virtual ~IMessageBox() = default;
    // helpContext 0: no help for this box.
    virtual int Show(const std::string& text, Buttons buttons, int helpContext) = 0;
    // A box with a caption of its own; the boxes of Show carry the program's name.
    virtual int ShowCaptioned(const std::string& text, const std::string& caption, Buttons buttons,
                              int helpContext) {
        (void)caption;
        return Show(text, buttons, helpContext);
    }
};

// Help topics and web pages.
class IHelpViewer {
public:
    virtual ~IHelpViewer() = default;
    virtual void OpenHelpTopic(int helpContext) = 0;
};

// Help context of a numbered message: its string id + 0x30000.
constexpr int HelpContextOfMessage(unsigned messageId) {
    return static_cast<int>(messageId) + 0x30000;
}
// The message window's default help context.
constexpr int kDefaultMessageHelpContext = 20001;

// Shows a numbered message of the string table in a box with OK and Help,
// which opens the message's own section: the table's text, its "%s" filled
// with the argument when one is given (a file's path). Nothing without a box.
void ShowNumberedMessage(IMessageBox* box, unsigned messageId, const char* argument = nullptr);

// The modeless "Progress meter" of a long model run (the transient simulation):
// a first and a second centred text, a progress bar and a Cancel button (ESC
// does the same). The run owns the sequence: Open once, then SetPercent and
// PumpMessages as it goes, Close when it ends (also after a cancel or a
// failure). PumpMessages handles the dialog's pending input without blocking;
// it may deliver other posted events, so the model must not assume that
// nothing else ran while it pumped.
class IProgressDialog {
public:
    virtual ~IProgressDialog() = default;
    // Shows the dialog with its two texts and clears the cancel flag.
    virtual void Open(const std::string& text, const std::string& detail) = 0;
    // Moves the bar; percent is 0 to 100.
    virtual void SetPercent(int percent) = 0;
    // Brings the dialog to the top, handles pending input and answers the
    // cancel flag: nonzero once Cancel or ESC was pressed. Never blocks.
    virtual int PumpMessages() = 0;
    // Hides the dialog; Open may be called again for the next run.
    virtual void Close() = 0;
};

// The calling thread's progress dialog: none (null) until the application
// installs one on its user-interface thread; a run without one (on any other
// thread) shows no progress and cannot be cancelled.
void SetProgressDialog(IProgressDialog* dialog);
IProgressDialog* GetProgressDialog();
using ScopedProgressDialog = ServiceScope<IProgressDialog, &GetProgressDialog, &SetProgressDialog>;

// The pointer shape that says "busy" while the program computes on the
// user-interface thread (a recalculation pass). Show and Restore come in
// pairs and may nest; each Restore undoes one Show.
class IWaitCursor {
public:
    virtual ~IWaitCursor() = default;
    virtual void Show() = 0;
    virtual void Restore() = 0;
};

// The calling thread's wait cursor: none until the application installs one
// on its user-interface thread; code without windows, and other threads,
// show nothing.
void SetWaitCursor(IWaitCursor* cursor);
IWaitCursor* GetWaitCursor();
using ScopedWaitCursor = ServiceScope<IWaitCursor, &GetWaitCursor, &SetWaitCursor>;
