/*
 * Holds the VCO part of a design: it takes the chip's VCO record, builds a tuning law from it
 * (constant Kv, two end points, Kv over a voltage range, or an interpolating table, per band where
 * the chip has bands), checks that law, and fills the tuning-law, sensitivity and phase-noise
 * plots. On a design change, Recalculate runs ApplyChipData, which runs LoadTuning. LoadTuning
 * then runs either ComputeTuning or FitInductor, and both of those end in ComputeTuning.
 * ComputeTuning scales every frequency and Kv by the external inductor's frequency factor divided
 * by the output divider. CheckTuningLaw then derives whichever of the centre, Kv and end points
 * the law kind lacks, which VoltageAt, the plots and StartTransient read.
 */
#include "synth/vco.h"

#include "chipdata/chip_shortform.h"
#include "chipdata/design_context.h"
#include "chipdata/simple_ini_file.h"
#include "core/exceptions.h"
#include "core/network/result_display.h"
#include "core/network/results.h"
#include "core/numbers/range.h"
#include "core/parameters/edit_list_model.h"
#include "platform/archive.h"
#include "res/string_table.h"
#include "synth/integration_context.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

// Registers the three result children in the order of their indices, which CreateResultOnDemand's
// name table relies on.
ELO_VCO::ELO_VCO(QELDesignContext& context) : ELObject(context, "VCO"), m_phaseNoise(context) {
    m_phaseNoise.AttachTemplate();
    m_phaseNoise.SetOwner(this, 4, IDS_BAD_VCO_TUNING_LAW);
    AddParameter(m_tuningBand, "Tuning Band", kTuningBand, 6);
    AddParameter(m_lext, "Lext", kLext, 6);
    AddParameter(m_dividerN, "Divider N", kDividerN, 0);
    // The chip's drawing shows the external inductor once the chip's VCO is known.
    AddLabel(kSchematicChipPart, "Lext", &m_lext, kLabelLeftAlone);
    AddChild(new NQResult(this, "TuningLaw", kTuningLawResult, 0));
    AddChild(new NQResult(this, "TuningSensitivity", kSensitivityResult, 0));
    AddChild(new NQResult(this, "PhaseNoise", kPhaseNoiseResult, 0));
}

// The phase-noise plot gets a logarithmic span from 100 Hz to 10 MHz. The end-point and
// Kv-over-range laws are plotted from V1 to V2 in 60 points, and every other law from 0 to 30 V.
NQRange* ELO_VCO::DefaultRange(int index) const {
    if (index == kPhaseNoiseResult) return new NQLogarithmicRange(100.0, 1e7, 10);
    if (m_kind == VCO_LAW_END_POINTS || m_kind == VCO_LAW_KV_OVER_RANGE)
        return new NQLinearRange(m_v1, m_v2, 60);
    return new NQLinearRange(0.0, 30.0, 60);
}

// kNames is indexed by the result index itself, so the three result ids must be 0, 1 and 2 in this
// order. A given range is cloned, so the result never shares the caller's range.
NQResult* ELO_VCO::CreateResultOnDemand(int index, const NQRange* arg) {
    static const char* const kNames[] = {"TuningLaw", "TuningSensitivity", "PhaseNoise"};
    if (index < kTuningLawResult || index > kPhaseNoiseResult) return nullptr;
    auto* result = new NQRealResult(index, kNames[index], this, 3);
    result->SetRange(arg ? arg->Clone() : DefaultRange(index));
    return result;
}

