/*
 * Computes a VCO's single-sideband phase noise against offset, either from one of three formula
 * models or from a table of measured points. Edits pass through OnUpdate, which runs every
 * FailedChecks test through Validate and then marks the owner given to SetOwner as changed; errors
 * go to that owner, or to this object when there is none. LoadModel and SerializeTrailingFields
 * fill the table and then call BuildSegments. BuildSegments turns the table into straight lines in
 * log offset, plus a last point for RollOff. PhaseNoiseAt and PhaseNoiseSweep read those lines.
 * InterpolateAtFrequency rebuilds them for another carrier when the table has several level
 * columns.
 */
#include "synth/osc_phase_noise.h"

#include "chipdata/chip_param_conversion.h"
#include "chipdata/vco_context.h"
#include "core/exceptions.h"
#include "core/network/result_display.h"
#include "core/network/results.h"
#include "core/numbers/range.h"
#include "platform/archive.h"

#include <cmath>
#include <vector>

namespace {

// Readers compare against this: the divider offset is read only from version 2 on, and the carrier
// list only from version 3 on.
constexpr WORD kRecordVersion = 3;

bool Finite(double x) {
    return std::isfinite(x);
}

} // namespace

ELO_OscPhaseNoise::ELO_OscPhaseNoise(QELDesignContext& context)
    : ELObject(context, "PHASE_NOISE", kRecordVersion) {
    // Every edit is the VCO's (SetOwner): the flags only say the edit is taken.
    AddParameter(m_model, "Phase Noise", kModel, 1);
    AddParameter(m_testFrequency, "Test Freq.", kTestFrequency, 1);
    AddParameter(m_noiseFigure, "Noise Figure", kNoiseFigure, 1);
    AddParameter(m_corner, "Corner Freq.", kCorner, 1);
    AddParameter(m_flickerCorner, "Flicker Corner", kFlickerCorner, 1);
    AddParameter(m_floor, "PN Floor", kFloor, 1);
    AddParameter(m_level, "PN Level", kLevel, 1);
    AddParameter(m_levelOffset, "  at frequency", kLevelOffset, 1);
    AddParameter(m_resonatorPower, "Resonator Power", kResonatorPower, 1);
    AddParameter(m_loadedQ, "Loaded Q", kLoadedQ, 1);
}

void ELO_OscPhaseNoise::SetOwner(NQDataSource* owner, int flag, int messageId) {
    m_pOwner = owner;
    m_ownerFlag = flag;
    m_ownerMessage = messageId;
}

int ELO_OscPhaseNoise::OnUpdate(int itemId) {
    const ELParameterRow* row = FindParameterRow(itemId);
    // No row for the item, or a row whose change flag is 0, means the edit is not taken.
    if (!row || row->changeFlag == 0) return 0;
    // Choosing a model is never refused. Any other edit runs every check, not only the one for the
    // edited item, so a bad value elsewhere also rejects this edit.
    if (itemId != kModel && !Validate(itemId)) return 0;
    if (m_pOwner) m_pOwner->MarkChanged(m_ownerFlag);
    return 1;
}

namespace {

struct Check {
    bool failed;
    const char* detail;
    int item;
};

} // namespace

std::vector<ELO_OscPhaseNoise::FailedCheck> ELO_OscPhaseNoise::FailedChecks() const {
    const double flicker = m_flickerCorner.Value();
    // Written so that NaN fails each check as well.
    const Check checks[] = {
        {!(m_corner.Value() > 0), "Phase Noise: Corner Freq must be > 0", kCorner},
        {!(flicker >= 0), "Phase Noise: Flicker Corner Freq must be >= 0", kFlickerCorner},
        {flicker > 1e7, "Phase Noise: Flicker Corner Freq must be <= 10MHz", kFlickerCorner},
        {!(m_levelOffset.Value() > 0), "Phase Noise: Offset Freq must be > 0", kLevelOffset},
        {!(m_loadedQ.Value() > 0), "Phase Noise: Loaded Q must be > 0", kLoadedQ},
        {!(m_noiseFigure.Value() > 0), "Phase Noise: Noise Figure must be > 0dB", kNoiseFigure},
        {!(m_testFrequency.Value() > 0), "Phase Noise: Test Freq must be > 0", kTestFrequency},
    };
    // A check may fail with no matching error row: the flicker corner has two checks, and either
    // one can fail.
    std::vector<FailedCheck> failed;
    for (const Check& c : checks)
        if (c.failed) failed.push_back({c.detail, c.item});
    return failed;
}

