/*
 * Implements the template, frequency and data-rate pages, which all read from and write to one
 * shared DesignSettings record, and the chip-library scan that bounds the data rate. On each
 * arrival a page asks Arriving whether to take its values from the template object, from the
 * record, or from the controls as the user left them. LoadOptions and ExchangeIntoControls set the
 * check boxes and radio buttons, and LoadValues sets the numeric fields. The template page loads
 * the chosen model into settings.templateObject and counts each change of template in the detour
 * state. The frequency page turns the band into a channel plan. The data-rate page opens the chip
 * library on every load and clamps the rate to the fastest chip that fits.
 */
#include "app/wizard/design_wizard_pages.h"

#include "chipdata/chip_data.h"
#include "chipdata/chip_library.h"
#include "chipdata/chip_shortform.h"
#include "chipdata/design_settings.h"
#include "chipdata/pll_context.h"
#include "core/numbers/eng_numbers.h"
#include "core/parameters/library_model.h"
#include "core/parameters/template_library.h"
#include "core/ui/in_place_editors.h"
#include "platform/format.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// This model is left out of the sorted names and put back at row 0; a store with row 0 (or no row)
// records no template.
constexpr const char* kDefaultTemplate = "default";
// The label text and the refusal message are kept as separate strings: one is shown under the
// field, the other comes up when the page refuses to go on.
constexpr const char* kNoChipsText = "There are no chips in the Library that meet your requirements";
constexpr const char* kNoChipsRefusal = "There are no chips in the library that meet your requirements";
// An automatic digit count of at least 3 and at most 7 significant digits.
constexpr int kBandPrecision = ELD_PREC_AUTO_DIGITS | 0x73;

// A value within a sentence: without the blanks the field width puts
// before a short number (" 160kbps").
std::string Engineering(double value, const char* unit) {
    std::string out;
    FormatEngineering(out, unit, FE_SI_PREFIX | FE_AUTO_DIGITS, value, 3);
    // Leading blanks are removed; if the text is all blanks, find_first_not_of returns npos and
    // erase empties the string.
    out.erase(0, out.find_first_not_of(' '));
    return out;
}

// Unlike Engineering, this keeps whatever blanks Format puts in.
std::string WithUnit(double value, const char* unit) {
    ValueWithUnit v(value);
    v.unit = unit;
    return v.Format();
}

} // namespace

// ------------------------------------------------------------ template page

QELWizInitChipSel::QELWizInitChipSel(DesignSettings* settings, WizardDetourState* state, QWidget* parent)
    : WizardPage(WIZ_PAGE_TEMPLATE, state, parent), m_settings(settings) {
    setTitle("QEL Design Studio - New Design Wizard");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Select a design template:", this));
    m_list = new QListWidget(this);
    // Sorting stays off so that the default entry inserted at the head stays at row 0; LoadValues
    // sorts the other names itself.
    m_list->setSortingEnabled(false);
    layout->addWidget(m_list, 1);
    m_description = new QLabel(this);
    m_description->setWordWrap(true);
    // Four lines are reserved so that the page does not change height as descriptions of different
    // length are shown.
    m_description->setMinimumHeight(4 * m_description->fontMetrics().lineSpacing());
    m_description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_description);
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int) {
        // LoadValues fills the list with signals blocked and then calls OnTemplateChanged once
        // itself.
        if (!m_list->signalsBlocked()) OnTemplateChanged();
    });
}

QELWizInitChipSel::~QELWizInitChipSel() = default;