// Returns 0 for a result that is not real-valued or an index it does not plot. Otherwise it picks
// the x range, samples the law or its slope at each point, and labels the axes.
int ELO_VCO::ComputeResult(NQResult* base, int) {
    auto* result = dynamic_cast<NQRealResult*>(base);
    if (!result) return 0;
    const int index = result->m_index;
    if (index == kPhaseNoiseResult) {
        result->m_label = "ELO_VCO Phase Noise at " + m_channel.Get().GetFrequencyText();
        result->m_displayFlags |= kPlotTitleFromResult;
        m_phaseNoise.FillPhaseNoiseResult(*result, (m_optionFlags & kOptionNoPhaseNoise) != 0);
        return 1;
    }
    if (index != kTuningLawResult && index != kSensitivityResult) return 0;
    // A table law with fewer than two points is plotted with the analytic formulas, which use
    // m_kv, m_f0 and m_vc as they stand. A usable table is sampled at its own x points, so each
    // value is a table point.
    const bool table = m_kind == VCO_LAW_TABLE && m_pTable && m_pTable->GetCount() >= 2;
    if (table) {
        const Vector<double>& x = m_pTable->GetX();
        result->SetRange(new NQLinearRange(x[0], x[x.count - 1], x.count));
    } else if (m_kind == VCO_LAW_KV_OVER_RANGE && index == kTuningLawResult) {
        result->SetRange(new NQLinearRange(m_v1, m_v2, 60));
    } else if (!result->m_range || !dynamic_cast<NQLinearRange*>(result->m_range.get())) {
        result->SetRange(DefaultRange(index));
    }
    const NQRange& range = *result->m_range;
    result->m_values.dimension(range.GetCount());
    for (int i = 0; i < result->m_values.count; ++i) {
        const double v = range.ValueAt(i);
        double value = 0.0;
        if (table) {
            double slope = 0.0;
            const double f = m_pTable->ValueAt(v, &slope);
            value = index == kTuningLawResult ? f : slope;
        } else if (index == kTuningLawResult) {
            // Example of the end-point law: V1=0, V2=5, F1=900 MHz, F2=1000 MHz at v=2 gives 900 +
            // 2*100/5 = 940 MHz. The other two laws give (v - Vc)*Kv + F0.
            value = m_kind == VCO_LAW_END_POINTS ? m_f1 + (v - m_v1) * (m_f2 - m_f1) / (m_v2 - m_v1)
                                                 : (v - m_vc) * m_kv + m_f0;
        } else {
            value = m_kind == VCO_LAW_END_POINTS ? (m_f2 - m_f1) / (m_v2 - m_v1) : m_kv;
        }
        result->m_values[i] = value;
    }
    result->m_xLabel = "Voltage";
    result->m_xUnit = "V";
    result->m_yLabel = index == kTuningLawResult ? "Frequency" : "Kv";
    result->m_yUnit = index == kTuningLawResult ? "Hz" : "Hz/V";
    return 1;
}

// Without the output-divider option the divider is 1, so ComputeTuning's scaling leaves
// frequencies as the chip gives them.
double ELO_VCO::Divider() const {
    return m_dividerOption ? m_dividerN.Value() : 1.0;
}

void ELO_VCO::EnsureTable() {
    if (!m_pTable) m_pTable = std::make_unique<NQInterpolatingTable>(this);
}

// The Lext row is shown only for inductor modes 1 and 2, and the band row only on a multiband
// chip. The edit list is laid out again only when Lext's row changed visibility.
void ELO_VCO::ConfigureParameters() {
    const bool lextChanged = m_lext.ShowRow(m_inductorMode == 1 || m_inductorMode == 2);
    m_tuningBand.ShowRow(m_multiband != 0);
    if (lextChanged)
        if (EdListModel* list = GetEditList()) list->UpdateLayout();
}

int ELO_VCO::OnUpdate(int itemId) {
    // An Lext edit that leaves the channels uncovered is refused (0) without searching for another
    // inductance.
    if (itemId == kLext && !FitInductor(0)) return 0;
    if (itemId == kTuningBand) {
        // The chosen band's table takes over at once (the user's band is kept).
        m_tuningBand.ModifyFlags(0, ELM_USER_CHOICE);
        ComputeTuning(0);
    }
    return ELObject::OnUpdate(itemId);
}

// Inverts the law. The analytic laws rely on F0, Kv and Vc being set; CheckTuningLaw derives them
// for the end-point law. Example: F0=1 GHz, Kv=10 MHz/V, Vc=2.5 V and f=1.005 GHz give 3 V. A
// table that cannot invert f, or an unknown law kind, returns false.
bool ELO_VCO::VoltageAt(double f, double* v) const {
    switch (m_kind) {
    case VCO_LAW_TABLE:
        return m_pTable && m_pTable->InverseValueAt(f, v) != 0;
    case VCO_LAW_CONSTANT_KV:
    case VCO_LAW_END_POINTS:
    case VCO_LAW_KV_OVER_RANGE:
        *v = (f - m_f0) / m_kv + m_vc;
        return true;
    default:
        return false;
    }
}

