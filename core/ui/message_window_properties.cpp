#include "core/ui/message_window_properties.h"

#include "core/ui/qt_message_box.h"
#include "platform/format.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// The whole text must be one number (surrounding blanks allowed), as the
// dialog's number fields always read them.
bool ParseInt(const QString& text, int& value) {
    const std::string s = text.trimmed().toStdString();
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (*end != 0 || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

bool ParseDouble(const QString& text, double& value) {
    const std::string s = text.trimmed().toStdString();
    if (s.empty()) return false;
    char* end = nullptr;
    const double v = StrToDoubleC(s.c_str(), &end);
    if (*end != 0) return false;
    value = v;
    return true;
}

} // namespace

MessageWindowProperties::MessageWindowProperties(QWidget* parent, IMessageBox* box)
    : QDialog(parent), m_box(box) {
    setWindowTitle("Message Window Properties");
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
    connect(m_autoShowBox, &QCheckBox::clicked, this, &MessageWindowProperties::OnAutoShow);
    connect(m_fontButton, &QPushButton::clicked, this, &MessageWindowProperties::OnFont);
}

void MessageWindowProperties::LoadValues() {
    m_autoShowBox->setChecked(m_autoShow != 0);
    m_secondsEdit->setText(QString::fromStdString(Format("%.15g", m_seconds)));
    m_linesEdit->setText(QString::number(m_lines));
    OnAutoShow();
}

void MessageWindowProperties::OnAutoShow() {
    const bool on = m_autoShowBox->isChecked();
    m_secondsEdit->setEnabled(on);
    m_linesEdit->setEnabled(on);
}

void MessageWindowProperties::OnFont() {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, m_font, this, QString(), QFontDialog::ScalableFonts);
    if (!ok) return;
    m_font = chosen;
    m_fontChanged = true;
}

bool MessageWindowProperties::Refuse(const char* text, QLineEdit* field) {
    if (m_box) {
        m_box->Show(text, IMessageBox::Ok, 0);
    } else {
        QtMessageBox(this, nullptr).Show(text, IMessageBox::Ok, 0);
    }
    field->setFocus();
    field->selectAll();
    return false;
}

void MessageWindowProperties::accept() {
    int lines = 0;
    if (!ParseInt(m_linesEdit->text(), lines)) {
        Refuse("Please enter an integer.", m_linesEdit);
        return;
    }
    if (lines < 1 || lines > 20) {
        Refuse("Number of lines to display must be > 0 and <= 20", m_linesEdit);
        return;
    }
    double seconds = 0;
    if (!ParseDouble(m_secondsEdit->text(), seconds)) {
        Refuse("Please enter a number.", m_secondsEdit);
        return;
    }
    if (!(seconds > 0 && seconds <= 20)) {
        Refuse("Timeout must be > 0 and <= 20 seconds", m_secondsEdit);
        return;
    }
    m_lines = lines;
    m_seconds = seconds;
    m_autoShow = m_autoShowBox->isChecked() ? 1 : 0;
    QDialog::accept();
}