void QELWizInitChipSel::LoadValues() {
    // The template library is created on the first load and kept for the page's lifetime, so later
    // arrivals reuse it.
    if (!m_library) {
        m_library = std::make_unique<ELTemplateLibrary>("WizardDefaults", Services().messages);
        m_library->SetFile("wizdefaults.ldr");
    }
    // Only a new design that has no template object yet gets a fresh object from the library; an
    // editing copy keeps whatever object it has, possibly none.
    if ((m_settings->flags & DS_NEW_DESIGN) && !m_settings->templateObject)
        m_settings->templateObject.reset(m_library->NewObject());

    // Looking back costs nothing: a later arrival keeps the template chosen.
    const QString chosen = ShownBefore() && m_list->currentItem() ? m_list->currentItem()->text() : QString();
    QStringList names;
    // Every model except the default one is collected here; the default is added back separately
    // at the head.
    for (const std::string& name : m_library->GetModelNames())
        if (name != kDefaultTemplate) names << QString::fromStdString(name);
    // The list sorts its entries the way a sorted list box does: without regard to case.
    names.sort(Qt::CaseInsensitive);
    m_list->blockSignals(true);
    m_list->clear();
    m_list->addItems(names);
    m_list->insertItem(0, kDefaultTemplate);
    // The earlier selection is searched for by exact text. Example: "X" chosen before and still in
    // the library gives its new row; a first showing, or a name no longer present, gives row 0.
    const QList<QListWidgetItem*> found = m_list->findItems(chosen, Qt::MatchExactly);
    m_list->setCurrentRow(chosen.isEmpty() || found.isEmpty() ? 0 : m_list->row(found.first()));
    m_list->blockSignals(false);
    // Signals were blocked while the row was set, so the model is loaded here explicitly.
    OnTemplateChanged();
}

void QELWizInitChipSel::OnTemplateChanged() {
    const int row = m_list->currentRow();
    // An empty list gives row -1, so no name is read and no model is loaded.
    const std::string name = row >= 0 ? m_list->item(row)->text().toStdString() : std::string();
    LibraryObject* t = m_settings->templateObject.get();
    if (t && m_library && row >= 0) {
        // The model is loaded again even when the name has not changed; only a change of name is
        // counted.
        m_library->LoadModel(t, name.c_str());
        // The later pages take this template's values when next reached.
        if (!m_anyLoaded || name != m_loaded) {
            if (WizardDetourState* state = State()) ++state->templateLoads;
            m_loaded = name;
            m_anyLoaded = true;
        }
    }

    std::string text;
    // Row 0 (the default) and a missing template object leave the description empty.
    if (row > 0 && t) {
        std::string desc;
        if (t->GetString("desc", desc)) text = desc + "\r\n";
        double lower = 0, upper = 0, width = 0, rate = 0;
        std::string modulation;
        // All five keys must be present for the band and rate lines; if any one is missing, only
        // the description text is shown.
        if (t->GetDouble("FLower", &lower) && t->GetDouble("FUpper", &upper) &&
            t->GetDouble("FChWidth", &width) && t->GetDouble("dataRate", &rate) &&
            t->GetString("modulation", modulation)) {
            text += Format("  for %s to %s band in %s channels\r\n", WithUnit(lower, "Hz").c_str(),
                           WithUnit(upper, "Hz").c_str(), WithUnit(width, "Hz").c_str());
            text += Format("  Data Rate = %s using %s modulation", WithUnit(rate, "bps").c_str(),
                           modulation.c_str());
        }
    }
    // The "\r\n" separators are turned into "\n" line breaks for the label.
    m_description->setText(QString::fromStdString(text).replace("\r\n", "\n"));
}

int QELWizInitChipSel::StoreValues() {
    const int row = m_list->currentRow();
    // No selection or the default row records no template: the name is cleared and the flag is
    // dropped.
    if (row <= 0) {
        m_settings->templateName.clear();
        m_settings->flags &= ~DS_TEMPLATE_CHOSEN;
    } else {
        m_settings->templateName = m_list->item(row)->text().toStdString();
        m_settings->flags |= DS_TEMPLATE_CHOSEN;
    }
    // Every store from this page clears this flag, so the chip scan goes through the library
    // unless the flag is set again before the data-rate page loads.
    m_settings->flags &= ~DS_CHIP_FROM_TEMPLATE;
    // This page never refuses to go on.
    return 1;
}

// ----------------------------------------------------------- frequency page