// The chip's slope times the gain spread factor.
double ELO_VCO::SensitivityAt(double f) {
    return ChipSensitivityAt(f) * m_gainSpread;
}

double ELO_VCO::ChipSensitivityAt(double f) {
    switch (m_kind) {
    case VCO_LAW_CONSTANT_KV:
    case VCO_LAW_KV_OVER_RANGE:
        return m_kv;
    case VCO_LAW_END_POINTS:
        return (m_f2 - m_f1) / (m_v2 - m_v1);
    // The table's slope at the voltage that gives f; 0 when there is no table or f cannot be
    // inverted.
    case VCO_LAW_TABLE: {
        double v = 0.0, slope = 0.0;
        if (!m_pTable || !m_pTable->InverseValueAt(f, &v)) return 0.0;
        m_pTable->ValueAt(v, &slope);
        return slope;
    }
    default:
        return 0.0;
    }
}

// A design change reloads the chip data and forces the law check. The phase noise is then
// interpolated at the channel frequency, and any model error it reports throws.
void ELO_VCO::Recalculate(NQRecalcManager*, int force) {
    if (DesignChanged()) {
        ApplyChipData();
        force = 1;
    }
    if (force) CheckTuningLaw();
    m_phaseNoise.InterpolateAtFrequency(m_channel.Get().GetFrequency());
    const std::string why = m_phaseNoise.ModelError();
    if (!why.empty()) throw XRecalc(IDS_BAD_VCO_TUNING_LAW, why);
}

// Throws when the chip has no VCO data. The settings' VCO option flag picks the band option, and
// the Lext label is shown only for inductor modes above 0.
void ELO_VCO::ApplyChipData() {
    const DesignSettings& s = GetContext().GetSettings();
    const ChipData* chip = s.chipData.get();
    if (!chip || !chip->vco) throw XRecalc(IDS_BAD_VCO_TUNING_LAW, "The chip has no VCO data");
    m_data = *chip->vco;
    m_data.ApplyBandOption((s.flags & DS_VCO_OPTION) ? 1 : 0);
    LoadTuning();
    ConfigureParameters();
    SetLabelMode("Lext", m_inductorMode > 0 ? kLabelShown : kLabelHidden);
}

void ELO_VCO::LoadTuning() {
    // The table is dropped so that ComputeTuning's EnsureTable makes a fresh one for the new chip.
    m_pTable.reset();
    m_v1 = m_data.V1.value;
    m_v2 = m_data.V2.value;
    m_inputCapacitance = m_data.inputCapacitance.value;
    m_kind = m_data.tuningLaw;
    m_multiband = m_data.bands.count > 0 ? 1 : 0;
    const DesignSettings& s = GetContext().GetSettings();
    // When the chip lists divider values, the divider takes the settings' value and cannot be
    // edited here.
    if (m_data.outputDivider.flags & CP_LIST) {
        m_dividerOption = 1;
        m_dividerN.SetValue(s.vcoDivider, true);
        m_dividerN.SetEditable(false);
    } else {
        m_dividerOption = 0;
    }
    m_inductorMode = m_data.inductorMode & VCO_INDUCTOR_KIND_MASK;
    if (m_inductorMode <= 0)
        ComputeTuning(1);
    else
        FitInductor(1);
    m_phaseNoise.LoadModel(m_data.phaseNoise);
    // The divider lowers phase noise by 20 log10(N): N=4 gives about 12.04 dB, and N=1 gives 0.
    m_phaseNoise.m_dividerOffset =
        s.vcoDivider > 1 ? 20 * std::log10(static_cast<double>(s.vcoDivider)) : 0.0;
}