int ELO_OscPhaseNoise::Validate(int itemId) {
    // Errors appear against the owner's rows when there is an owner, otherwise against this
    // object's own rows.
    NQDataSource* reporter = m_pOwner ? m_pOwner : this;
    const MessageId message{static_cast<unsigned>(m_ownerMessage)};
    int ok = 1;
    for (const FailedCheck& c : FailedChecks())
        ok &= reporter->ReportError(itemId, ItemId{c.item}, message, c.detail);
    return ok;
}

void ELO_OscPhaseNoise::FloorAndCorner(int model, double& floor, double& corner) const {
    const double ffl = m_flickerCorner.Value();
    switch (model) {
    case kFloorCorner:
        floor = m_floor.Value();
        corner = m_corner.Value();
        break;
    // The level L at offset fm satisfies L = floor + 10log10((fc/fm)^2+1) + 10log10(ffl/fm+1);
    // this case solves that for the corner fc.
    case kLevelAtOffset: {
        floor = m_floor.Value();
        const double fm = m_levelOffset.Value();
        double d = m_level.Value() - floor;
        if (ffl > 0) d -= 10 * std::log10(ffl / fm + 1);
        // Example with no flicker: floor -160, level -100 at fm 10 kHz gives d = 60 and a corner
        // of about 10 MHz. If d is 0 the corner is 0, and a negative d gives NaN; ModelError
        // catches both.
        corner = fm * std::sqrt(std::pow(10.0, d / 10) - 1);
        break;
    }
    default: // kResonator
        // Example: a test frequency of 1 GHz with a loaded Q of 10 gives a corner of 50 MHz.
        floor = m_noiseFigure.Value() - 177 - m_resonatorPower.Value();
        corner = m_testFrequency.Value() / (2 * m_loadedQ.Value());
        break;
    }
}

// Beyond the last table point the curve falls as 1/f^2 towards the floor. m is chosen so that the
// curve passes through the last point. Example: floor -160 and a last level of -120 at 1 MHz give
// about -140 at 10 MHz. If the last level is at or below the floor, m is 0 and the result is the
// floor.
double ELO_OscPhaseNoise::RollOff(double f) const {
    const double floor = m_floor.Value();
    // The floor is in dB while m_lastLevel is a power ratio, so the floor is converted before they
    // are compared.
    const double p = std::pow(10.0, floor / 10);
    const double m = p < m_lastLevel ? m_lastOffset * m_lastOffset * (m_lastLevel / p - 1) : 0.0;
    return floor + 10 * std::log10(m / (f * f) + 1) - m_dividerOffset;
}

double ELO_OscPhaseNoise::PhaseNoiseAt(double f) const {
    const int model = Model();
    switch (model) {
    case kNone:
        return kUndefined;
    case kFloorCorner:
    case kLevelAtOffset:
    case kResonator: {
        double floor = 0, corner = 0;
        FloorAndCorner(model, floor, corner);
        const double ffl = m_flickerCorner.Value();
        // Above the corner this term flattens to the floor. Below it the term rises 20 dB per
        // decade. Example: a 10 kHz corner gives floor + 20.04 at 1 kHz. The flicker term adds a
        // further 10 dB per decade below ffl.
        double v = floor + 10 * std::log10((corner / f) * (corner / f) + 1);
        if (ffl != 0) v += 10 * std::log10(ffl / f + 1);
        return v - m_dividerOffset;
    }
    case kTable:
        // Each breakpoint is the upper end of its segment, so the first segment that reaches f is
        // used. Offsets below the first table point extend the first segment's line.
        for (int i = 0; i < m_breakpoints.count; ++i)
            if (m_breakpoints[i] >= f) return std::log10(f) * m_slopes[i] + m_intercepts[i] - m_dividerOffset;
        return RollOff(f);
    default:
        return 0.0;
    }
}

