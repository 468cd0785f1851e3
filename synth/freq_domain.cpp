#include "synth/freq_domain.h"

#include "chipdata/chip_config.h"
#include "chipdata/design_context.h"
#include "chipdata/design_settings.h"
#include "core/exceptions.h"
#include "core/network/results.h"
#include "core/network/workbook_doc.h"
#include "core/numbers/curve_helpers.h"
#include "platform/archive.h"
#include "res/string_table.h"
#include "synth/loop_filter.h"

#include <cmath>
#include <numbers>
#include <string>

namespace {

constexpr WORD kRecordVersion = 1;
constexpr double kDegPerRad = 180.0 / std::numbers::pi;
// Design-changed flags of the design settings that make every object read the design again.
constexpr int kDesignChangedFlags = 0x10000003;

const char* const kResultNames[ELOFreqDomain::kOptionCount] = {
    "LoopGain", "VCOToOutput", "RefToOutput", "OutputPhaseNoise", "ReferenceSpurs", "ModulationResponse",
};

[[noreturn]] void BadSweep(const char* detail) {
    throw XRecalc(IDS_BAD_FREQ_DOMAIN_DATA, detail);
}

// The sweep the parameters ask for, checked before anything is sized from it.
// Returns the error text, or null when the sweep is usable.
const char* CheckSweep(double fmin, double fmax, double perDecade) {
    if (!std::isfinite(fmin) || !std::isfinite(fmax) || !(fmin > 0)) return " Fmin must be > 0";
    if (!(fmax > fmin)) return " Fmin must be < Fmax";
    if (!(perDecade >= 1) || !std::isfinite(perDecade)) return " Pts/Decade must be at least 1";
    if (std::log10(fmax / fmin) * perDecade > ELOFreqDomain::kMaxSweepSpan)
        return " Too many points, reduce points/decade or frequency range";
    return nullptr;
}

double Degrees(std::complex<double> z) {
    return std::arg(z) * kDegPerRad;
}

} // namespace

ELOFreqDomain::ELOFreqDomain(QELDesignContext& context)
    : ELObject(context, "FREQ_DOMAIN"), m_range(1.0, 10.0, 10) {
    AddParameter(m_fmin, "Fmin", kFmin);
    AddParameter(m_fmax, "Fmax", kFmax);
    AddParameter(m_pointsPerDecade, "Pts/Decade", kPointsPerDecade);
    for (int option = 0; option < kOptionCount; ++option)
        AddChild(new NQResult(this, kResultNames[option], option, 0));
}

ELOFreqDomain::~ELOFreqDomain() {
    DetachReferenceChildren();
}

void ELOFreqDomain::ConfigureParameters() {
    for (ELDouble* p : {&m_fmin, &m_fmax, &m_pointsPerDecade}) {
        p->ModifyFlags(0, ELD_LINKABLE);
        p->UpdateIcon();
    }
    m_fmin.SetStepMode(ELD_STEP_MULTIPLY);
    m_fmax.SetStepMode(ELD_STEP_MULTIPLY);
}

void ELOFreqDomain::ConnectInputs() {
    static const int kInputs[] = {kSlotVCO, kSlotCrystal, kSlotPLL, kSlotLoopFilter, kSlotFrequency};
    for (int slot : kInputs)
        if (ELObject* input = GetContext().GetObject(slot)) input->AddUser(this, -1, 2);
}

int ELOFreqDomain::OnUpdate(int itemId) {
    if (itemId < kFmin || itemId > kPointsPerDecade || !Validate(itemId)) return 0;
    if (CNQWorkbookDoc* doc = GetWorkbook()) {
        doc->GetRecalcManager()->Recalc(1);
        doc->SetModifiedFlag(1);
    }
    return 1;
}

void ELOFreqDomain::GetAnalysisRange(NQLogarithmicRange& out) const {
    out = m_range;
}

std::complex<double> ELOFreqDomain::ClosedLoopGain(int i) const {
    const std::complex<double> g = OpenLoopGain(i);
    return g / (1.0 + g);
}

void ELOFreqDomain::SetSweep() {
    const double fmin = m_fmin.Value();
    const double fmax = m_fmax.Value();
    const double perDecade = m_pointsPerDecade.Value();
    if (const char* error = CheckSweep(fmin, fmax, perDecade)) BadSweep(error);
    NQLogarithmicRange range(fmin, fmax, static_cast<int>(perDecade));
    if (range.GetCount() < 2) BadSweep(" Too few points, increase points/decade or frequency range");
    m_range = range;
}