// Keeps the present Lext when it lies within the shortform's limits and its frequency range,
// divided by the divider, spans the first and last channel centres. Example: 3.6 to 4.2 GHz with
// d=2 gives 1.8 to 2.1 GHz, which covers centres from 1.85 to 2.05 GHz.
bool ELO_VCO::FitInductor(int search) {
    const DesignSettings& s = GetContext().GetSettings();
    const double d = Divider();
    const double flo = s.firstChannelCentre, fhi = s.lastChannelCentre;
    VCOShortform shortform;
    m_data.MakeShortform(shortform);
    const double lext = m_lext.Value();
    if (lext >= shortform.minExtInductance && lext <= shortform.maxExtInductance) {
        const VCOShortform::LextRange r = shortform.RangeWithLext(lext);
        if (r.minFrequency / d <= flo && r.maxFrequency / d >= fhi) {
            ComputeTuning(0);
            return true;
        }
    }
    if (!search) return false;
    // FindLext takes the high channel centre before the low one.
    const double found = shortform.FindLext(static_cast<int>(d), fhi, flo);
    // No inductance covers the channels: keep the previous tuning rather than a NaN law.
    if (!(found > 0) || !std::isfinite(found))
        throw XRecalc(IDS_BAD_VCO_TUNING_LAW, "No external inductance lets the VCO cover the channels");
    m_lext.SetValue(found, true);
    ComputeTuning(0);
    return true;
}

// The band is found by its displayed name, with the first band when no name matches. The band's
// table replaces the present points only when it has more than two, but the scaling by h applies
// either way.
void ELO_VCO::LoadBandTable(double h) {
    if (m_data.bands.count == 0) return;
    std::string text;
    m_tuningBand.GetText(text);
    int band = m_data.FindBandByName(text.c_str());
    if (band < 0) band = 0;
    const Vector<double>& table = m_data.bands[band].table;
    if (table.count > 2) m_pTable->SetPoints(table);
    m_pTable->ScaleY(h);
}

// In modes 0 and 1, h is the Lext frequency factor (1 in mode 0) over the divider. Example: factor
// 1, d=2 and a chip Kv of 100 MHz/V give 50 MHz/V. Mode 2 without bands takes Kv and the range
// straight from the shortform and builds no table. Any other mode changes nothing.
void ELO_VCO::ComputeTuning(int newDesign) {
    const double d = Divider();
    VCOShortform shortform;
    m_data.MakeShortform(shortform);
    if (m_inductorMode == 0 || m_inductorMode == 1) {
        const double h = (m_inductorMode == 1 ? shortform.LextFrequencyFactor(m_lext.Value()) : 1.0) / d;
        m_kv = m_data.sensitivity.value * h;
        m_f0 = m_data.nominalFrequency.value * h;
        m_f1 = m_data.F1.value * h;
        m_f2 = m_data.F2.value * h;
        EnsureTable();
        if (m_data.bands.count > 0) {
            FillBandChoices(newDesign, 0, h);
            LoadBandTable(h);
        } else {
            if (m_data.tuningTable.count > 2) m_pTable->SetPoints(m_data.tuningTable);
            m_pTable->ScaleY(h);
        }
        return;
    }
    if (m_inductorMode == 2) {
        if (m_data.bands.count == 0) {
            const VCOShortform::LextRange r = shortform.RangeWithLext(m_lext.Value());
            m_kv = r.sensitivity / d;
            m_f1 = r.minFrequency / d;
            m_f2 = r.maxFrequency / d;
            return;
        }
        EnsureTable();
        const double h = shortform.LextFrequencyFactor(m_lext.Value()) / d;
        FillBandChoices(newDesign, 1, h);
        LoadBandTable(h);
    }
}

// The channel centres are divided by h so that they compare with the bands' unscaled frequencies.
// At most kMaxBands names are listed, all of them when allBands is set. A user's remembered band
// wins while it is still listed; otherwise the best band is selected, or -1 when it is not listed.
void ELO_VCO::FillBandChoices(int newDesign, int allBands, double h) {
    if (!m_multiband) return;
    std::string remembered;
    if (newDesign == 0 && m_tuningBand.HasFlag(ELM_USER_CHOICE)) m_tuningBand.GetText(remembered);
    const DesignSettings& s = GetContext().GetSettings();
    const double lo = s.firstChannelCentre / h, hi = s.lastChannelCentre / h;
    const int best = m_data.FindBestBand(lo, hi);
    std::vector<std::string> names;
    int bestPosition = -1;
    for (int i = 0; i < m_data.bands.count && static_cast<int>(names.size()) < kMaxBands; ++i) {
        if (!allBands && !m_data.BandCoversRange(lo, hi, i)) continue;
        if (i == best) bestPosition = static_cast<int>(names.size());
        names.push_back(m_data.bands[i].name);
    }
    m_tuningBand.ModifyFlags(ELM_LIST | ELM_OPTIONS, ELM_ARRAY);
    m_tuningBand.SetOptionArray(names);
    int select = bestPosition;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!remembered.empty() && names[i] == remembered) select = static_cast<int>(i);
    m_tuningBand.SelectIndex(select, true);
}

