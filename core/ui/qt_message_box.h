#pragma once
// The message box of the views: a QMessageBox whose Help button opens the
// help topic of the box's context and leaves the box open. A box with a
// context (its own, or that of the dialog it stands over) always has Help;
// F1 in it opens the same topic.

#include "platform/view_interfaces.h"

#include <QPointer>
#include <QWidget>

class QtMessageBox : public IMessageBox {
public:
    QtMessageBox(QWidget* parent, IHelpViewer* help) : m_parent(parent), m_help(help) {}
    int Show(const std::string& text, Buttons buttons, int helpContext) override;
    int ShowCaptioned(const std::string& text, const std::string& caption, Buttons buttons,
                      int helpContext) override;

private:
    QPointer<QWidget> m_parent;
    IHelpViewer* m_help;
};
