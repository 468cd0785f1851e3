/*
 * The transmitter object registers its five parameters, and on each recalculation picks the PA
 * level mode from the modulation, installs the chip's PA level choices and, in two-level mode,
 * derives the low level from the wizard's desired depth. Warnings are gathered in m_warnings
 * during Recalculate, which also registers the object as a busy source when any are set;
 * ReportWarnings turns each bit into its message. The carrier frequency used by GetAskPulling is
 * refreshed only in Recalculate. The link budget, power budget, analyser and programmer read the
 * results through the getters.
 */
#include "linksim/transmitter.h"

#include "chipdata/design_context.h"
#include "chipdata/design_seams.h"
#include "chipdata/simple_ini_file.h"
#include "chipdata/wiz_data.h"
#include "core/parameters/edit_list_model.h"
#include "core/parameters/library_model.h"

#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// PA level choices of the two PA classes, dBm.
struct LevelSteps {
    double first;
    double last;
    int count;
};
constexpr LevelSteps kFineLevels{-16.0, 12.0, 96};
constexpr LevelSteps kCoarseLevels{-16.0, 13.0, 63};

// Carrier pulling of the PA at level choice i, as a fraction of the carrier:
// the load the PA presents to the VCO swings with the output stage's setting.
double PullAtIndex(int i, double f) {
    // Index 0 or below gives a fixed -265 ppm. Above that, 109 ppm times a sine with a period of
    // 102 indices that crosses zero at index 63. At 1 GHz, index 63 gives 0 Hz and index 89 gives
    // about +109 kHz.
    constexpr double kPi = 3.14159265358979323846;
    if (i <= 0) return f * -0.000265;
    return f * 0.000109 * std::sin((i - 63) * 2.0 * kPi / 102.0);
}

// Relies on the FSK modulation ids running contiguously from MOD_FSK to MOD_4RCFSK.
bool IsFskKind(int modulation) {
    return modulation >= MOD_FSK && modulation <= MOD_4RCFSK;
}

} // namespace

// Returns 0 for an empty or null table. Otherwise it scans for the first point at or above x and
// interpolates from the point before it. With points (0,10) and (10,30), x = 5 gives 10 + 20·5/10
// = 20.
double InterpolateClamped(int n, const CurvePoint* points, double x) {
    if (n <= 0 || !points) return 0.0;
    if (x < points[0].x) return points[0].y;
    for (int i = 1; i < n; ++i) {
        if (x <= points[i].x) {
            const CurvePoint& a = points[i - 1];
            const CurvePoint& b = points[i];
            return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
        }
    }
    return points[n - 1].y;
}

ELOTransmitter::ELOTransmitter(QELDesignContext& context) : ELObject(context, "TRANSMITTER") {
    AddParameter(m_paLevel, "PA Level", kPALevel, 1);
    AddParameter(m_paLevelLow, "PA Level(Low)", kPALevelLow, 1);
    AddParameter(m_antennaGain, "Antenna Gain", kAntennaGain, 1);
    AddParameter(m_filterLoss, "Filter Loss", kFilterLoss, 1);
    AddParameter(m_dataPattern, "Data Pattern", kDataPattern, 1);
    SetTemplateVariableChangeFlag(1);
}

void ELOTransmitter::ConfigureParameters() {
    bool relayout = false;
    auto setCaption = [](ELDouble& p, const char* caption) {
        p.SetCaption(caption);
        if (EdListRow* row = p.GetRow()) row->SetText(caption);
    };
    // Each mode gives the level its own caption, set on the parameter and on its edit-list row
    // when one exists.
    switch (m_paLevelMode) {
    case kTwoLevels:
        setCaption(m_paLevel, "PA Level (High)");
        setCaption(m_paLevelLow, "PA Level (Low)");
        // In two-level mode the low level is shown but not edited, because ChooseLowLevel sets it
        // from the desired depth.
        m_paLevelLow.SetEditable(false);
        // What ShowRow returns decides whether the edit list is laid out again at the end.
        relayout = m_paLevelLow.ShowRow(true);
        break;
    case kPeakLevel:
        relayout = m_paLevelLow.ShowRow(false);
        setCaption(m_paLevel, "PA Level (Peak)");
        break;
    default:
        setCaption(m_paLevel, "PA Level");
        relayout = m_paLevelLow.ShowRow(false);
        break;
    }
    for (ELDouble* level : {&m_paLevel, &m_paLevelLow})
        level->SetPrecisionWord(ELD_PREC_FIXED | 2);
    if (relayout && GetEditList()) GetEditList()->UpdateLayout();
}

// The result is nonzero when the base class or this pass reported anything.
int ELOTransmitter::ReportWarnings() {
    const int standing = ELObject::ReportWarnings();
    if (m_warnings & kWarnNoAskLevel) ReportWarning(MessageId{227});
    if (m_warnings & kWarnAlternatingPattern) ReportWarning(MessageId{232});
    return standing | (m_warnings != 0 ? 1 : 0);
}

void ELOTransmitter::InstallLevelChoices() {
    const std::string chip = GetContext().GetChipName();
    const ChipTables* tables = FindChipTables(chip);
    // A chip without tables falls to the coarse class.
    m_chipClass = tables && tables->fineLevelSteps ? kFineSteps : kCoarseSteps;
    const LevelSteps& steps = m_chipClass == kFineSteps ? kFineLevels : kCoarseLevels;
    // Each level keeps the choice nearest its value.
    for (ELDouble* level : {&m_paLevel, &m_paLevelLow})
        level->SetChoicesLinear(steps.first, steps.last, steps.count);
}