// For constant Kv, the end points are placed at 0 and 5 V on the centre line. For end points, Kv
// and the centre are derived: F1=900 MHz, F2=1000 MHz, V1=0 and V2=5 give 20 MHz/V, F0=950 MHz and
// Vc=2.5 V. Kv over range keeps its Kv and derives only the centre.
void ELO_VCO::CheckTuningLaw() {
    switch (m_kind) {
    case VCO_LAW_CONSTANT_KV:
        m_v1 = 0.0;
        m_f1 = (0.0 - m_vc) * m_kv + m_f0;
        m_v2 = 5.0;
        m_f2 = (5.0 - m_vc) * m_kv + m_f0;
        break;
    case VCO_LAW_END_POINTS:
        if (m_f2 == m_f1) throw XRecalc(IDS_BAD_VCO_TUNING_LAW, "F2 cannot equal F1");
        if (!(m_v2 > m_v1)) throw XRecalc(IDS_BAD_VCO_TUNING_LAW, "V1 must be less than V2");
        m_kv = (m_f2 - m_f1) / (m_v2 - m_v1);
        m_f0 = (m_f1 + m_f2) / 2;
        m_vc = (m_v1 + m_v2) / 2;
        break;
    case VCO_LAW_KV_OVER_RANGE:
        if (!(m_v2 > m_v1)) throw XRecalc(IDS_BAD_VCO_TUNING_LAW, "V1 must be less than V2");
        m_f0 = (m_f1 + m_f2) / 2;
        m_vc = (m_v1 + m_v2) / 2;
        break;
    default:
        break;
    }
}

// Writes the band index and the divider only when those options apply, and the Lext key for one
// chip alone, then clears the section.
void ELO_VCO::WriteProgrammingKeys(SimpleIniFile& ini) {
    ini.SetSection("VCO");
    if (m_multiband) ini.SetInt("VCOBand", m_tuningBand.GetSelectedIndex());
    if (m_dividerOption) ini.SetInt("VCODivider", static_cast<int>(m_dividerN.Value()));
    if (GetContext().GetChipName() == "LXQ3687") ini.SetInt("Lext", m_inductorMode > 0 ? 1 : 0);
    ini.ClearSection();
}

// Starts the transient at the voltage for f, with the frequency f and a phase of 0, at the state
// indices the run assigned. It throws when no voltage gives f.
double ELO_VCO::StartTransient(double* state, double f) {
    double v = 0.0;
    if (!RunVoltageAt(f, &v)) throw XRecalc(IDS_TRANSIENT_FAILURE, "start frequency out of range");
    state[m_voltageState] = v;
    state[m_frequencyState] = f;
    state[m_phaseState] = 0.0;
    return v;
}

// Loading must read the fields in exactly the order they are stored. The table flag precedes the
// table, and loading drops any old table first, so a record without a table leaves none.
void ELO_VCO::SerializeLeadingFields(Archive& ar, WORD) {
    std::int32_t hasTable = m_pTable ? 1 : 0;
    if (ar.IsStoring()) {
        ar << m_optionFlags << m_kind << m_multiband << m_kv << m_f0 << m_vc << m_v1 << m_f1 << m_v2 << m_f2
           << m_inputCapacitance << m_dividerOption << m_constant << m_inductorMode << hasTable;
        if (hasTable) m_pTable->Serialize(ar);
        return;
    }
    ar >> m_optionFlags >> m_kind >> m_multiband >> m_kv >> m_f0 >> m_vc >> m_v1 >> m_f1 >> m_v2 >> m_f2 >>
        m_inputCapacitance >> m_dividerOption >> m_constant >> m_inductorMode >> hasTable;
    m_pTable.reset();
    if (hasTable) {
        EnsureTable();
        m_pTable->Serialize(ar);
    }
}

void ELO_VCO::SerializeTrailingFields(Archive& ar, WORD) {
    // Named apart from the object's own record, which is the "VCO record".
    m_data.Serialize(ar, "chip VCO record");
    m_phaseNoise.Serialize(ar);
}