QELWizFreq::QELWizFreq(DesignSettings* settings, WizardDetourState* state, QWidget* parent)
    : WizardPage(WIZ_PAGE_FREQUENCY, state, parent), m_settings(settings) {
    setTitle("Set Operating Frequency");
    // The defaults in Hz, in item order: band from 100 MHz to 130 MHz, 20 kHz channels and a 10
    // MHz crystal.
    const double defaults[kItemCount] = {1e8, 1.3e8, 20000, 1e7};
    // The crystal has no caption here: its edit is placed next to the check box below, and the
    // loop skips it.
    const char* captions[kItemCount] = {
        "Lower Edge of Band: ", "Upper Edge of Band: ", "Channel Width: ", nullptr};
    auto* grid = new QGridLayout(this);
    for (int i = 0; i < kItemCount; ++i) {
        m_values[i].Init("", this, i, ELD_SMART_EXPONENTS | ELD_ENG_MULTIPLIERS, defaults[i], "Hz");
        m_values[i].SetPrecisionWord(kBandPrecision);
        m_edits[i] = new ELDblEdit(this);
        m_values[i].AttachView(m_edits[i]);
        if (captions[i]) {
            grid->addWidget(new QLabel(captions[i], this), i, 0);
            grid->addWidget(m_edits[i], i, 1);
        }
    }
    m_singleChannel = new QPushButton("Single Channel", this);
    // The Single Channel button sits beside the channel-width field, in column 2 of that row.
    grid->addWidget(m_singleChannel, kWidth, 2);
    m_specifyCrystal = new QCheckBox("Specify Crystal Frequency: ", this);
    // The check box and the crystal edit go one row below where the loop would have put them.
    grid->addWidget(m_specifyCrystal, kCrystal + 1, 0);
    grid->addWidget(m_edits[kCrystal], kCrystal + 1, 1);
    // The stretch on the next row keeps the fields packed at the top.
    grid->setRowStretch(kCrystal + 2, 1);
    connect(m_singleChannel, &QPushButton::clicked, this, [this] { OnSingleChannel(); });
    connect(m_specifyCrystal, &QCheckBox::clicked, this, [this] { OnSpecifyCrystal(); });
}

// The destructor body runs before the QWidget base deletes its child edits, so the views are still
// alive when they are detached.
QELWizFreq::~QELWizFreq() {
    for (int i = 0; i < kItemCount; ++i)
        m_values[i].DetachView(m_edits[i]);
}

WizardPageCore::Arrival QELWizFreq::Arriving() const {
    // The editing flag is passed so that an editing copy's first arrival takes the record's values
    // rather than the template's.
    return ArrivalKind((m_settings->flags & DS_EDITING) != 0);
}

void QELWizFreq::LoadOptions() {
    switch (Arriving()) {
    case Arrival::Template: {
        double crystal = 0;
        const LibraryObject* t = m_settings->templateObject.get();
        // A template that gives Fref ticks the box and writes the crystal into the record at once;
        // LoadValues then shows that value. Without Fref, the record's crystal stays as it was.
        if (t && t->GetDouble("Fref", &crystal)) {
            m_crystalCheck = 1;
            m_settings->crystalFrequency = crystal;
        } else {
            m_crystalCheck = 0;
        }
        break;
    }
    case Arrival::Record:
        m_crystalCheck = (m_settings->flags & DS_CRYSTAL_GIVEN) ? 1 : 0;
        break;
    case Arrival::Kept:
        // A kept arrival takes the box as the user left it.
        m_crystalCheck = m_specifyCrystal->isChecked() ? 1 : 0;
        break;
    }
}

void QELWizFreq::ExchangeIntoControls() {
    // This pushes m_crystalCheck, as LoadOptions or a click set it, into the box.
    m_specifyCrystal->setChecked(m_crystalCheck != 0);
    // The crystal field goes with its box, also when the box is set from the
    // template or the design rather than clicked.
    m_edits[kCrystal]->setVisible(m_crystalCheck != 0);
}

void QELWizFreq::LoadValues() {
    for (int i = kLower; i <= kWidth; ++i) {
        // The limits on the three band fields are applied again on every load, including kept
        // arrivals, keeping each field's maximum and setting its minimum to 0.
        m_values[i].SetLimits(0.0, m_values[i].GetMax());
        m_values[i].ModifyFlags(0, ELD_MIN_EXCLUSIVE);
    }
    const LibraryObject* t = m_settings->templateObject.get();
    const Arrival arrival = Arriving();
    // A kept arrival returns after the limits are set, so the typed values stay in place.
    if (arrival == Arrival::Kept) return;
    if (arrival == Arrival::Template) {
        if (t) {
            // A template without a band key leaves that field as it was.
            const char* keys[] = {"FLower", "FUpper", "FChWidth"};
            for (int i = kLower; i <= kWidth; ++i) {
                double v = 0;
                if (t->GetDouble(keys[i], &v)) m_values[i].SetValue(v, true);
            }
        }
        // The crystal field shows the record's value, which LoadOptions may just have taken from
        // the template's Fref.
        m_values[kCrystal].SetValue(m_settings->crystalFrequency, true);
        return;
    }
    // A record arrival shows the band, width and crystal stored in the settings.
    m_values[kLower].SetValue(m_settings->lowerBandEdge, true);
    m_values[kUpper].SetValue(m_settings->upperBandEdge, true);
    m_values[kWidth].SetValue(m_settings->channelWidth, true);
    m_values[kCrystal].SetValue(m_settings->crystalFrequency, true);
}