void ELO_OscPhaseNoise::PhaseNoiseSweep(const NQRange& range, Vector<double>& out) const {
    const bool table = Model() == kTable;
    int segment = 0;
    NQRangeIterator it;
    for (range.Begin(it); it.valid; range.Next(it)) {
        // Range points that fall outside out are skipped, not written.
        if (it.index < 0 || it.index >= out.count) continue;
        const double f = it.value;
        if (!table) {
            out[it.index] = PhaseNoiseAt(f);
            continue;
        }
        // The range ascends: the segment only moves forward.
        while (segment < m_breakpoints.count && m_breakpoints[segment] < f)
            ++segment;
        // Once the segment index passes the last breakpoint, every later point uses RollOff.
        out[it.index] = segment < m_breakpoints.count
                            ? std::log10(f) * m_slopes[segment] + m_intercepts[segment] - m_dividerOffset
                            : RollOff(f);
    }
}

void ELO_OscPhaseNoise::FillPhaseNoiseResult(NQRealResult& result, int undefined) const {
    result.m_displayFlags |= kPlotYNoMultipliers;
    // A result given no range of offsets gets its own sweep; the frequency-domain analysis
    // evaluates the same model at its own offsets (PhaseNoiseSweep).
    if (!result.m_range) result.SetRange(new NQLogarithmicRange(100.0, 1e7, 10));
    const NQRange& range = *result.m_range;
    // The result is sized from the range before it is filled, so PhaseNoiseSweep's index check
    // never drops points here.
    result.m_values.dimension(range.GetCount());
    if (undefined) {
        for (int i = 0; i < result.m_values.count; ++i)
            result.m_values[i] = kUndefined;
    } else {
        PhaseNoiseSweep(range, result.m_values);
    }
    result.m_xLabel = "Offset Frequency";
    result.m_yLabel = "SSB Phase Noise (dBc/Hz)";
}

void ELO_OscPhaseNoise::LoadModel(const VCOPhaseNoiseModel& model) {
    LoadChipParam(m_floor, model.floor);
    LoadChipParam(m_corner, model.corner);
    LoadChipParam(m_flickerCorner, model.flickerCorner);
    LoadChipParam(m_level, model.level);
    LoadChipParam(m_levelOffset, model.levelOffset);
    LoadChipParam(m_resonatorPower, model.resonatorPower);
    LoadChipParam(m_loadedQ, model.loadedQ);
    LoadChipParam(m_noiseFigure, model.noiseFigure);
    LoadChipParam(m_testFrequency, model.carrierFrequency);
    m_table = model.table;
    // Any table at all forces the table model, whatever kind the chip data names.
    m_model.SelectId(m_table.count == 0 ? model.kind : kTable);
    m_carriers = model.columnKeys;
    BuildSegments();
    m_model.SetEditable(model.locked == 0);
}

// Fits the line l = slope·log10(f) + intercept through both points. Example: (1 kHz, -80) to (10
// kHz, -100) gives slope -20 and intercept -20.
void ELO_OscPhaseNoise::SetSegment(int i, double fa, double la, double fb, double lb) {
    m_breakpoints[i] = fb;
    m_slopes[i] = (la - lb) / std::log10(fa / fb);
    m_intercepts[i] = la - std::log10(fa) * m_slopes[i];
}

// A single-column table holds (offset, level) pairs, so c is points minus 1; n = 8 gives 3
// segments. A multi-carrier table holds rows of one offset followed by a levels, so c is rows
// minus 1; a = 3 and n = 20 give 4 segments. Fewer than two points gives no segments.
void ELO_OscPhaseNoise::BuildSegments() {
    const int n = m_table.count;
    const int a = m_carriers.count;
    m_multiFrequency = a > 1 ? 1 : 0;
    int c;
    if (a >= 2 && n >= a + 1)
        c = n / (a + 1) - 1;
    else
        c = n / 2 <= 1 ? 0 : n / 2 - 1;
    m_segmentCount = c > 0 ? c : 0;
    if (c <= 0) {
        m_breakpoints.dimension(0);
        m_slopes.dimension(0);
        m_intercepts.dimension(0);
        return;
    }
    m_breakpoints.dimension(c);
    m_slopes.dimension(c);
    m_intercepts.dimension(c);
    if (m_multiFrequency) {
        // Until a carrier is given, x = 0 selects the first level column.
        InterpolateAtFrequency(0);
        return;
    }
    // The last point is kept for RollOff. Its level is stored as a power ratio.
    m_lastOffset = m_table[2 * c];
    m_lastLevel = std::pow(10.0, m_table[2 * c + 1] / 10);
    for (int i = 0; i < c; ++i)
        SetSegment(i, m_table[2 * i], m_table[2 * i + 1], m_table[2 * i + 2], m_table[2 * i + 3]);
}

