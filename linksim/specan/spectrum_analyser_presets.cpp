/*
 * Reads the preset named by "Preset Test" from the measurement library into the analyser's
 * parameters and locks the rows it sets, or unlocks them all when the preset is "none". Once the
 * preset is loaded, its kind may replace span, RBW and levels with defaults derived from the
 * design's occupied bandwidth, carrier frequency and channel spacing. Changing the configuration
 * moves "Signal Level" between dBm and V/m at the current distance and rebuilds the mask list for
 * that unit. The chosen mask is then loaded from the mask library.
 */
#include "linksim/specan/spectrum_analyser.h"

#include "chipdata/design_context.h"
#include "core/parameters/edit_list_model.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Widest span and RBW a preset's defaults fall back to.
constexpr double kMaxSpan = 3e6;
// Both equal the last entry of their choice table, so a request above every choice gets the widest
// one.
constexpr double kMaxRBW = 300e3;

// The broadcast television bands, Hz: inside them the modulation-bandwidth
// preset measures at a lower absolute level.
bool InTvBand(double f) {
    return (f >= 47e6 && f <= 74e6) || (f >= 87.5e6 && f <= 118e6) || (f >= 174e6 && f <= 230e6) ||
           (f >= 470e6 && f <= 862e6);
}

} // namespace

// The not-input reason is set whether locking or not; only locking touches the linkable flag.
void ELOSpectrumAnalyser::Lock(ELDouble& p, bool locked) {
    p.SetEditable(!locked);
    p.SetNotInputReason("set by the chosen Preset Test");
    if (locked) p.ModifyFlags(ELD_LINKABLE, 0);
    p.UpdateIcon();
}

void ELOSpectrumAnalyser::ApplyPreset(bool chosen) {
    const std::string text = m_presetTest.NQStringSource::GetText();
    // With no preset every input is editable again. The flags and type go to zero, so neither the
    // defaults nor the preset's text lines apply.
    if (text == "none") {
        for (ELModel* m : {&m_configuration, &m_detector, &m_measurement, &m_displayMask})
            m->SetEditable(true);
        for (ELDouble* p :
             {&m_distance, &m_rbw, &m_span, &m_numTraces, &m_relLevel, &m_signalLevel, &m_containing}) {
            p->SetEditable(true);
            p->ModifyFlags(ELD_LINKABLE, 0);
            p->UpdateIcon();
        }
        // The channel rows get the opposite linkable change from the other rows above.
        for (ELDouble* p : {&m_channelSpc, &m_channelWidth}) {
            p->SetEditable(true);
            p->ModifyFlags(0, ELD_LINKABLE);
            p->UpdateIcon();
        }
        // The nickname belonged to the preset.
        m_presetTest.SetAltText("");
        m_presetFlags = 0;
        m_presetType = 0;
    } else {
        LibSpecAnMeas& preset = *m_measModel;
        // A preset that fails to load leaves every parameter, lock and the layout as they were.
        if (!m_measLibrary->LoadModel(&preset, text.c_str())) return;
        double v = 0;
        std::string s;
        m_presetTest.SetAltText(preset.GetString("Nickname", s) ? s.c_str() : "");

        // Only the two known configuration ids are taken. This runs before the mask is selected
        // near the end, because ConvertSignalLevel rebuilds the mask list and resets its selection
        // to none.
        if (preset.GetDouble("Configuration", &v)) {
            const int id = ModelTextToInt32(v);
            if ((id == kConducted || id == kFieldStrength) && id != m_configuration.GetSelectedId()) {
                // As the user's choice would: the level follows the unit and
                // the mask list the configuration, before the mask is chosen.
                m_configuration.SelectId(id);
                ConvertSignalLevel();
            }
        }
        m_configuration.SetEditable(false);
        if (preset.GetDouble("Distance", &v)) m_distance.SetValue(v, true);
        Lock(m_distance, true);
        // A value the parameter does not allow is ignored and the old one kept, yet the row is
        // still locked.
        if (preset.GetDouble("RBW", &v) && m_rbw.IsAllowedValue(v)) m_rbw.SetValue(v, true);
        Lock(m_rbw, true);
        if (preset.GetDouble("Span", &v) && m_span.IsAllowedValue(v)) m_span.SetValue(v, true);
        Lock(m_span, true);
        if (preset.GetDouble("Detector", &v)) {
            const int id = ModelTextToInt32(v);
            if (id == kPeakDetector || id == kSampleDetector) m_detector.SelectId(id);
        }
        m_detector.SetEditable(false);
        // The count stays editable under a preset: only choosing the preset
        // sets it, so that the count the user typed is the one stored.
        if (chosen && preset.GetDouble("NumTraces", &v)) m_numTraces.SetNearestChoice(v, true);
        if (preset.GetDouble("Measurement", &v)) {
            const int id = ModelTextToInt32(v);
            // Only ids 0 to 5, the range of MeasurementId, are accepted; any other leaves the
            // current measurement.
            if (id >= 0 && id <= 5) m_measurement.SelectId(id);
        }
        m_measurement.SetEditable(false);
        const std::pair<ELDouble*, const char*> levels[] = {{&m_relLevel, "RelativeLevel"},
                                                            {&m_signalLevel, "AbsoluteLevel"},
                                                            {&m_containing, "PercentBW"},
                                                            {&m_channelSpc, "ChannelSpacing"}};
        for (const auto& [p, name] : levels) {
            if (preset.GetDouble(name, &v)) p->SetValue(v, true);
            Lock(*p, true);
        }
        // Without its own width, the channel width equals the spacing just set from the preset, or
        // the spacing kept when the preset gives none.
        if (preset.GetDouble("ChannelWidth", &v))
            m_channelWidth.SetValue(v, true);
        else
            m_channelWidth.SetValue(m_channelSpc.Value(), true);
        Lock(m_channelWidth, true);
        // A missing or empty mask name selects none, which ReloadMask then records in m_noMask.
        if (preset.GetString("Mask", s) && !s.empty())
            m_displayMask.SelectText(s.c_str(), true);
        else
            m_displayMask.SelectNone(true);
        m_displayMask.SetEditable(false);
        ReloadMask();
        // Missing entries count as 0; type 0 skips the defaults, which otherwise override the span
        // and RBW set above.
        m_presetFlags = preset.GetDouble("Flags", &v) ? ModelTextToInt32(v) : 0;
        m_presetType = preset.GetDouble("Type", &v) ? ModelTextToInt32(v) : 0;
        if (m_presetType != 0) ApplyPresetDefaults();
    }
    if (EdListModel* list = GetEditList()) list->UpdateLayout();
}