int QELWizFreq::OnUpdate(int item) {
    static const char* const messages[kItemCount] = {"Lower Band Edge Freq must be > 0",
                                                     "Upper Band Edge Freq must be > 0",
                                                     "Channel Width must be > 0", "Crystal Freq must be > 0"};
    // An item outside the four fields is refused without a message.
    if (item < 0 || item >= kItemCount) return 0;
    // The negated test also rejects NaN, not only zero and negative values.
    if (!(m_values[item].Value() > 0)) {
        Message(messages[item]);
        return 0;
    }
    return 1;
}

void QELWizFreq::OnSingleChannel() {
    // Example: a lower edge of 100 MHz and an upper edge of 100.2 MHz set the width to 200 kHz,
    // which is a single channel.
    const double d = m_values[kUpper].Value() - m_values[kLower].Value();
    if (d > 0)
        m_values[kWidth].SetValue(d, true);
    else
        Message("Upper Edge Frequency must be > Lower Edge Frequency");
}

void QELWizFreq::OnSpecifyCrystal() {
    m_crystalCheck = m_specifyCrystal->isChecked() ? 1 : 0;
    m_edits[kCrystal]->setVisible(m_crystalCheck != 0);
}

int QELWizFreq::StoreValues() {
    // The box is read again so that the store follows the control even if no click handler ran.
    m_crystalCheck = m_specifyCrystal->isChecked() ? 1 : 0;
    const double lower = m_values[kLower].Value();
    const double upper = m_values[kUpper].Value();
    const double width = m_values[kWidth].Value();
    const double d = upper - lower;
    // A width up to 1 Hz over the band still makes one channel: band edges
    // typed in MHz rarely subtract exactly.
    if (!(d > 0 && width <= d + 1)) {
        Message("Either FLower >= FUpper or \nChannel Width > FUpper - FLower", "ERROR");
        return 0;
    }
    DesignSettings& s = *m_settings;
    s.lowerBandEdge = lower;
    s.upperBandEdge = upper;
    s.channelWidth = width;
    // The count stays a double: a tiny width over a wide band gives a count
    // far beyond any integer type. A width over twice a band below 1 Hz
    // still makes its one channel, never a last channel below the first.
    const double n = std::max(1.0, std::floor(d / width + 0.5));
    s.firstChannelCentre = lower + width / 2;
    s.lastChannelCentre = s.firstChannelCentre + (n - 1) * width;
    s.channelSpacing = width;
    // The single-channel flag follows the rounded count, not the button.
    if (n == 1)
        s.flags |= DS_SINGLE_CHANNEL;
    else
        s.flags &= ~DS_SINGLE_CHANNEL;
    // When the box is clear, only the flag is dropped; the record's crystal frequency keeps its
    // old value.
    if (m_crystalCheck) {
        s.flags |= DS_CRYSTAL_GIVEN;
        s.crystalFrequency = m_values[kCrystal].Value();
    } else {
        s.flags &= ~DS_CRYSTAL_GIVEN;
    }
    return 1;
}

// ------------------------------------------------------------ chip scanning

int OpenChipLibrary(EncChipLibManager& library, const std::string& name) {
    // The library is reopened when the name differs or when it is closed; otherwise the open
    // library is reused.
    if (library.LibraryName() != name || !library.IsOpen()) {
        library.SetLibraryName(name);
        library.OpenLibrary();
    }
    return library.IsOpen();
}