NQRange* ELOFreqDomain::NewResultRange() const {
    const double fmin = m_fmin.Value();
    const double fmax = m_fmax.Value();
    const double perDecade = m_pointsPerDecade.Value();
    if (CheckSweep(fmin, fmax, perDecade)) return m_range.Clone();
    return new NQLogarithmicRange(fmin, fmax, static_cast<int>(perDecade));
}

void ELOFreqDomain::Recalculate(NQRecalcManager*, int force) {
    const DesignSettings& settings = GetContext().GetSettings();
    if (m_changeMask == 0 && (settings.flags & kDesignChangedFlags) == 0 && !force) return;

    // Defaults from the loop bandwidth: two decades either side, on decade bounds.
    double bandwidth = 0.0;
    auto* filter = dynamic_cast<ELO_LoopFilter*>(GetContext().GetObject(kSlotLoopFilter));
    if (filter) bandwidth = filter->m_loopBandwidth.Value();
    if (!m_fmin.HasFlag(ELD_USER_VALUE))
        m_fmin.SetCalculatedValue(std::pow(10.0, std::floor(std::log10(std::abs(bandwidth / 50) + 0.01))));
    if (!m_fmax.HasFlag(ELD_USER_VALUE))
        m_fmax.SetCalculatedValue(std::pow(10.0, std::ceil(std::log10(std::abs(bandwidth * 50) + 0.01))));
    if (!m_pointsPerDecade.HasFlag(ELD_USER_VALUE)) m_pointsPerDecade.SetCalculatedValue(10);

    SetSweep();
    const int n = m_range.GetCount();

    // The loop's gains at the design frequency.
    const ChipConfig& config = GetContext().GetChipConfig();
    double kv = 0.0, kpd = 0.0;
    if (IVCODesign* vco = GetContext().GetVCO()) kv = vco->Sensitivity();
    if (IPLLDesign* pll = GetContext().GetPLL()) kpd = pll->PhaseDetectorGain();
    double frequency = 0.0;
    if (ELObject* channel = GetContext().GetObject(kSlotFrequency)) {
        if (const ELDouble* f = channel->FindDouble("Frequency")) frequency = f->Value();
    } else if (ELObject* pll = GetContext().GetObject(kSlotPLL)) {
        if (const ELDouble* f = pll->FindDouble("Design Freq")) frequency = f->Value();
    }
    const double fpd = config.pdFrequency;
    const double divider = fpd > 0 ? frequency / fpd : 0.0;
    if (!(divider > 0) || !std::isfinite(divider) || !std::isfinite(kv) || !std::isfinite(kpd))
        throw XRecalc(IDS_ZERO_LOOP_GAIN, "");

    // Build into fresh vectors so that a failure leaves the last analysis whole.
    Vector<std::complex<double>> z(n);
    if (filter) filter->ImpedanceSweep(m_range, z);
    Vector<std::complex<double>> vcoTerm(n);
    Vector<std::complex<double>> product(n);
    Vector<double> d(n);
    for (int i = 0; i < n; ++i) {
        const double f = m_range.ValueAt(i);
        vcoTerm[i] = std::complex<double>(0.0, kv / f);
        product[i] = z[i] * (kpd * vcoTerm[i]);
        d[i] = std::norm(1.0 - product[i] / divider);
    }

    m_kv = kv;
    m_kpd = kpd;
    m_icp = kpd * 2 * std::numbers::pi;
    m_fpd = fpd;
    m_n = divider;
    m_r = fpd > 0 ? config.referenceFrequency / fpd : 0.0;
    m_vcoTerm = vcoTerm;
    m_loopProduct = product;
    m_d = d;
    m_count = n;
}