void ELO_OscPhaseNoise::InterpolateAtFrequency(double x) {
    const int a = m_carriers.count;
    const int c = m_segmentCount;
    // Returns without touching the segments when the table is too short for c + 1 rows of a + 1
    // values.
    if (!m_multiFrequency || a < 2 || c <= 0 || m_table.count < (c + 1) * (a + 1)) return;
    int k = 0;
    double w = 0.0;
    // At or below 0, or below the first carrier, the first column is used (k 0, w 0). At or above
    // the last carrier the last column is used (k a-2, w 1). Example: carriers of 1, 2 and 3 GHz
    // with x at 2.5 GHz give k = 1 and w = 0.5, the mean of the last two columns.
    if (x > 0 && x >= m_carriers[0]) {
        if (x >= m_carriers[a - 1]) {
            k = a - 2;
            w = 1.0;
        } else {
            while (k < a - 2 && !(x <= m_carriers[k + 1]))
                ++k;
            w = (x - m_carriers[k]) / (m_carriers[k + 1] - m_carriers[k]);
        }
    }
    m_firstCarrier = m_carriers[0];
    const int stride = a + 1;
    auto level = [&](int row) {
        return (1 - w) * m_table[row * stride + 1 + k] + w * m_table[row * stride + 2 + k];
    };
    m_lastOffset = m_table[c * stride];
    m_lastLevel = std::pow(10.0, level(c) / 10);
    for (int i = 0; i < c; ++i)
        SetSegment(i, m_table[i * stride], level(i), m_table[(i + 1) * stride], level(i + 1));
}

// Precondition: why must not be null, because it is written on failure.
bool ELO_OscPhaseNoise::TableIsUsable(std::string* why) const {
    const int a = m_carriers.count;
    const int stride = a > 1 ? a + 1 : 2;
    const int rows = m_table.count / stride;
    for (int i = 0; i < rows; ++i) {
        const double f = m_table[i * stride];
        // Offsets must be positive, finite and strictly rising. The negated comparisons also
        // reject NaN.
        if (!(f > 0) || !Finite(f) || (i > 0 && !(f > m_table[(i - 1) * stride]))) {
            *why = "Phase Noise: table offsets must be > 0 and rising";
            return false;
        }
    }
    if (a > 1)
        for (int k = 1; k < a; ++k)
            if (!(m_carriers[k] > m_carriers[k - 1])) {
                *why = "Phase Noise: carrier frequencies must be rising";
                return false;
            }
    return true;
}

std::string ELO_OscPhaseNoise::ModelError() const {
    const std::vector<FailedCheck> failed = FailedChecks();
    // Only the first failed check is returned, so the check order sets which message is shown.
    if (!failed.empty()) return failed.front().detail;
    std::string why;
    switch (Model()) {
    case kLevelAtOffset: {
        double floor = 0, corner = 0;
        FloorAndCorner(kLevelAtOffset, floor, corner);
        // A level at or below the floor drives the derived corner to 0 or NaN.
        if (!(corner > 0) || !Finite(corner)) why = "Phase Noise: PN Level must be above the floor";
        break;
    }
    case kTable:
        TableIsUsable(&why);
        break;
    default:
        break;
    }
    return why;
}

void ELO_OscPhaseNoise::SerializeLeadingFields(Archive& ar, WORD version) {
    if (ar.IsStoring()) {
        ar << m_dividerOffset;
        return;
    }
    // Designs stored before version 2 load with no divider offset.
    m_dividerOffset = 0.0;
    if (version >= 2) ar >> m_dividerOffset;
}

void ELO_OscPhaseNoise::SerializeTrailingFields(Archive& ar, WORD version) {
    // The table is present in every version. The segments derived from it are not stored.
    m_table.Serialize(ar);
    if (ar.IsStoring()) {
        m_carriers.Serialize(ar);
        return;
    }
    if (version >= 3)
        m_carriers.Serialize(ar);
    else
        m_carriers.dimension(0);
    // The segments are rebuilt after loading, because only the table and carriers are read back.
    if (m_table.count == 0)
        m_multiFrequency = 0;
    else
        BuildSegments();
}
