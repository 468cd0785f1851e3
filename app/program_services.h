#pragma once
// The services the model and the views reach through process-wide seams
// (GetHelpViewer, GetParameterDialogs, GetWebPageOpener, GetWaitCursor),
// installed by the program for its whole run once its main window exists,
// and put back when the program ends. (Program starts need none: without an
// installed starter they are real, and a test's own starter stays in place.)

#include "chipdata/chip_shortform.h"
#include "core/parameters/context_menu.h"
#include "core/ui/parameter_dialogs.h"
#include "platform/view_interfaces.h"

#include <QUrl>

#include <functional>
#include <string>

class CMainFrame;

// Web pages ("http://" and the address) open in the desktop's browser; when
// nothing can open them, "Error 116: Cannot find Web Browser" is shown. The
// Links menu, the tips dialog's "Visit", the chip row's link icon and the
// wizard's chip links all open their pages here.
class StudioWebPageOpener : public IWebPageOpener {
public:
    // Opens a URL; false when nothing could.
    using UrlLauncher = std::function<bool(const QUrl&)>;

    explicit StudioWebPageOpener(std::function<IMessageBox*()> messages);
    bool OpenWebPage(const std::string& address) override;
    // Replaces the desktop's opener (tests).
    void SetUrlLauncher(UrlLauncher launcher) { m_launch = std::move(launcher); }

private:
    std::function<IMessageBox*()> m_messages;
    UrlLauncher m_launch;
};

// A parameter's Properties: a parameter of a design applies the sheet as
// that design's change (DesignDocument::ApplyParameterProperties), one undo
// step of its own.
class DesignParameterDialogs : public QtParameterDialogs {
public:
    using QtParameterDialogs::QtParameterDialogs;

protected:
    void ApplyProperties(ELDoublePropertySheet& sheet, ELDouble& parameter) override;
};

// The busy pointer of a recalculation pass, over every window of the program.
class QtWaitCursor : public IWaitCursor {
public:
    void Show() override;
    void Restore() override;
};

class ProgramServices {
public:
    explicit ProgramServices(CMainFrame& frame);
    ~ProgramServices();
    ProgramServices(const ProgramServices&) = delete;
    ProgramServices& operator=(const ProgramServices&) = delete;

    StudioWebPageOpener& WebPages() { return m_webPages; }

private:
    DesignParameterDialogs m_parameterDialogs;
    StudioWebPageOpener m_webPages;
    QtWaitCursor m_waitCursor;
    ScopedHelpViewer m_helpScope;
    ScopedParameterDialogs m_parameterDialogsScope;
    ScopedWebPageOpener m_webPagesScope;
    ScopedWaitCursor m_waitCursorScope;
};
