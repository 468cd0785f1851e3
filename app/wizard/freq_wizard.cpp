/*
 * A modal dialog that plans a chip's data rate, crystal and PD frequency through a ChipConfig. In
 * mode 0 the data rate is given and the nearest crystal is sought; in mode 1 the crystal is given
 * and the nearest data rate is sought. Calculate runs the config's planner, and UpdateResults
 * copies the config's outputs into read-only fields and texts. ShowValidity enables OK only while
 * config->planValid holds. Fields take the config's values on the first show, so the config must
 * be set before exec. Typing a desired value that differs from the last one disables OK until the
 * next plan.
 */
#include "app/wizard/freq_wizard.h"

#include "app/wizard/wizard_page.h"
#include "chipdata/chip_config.h"
#include "core/ui/in_place_editors.h"
#include "core/ui/pane_help.h"
#include "platform/format.h"
#include "platform/view_interfaces.h"
#include "views/plot/spin_arrows.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// An automatic digit count of at least 3 and at most 6 significant digits.
constexpr int kPrecision = ELD_PREC_AUTO_DIGITS | 0x63;

} // namespace

QELFreqWizard::QELFreqWizard(QWidget* parent, IHelpViewer* help) : QDialog(parent), m_help(help) {
    setWindowTitle("QEL Studio Frequency Wizard");
    SetDialogHelpContext(this, HelpContextOfDialog(kDialogId));
    // Both rate items are in bps and the other three in Hz.
    const char* units[kItemCount] = {"bps", "bps", "Hz", "Hz", "Hz"};
    for (int i = 0; i < kItemCount; ++i) {
        m_values[i].Init("", this, i, ELD_SMART_EXPONENTS | ELD_ENG_MULTIPLIERS, 0.0, units[i]);
        m_values[i].SetPrecisionWord(kPrecision);
        // The views are attached only in OnInitDialog, after the values have been taken from the
        // config.
        m_edits[i] = new ELDblEdit(this);
    }
    auto* dataRateMode = new QRadioButton("Data Rate", this);
    auto* crystalMode = new QRadioButton("Crystal Frequency", this);
    m_modeGroup = new QButtonGroup(this);
    m_modeGroup->addButton(dataRateMode, IDC_DATA_RATE_MODE);
    m_modeGroup->addButton(crystalMode, IDC_CRYSTAL_MODE);
    m_instruction = new QLabel(this);
    m_instruction->setWordWrap(true);
    m_rText = new QLabel(this);
    m_settingsText = new QLabel(this);
    m_settingsText->setMinimumHeight(7 * m_settingsText->fontMetrics().lineSpacing());
    m_settingsText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_rateLabel = new QLabel("Desired Data Rate: ", this);
    m_actualRateLabel = new QLabel("Actual Data Rate: ", this);
    m_crystalLabel = new QLabel("Desired Crystal Frequency: ", this);
    m_actualCrystalLabel = new QLabel("Actual Crystal Frequency: ", this);
    m_message = new QPlainTextEdit(this);
    m_message->setReadOnly(true);
    m_message->setMaximumHeight(5 * m_message->fontMetrics().lineSpacing());
    m_calculate = new QPushButton("Calculate", this);
    m_spin = new SpinArrows(this, IDC_PD_SPIN);

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QDialogButtonBox::Ok);
    m_cancel = buttons->addButton(QDialogButtonBox::Cancel);
    QPushButton* helpButton = buttons->addButton(QDialogButtonBox::Help);

    auto* grid = new QGridLayout;
    int row = 0;
    grid->addWidget(
        new QLabel("1. Decide whether you want to specify the Data Rate or Crystal Frequency", this), row++,
        0, 1, 3);
    grid->addWidget(dataRateMode, row, 0);
    grid->addWidget(crystalMode, row++, 1);
    grid->addWidget(m_instruction, row++, 0, 1, 3);
    grid->addWidget(m_rateLabel, row, 0);
    grid->addWidget(m_edits[kDesiredRate], row++, 1);
    grid->addWidget(m_actualRateLabel, row, 0);
    grid->addWidget(m_edits[kActualRate], row++, 1);
    grid->addWidget(m_crystalLabel, row, 0);
    grid->addWidget(m_edits[kCrystal], row++, 1);
    grid->addWidget(m_actualCrystalLabel, row, 0);
    grid->addWidget(m_edits[kActualCrystal], row++, 1);
    grid->addWidget(m_calculate, row++, 1);
    grid->addWidget(
        new QLabel(
            "3. If you want other options with different PD frequencies,  press the up/down arrows below",
            this),
        row++, 0, 1, 3);
    grid->addWidget(new QLabel("PD Frequency: ", this), row, 0);
    grid->addWidget(m_edits[kPD], row, 1);
    grid->addWidget(m_spin, row++, 2);
    grid->addWidget(m_rText, row++, 0, 1, 3);
    grid->addWidget(m_settingsText, row++, 0, 1, 3);
    grid->addWidget(m_message, row++, 0, 1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    connect(m_ok, &QPushButton::clicked, this, [this] {
        // A desired value typed and not yet calculated disables OK as it is
        // taken: the plan on the design would not be the one shown.
        if (CommitTypedFields(this) && m_ok->isEnabled()) accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(helpButton, &QPushButton::clicked, this, [this] {
        if (m_help) m_help->OpenHelpTopic(HelpContextOfDialog(kDialogId));
    });
    connect(m_calculate, &QPushButton::clicked, this, [this] {
        // Calculate plans only when the typed fields commit.
        if (CommitTypedFields(this)) OnCalculate();
    });
    connect(m_spin, &SpinArrows::Stepped, this, [this](int, bool up) { OnPDStep(up); });
    connect(dataRateMode, &QRadioButton::clicked, this, [this] { OnDataRateMode(); });
    connect(crystalMode, &QRadioButton::clicked, this, [this] { OnCrystalMode(); });
}

QELFreqWizard::~QELFreqWizard() {
    for (int i = 0; i < kItemCount; ++i)
        m_values[i].DetachView(m_edits[i]);
}

QLabel* QELFreqWizard::Label(int controlId) const {
    switch (controlId) {
    // Each of the four control numbers maps to its label; any other number gives null.
    case 1148:
        return m_rateLabel;
    case 1149:
        return m_actualRateLabel;
    case 1150:
        return m_crystalLabel;
    case 1151:
        return m_actualCrystalLabel;
    default:
        return nullptr;
    }
}

QRadioButton* QELFreqWizard::ModeButton(int controlId) const {
    return qobject_cast<QRadioButton*>(m_modeGroup->button(controlId));
}

void QELFreqWizard::showEvent(QShowEvent* event) {
    // The config's values are read only on the first show; later shows keep the fields as they
    // are.
    if (!m_initialised) OnInitDialog();
    QDialog::showEvent(event);
}

void QELFreqWizard::OnInitDialog() {
    m_initialised = true;
    if (m_config) {
        m_values[kCrystal].SetValue(m_config->referenceFrequency, false);
        // Each desired value is remembered so that OnUpdate can tell a changed entry from the one
        // already planned.
        m_lastDesiredCrystal = m_config->referenceFrequency;
        m_values[kDesiredRate].SetValue(m_config->dataRate, false);
        m_lastDesiredRate = m_config->dataRate;
        m_values[kPD].SetValue(m_config->pdFrequency, false);
    }
    // The actual fields start at zero until the first plan fills them.
    m_values[kActualRate].SetValue(0, false);
    m_values[kActualCrystal].SetValue(0, false);
    for (int i = 0; i < kItemCount; ++i)
        m_values[i].AttachView(m_edits[i]);
    // The two actual fields and PD are outputs: PD changes only through the spin arrows.
    for (Item item : {kActualCrystal, kActualRate, kPD}) {
        m_values[item].SetEditable(false);
        m_values[item].ModifyFlags(ELD_LINKABLE, 0);
        m_edits[item]->setReadOnly(true);
    }
    ModeButton(m_mode == 0 ? IDC_DATA_RATE_MODE : IDC_CRYSTAL_MODE)->setChecked(true);
    UpdateMode();
    // A plan is made at once, so the dialog opens showing results and the matching OK state.
    OnCalculate();
}

void QELFreqWizard::ShowValidity() {
    // Without a config, OK stays disabled.
    const bool valid = m_config && m_config->planValid;
    m_ok->setEnabled(valid);
    m_ok->setDefault(valid);
    m_cancel->setDefault(!valid);
    QPalette p = m_message->palette();
    // An invalid plan shows its message in red; MessageIsRed compares against the same colour.
    p.setColor(QPalette::Text, valid ? palette().color(QPalette::Text) : QColor(255, 0, 0));
    m_message->setPalette(p);
}

bool QELFreqWizard::MessageIsRed() const {
    return m_message->palette().color(QPalette::Text) == QColor(255, 0, 0);
}

void QELFreqWizard::UpdateMode() {
    if (m_mode == 0) {
        m_rateLabel->setText("Data Rate: ");
        m_crystalLabel->setText("Desired Crystal Freq: ");
        m_instruction->setText(
            "2. Press 'Calculate' to determine the nearest Crystal Frequency to that desired");
    } else {
        m_rateLabel->setText("Desired Data Rate: ");
        m_crystalLabel->setText("Crystal Freq: ");
        m_instruction->setText("2. Press 'Calculate' to determine the nearest Data Rate to that desired");
    }
    // Only the output of the current mode is shown: the actual crystal in mode 0 and the actual
    // rate in mode 1.
    m_actualCrystalLabel->setVisible(m_mode == 0);
    m_edits[kActualCrystal]->setVisible(m_mode == 0);
    m_actualRateLabel->setVisible(m_mode == 1);
    m_edits[kActualRate]->setVisible(m_mode == 1);
    // Switching mode does not plan again; OK and the message colour follow the plan already in the
    // config.
    ShowValidity();
}

void QELFreqWizard::OnCalculate() {
    if (!m_config) return;
    // Both planners receive the desired rate and the crystal; the mode decides which of the two
    // the config solves from.
    if (m_mode == 0)
        m_config->PlanFromDataRate(m_values[kDesiredRate].Value(), m_values[kCrystal].Value());
    else
        m_config->PlanFromReference(m_values[kDesiredRate].Value(), m_values[kCrystal].Value());
    // OK follows the plan: a failed plan holds its not-found sentinel, which
    // must never reach the design.
    UpdateResults();
    (m_mode == 0 ? m_edits[kDesiredRate] : m_edits[kCrystal])->setFocus();
}

void QELFreqWizard::UpdateResults() {
    if (!m_config) return;
    // Mode 1 shows the rate the config reached, and mode 0 the crystal it reached.
    if (m_mode == 1)
        m_values[kActualRate].SetValue(m_config->dataRate, true);
    else
        m_values[kActualCrystal].SetValue(m_config->referenceFrequency, true);
    m_values[kPD].SetValue(m_config->pdFrequency, true);
    m_rText->setText(QString::fromStdString(Format("Reference Divider R = %d", m_config->rDivider)));
    m_settingsText->setText(QString::fromStdString(m_config->settingsText));
    // Plain text: the advice's "\n" line breaks show as they are.
    m_message->setPlainText(
        QString::fromStdString(m_config->planValid ? m_config->adviceText : m_config->statusText));
    ShowValidity();
}

void QELFreqWizard::OnPDStep(bool up) {
    if (!m_config) return;
    // Each step moves from the PD value shown to the next larger or smaller one, and the results
    // are then refreshed.
    m_config->ChoosePDFrequency(up ? PD_NEXT_LARGER : PD_NEXT_SMALLER, m_values[kPD].Value());
    UpdateResults();
}

void QELFreqWizard::OnDataRateMode() {
    m_mode = 0;
    UpdateMode();
}

void QELFreqWizard::OnCrystalMode() {
    m_mode = 1;
    UpdateMode();
}

int QELFreqWizard::OnUpdate(int item) {
    // Only the desired rate and the crystal are tracked; any other item returns 0.
    double* last = item == kDesiredRate ? &m_lastDesiredRate
                   : item == kCrystal   ? &m_lastDesiredCrystal
                                        : nullptr;
    if (!last) return 0;
    const double v = m_values[item].Value();
    // Example: with the last rate at 9600, typing 19200 disables OK and stores 19200; typing 19200
    // again does not enable OK, and only the next plan or step does.
    if (v != *last) m_ok->setEnabled(false);
    *last = v;
    return 1;
}

bool RunFrequencyWizardDialog(ChipConfig& config, QWidget* parent, IHelpViewer* help) {
    QELFreqWizard dialog(parent, help);
    dialog.SetChipConfig(&config);
    // Returns true only when the dialog was accepted through OK; the config holds whatever was
    // last planned either way.
    return dialog.exec() == QDialog::Accepted;
}