// Returns the first choice not below x, e.g. 25e3 gives 50000. Above 3e6 it returns kMaxSpan.
double ELOSpectrumAnalyser::FindSpanChoice(double x) const {
    for (double c : kSpanChoices)
        if (!(c < x)) return c;
    return kMaxSpan;
}

double ELOSpectrumAnalyser::FindRBWChoice(double x) const {
    for (double c : kRBWChoices)
        if (!(c < x)) return c;
    return kMaxRBW;
}

void ELOSpectrumAnalyser::SetSpanForBandwidth(double x) {
    m_span.SetValue(FindSpanChoice(x), true);
}

// W is 0.5% of the carrier above 900 MHz, else 0.25%. For example, at f = 868e6 W is 2.17e6. With
// kBandRbw the RBW is FindRBWChoice(21700) = 30000. With B = 20e3 the span becomes
// FindSpanChoice(40e3 + 120e3) = 200000. An unknown type changes nothing.
void ELOSpectrumAnalyser::ApplyPresetDefaults() {
    const double B = GetContext().OccupiedBandwidth();
    const double f = CarrierFrequency();
    const double W = f > 900e6 ? 0.005 * f : 0.0025 * f;
    const SpecAnPresetKind* kind = FindSpecAnPresetKind(m_presetType);
    if (!kind) return;
    switch (kind->span) {
    case PresetSpanRule::kModulationBand:
        SetSpanForBandwidth(2 * B);
        m_signalLevel.SetValue(InTvBand(f) ? -54.0 : -36.0, true);
        break;
    case PresetSpanRule::kTwiceBandwidth:
        SetSpanForBandwidth(2 * B);
        break;
    case PresetSpanRule::kThreeChannels: {
        // For example, a spacing of 25e3 gives a span of FindSpanChoice(75e3) = 100000, and both
        // channel rows take the spacing.
        const double s = GetContext().GetSettings().channelSpacing;
        SetSpanForBandwidth(3 * s);
        m_channelSpc.SetValue(s, true);
        m_channelWidth.SetValue(s, true);
        break;
    }
    case PresetSpanRule::kBandRbw:
    case PresetSpanRule::kBandwidthRbw: {
        const double r = FindRBWChoice(0.01 * (kind->span == PresetSpanRule::kBandRbw ? W : B));
        m_rbw.SetValue(r, true);
        SetSpanForBandwidth(2 * B + 4 * r);
        break;
    }
    case PresetSpanRule::kTwiceBand:
        SetSpanForBandwidth(2 * W);
        break;
    case PresetSpanRule::kAsGiven:
        break;
    }
}

