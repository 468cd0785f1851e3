/*
 * Builds the Qt dialogs behind the drawing objects' properties commands and installs them as the
 * hooks of the dialog seams. Each runner copies a values struct into a modal dialog, runs it, and
 * copies the widget state back only when the dialog is accepted. DrawLineDialog keeps its values
 * in members and refreshes them in accept before closing. CEditDrawText is filled by SetValues and
 * read through getters that query its widgets. No dialog opens until InstallDrawingDialogs has
 * run.
 */
#include "views/drawing/drawing_dialogs.h"

#include "views/drawing/colour_box.h"
#include "views/drawing/draw_line.h"
#include "views/drawing/draw_text.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

// --- DrawLineDialog -------------------------------------------------------

DrawLineDialog::DrawLineDialog(QWidget* parent, std::int32_t style, std::int32_t flags, std::uint32_t colour)
    : QDialog(parent), m_style(style), m_flags(flags), m_colour(colour) {
    setWindowTitle("Edit Line Properties");
    auto* layout = new QVBoxLayout(this);
    auto* styleBox = new QGroupBox("Line Style", this);
    auto* styleLayout = new QVBoxLayout(styleBox);
    m_solid = new QRadioButton("Solid", styleBox);
    m_dot = new QRadioButton("Dot", styleBox);
    m_dash = new QRadioButton("Dash", styleBox);
    // Each control gets an object name so it can be looked up by name.
    m_solid->setObjectName("solid");
    m_dot->setObjectName("dot");
    m_dash->setObjectName("dash");
    styleLayout->addWidget(m_solid);
    styleLayout->addWidget(m_dot);
    styleLayout->addWidget(m_dash);
    layout->addWidget(styleBox);
    // Style 2 (dotted) is the second option, style 1 (dashed) the third.
    (style == 2 ? m_dot : style == 1 ? m_dash : m_solid)->setChecked(true);

    auto* arrowBox = new QGroupBox("Arrows", this);
    auto* arrowLayout = new QVBoxLayout(arrowBox);
    static const char* kNames[] = {"Start", "End", "Midpoint", "Midpoint (rev)", "Large"};
    static const std::int32_t kBits[] = {kArrowStart, kArrowEnd, kArrowMiddle, kArrowMiddleBack, kArrowLarge};
    for (int i = 0; i < 5; ++i) {
        m_arrows[i] = new QCheckBox(kNames[i], arrowBox);
        m_arrows[i]->setObjectName(kNames[i]);
        // kBits pairs with kNames index by index, and any set bit checks its box.
        m_arrows[i]->setChecked(flags & kBits[i]);
        arrowLayout->addWidget(m_arrows[i]);
    }
    layout->addWidget(arrowBox);

    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(new QLabel("Line Colour", this));
    m_colourBox = new ColourBox(this, colour);
    m_colourBox->setObjectName("colourBox");
    colourRow->addWidget(m_colourBox);
    layout->addLayout(colourRow);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void DrawLineDialog::accept() {
    // Widget state is copied into the members before QDialog::accept closes the dialog, so a
    // cancelled dialog keeps the values it was built with.
    m_style = m_dot->isChecked() ? 2 : m_dash->isChecked() ? 1 : 0;
    m_colour = m_colourBox->Colour();
    static const std::int32_t kBits[] = {kArrowStart, kArrowEnd, kArrowMiddle, kArrowMiddleBack, kArrowLarge};
    // Masking keeps the line width bits, which this dialog does not edit, and clears every arrow
    // bit so that only the boxes still checked are set again below.
    m_flags &= kLineWidthMask;
    for (int i = 0; i < 5; ++i)
        if (m_arrows[i]->isChecked()) m_flags |= kBits[i];
    QDialog::accept();
}

// --- CEditDrawText --------------------------------------------------------

namespace {

// Button ids run 0, 1, 2 in label order and serve as the indices the dialog values use. Names join
// the prefix and the id, as in "horizontal0". The group is exclusive by Qt default and is parented
// to parent, which frees it.
QButtonGroup* RadioRow(QWidget* parent, QLayout* layout, std::initializer_list<const char*> labels,
                       const char* prefix) {
    auto* group = new QButtonGroup(parent);
    int id = 0;
    for (const char* label : labels) {
        auto* button = new QRadioButton(label, parent);
        button->setObjectName(QString("%1%2").arg(prefix).arg(id));
        group->addButton(button, id++);
        layout->addWidget(button);
    }
    return group;
}

} // namespace

CEditDrawText::CEditDrawText(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Text Editor");
    auto* layout = new QVBoxLayout(this);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName("text");
    layout->addWidget(m_text);

    auto* hBox = new QGroupBox("Horizontal", this);
    auto* hLayout = new QHBoxLayout(hBox);
    m_horizontal = RadioRow(hBox, hLayout, {"Left", "Centred", "Right"}, "horizontal");
    layout->addWidget(hBox);

    auto* vBox = new QGroupBox("Vertical", this);
    auto* vLayout = new QHBoxLayout(vBox);
    m_vertical = RadioRow(vBox, vLayout, {"Top", "Centred", "Bottom"}, "vertical");
    layout->addWidget(vBox);

    m_alignRight = new QCheckBox("Align to Right", this);
    m_alignRight->setObjectName("alignRight");
    layout->addWidget(m_alignRight);

    auto* sBox = new QGroupBox("Font Size", this);
    auto* sLayout = new QHBoxLayout(sBox);
    // The five sizes have ids 0 to 4, matching font ids; only the two ends and the middle carry
    // labels.
    m_size = RadioRow(sBox, sLayout, {"Smallest", "", "Normal", "", "Largest"}, "size");
    layout->addWidget(sBox);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    m_text->setFocus();
}

void CEditDrawText::SetValues(const std::string& text, int horizontal, int vertical, bool alignRight,
                              int fontSize) {
    // The edit shows LF breaks; the text keeps CR LF, as a Windows edit gave it.
    QString shown = QString::fromStdString(text);
    // CR LF is replaced first so it becomes one LF rather than two; "a\r\nb\rc" shows as
    // "a\nb\nc".
    shown.replace("\r\n", "\n").replace('\r', '\n');
    m_text->setPlainText(shown);
    // button() gives null for -1 or an unknown id, so an unset value leaves its row unchecked and
    // the matching getter answers -1.
    if (auto* b = m_horizontal->button(horizontal)) b->setChecked(true);
    if (auto* b = m_vertical->button(vertical)) b->setChecked(true);
    if (auto* b = m_size->button(fontSize)) b->setChecked(true);
    m_alignRight->setChecked(alignRight);
}

std::string CEditDrawText::Text() const {
    QString t = m_text->toPlainText();
    // Every LF becomes CR LF, so the example above comes back as "a\r\nb\r\nc"; a lone CR from the
    // input returns as CR LF.
    t.replace("\n", "\r\n");
    return t.toStdString();
}

int CEditDrawText::Horizontal() const {
    // checkedId answers -1 when no button in the group is checked.
    return m_horizontal->checkedId();
}
int CEditDrawText::Vertical() const {
    return m_vertical->checkedId();
}
bool CEditDrawText::AlignRight() const {
    return m_alignRight->isChecked();
}
int CEditDrawText::FontSize() const {
    return m_size->checkedId();
}

// --- Installation -------------------------------------------------------------

namespace {

bool RunDrawLineDialog(QWidget* parent, LineDialogValues& values) {
    DrawLineDialog dialog(parent, values.style, values.flags, values.colour);
    // On Cancel, values keep what was passed in.
    if (dialog.exec() != QDialog::Accepted) return false;
    values.style = dialog.Style();
    values.flags = dialog.Flags();
    values.colour = dialog.Colour();
    return true;
}

bool RunTextEditor(QWidget* parent, TextDialogValues& values) {
    CEditDrawText dialog(parent);
    dialog.SetValues(values.text, values.horizontal, values.vertical, values.alignRight, values.fontSize);
    if (dialog.exec() != QDialog::Accepted) return false;
    values.text = dialog.Text();
    values.horizontal = dialog.Horizontal();
    values.vertical = dialog.Vertical();
    values.alignRight = dialog.AlignRight();
    values.fontSize = dialog.FontSize();
    return true;
}

} // namespace

void InstallDrawingDialogs() {
    // Replaces any dialogs installed before.
    SetDrawingDialogs(DrawingDialogs{&RunDrawLineDialog, &RunTextEditor});
}
