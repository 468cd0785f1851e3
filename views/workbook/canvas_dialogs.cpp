/*
 * Builds the grid-properties and drawing-options dialogs and converts spacings between metres and
 * worksheet units. The grid dialog shows its spacings in metres through two ELDouble values bound
 * to their edits, which report to OnUpdate under item ids 1 and 2. Its accept commits both edits
 * before reading the checks and turning the spacings back into units. The options dialog clamps
 * its inputs on the way in and reads its widgets on the way out.
 */
#include "views/workbook/canvas_dialogs.h"

#include "core/ui/in_place_editors.h"
#include "views/drawing/colour_box.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

int SpacingUnitsOfMetres(double metres) {
    // Metres times 10000 gives units of 0.1 mm, rounded half up: 0.0025 m gives 25, and 0.00004 m
    // gives 0.4 + 0.5, floored to 0.
    const double units = std::floor(metres * 10000.0 + 0.5);
    // Zero, negative values and NaN all fail this test and give 0.
    if (!(units > 0)) return 0;
    // Capped at 1000000 units, 100 m, so the cast fits an int.
    return units > 1e6 ? 1000000 : static_cast<int>(units);
}

EditSnapGridDlg::EditSnapGridDlg(QWidget* parent, IMessageBox* box, int snapping, int gridShown,
                                 int snapUnits, int gridUnits)
    : QDialog(parent), snapping(snapping), gridShown(gridShown), snapUnits(snapUnits), gridUnits(gridUnits),
      m_box(box) {
    setWindowTitle(QStringLiteral("Edit Grid Properties"));
    m_snapCheck = new QCheckBox(QStringLiteral("Snap to Grid"), this);
    m_gridCheck = new QCheckBox(QStringLiteral("Show Grid"), this);
    m_snapEdit = new ELDblEdit(this);
    m_gridEdit = new ELDblEdit(this);
    m_snapCheck->setChecked(snapping != 0);
    m_gridCheck->setChecked(gridShown != 0);
    // The starting value is the unit count over 10000, e.g. 25 units shows 0.0025 m.
    m_snap.Init("", this, 1, ELD_SMART_EXPONENTS | ELD_ENG_MULTIPLIERS, snapUnits / 10000.0, "m");
    m_grid.Init("", this, 2, ELD_SMART_EXPONENTS | ELD_ENG_MULTIPLIERS, gridUnits / 10000.0, "m");
    m_snap.AttachView(m_snapEdit);
    m_grid.AttachView(m_gridEdit);

    auto* form = new QFormLayout;
    form->addRow(m_snapCheck);
    form->addRow(QStringLiteral("Snap Grid Spacing"), m_snapEdit);
    form->addRow(m_gridCheck);
    form->addRow(QStringLiteral("Visible Grid Spacing"), m_gridEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &EditSnapGridDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &EditSnapGridDlg::reject);
}

EditSnapGridDlg::~EditSnapGridDlg() {
    // Unhooked in the body while the edits still exist: the members are destroyed next, and the
    // QDialog base deletes the child edits last.
    m_snap.DetachView(m_snapEdit);
    m_grid.DetachView(m_gridEdit);
}

int EditSnapGridDlg::OnUpdate(int itemId) {
    // Snapping divides by the spacing and the grid steps by it: a spacing
    // that rounds to no unit at all is as bad as zero.
    const ELDouble& value = itemId == 1 ? m_snap : m_grid;
    // The rounded unit count is tested, not the raw metres, so 0.00004 m is refused even though it
    // is above zero.
    if (SpacingUnitsOfMetres(value.Value()) > 0) return 1;
    const char* message = itemId == 1 ? "Snap Grid Spacing must be > 0" : "Visible Grid Spacing must be > 0";
    // Without a message box the refusal is silent; returning 0 refuses the value.
    if (m_box) m_box->Show(message, IMessageBox::Ok, 0);
    return 0;
}

void EditSnapGridDlg::accept() {
    // The snap edit commits first; a refused edit gets the focus, and the dialog stays open with
    // its public fields untouched.
    if (!m_snapEdit->Commit()) {
        m_snapEdit->setFocus();
        return;
    }
    if (!m_gridEdit->Commit()) {
        m_gridEdit->setFocus();
        return;
    }
    snapping = m_snapCheck->isChecked() ? 1 : 0;
    gridShown = m_gridCheck->isChecked() ? 1 : 0;
    snapUnits = SpacingUnitsOfMetres(m_snap.Value());
    gridUnits = SpacingUnitsOfMetres(m_grid.Value());
    QDialog::accept();
}

DrawingOptionsDialog::DrawingOptionsDialog(QWidget* parent, int lineStyle, std::uint32_t lineColour,
                                           std::uint32_t textColour, int dotRadius)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Drawing Options"));
    auto* styleGroup = new QGroupBox(QStringLiteral("Line Style"), this);
    auto* styleLayout = new QVBoxLayout(styleGroup);
    // Index by pen style: 0 solid, 1 dashed, 2 dotted.
    m_styles[0] = new QRadioButton(QStringLiteral("Solid"), styleGroup);
    // Created and listed as Solid, Dot, Dash while the array index stays the pen style; sharing
    // the group box as parent makes the buttons exclusive.
    m_styles[2] = new QRadioButton(QStringLiteral("Dot"), styleGroup);
    m_styles[1] = new QRadioButton(QStringLiteral("Dash"), styleGroup);
    styleLayout->addWidget(m_styles[0]);
    styleLayout->addWidget(m_styles[2]);
    styleLayout->addWidget(m_styles[1]);
    // A style outside 0 to 2 checks Solid.
    m_styles[lineStyle >= 0 && lineStyle <= 2 ? lineStyle : 0]->setChecked(true);
    m_lineColour = new ColourBox(this, lineColour);
    m_textColour = new ColourBox(this, textColour);
    m_lineColour->setMinimumSize(40, 20);
    m_textColour->setMinimumSize(40, 20);
    m_radius = new QSpinBox(this);
    m_radius->setRange(1, 100);
    // Clamped to the box's range: 0 shows as 1 and 250 as 100.
    m_radius->setValue(dotRadius < 1 ? 1 : dotRadius > 100 ? 100 : dotRadius);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Line Colour"), m_lineColour);
    form->addRow(QStringLiteral("Text Colour"), m_textColour);
    form->addRow(QStringLiteral("Dot Radius"), m_radius);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(styleGroup);
    layout->addLayout(form);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

int DrawingOptionsDialog::LineStyle() const {
    // Returns the index of the checked button, which is the pen style, or 0 if none is checked.
    for (int i = 0; i < 3; ++i)
        if (m_styles[i]->isChecked()) return i;
    return 0;
}
std::uint32_t DrawingOptionsDialog::LineColour() const {
    return m_lineColour->Colour();
}
std::uint32_t DrawingOptionsDialog::TextColour() const {
    return m_textColour->Colour();
}
int DrawingOptionsDialog::DotRadius() const {
    return m_radius->value();
}
