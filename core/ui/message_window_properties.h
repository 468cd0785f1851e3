#pragma once
// "Message Window Properties": Auto Show, how long and how many lines the
// message window shows, and its font.

#include "platform/view_interfaces.h"

#include <QDialog>
#include <QFont>

class QCheckBox;
class QLineEdit;
class QPushButton;

class MessageWindowProperties : public QDialog {
    Q_OBJECT
public:
    // Dialog 147: F1 opens its topic, 0x20000 + 147.
    static constexpr int kDialogId = 147;
    // Control ids kept from the dialog resource; behaviour refers to them.
    enum ControlId { IDC_AUTO_SHOW = 1013, IDC_SHOW_FOR = 1014, IDC_LINES = 1015, IDC_FONT = 1016 };

    // box: where refusals are shown (a Qt message box when null).
    MessageWindowProperties(QWidget* parent, IMessageBox* box);

    // Values exchanged with the controls: set them, then LoadValues(); read
    // them after the dialog was accepted.
    int m_autoShow = 1;
    double m_seconds = 2.0;
    int m_lines = 10;
    QFont m_font;
    bool m_fontChanged = false;

    void LoadValues();
    // Refusals keep the dialog open with the focus on the field at fault.
    void accept() override;

    QCheckBox* AutoShowBox() const { return m_autoShowBox; }
    QLineEdit* SecondsEdit() const { return m_secondsEdit; }
    QLineEdit* LinesEdit() const { return m_linesEdit; }
    QPushButton* FontButton() const { return m_fontButton; }

private:
    void OnAutoShow();
    void OnFont();
    bool Refuse(const char* text, QLineEdit* field);

    IMessageBox* m_box;
    QCheckBox* m_autoShowBox;
    QLineEdit* m_secondsEdit;
    QLineEdit* m_linesEdit;
    QPushButton* m_fontButton;
};