// Converts only when the unit disagrees with the configuration, using the current distance.
// Otherwise it returns before the mask list is rebuilt.
void ELOSpectrumAnalyser::ConvertSignalLevel() {
    const double v = m_signalLevel.Value();
    const double d = m_distance.Value();
    const int config = m_configuration.GetSelectedId();
    if (config == kConducted && m_signalLevel.GetUnit() == "V/m") {
        m_signalLevel.SetUnits("dBm", false);
        m_signalLevel.ModifyFlags(ELD_SMART_EXPONENTS | ELD_ENG_MULTIPLIERS, 0);
        m_signalLevel.SetValue(SpecAnLevelFromFieldStrength(v, d), true);
    } else if (config == kFieldStrength && m_signalLevel.GetUnit() == "dBm") {
        m_signalLevel.SetUnits("V/m", false);
        m_signalLevel.ModifyFlags(0, ELD_SMART_EXPONENTS | ELD_ENG_MULTIPLIERS);
        m_signalLevel.SetValue(SpecAnFieldStrength(v, d), true);
    } else {
        return;
    }
    RebuildMaskList();
}

// The list holds only masks for the current configuration's unit. The selection is reset to none,
// and the row is read-only when no mask fits. m_noMask is not updated here.
void ELOSpectrumAnalyser::RebuildMaskList() {
    m_displayMask.ModifyFlags(0, ELM_LIST | ELM_NONE);
    const int config = m_configuration.GetSelectedId();
    const int bit = config == kConducted       ? LibSpecAnMask::kOptionConducted
                    : config == kFieldStrength ? LibSpecAnMask::kOptionFieldStrength
                                               : 0;
    std::vector<std::string> masks;
    m_maskLibrary->ListMasks(bit, masks);
    m_displayMask.SetOptionList(&masks, true);
    m_displayMask.SelectNone(true);
    m_displayMask.SetEditable(!masks.empty());
}

// On a load failure the message is shown and m_noMask stays 0.
void ELOSpectrumAnalyser::ReloadMask() {
    const std::string text = m_displayMask.NQStringSource::GetText();
    m_noMask = text == "none" ? 1 : 0;
    if (m_noMask) return;
    if (!m_maskLibrary->LoadModel(m_maskModel.get(), text.c_str()))
        ShowMessage("Mask Syntax Error", kDisplayMask);
}

// An empty reason clears the greying for the chosen measurement's own inputs.
void ELOSpectrumAnalyser::MarkMeasurementInputs() {
    const int chosen = m_measurement.GetSelectedId();
    auto mark = [chosen](ELDouble& p, int measurement, const char* why) {
        p.SetIgnoredBecause(chosen == measurement ? "" : why);
    };
    mark(m_relLevel, kMeasRelativeBW, "Used only when Measurement is \"Bandwidth at Rel. Level\".");
    mark(m_signalLevel, kMeasAbsoluteBW, "Used only when Measurement is \"Bandwidth at Signal Level\".");
    mark(m_containing, kMeasOccupiedBW, "Used only when Measurement is \"Occupied Bandwidth\".");
    // The design's channel spacing is taken only when the measurement is
    // made: until then the row keeps what the design stored.
    for (ELDouble* p : {&m_channelSpc, &m_channelWidth})
        mark(*p, kMeasACP, "Used only when Measurement is \"Adjacent Channel Power\".");
}
