/*
 * Keeps a design's settings, the chip configuration derived from them, and the design objects
 * placed in numbered slots. It passes changes between them, the views and the dialogs. Setters
 * change a settings field and then call RecalcChangedDesign, which tells every object,
 * recalculates the workbook with the editing flag set, and marks the document modified.
 * ApplyDesign swaps pending settings in, points the configuration at their chip and plans again.
 * The frequency wizard edits the configuration, which ApplyFrequencyPlan then copies out to the
 * helper objects. SerializeHead stores and loads the options, the settings and the configuration
 * in one fixed order.
 */
#include "chipdata/design_context.h"

#include "chipdata/chip_param.h"
#include "chipdata/design_object.h"
#include "chipdata/wiz_data.h"
#include "core/network/workbook_doc.h"
#include "core/parameters/el_double.h"
#include "core/parameters/library_model.h"
#include "platform/archive.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace {

// Written ahead of the four preference words; loading reads it but does not act on it.
constexpr WORD kOptionsRecordVersion = 1;

// Clears a settings flag when it leaves scope, also when a pass throws past it.
class FlagScope {
public:
    // Sets the bit at once; the destructor clears only that bit, leaving the other flags as they
    // are.
    FlagScope(std::int32_t& flags, std::int32_t bit) : m_flags(flags), m_bit(bit) { m_flags |= bit; }
    ~FlagScope() { m_flags &= ~m_bit; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    std::int32_t& m_flags;
    std::int32_t m_bit;
};

// NaN and infinities fail as well as zero and negative values.
bool PositiveFinite(double x) {
    return std::isfinite(x) && x > 0.0;
}

} // namespace

QELDesignContext::QELDesignContext(CNQWorkbookDoc* document)
    : NQDataSource(static_cast<NQWorkbookDocObject*>(document)), NQWorkbookDocObject(document),
      m_pWorkbook(document), m_pSettings(std::make_unique<DesignSettings>()),
      m_pConfig(std::make_unique<ChipConfig>()),
      m_pDesignChanged(std::make_unique<DesignChangedSource>(static_cast<NQWorkbookDocObject*>(document))) {}

QELDesignContext::~QELDesignContext() = default;

void QELDesignContext::Recalculate(NQRecalcManager*, int) {}

ELObject* QELDesignContext::GetObject(int slot) const {
    // A negative or too-large slot gives nullptr rather than an error.
    return (slot >= 0 && static_cast<std::size_t>(slot) < m_objects.size()) ? m_objects[slot] : nullptr;
}

// Negative slots are ignored, and the list grows with null slots up to the one set. The helper
// roles are found again after every change, so they never point at an object that has been
// replaced in its slot.
void QELDesignContext::SetObject(int slot, ELObject* object) {
    if (slot < 0) return;
    if (static_cast<std::size_t>(slot) >= m_objects.size()) m_objects.resize(slot + 1, nullptr);
    m_objects[slot] = object;
    FindHelperObjects();
}

// Each role gets the first object, in slot order, whose dynamic type fits it; one object may fill
// several roles, and a role stays null when no object fits.
void QELDesignContext::FindHelperObjects() {
    m_pWizData = nullptr;
    m_pPLL = nullptr;
    m_pChannel = nullptr;
    m_pCrystal = nullptr;
    // The cast's target is the role pointer's own type, deduced from the reference, so one lambda
    // serves all four roles.
    auto first = [](auto*& role, ELObject* object) {
        if (!role) role = dynamic_cast<std::remove_reference_t<decltype(role)>>(object);
    };
    for (ELObject* object : m_objects) {
        if (!object) continue;
        first(m_pWizData, object);
        first(m_pPLL, object);
        first(m_pChannel, object);
        first(m_pCrystal, object);
    }
}

void QELDesignContext::SerializeOptions(Archive& ar) {
    if (ar.IsStoring()) {
        ar << kOptionsRecordVersion << m_options << m_resistorSeries << m_capacitorSeries
           << m_sparePreference;
        return;
    }
    // Read whole before anything changes, so that a cut record leaves the preferences as they were.
    Archive::RecordScope scope(ar, "preferences record");
    WORD version = 0;
    std::int32_t v[4] = {};
    // All four words are read before any member is assigned, so a read that throws changes
    // nothing.
    ar >> version >> v[0] >> v[1] >> v[2] >> v[3];
    m_options = v[0];
    m_resistorSeries = v[1];
    m_capacitorSeries = v[2];
    m_sparePreference = v[3];
}

