/*
 * A wizard page that lists the library's chips that pass filters built from the DesignSettings
 * record, then the chosen chip's configuration options and modulations. One edit field serves
 * either the deviation or the modulation depth. Control runs LoadValues, then FillDeviceList and
 * Select, then OnDeviceChanged, which fills the options and modulations and so reaches
 * OnModulationChanged and UpdateModulationIndex. Chip and modulation choices are written to the
 * record at once. StoreValues copies the chosen option's divider, prescaler and frequency, and
 * refuses when no chip or no option is left. m_shortform holds the current chip's matches and is
 * rebuilt by MatchOptions.
 */
#include "app/wizard/chip_selection_page.h"

#include "app/wizard/design_wizard_pages.h"
#include "chipdata/chip_data.h"
#include "chipdata/chip_library.h"
#include "chipdata/chip_shortform.h"
#include "chipdata/design_settings.h"
#include "chipdata/pll_context.h"
#include "core/numbers/eng_numbers.h"
#include "core/parameters/library_model.h"
#include "core/ui/in_place_editors.h"
#include "platform/format.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr const char* kNoChipsRefusal = "There are no chips in the library that meet your requirements";
constexpr int kDeviationPrecision = ELD_PREC_AUTO_DIGITS | 0x73;

// Names are taken by value, so sorting leaves the caller's vector alone. The compare ignores case,
// so "abc" sorts before "ABD". The box is not cleared here; each caller clears it first.
void FillSorted(QComboBox* box, std::vector<std::string> names) {
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return QString::compare(QString::fromStdString(a), QString::fromStdString(b), Qt::CaseInsensitive) <
               0;
    });
    for (const std::string& n : names)
        box->addItem(QString::fromStdString(n));
}

} // namespace