NQResult* ELOFreqDomain::CreateResultOnDemand(int index, const NQRange* arg) {
    if (index == kVCOToOutput) {
        auto* dual = new NQDualRealResult(this);
        dual->SetRange(arg ? arg->Clone() : NewResultRange());
        return dual;
    }
    if (index != kLoopGain && index != kRefToOutput && index != kModulationResponse) return nullptr;
    auto* result = new NQRealResult(index, kResultNames[index], this, -1);
    result->SetRange(arg ? arg->Clone() : NewResultRange());
    result->m_secondLabel = "Amplitude";
    result->m_displayFlags |= 0x20000;
    auto* phase = new NQRealResult(index, kResultNames[index], this, 0);
    phase->m_secondLabel = "Phase";
    phase->m_y2Axis = 1;
    result->AddCompanion(phase);
    return result;
}

int ELOFreqDomain::ComputeResult(NQResult* base, int) {
    auto* result = dynamic_cast<NQRealResult*>(base);
    if (!result) return 0;
    const int option = result->m_index;
    if (option != kLoopGain && option != kRefToOutput && option != kModulationResponse) return 0;
    // Nothing to draw before a completed analysis.
    if (m_count < 2 || m_range.GetCount() != m_count) return 0;
    auto* phase = dynamic_cast<NQRealResult*>(result->m_pNextCompanion);

    std::string channel;
    if (IChannelFrequencyDesign* frequency = GetContext().GetChannelFrequency())
        channel = frequency->GetFrequencyText();

    const int n = m_count;
    result->SetRange(m_range.Clone());
    result->m_values.dimension(n);
    Vector<double> degrees(n);
    for (int i = 0; i < n; ++i) {
        const std::complex<double> p = m_loopProduct[i];
        switch (option) {
        case kLoopGain:
            result->m_values[i] =
                20 * std::log10(std::abs(1 / m_n) + 1e-200) + 10 * std::log10(std::norm(p) + 1e-200);
            degrees[i] = Degrees(-p);
            break;
        case kRefToOutput: {
            const std::complex<double> h = ClosedLoopGain(i);
            result->m_values[i] = 10 * std::log10(std::norm(h) + 1e-200);
            degrees[i] = Degrees(h);
            break;
        }
        default:
            result->m_values[i] = -10 * std::log10(m_d[i] + 1e-20);
            degrees[i] = -Degrees(1.0 + OpenLoopGain(i));
            break;
        }
    }
    if (option != kModulationResponse) UnwrapPhaseDegrees(degrees);

    result->m_xLabel = "Frequency";
    result->m_xUnit = "Hz";
    result->m_yUnit = "dB";
    if (option == kLoopGain) {
        result->m_label = "Open Loop Gain at " + channel;
        result->m_yLabel = "Gain";
    } else if (option == kRefToOutput) {
        result->m_label = "Closed Loop Gain at " + channel;
        result->m_yLabel = "Gain";
    } else {
        result->m_label = "FM Response at " + channel;
        result->m_yLabel = "Modulation Response";
    }
    result->m_displayFlags |= option == kModulationResponse ? 0x1000000 | 0x200000 : 0x1600001;

    if (phase) {
        phase->SetRange(m_range.Clone());
        phase->m_values = degrees;
        phase->m_label = result->m_label;
        phase->m_xLabel = "Frequency";
        phase->m_xUnit = "Hz";
        phase->m_yLabel = "Phase";
        phase->m_yUnit = "deg";
        phase->m_y2Axis = 1;
        phase->m_companion = 1;
        phase->m_state = 1;
        if (option == kModulationResponse) {
            phase->m_displayFlags |= 0x1;
        } else {
            phase->m_displayFlags |= 0x9;
            phase->m_yFirst = -180;
            phase->m_ySecond = 0;
        }
    }
    return 1;
}

void ELOFreqDomain::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar << kRecordVersion;
    } else {
        WORD version = 0;
        ar >> version;
    }
    m_fmin.Serialize(ar);
    m_fmax.Serialize(ar);
    m_pointsPerDecade.Serialize(ar);
    SerializeRange(ar, m_range);
    if (!ar.IsStoring()) {
        // A stored range may claim any point count: rebuild it from the
        // parameters, and drop the analysis, which belongs to the old design.
        const double fmin = m_fmin.Value();
        const double fmax = m_fmax.Value();
        const double perDecade = m_pointsPerDecade.Value();
        if (CheckSweep(fmin, fmax, perDecade))
            m_range = NQLogarithmicRange(1.0, 10.0, 10);
        else
            m_range = NQLogarithmicRange(fmin, fmax, static_cast<int>(perDecade));
        m_count = 0;
    }
}