std::string QELDesignContext::GetChipName() const {
    return m_pSettings->chipName;
}

void QELDesignContext::SetLockDetectKind(int kind) {
    m_pSettings->lockDetectKind = kind;
    // The views are refreshed before the recalculation, so they show the new kind even when the
    // recalculation throws.
    if (m_pViews) m_pViews->UpdateFromSettings(*m_pSettings);
    RecalcChangedDesign();
}

// Order matters: the objects learn of the new settings before the workbook recalculates them. The
// modified flag is set only when the recalculation returns without throwing.
void QELDesignContext::RecalcChangedDesign() {
    TellObjectsSettingsChanged();
    FlagScope editing(m_pSettings->flags, DS_EDITING);
    if (NQRecalcManager* manager = m_pWorkbook ? m_pWorkbook->GetRecalcManager() : nullptr)
        manager->Recalc(1);
    if (m_pWorkbook) m_pWorkbook->SetModifiedFlag(1);
}

void QELDesignContext::SetModulationDepth(double percent) {
    m_pSettings->modulationDepth = percent;
    RecalcChangedDesign();
}

void QELDesignContext::SetDeviation(double hz) {
    m_pSettings->deviation = hz;
    RecalcChangedDesign();
}

void QELDesignContext::SetModulation(const char* name) {
    DesignSettings& s = *m_pSettings;
    s.SetModulation(name);
    // Refreshes the configuration's band and modulation from the updated settings, so that the
    // recalculation sees the new modulation index.
    m_pConfig->SetBandAndModulation(s.firstChannelCentre, s.lastChannelCentre, s.vcoDivider,
                                    s.modulationIndex);
    RecalcChangedDesign();
}

// Returns true only when the dialog was accepted and changed the word; word holds the dialog's
// value either way, or the current options when there are no dialogs.
bool QELDesignContext::RunOptionsDialog(int& word) {
    word = m_options;
    return m_pDialogs && m_pDialogs->RunOptionsDialog(word) && word != m_options;
}

bool QELDesignContext::IsInChannelRange(double f) const {
    return m_pSettings->firstChannelCentre <= f && f <= m_pSettings->lastChannelCentre;
}

// Clamps f into the band and rounds it to the nearest multiple of PD frequency / (divider ×
// modulus). Example: band 868–870 MHz, PD 10 MHz, divider 1 and modulus 100 give a 100 kHz step,
// and 868.26 MHz snaps to 868.3 MHz. NaN snaps to the lower edge, and an upper edge below the
// lower one counts as the lower edge.
double QELDesignContext::SnapToChannelGrid(double f) const {
    const DesignSettings& s = *m_pSettings;
    const double lower = s.lowerBandEdge;
    const double upper = std::max(s.upperBandEdge, lower);
    const double a = std::isnan(f) ? lower : std::clamp(f, lower, upper);
    // A stored modulus or divider below 1 counts as 1: the grid is then the PD step itself.
    const double modulus = s.fractionalModulus > 0 ? s.fractionalModulus : 1;
    const double divider = m_pConfig->vcoDivider > 0 ? m_pConfig->vcoDivider : 1;
    const double step = m_pConfig->pdFrequency / (divider * modulus);
    // A zero or non-finite PD frequency leaves no grid, so the clamped value is returned
    // unrounded.
    if (!PositiveFinite(step)) return a;
    double g = std::floor(a / step + 0.5) * step;
    // Rounding may cross a band edge; one step back brings the value inside, provided the band is
    // at least one step wide.
    if (g < lower) g += step;
    if (g > upper) g -= step;
    return g;
}

double QELDesignContext::DefaultLoopBandwidth() const {
    const DesignSettings& s = *m_pSettings;
    // This chip always gets 100 kHz; every other chip is chosen by modulation index. Example:
    // index 3 at 10 kbit/s gives max(15 kHz, 30 kHz) = 30 kHz.
    if (s.chipTypeCode == CHIP_LXQ3687) return 100e3;
    switch (s.modulationIndex) {
    case 0:
    case 1:
        return 200e3;
    case 2:
        return 100e3;
    case 3:
    case 4:
    case 5:
        return std::max(1.5 * s.dataRate, 30e3);
    case 6:
    case 7:
    case 8:
        return 1.5 * s.dataRate;
    case 9:
    case 10:
    case 11:
        return s.dataRate;
    default:
        return 1e3;
    }
}