QELWizChipSel::QELWizChipSel(DesignSettings* settings, WizardDetourState* state, QWidget* parent)
    : WizardPage(WIZ_PAGE_CHIP, state, parent), m_settings(settings), m_shortform(new PLLChipShortform) {
    setTitle("Chip Selection");
    m_devices = new QComboBox(this);
    m_modulations = new QComboBox(this);
    // The chip's description from its data, shown when a chip is chosen.
    m_description = new QLabel(this);
    m_description->setWordWrap(true);
    // The one edit control is shared. OnModulationChanged attaches either m_deviation or m_depth
    // to it, or neither.
    m_valueEdit = new ELDblEdit(this);
    m_deviation.Init("", this, kItemDeviation, ELD_SMART_EXPONENTS | ELD_ENG_MULTIPLIERS, 1000, "Hz");
    m_deviation.SetPrecisionWord(kDeviationPrecision);
    m_depth.Init("", this, kItemDepth, 0, 50, "%");
    m_valueLabel = new QLabel("Desired Deviation:", this);
    m_levelNote = new QLabel(this);
    m_levelNote->setWordWrap(true);
    m_indexText = new QLabel(this);
    m_recalc = new QPushButton("Recalc", this);
    m_options = new QListWidget(this);
    // The option list is kept to about five text lines high.
    m_options->setMaximumHeight(5 * m_options->fontMetrics().lineSpacing());
    m_optionLabel = new QLabel("Select configuration option:", this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Device:", this), 0, 0);
    grid->addWidget(m_devices, 0, 1, 1, 2);
    grid->addWidget(m_optionLabel, 1, 0, 1, 3);
    grid->addWidget(m_options, 2, 0, 1, 3);
    grid->addWidget(new QLabel("Modulation:", this), 3, 0);
    grid->addWidget(m_modulations, 3, 1, 1, 2);
    grid->addWidget(m_valueLabel, 4, 0);
    grid->addWidget(m_valueEdit, 4, 1);
    grid->addWidget(m_recalc, 4, 2);
    grid->addWidget(m_indexText, 5, 0, 1, 3);
    grid->addWidget(m_levelNote, 6, 0, 1, 3);
    grid->addWidget(m_description, 7, 0, 1, 3);
    grid->setRowStretch(8, 1);

    // activated is emitted only when the user picks an entry. Code that sets the index itself must
    // call OnDeviceChanged or OnModulationChanged directly, as the fill methods do.
    connect(m_devices, &QComboBox::activated, this, [this](int) { OnDeviceChanged(); });
    connect(m_modulations, &QComboBox::activated, this, [this](int) { OnModulationChanged(); });
    connect(m_recalc, &QPushButton::clicked, this, [this] { OnRecalc(); });
}

QELWizChipSel::~QELWizChipSel() {
    // Both values are detached because the page keeps no note of which one is attached. The edit
    // widget is a child of the page and still exists in this body.
    m_deviation.DetachView(m_valueEdit);
    m_depth.DetachView(m_valueEdit);
}

WizardPageCore::Arrival QELWizChipSel::Arriving() const {
    return ArrivalKind((m_settings->flags & DS_EDITING) != 0);
}

// The manager is created once and kept. OpenChipLibrary is called on every use, with the name from
// Services.
EncChipLibManager& QELWizChipSel::Library() {
    if (!m_library) m_library = std::make_unique<EncChipLibManager>(Services().messages);
    OpenChipLibrary(*m_library, Services().chipLibraryName);
    return *m_library;
}

void QELWizChipSel::LoadValues() {
    std::string wantedChip = m_settings->chipName;
    std::string wantedModulation = m_settings->GetModulationName();
    const Arrival arrival = Arriving();
    if (arrival == Arrival::Kept) {
        // The chips are listed again for the band, device type and data rate
        // chosen now; the user's chip, option, modulation and values stay
        // where the chip is still listed and offers them.
        if (m_devices->currentIndex() >= 0) wantedChip = m_devices->currentText().toStdString();
        if (m_modulations->currentIndex() >= 0) wantedModulation = m_modulations->currentText().toStdString();
        const QString option = m_options->currentItem() ? m_options->currentItem()->text() : QString();
        FillDeviceList(wantedChip);
        SelectModulation(wantedModulation);
        const QList<QListWidgetItem*> found = m_options->findItems(option, Qt::MatchExactly);
        // The old option is restored only when the new list has an entry with exactly the same
        // text. Otherwise FillConfigOptions' own choice stays.
        if (!option.isEmpty() && !found.isEmpty()) m_options->setCurrentItem(found.first());
        return;
    }
    if (arrival == Arrival::Template) {
        double depth = 50;
        // The default deviation is half the data rate: at 9600 it is 4800, which
        // UpdateModulationIndex shows as 2 * 4800 / 9600 = 1.00.
        double deviation = m_settings->dataRate / 2;
        if (const LibraryObject* t = m_settings->templateObject.get()) {
            wantedChip.clear();
            t->GetString("chip", wantedChip);
            double v = 0;
            // The divider is stored before the lists are filled, so FillConfigOptions preselects
            // the option with this divider.
            if (t->GetDouble("vcoDiv", &v)) m_settings->vcoDivider = static_cast<int>(v);
            wantedModulation.clear();
            t->GetString("modulation", wantedModulation);
            if (t->GetDouble("modDepth", &v)) depth = v;
            // modDev wins over modIndex. With modIndex 0.5 and a data rate of 10000, the deviation
            // becomes 5000.
            if (t->GetDouble("modDev", &v))
                deviation = v;
            else if (t->GetDouble("modIndex", &v))
                deviation = m_settings->dataRate * v;
        }
        // The values are set before the lists are filled, so OnModulationChanged's index display
        // already uses them.
        m_deviation.SetValue(deviation, true);
        m_depth.SetValue(depth, true);
        FillDeviceList(wantedChip);
        SelectModulation(wantedModulation);
        return;
    }
    FillDeviceList(wantedChip);
    SelectModulation(wantedModulation);
    m_depth.SetValue(m_settings->modulationDepth, true);
    m_deviation.SetValue(m_settings->deviation, true);
    // The lists showed the index of the field's previous deviation.
    UpdateModulationIndex();
}

void QELWizChipSel::FillDeviceList(const std::string& wanted) {
    m_devices->clear();
    PLLContext req;
    // The final true here differs from the false that MatchOptions passes for the same settings.
    req.FillFromSettings(m_settings->flags, m_settings->firstChannelCentre, m_settings->lastChannelCentre,
                         m_settings->crystalFrequency, true);
    EncChipLibManager& library = Library();
    std::vector<std::string> listed;
    // With the library not open, the list stays empty and Select leaves no current chip.
    if (library.IsOpen()) {
        std::vector<std::string> names;
        library.ListChips(names);
        const int wantTransceiver = m_settings->IsTransmitterOnly() ? 0 : 1;
        for (const std::string& name : names) {
            ChipData chip;
            // A chip that does not load is left out: its record is not usable.
            if (library.LoadChip(name.c_str(), &chip) != 1) continue;
            // A transceiver value of 1 counts as a transceiver and any other value as transmitter
            // only. The chip's kind must match the record's.
            if ((chip.transceiver == 1 ? 1 : 0) != wantTransceiver) continue;
            // Written as a negation, so a maxDataRate that does not compare, such as NaN, also
            // leaves the chip out.
            if (!(chip.maxDataRate >= m_settings->dataRate)) continue;
            PLLChipShortform sf;
            chip.MakeShortform(sf);
            if (!sf.MeetsRequirements(req)) continue;
            listed.push_back(name);
        }
    }
    FillSorted(m_devices, listed);
    Select(m_devices, wanted);
    // Called explicitly because filling and selecting emit no activated signal.
    OnDeviceChanged();
}

void QELWizChipSel::Select(QComboBox* box, const std::string& name) {
    // MatchFixedString compares whole texts, ignoring case. A name not found falls back to the
    // first entry, or to -1 on an empty box. For example, a missing name in a three-entry box
    // selects entry 0.
    const int i = box->findText(QString::fromStdString(name), Qt::MatchFixedString);
    box->setCurrentIndex(i >= 0 ? i : (box->count() > 0 ? 0 : -1));
}

void QELWizChipSel::OnDeviceChanged() {
    if (m_devices->currentIndex() < 0) {
        // No chip meets the requirements: nothing to load; Next and Finish refuse.
        m_options->clear();
        m_options->hide();
        m_optionLabel->hide();
        m_description->clear();
        // A fresh, empty short form leaves no matches from the previous chip for later readers.
        m_shortform = std::make_unique<PLLChipShortform>();
        FillModulations();
        return;
    }
    const std::string name = m_devices->currentText().toStdString();
    m_settings->SetChip(name.c_str());
    auto chip = std::make_unique<ChipData>();
    // A chip that fails to load is replaced by a default ChipData, so chipData is never left half
    // filled.
    if (Library().LoadChip(name.c_str(), chip.get()) != 1) chip = std::make_unique<ChipData>();
    m_settings->chipData = std::move(chip);
    m_description->setText(QString::fromStdString(m_settings->chipData->shortformTexts[0]));
    FillConfigOptions();
    FillModulations();
}

bool QELWizChipSel::MatchOptions() {
    // The short form is replaced on every call, so a failed match leaves zero matches rather than
    // the old chip's.
    m_shortform = std::make_unique<PLLChipShortform>();
    if (!m_settings->chipData || m_devices->currentIndex() < 0) return false;
    PLLContext req;
    req.FillFromSettings(m_settings->flags, m_settings->firstChannelCentre, m_settings->lastChannelCentre,
                         m_settings->crystalFrequency, false);
    m_settings->chipData->MakeShortform(*m_shortform);
    // The return value is not used. matchCount alone decides.
    m_shortform->MeetsRequirements(req);
    return m_shortform->matchCount > 0;
}

void QELWizChipSel::FillConfigOptions() {
    MatchOptions();
    const int count = m_shortform->matchCount;
    // List and label are hidden only for exactly one option. With zero options they stay visible
    // and the list is empty.
    m_options->setVisible(count != 1);
    m_optionLabel->setVisible(count != 1);
    m_options->clear();
    if (count == 1) return;
    int selected = 0;
    for (int i = 0; i < count; ++i) {
        const ShortformMatch& m = m_shortform->matches[i];
        std::string line =
            m.vcoDivider > 1 ? Format("VCO Divider = %d", m.vcoDivider) : std::string("VCO Divider bypassed");
        line += "  :  ";
        if (m.extInductance > 0) {
            std::string l;
            FormatEngineering(l, "H", FE_SI_PREFIX, m.extInductance, 3);
            line += "VCO Lext = " + l;
        } else if (m.flags & SFM_OPTIONAL_MODE) {
            line += "VCO Lext unused";
        }
        m_options->insertItem(i, QString::fromStdString(line));
        // The last match whose divider equals the record's divider is preselected, or row 0 when
        // none does.
        if (m.vcoDivider == m_settings->vcoDivider) selected = i;
    }
    if (count > 0) m_options->setCurrentRow(selected);
}

void QELWizChipSel::FillModulations() {
    // The modulation shown before is kept for the new chip when the new list has it, ignoring
    // case. Otherwise the first one is chosen.
    const QString remembered = m_modulations->currentIndex() >= 0 ? m_modulations->currentText() : QString();
    m_modulations->clear();
    std::vector<std::string> names;
    m_settings->ListModulations(names);
    FillSorted(m_modulations, names);
    Select(m_modulations, remembered.toStdString());
    OnModulationChanged();
}

void QELWizChipSel::SelectModulation(const std::string& name) {
    Select(m_modulations, name);
    OnModulationChanged();
}

void QELWizChipSel::OnModulationChanged() {
    if (m_modulations->currentIndex() >= 0)
        m_settings->SetModulation(m_modulations->currentText().toStdString().c_str());
    m_deviation.DetachView(m_valueEdit);
    m_depth.DetachView(m_valueEdit);
    m_levelNote->hide();
    // The index is read from the record after SetModulation above.
    const int index = m_settings->modulationIndex;
    bool showValue = true;
    // ASK edits the depth. OOK and GOOK have no value, so the field and its label are hidden.
    // Every other modulation edits the deviation.
    if (index == MOD_ASK) {
        m_depth.AttachView(m_valueEdit);
        m_valueLabel->setText("Desired Depth:");
    } else if (index == MOD_OOK || index == MOD_GOOK) {
        showValue = false;
    } else {
        m_deviation.AttachView(m_valueEdit);
        m_valueLabel->setText("Desired Deviation:");
        // These are range tests on the index values, so any index between the two bounds gets the
        // note.
        if (index >= MOD_3FSK && index <= MOD_3RCFSK) {
            m_levelNote->setText("The three output frequencies are Fo - dev, Fo, Fo + dev");
            m_levelNote->show();
        } else if (index >= MOD_4FSK && index <= MOD_4RCFSK) {
            m_levelNote->setText(
                "The four output frequencies are Fo - 3*dev, Fo - dev, Fo + dev, Fo + 3*dev");
            m_levelNote->show();
        }
    }
    m_valueEdit->setVisible(showValue);
    m_valueLabel->setVisible(showValue);
    UpdateModulationIndex();
}

void QELWizChipSel::UpdateModulationIndex() {
    const int index = m_settings->modulationIndex;
    // The index is 2 * deviation / data rate: a deviation of 5000 at 10000 shows "Modulation Index
    // =  1.00".
    if (index >= MOD_FSK && index <= MOD_RCFSK) {
        m_indexText->setText(QString::fromStdString(
            Format("Modulation Index = %5.2f", 2 * m_deviation.Value() / m_settings->dataRate)));
        m_indexText->show();
        m_recalc->show();
    } else {
        m_indexText->clear();
        m_indexText->hide();
        m_recalc->hide();
    }
}

void QELWizChipSel::OnRecalc() {
    UpdateModulationIndex();
    m_valueEdit->setFocus();
    // Making Next the default lets Enter move on once the user has checked the recalculated index.
    if (QWizard* w = wizard())
        if (auto* next = qobject_cast<QPushButton*>(w->button(QWizard::NextButton))) next->setDefault(true);
}

// Returns 1 to accept the edited value and 0 to refuse it after a message. Any other item number
// is refused.
int QELWizChipSel::OnUpdate(int item) {
    if (item == kItemDeviation) {
        // The negated test also refuses NaN. A deviation of 0 is refused.
        if (!(m_deviation.Value() > 0)) {
            Message("Deviation must be > 0");
            return 0;
        }
        UpdateModulationIndex();
        return 1;
    }
    if (item == kItemDepth) {
        const double d = m_depth.Value();
        // A depth of 100 is accepted, while 0 and 100.5 are refused.
        if (!(d > 0) || d > 100) {
            Message("Modulation depth must be > 0 and <= 100%");
            return 0;
        }
        return 1;
    }
    return 0;
}

int QELWizChipSel::StoreValues() {
    // With no chip listed, or a chip without a configuration option, there is
    // nothing to store: the design would have no chip.
    if (m_devices->currentIndex() < 0) {
        Message(kNoChipsRefusal);
        return 0;
    }
    const std::string name = m_devices->currentText().toStdString();
    // The chip is set again from the list, and MatchOptions rebuilds m_shortform for it.
    m_settings->SetChip(name.c_str());
    if (!MatchOptions()) {
        Message(kNoChipsRefusal);
        return 0;
    }
    ChipData& chip = *m_settings->chipData;
    // The cast truncates the modulus value towards zero.
    m_settings->fractionalModulus = static_cast<int>(chip.fracModulus.value);
    int chosen = 0;
    // With one match the list is hidden and unread, so match 0 is used. An out-of-range row also
    // falls back to 0.
    if (m_shortform->matchCount >= 2) {
        chosen = m_options->currentRow();
        if (chosen < 0 || chosen >= m_shortform->matchCount) chosen = 0;
    }
    const ShortformMatch& m = m_shortform->matches[chosen];
    // The option's prescaler becomes the chip's one choice of prescaler.
    if (chip.prescaler.flags & CP_LIST) {
        chip.prescaler.value = m.prescaler;
        chip.prescaler.selected = m.prescaler;
        chip.prescaler.flags =
            (chip.prescaler.flags & ~(CP_NOT_GIVEN | CP_RESERVED)) | CP_LIST | CP_HAS_SELECTION;
    }
    m_settings->vcoDivider = m.vcoDivider;
    // dividerOption keeps just the SFM_DIVIDER_IN_LOOP bit of the match's flags.
    m_settings->dividerOption = m.flags & SFM_DIVIDER_IN_LOOP;
    m_settings->setupFrequency = m.pdFrequency;
    // DS_VCO_OPTION is set or cleared to follow the chosen option, so an option kept from an
    // earlier chip does not linger.
    if (m.flags & SFM_OPTIONAL_MODE)
        m_settings->flags |= DS_VCO_OPTION;
    else
        m_settings->flags &= ~DS_VCO_OPTION;
    // The modulation is stored again from the list, in case the record changed since the last
    // choice.
    if (m_modulations->currentIndex() >= 0)
        m_settings->SetModulation(m_modulations->currentText().toStdString().c_str());
    m_settings->modulationDepth = m_depth.Value();
    m_settings->deviation = m_deviation.Value();
    return 1;
}