// The target is p + 20·log10(1 − d/100). With p = 10 dBm and d = 50 %, the target is 3.98 dBm and
// the nearest choice is taken.
void ELOTransmitter::ChooseLowLevel() {
    const double p = m_paLevel.Value();
    const double d = m_wizData.Get().GetDesiredDepth();
    // Full depth (or more) has no finite low level: the PA's lowest setting comes nearest.
    const double target = d >= 100.0 ? m_paLevelLow.GetMinChoice() : p + 20.0 * std::log10(1.0 - d / 100.0);
    double low = m_paLevelLow.NearestChoice(target);
    // If the nearest choice is the high level itself, the adjacent choice in direction -1 is
    // tried. When there is none, the low level equals the high level and the no-ASK-level warning
    // is raised.
    if (low == p && !m_paLevelLow.GetAdjacentChoice(&low, target, -1)) {
        low = p;
        m_warnings |= kWarnNoAskLevel;
    }
    m_paLevelLow.SetValue(low, true);
    const double a = std::pow(10.0, p / 20.0);
    const double b = std::pow(10.0, low / 20.0);
    // The depth is an amplitude ratio. A high level of 10 dBm and a low level of 4 dBm give (3.162
    // − 1.585)/3.162 ≈ 49.9 %; equal levels give 0.
    m_actualDepth = (a - b) * 100.0 / a;
    m_wizData.Get().SetActualDepth(m_actualDepth);
}

void ELOTransmitter::Recalculate(NQRecalcManager* manager, int force) {
    m_warnings = 0;
    const int modulation = GetContext().GetSettings().modulationIndex;
    // The mode is chosen only when the design changed or the pass is forced. Modulations outside
    // the listed ones keep the current mode, and the captions are redone only on a change.
    if (DesignChanged() || force) {
        int mode = m_paLevelMode;
        if (modulation == MOD_ASK)
            mode = kTwoLevels;
        else if (modulation == MOD_OOK || modulation == MOD_GOOK)
            mode = kPeakLevel;
        else if (IsFskKind(modulation))
            mode = kSingleLevel;
        if (mode != m_paLevelMode) {
            m_paLevelMode = mode;
            ConfigureParameters();
        }
        InstallLevelChoices();
    }
    m_carrierFrequency = m_channel.Get().GetFrequency();

    // Runs on every pass, so the low level and actual depth follow the wizard's desired depth.
    if (m_paLevelMode == kTwoLevels) ChooseLowLevel();
    if ((modulation == MOD_4FSK || modulation == MOD_4RCFSK) &&
        m_dataPattern.GetSelectedId() == kAlternatingPattern)
        m_warnings |= kWarnAlternatingPattern;
    if (m_warnings) {
        // Falls back to the object's own recalc manager when none is passed.
        if (NQRecalcManager* m = manager ? manager : GetRecalcManager()) m->AddBusySource(this);
    }
}

// For ASK, the two levels are averaged as powers in mW and converted back. High 10 dBm and low 4
// dBm give (10 + 2.51)/2 = 6.26 mW, or 7.96 dBm, before the filter loss. Modulations not listed
// give 0.
double ELOTransmitter::GetRadiatedLevel() const {
    const double p = m_paLevel.Value();
    const double loss = m_filterLoss.Value();
    const int modulation = GetContext().GetSettings().modulationIndex;
    switch (modulation) {
    case MOD_ASK:
        return 10.0 * std::log10((std::pow(10.0, m_paLevelLow.Value() / 10.0) + std::pow(10.0, p / 10.0)) *
                                 0.5) -
               loss;
    case MOD_OOK: // on half the time: mean power 3 dB below the peak
        return p - 3.01 - loss;
    case MOD_GOOK:
        return p - 6.02 - loss;
    default:
        return IsFskKind(modulation) ? p - loss : 0.0;
    }
}

double ELOTransmitter::GetTxCurrent() const {
    const std::string chip = GetContext().GetChipName();
    const ChipTables* tables = FindChipTables(chip);
    if (!tables) return 0.0;
    const std::vector<CurvePoint>& curve = tables->txCurrent;
    // The table values are scaled by 0.001, so the table is in mA and the result is in A.
    return InterpolateClamped(static_cast<int>(curve.size()), curve.data(), m_paLevel.Value()) * 0.001;
}

double ELOTransmitter::GetAskPulling() const {
    const double f = m_carrierFrequency;
    // Uses the nearest choice index of each level and the frequency stored by the last
    // Recalculate.
    return PullAtIndex(m_paLevelLow.NearestChoiceIndex(), f) - PullAtIndex(m_paLevel.NearestChoiceIndex(), f);
}

TransmitterLinkTexts ELOTransmitter::GetLinkTexts() const {
    return {m_antennaGain.NQStringSource::GetText(), m_filterLoss.NQStringSource::GetText()};
}

void ELOTransmitter::SerializeLeadingFields(Archive& ar, WORD) {
    // Load must read the same three fields in the same order as store; the version is not
    // consulted.
    if (ar.IsStoring())
        ar << m_paLevelMode << m_actualDepth << m_chipClass;
    else
        ar >> m_paLevelMode >> m_actualDepth >> m_chipClass;
}

void ELOTransmitter::ApplyDesignTemplate(const LibraryObject& designTemplate) {
    double value = 0.0;
    // A template without "paLevel" leaves the level unchanged.
    if (designTemplate.GetDouble("paLevel", &value)) SetVariableValue(value, &m_paLevel);
}

void ELOTransmitter::WriteProgrammingKeys(SimpleIniFile& ini) {
    ini.SetSection("Tx");
    // Writes choice indices, not dBm values.
    ini.SetInt("PALevel", m_paLevel.GetChoiceIndex());
    if (m_paLevelMode == kTwoLevels) ini.SetInt("PALevelLow", m_paLevelLow.GetChoiceIndex());
    ini.ClearSection();
}