ChipRateMaxima ScanChipRates(const DesignSettings& settings, EncChipLibManager& library) {
    ChipRateMaxima max;
    // For a chip taken from the template, no scan is made: both maxima become that chip's rate, or
    // 0 if the record holds no chip data.
    if (settings.flags & DS_CHIP_FROM_TEMPLATE) {
        const double rate = settings.chipData ? settings.chipData->maxDataRate : 0.0;
        max.transmitterOnly = max.transceiver = rate;
        return max;
    }
    // A closed library leaves both maxima at 0, and the data-rate page then refuses to go on.
    if (!library.IsOpen()) return max;
    PLLContext req;
    // The requirement is built from the record's flags, first and last channel centres, and
    // crystal frequency.
    req.FillFromSettings(settings.flags, settings.firstChannelCentre, settings.lastChannelCentre,
                         settings.crystalFrequency, false);
    std::vector<std::string> names;
    library.ListChips(names);
    for (const std::string& name : names) {
        ChipData chip;
        // A chip that does not load is left out: its record is not usable.
        if (library.LoadChip(name.c_str(), &chip) != 1) continue;
        // A transceiver value of 1 puts the chip in the transceiver class; any other value counts
        // as transmitter only.
        double& best = chip.transceiver == 1 ? max.transceiver : max.transmitterOnly;
        // A chip no faster than the best found so far in its class is skipped before its shortform
        // is built and checked against the requirement.
        if (!(chip.maxDataRate > best)) continue;
        PLLChipShortform sf;
        chip.MakeShortform(sf);
        if (sf.MeetsRequirements(req)) best = chip.maxDataRate;
    }
    return max;
}

// ------------------------------------------------------------ data-rate page

QELWizDataRate::QELWizDataRate(DesignSettings* settings, WizardDetourState* state, QWidget* parent)
    : WizardPage(WIZ_PAGE_DATA_RATE, state, parent), m_settings(settings) {
    setTitle("Design Selection and Data Rate");
    m_transmitter = new QRadioButton("Transmitter only", this);
    m_transceiver = new QRadioButton("Transceiver (Transmitter and Receiver)", this);
    m_group = new QButtonGroup(this);
    // m_deviceType is 0 for transmitter only and 1 for transceiver, which is how LoadOptions and
    // MaxOfType read it.
    m_group->addButton(m_transmitter, IDC_TRANSMITTER_ONLY);
    m_group->addButton(m_transceiver, IDC_TRANSCEIVER);
    m_edit = new ELDblEdit(this);
    m_rate.Init("", this, kItemDataRate, ELD_SMART_EXPONENTS | ELD_ENG_MULTIPLIERS, 0.0, "bps");
    m_rate.SetPrecisionWord(3);
    m_rate.AttachView(m_edit);
    m_maxText = new QLabel(this);
    m_maxText->setWordWrap(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_transmitter, 0, 0, 1, 2);
    grid->addWidget(m_transceiver, 1, 0, 1, 2);
    grid->addWidget(new QLabel("Data Rate: ", this), 2, 0);
    grid->addWidget(m_edit, 2, 1);
    grid->addWidget(m_maxText, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);
    // idClicked comes only from user clicks, not from setChecked, so ExchangeIntoControls does not
    // run OnDeviceType; LoadValues updates the text itself.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int) { OnDeviceType(); });
}

QELWizDataRate::~QELWizDataRate() {
    m_rate.DetachView(m_edit);
}

QRadioButton* QELWizDataRate::Button(int controlId) const {
    return qobject_cast<QRadioButton*>(m_group->button(controlId));
}

WizardPageCore::Arrival QELWizDataRate::Arriving() const {
    return ArrivalKind((m_settings->flags & DS_EDITING) != 0);
}

void QELWizDataRate::LoadOptions() {
    switch (Arriving()) {
    case Arrival::Template: {
        std::string chip;
        const LibraryObject* t = m_settings->templateObject.get();
        // A template's chip name that contains this substring selects transceiver; any other name,
        // or no template, selects transmitter only.
        m_deviceType = (t && t->GetString("chip", chip) && chip.find("LXQ368") != std::string::npos) ? 1 : 0;
        break;
    }
    case Arrival::Record:
        // A record without DS_TRANSMITTER_ONLY is shown as transceiver.
        m_deviceType = (m_settings->flags & DS_TRANSMITTER_ONLY) ? 0 : 1;
        break;
    case Arrival::Kept:
        // A negative index (no button checked) leaves the previous type.
        if (const int index = GetRadioGroupIndex(*m_group, IDC_TRANSMITTER_ONLY); index >= 0)
            m_deviceType = index;
        break;
    }
}

void QELWizDataRate::ExchangeIntoControls() {
    (m_deviceType == 1 ? m_transceiver : m_transmitter)->setChecked(true);
}

