#pragma once
// The small interfaces through which the model reaches the screen. The views
// implement them with Qt; tests implement them with the recorders of
// platform/recorders.h. Nothing here includes a GUI header.

#include <cstdint>
#include <ostream>
#include <string>

// Window message numbers kept from the original message protocol.
constexpr unsigned WM_COMMAND = 0x0111;
constexpr unsigned WM_APP = 0x8000;
// A link clicked in a rich-text page, to the design document.
constexpr unsigned WM_APP_LINK_CLICKED = WM_APP + 1;
// Asks the workbook view to run the pending automatic recalculation.
constexpr unsigned WM_APP_AUTO_RECALC = WM_APP + 2;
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
