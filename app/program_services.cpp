#include "app/program_services.h"

#include "app/main_frame.h"
#include "chipdata/design_object.h"
#include "design/design_document.h"
#include "res/string_table.h"

#include <QApplication>
#include <QDesktopServices>

StudioWebPageOpener::StudioWebPageOpener(std::function<IMessageBox*()> messages)
    : m_messages(std::move(messages)),
      m_launch([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {}

bool StudioWebPageOpener::OpenWebPage(const std::string& address) {
    // An empty launcher, as SetUrlLauncher can leave, counts the same as a failed launch, and the
    // message is shown.
    if (m_launch && m_launch(QUrl(QString::fromStdString("http://" + address)))) return true;
    // A box of its own, with Help at the message's section, where the
    // design gave a plain box.
    ShowNumberedMessage(m_messages ? m_messages() : nullptr, IDS_NO_WEB_BROWSER);
    return false;
}

void DesignParameterDialogs::ApplyProperties(ELDoublePropertySheet& sheet, ELDouble& parameter) {
    auto* owner = dynamic_cast<ELObject*>(parameter.GetOwner());
    auto* design = owner ? dynamic_cast<DesignDocument*>(owner->GetWorkbook()) : nullptr;
    // A parameter whose owner is not an ELObject, or whose workbook is not a DesignDocument, gets
    // the base class's plain apply.
    if (!design) {
        QtParameterDialogs::ApplyProperties(sheet, parameter);
        return;
    }
    design->ApplyParameterProperties(parameter, [&sheet](ELDouble& p) { sheet.ApplyTo(p); });
}

void QtWaitCursor::Show() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtWaitCursor::Restore() {
    QApplication::restoreOverrideCursor();
}

// The web opener's getter holds the frame by reference, so the frame must outlive these services.
ProgramServices::ProgramServices(CMainFrame& frame)
    : m_parameterDialogs(&frame, frame.MessageBox()), m_webPages([&frame] { return frame.MessageBox(); }),
      m_helpScope(frame.HelpViewer()), m_parameterDialogsScope(&m_parameterDialogs),
      m_webPagesScope(&m_webPages), m_waitCursorScope(&m_waitCursor) {}

ProgramServices::~ProgramServices() = default;
