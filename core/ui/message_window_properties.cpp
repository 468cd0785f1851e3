/*
 * Edits the message window's Auto Show switch, display time, line count and font in a modal
 * dialog. A caller sets the public fields, calls LoadValues to copy them into the controls, runs
 * the dialog, and reads the fields back after it was accepted. accept checks the lines field
 * before the seconds field and writes the three values only when both pass, so a refusal leaves
 * them as loaded. The font is handled apart: OnFont writes m_font and sets m_fontChanged as soon
 * as the font dialog is confirmed, whatever happens to this dialog afterwards.
 */
#include "core/ui/message_window_properties.h"

#include "core/ui/dialog_fields.h"
#include "core/ui/pane_help.h"
#include "platform/format.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

MessageWindowProperties::MessageWindowProperties(QWidget* parent, IMessageBox* box)
    : QDialog(parent), m_box(box) {
    setWindowTitle("Message Window Properties");
    // Stored as a widget property, which DialogHelpContext and DialogHelpContextAround read back.
    SetDialogHelpContext(this, HelpContextOfDialog(kDialogId));
    m_autoShowBox = new QCheckBox("Auto Show", this);
    m_secondsEdit = new QLineEdit(this);
    m_linesEdit = new QLineEdit(this);
    m_fontButton = new QPushButton("Font", this);
    m_secondsEdit->setObjectName("showFor");
    m_linesEdit->setObjectName("lines");

    auto* grid = new QGridLayout;
    grid->addWidget(m_autoShowBox, 0, 0, 1, 3);
    grid->addWidget(new QLabel("Show for", this), 1, 0);
    grid->addWidget(m_secondsEdit, 1, 1);
    grid->addWidget(new QLabel("seconds", this), 1, 2);
    grid->addWidget(new QLabel("Show", this), 2, 0);
    grid->addWidget(m_linesEdit, 2, 1);
    grid->addWidget(new QLabel("lines", this), 2, 2);
    grid->addWidget(m_fontButton, 3, 0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &MessageWindowProperties::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &MessageWindowProperties::reject);
    // clicked is emitted only for user clicks, not for setChecked, so LoadValues has to call
    // OnAutoShow itself.
    connect(m_autoShowBox, &QCheckBox::clicked, this, &MessageWindowProperties::OnAutoShow);
    connect(m_fontButton, &QPushButton::clicked, this, &MessageWindowProperties::OnFont);
}

void MessageWindowProperties::LoadValues() {
    m_autoShowBox->setChecked(m_autoShow != 0);
    // %.15g gives at most 15 significant digits with trailing zeros dropped: 2.0 shows as "2" and
    // 0.1 as "0.1".
    m_secondsEdit->setText(QString::fromStdString(Format("%.15g", m_seconds)));
    m_linesEdit->setText(QString::number(m_lines));
    // Brings the two fields' enabled state in line with the box just set.
    OnAutoShow();
}

void MessageWindowProperties::OnAutoShow() {
    const bool on = m_autoShowBox->isChecked();
    m_secondsEdit->setEnabled(on);
    m_linesEdit->setEnabled(on);
}

void MessageWindowProperties::OnFont() {
    bool ok = false;
    // ok stays false when the font dialog is cancelled, and then m_font and m_fontChanged are left
    // as they were.
    const QFont chosen = QFontDialog::getFont(&ok, m_font, this, QString(), QFontDialog::ScalableFonts);
    if (!ok) return;
    m_font = chosen;
    m_fontChanged = true;
}

bool MessageWindowProperties::Refuse(const char* text, QLineEdit* field) {
    return RefuseField(m_box, this, field, text);
}

// The numbers are checked even while Auto Show is off and their fields are disabled.
void MessageWindowProperties::accept() {
    int lines = 0;
    if (!ReadIntField(m_linesEdit->text(), lines)) {
        Refuse("Please enter an integer.", m_linesEdit);
        return;
    }
    if (lines < 1 || lines > 20) {
        Refuse("Number of lines to display must be > 0 and <= 20", m_linesEdit);
        return;
    }
    double seconds = 0;
    if (!ReadDoubleField(m_secondsEdit->text(), seconds)) {
        Refuse(NotANumberMessage(m_secondsEdit->text()).c_str(), m_secondsEdit);
        return;
    }
    // Written as a negated conjunction so that a NaN, which fails every comparison, is refused as
    // well. For example, 0 and 20.5 are refused and 20 passes.
    if (!(seconds > 0 && seconds <= 20)) {
        Refuse("Timeout must be > 0 and <= 20 seconds", m_secondsEdit);
        return;
    }
    // Reached only when both checks passed. Each refusal above returned before any field was
    // written.
    m_lines = lines;
    m_seconds = seconds;
    m_autoShow = m_autoShowBox->isChecked() ? 1 : 0;
    QDialog::accept();
}