double QELWizDataRate::MaxOfType() const {
    return m_deviceType == 1 ? m_max.transceiver : m_max.transmitterOnly;
}

void QELWizDataRate::LoadValues() {
    const LibraryObject* t = m_settings->templateObject.get();
    switch (Arriving()) {
    case Arrival::Template:
        if (t) {
            // A template without dataRate gives 9600 bps; with no template object, the field keeps
            // its value.
            double rate = 9600;
            if (!t->GetDouble("dataRate", &rate)) rate = 9600;
            m_rate.SetValue(rate, true);
        }
        break;
    case Arrival::Record:
        m_rate.SetValue(m_settings->dataRate, true);
        break;
    case Arrival::Kept:
        // The rate typed stays while the chips of the band still reach it.
        break;
    }
    // The library is opened and scanned again on every load, so a band changed on the frequency
    // page gives new maxima.
    EncChipLibManager library(Services().messages);
    OpenChipLibrary(library, Services().chipLibraryName);
    m_max = ScanChipRates(*m_settings, library);
    const double max = MaxOfType();
    // Example: 100 kbps typed with a maximum of 38.4 kbps becomes 38.4 kbps; with no chip
    // available, the maximum is 0 and the rate becomes 0.
    if (m_rate.Value() == 0 || m_rate.Value() > max) m_rate.SetValue(max, true);
    UpdateMaxText();
}

void QELWizDataRate::UpdateMaxText() {
    std::string text;
    if (m_settings->flags & DS_CHIP_FROM_TEMPLATE) {
        // The transmitter-only maximum is used here because ScanChipRates set both maxima to the
        // same rate for a chip from the template.
        text = Format("Max data rate for the %s is %s", m_settings->chipName.c_str(),
                      Engineering(m_max.transmitterOnly, "bps").c_str());
    } else if (m_deviceType == 0) {
        text =
            m_max.transmitterOnly > 0
                ? Format("Max data rate for transmit only chips covering the specified frequency range is %s",
                         Engineering(m_max.transmitterOnly, "bps").c_str())
                : kNoChipsText;
    } else {
        text =
            m_max.transceiver > 0
                ? Format("Max data rate for transceiver chips covering the specified frequency range is %s",
                         Engineering(m_max.transceiver, "bps").c_str())
                : kNoChipsText;
    }
    m_maxText->setText(QString::fromStdString(text));
}

void QELWizDataRate::OnDeviceType() {
    // A change of type only updates the text; the rate is checked against the new maximum when the
    // page is stored.
    const int index = GetRadioGroupIndex(*m_group, IDC_TRANSMITTER_ONLY);
    if (index >= 0) m_deviceType = index;
    UpdateMaxText();
}

int QELWizDataRate::OnUpdate(int item) {
    // Only the data-rate item is checked; any other item number is refused.
    if (item != kItemDataRate) return 0;
    if (!(m_rate.Value() > 0)) {
        Message("Data Rate must be > 0");
        return 0;
    }
    return 1;
}

int QELWizDataRate::StoreValues() {
    const int index = GetRadioGroupIndex(*m_group, IDC_TRANSMITTER_ONLY);
    if (index >= 0) m_deviceType = index;
    const double max = MaxOfType();
    // When no chip of the chosen type fits, the page refuses before anything is written to the
    // record.
    if (max == 0) {
        Message(kNoChipsRefusal);
        return 0;
    }
    // The device flag is written before the rate checks below, so after a refused rate the record
    // already holds the new type.
    if (m_deviceType == 1)
        m_settings->flags &= ~DS_TRANSMITTER_ONLY;
    else
        m_settings->flags |= DS_TRANSMITTER_ONLY;
    const double rate = m_rate.Value();
    // The messages quote the rate as it appears in the edit rather than a reformatted value.
    const std::string text = m_edit->text().toStdString();
    // The template chip's own limit is checked first, so its message names that chip.
    if ((m_settings->flags & DS_CHIP_FROM_TEMPLATE) && m_settings->chipData &&
        rate > m_settings->chipData->maxDataRate) {
        Message(Format("Data rate of %s is too high for %s", text.c_str(), m_settings->chipName.c_str()));
        return 0;
    }
    if (rate > max) {
        Message(Format("Data rate of %s is too high for any available chip", text.c_str()));
        return 0;
    }
    // The rate reaches the record only after every check has passed.
    m_settings->dataRate = rate;
    return 1;
}