std::complex<double> QELDesignContext::LoopGainFactor(double f, IPLLDesign& pll, IVCODesign& vco) const {
    const double designFrequency = pll.DesignFrequency();
    // n is the division ratio at the design frequency; it and the gain come out non-finite when
    // the PD frequency or f is 0.
    const double n = designFrequency / m_pConfig->pdFrequency;
    const double g = pll.PhaseDetectorGain() * vco.SensitivityAt(designFrequency) / (n * f);
    if (!std::isfinite(g)) return 0.0;
    // A purely negative-imaginary value of magnitude Kpd·Kvco/(n·f); any non-finite gain gives 0
    // instead.
    return {0.0, -g};
}

double QELDesignContext::DefaultChannelFrequency() const {
    const double a = m_pSettings->firstChannelCentre;
    const double b = m_pSettings->lastChannelCentre;
    // A band wider than a ratio of 1.3 gets the geometric mean: 400 and 900 MHz give 600 MHz
    // rather than the 650 MHz midpoint.
    if (a > 0.0 && b / a > 1.3) return std::sqrt(a * b);
    return (a + b) / 2;
}

double QELDesignContext::RoundDeviation(double deviation, int mode) const {
    return m_pConfig->RoundDeviation(deviation, mode);
}

// Example: index 4 at 10 kbit/s with 20 kHz deviation gives 2 × (10 k + 20 k) = 60 kHz; indices 9
// to 11 count three times the deviation.
double QELDesignContext::OccupiedBandwidth() const {
    const DesignSettings& s = *m_pSettings;
    const int index = s.modulationIndex;
    if (index >= 0 && index <= 2) return 4 * s.dataRate;
    if (index >= 9 && index <= 11) return 2 * (s.dataRate + 3 * s.deviation);
    return 2 * (s.dataRate + s.deviation);
}

double QELDesignContext::MinimumIFBandwidth(int codingFactor) const {
    const DesignSettings& s = *m_pSettings;
    const int index = s.modulationIndex;
    // The coding factor scales the data rate only for indices 0 to 5; the other branches use the
    // plain data rate. Example: index 0 at 10 kbit/s with factor 2 gives 40 kHz.
    const double d = s.dataRate * codingFactor;
    if (index >= 0 && index <= 2) return 2 * d;
    if (index >= 3 && index <= 5) return 2 * (d + s.deviation);
    if (index >= 9 && index <= 11) return 6 * s.deviation + 0.5 * s.dataRate;
    return 2 * (s.dataRate + s.deviation);
}

std::string QELDesignContext::GetChannelFrequencyText(IChannelFrequencyDesign& channel) {
    return channel.GetFrequencyText();
}

void QELDesignContext::CheckPlan() const {
    const ChipConfig& c = *m_pConfig;
    // A plan counts only when it is marked valid, both frequencies are positive and finite, the
    // reference lies below PLAN_NOT_FOUND and the divider is positive.
    const bool usable = c.planValid != 0 && PositiveFinite(c.pdFrequency) &&
                        PositiveFinite(c.referenceFrequency) && c.referenceFrequency < PLAN_NOT_FOUND &&
                        c.vcoDivider > 0;
    if (usable) return;
    // Otherwise the recalculation stops with the configuration's status text, or a default text
    // when that is empty.
    throw XRecalc(0, c.statusText.empty() ? std::string("No valid frequency plan") : c.statusText);
}

void QELDesignContext::ApplyDesign(int commit) {
    // Commit 0 discards the pending settings and leaves the current ones untouched.
    if (commit == 0) {
        m_pPending.reset();
        return;
    }
    // Callers always hand over pending settings; without them there is nothing to apply.
    if (!m_pPending) return;
    // The old settings stay alive until RebuildChipDerivedPart has pointed the configuration at
    // the new settings' chip data, because before that the configuration still refers to the old
    // one.
    std::unique_ptr<DesignSettings> old = std::move(m_pSettings);
    m_pSettings = std::move(m_pPending);
    DesignSettings& s = *m_pSettings;

    RebuildChipDerivedPart();

    const bool crystalGiven = (s.flags & DS_CRYSTAL_GIVEN) != 0;
    // The crystal frequency is the plan's reference when one is given; otherwise the setup
    // frequency serves as both reference and PD target.
    const double reference = crystalGiven ? s.crystalFrequency : s.setupFrequency;
    double pdTarget = s.setupFrequency;
    if (s.flags & DS_NEW_DESIGN) {
        if (s.templateObject)
            for (ELObject* object : m_objects)
                if (object) object->ApplyDesignTemplate(*s.templateObject);
    } else if (crystalGiven) {
        // When an existing design keeps the crystal it already has, the PLL's current PD frequency
        // is the target, so replanning keeps that PD frequency where the plan allows.
        if (m_pCrystal && m_pPLL && s.crystalFrequency == m_pCrystal->GetFrequency())
            pdTarget = m_pPLL->PDFrequency();
    }
    m_pConfig->PlanFromDataRate(s.dataRate, reference);
    // The plan is first made from the data rate and reference; only then is the PD frequency
    // nearest the target chosen from it.
    m_pConfig->ChoosePDFrequency(PD_NEAREST, pdTarget);

    old.reset();
    TellObjectsSettingsChanged();
    if (m_pViews) m_pViews->UpdateFromSettings(s);
}

void QELDesignContext::TellObjectsSettingsChanged() {
    for (ELObject* object : m_objects)
        if (object) object->OnSettingsChanged();
}

bool QELDesignContext::RunFrequencyWizard() {
    // The configuration is backed up and seeded from the settings, the crystal and the PLL.
    // Cancelling, or having no dialogs, restores it. On acceptance it keeps the wizard's values
    // until ApplyFrequencyPlan copies them out.
    ChipConfig backup;
    m_pConfig->BackupSettings(backup);
    m_pConfig->dataRate = m_pSettings->dataRate;
    if (m_pCrystal) m_pConfig->referenceFrequency = m_pCrystal->GetFrequency();
    if (m_pPLL) m_pConfig->pdFrequency = m_pPLL->PDFrequency();

    if (!m_pDialogs || !m_pDialogs->RunFrequencyWizard(*m_pConfig)) {
        m_pConfig->RestoreSettings(backup);
        return false;
    }
    return true;
}

// Pushes the configuration's plan to the settings and to each helper object present; missing
// helpers are skipped.
void QELDesignContext::ApplyFrequencyPlan() {
    m_pSettings->dataRate = m_pConfig->dataRate;
    if (m_pWizData) m_pWizData->SetDataRate(m_pConfig->dataRate);
    if (m_pCrystal) m_pCrystal->SetFrequency(m_pConfig->referenceFrequency);
    if (m_pPLL) m_pPLL->ApplyChipConfig(*m_pConfig);
}

void QELDesignContext::RebuildChipDerivedPart() {
    const DesignSettings& s = *m_pSettings;
    // The configuration receives a raw pointer into the settings' chip data, so this must run
    // again each time m_pSettings is replaced or reloaded.
    m_pConfig->SetChip(s.chipData.get(), s.chipTypeCode);
    m_pConfig->SetBandAndModulation(s.firstChannelCentre, s.lastChannelCentre, s.vcoDivider,
                                    s.modulationIndex);
}

// Storing and loading use the same order (version, options, settings, configuration), so a change
// to one side must be made on the other.
WORD QELDesignContext::SerializeHead(Archive& ar, WORD version) {
    if (ar.IsStoring()) {
        ar << version;
        SerializeOptions(ar);
        m_pSettings->Serialize(ar);
        m_pConfig->Serialize(ar);
        return version;
    }

    {
        // The design part's version word ends the file's head.
        Archive::RecordScope scope(ar, "file head");
        ar >> version;
    }
    SerializeOptions(ar);
    // When the configuration fails to load after the settings did, the chip pointer is restored
    // before the error goes on.
    try {
        m_pSettings->Serialize(ar);
        m_pConfig->Serialize(ar);
    } catch (...) {
        // A settings record that loaded has replaced the chip record the
        // configuration pointed at: point it at the current one again.
        RebuildChipDerivedPart();
        throw;
    }
    // The objects read the chip, band and modulation limits as they load.
    RebuildChipDerivedPart();
    // The crystal is not part of the settings record; a valid plan holds the
    // one the design was planned with, which "Design Properties" starts from.
    DesignSettings& s = *m_pSettings;
    // Only a valid plan's reference is copied; without one the crystal frequency loaded with the
    // settings stays.
    if ((s.flags & DS_CRYSTAL_GIVEN) && m_pConfig->planValid)
        s.crystalFrequency = m_pConfig->referenceFrequency;
    return version;
}
