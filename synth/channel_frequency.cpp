/*
 * Keeps the channel frequency and its INT and FRAC synthesizer words in step. An edit of any of
 * the three goes through OnUpdate to SyncParameters, which recomputes the other two from the step
 * (PD frequency / VCO divider) and the stored modulus, or refuses the edit with a message when the
 * result leaves the channel range. Recalculate runs on each pass: after a design change it takes
 * the modulus from the settings through SetModulus, which resets row limits and resyncs the words
 * when the modulus changed. It then keeps a user frequency, snapping it only when it is out of
 * range, or sets the design's default channel frequency.
 */
#include "synth/channel_frequency.h"

#include "chipdata/design_context.h"
#include "core/parameters/edit_list_model.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

const char* const kInvalidN = "Invalid N value - PLL Frequency out of range";
const char* const kInvalidFrac = "Invalid FRAC value - PLL Frequency out of range";

// Clamps a 64-bit count into int, so an extreme frequency gives INT_MAX or INT_MIN rather than a
// wrapped word.
int SaturateToInt(std::int64_t v) {
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// floor(x + 0.5) as a 64-bit count; x is finite and far inside the int64 range
// for any frequency over a positive step, but is clamped all the same.
std::int64_t RoundToCount(double x) {
    const double r = std::floor(x + 0.5);
    // Written as a negated comparison so that a NaN, which fails every comparison, also takes the
    // lower bound.
    if (!(r > -9.0e18)) return static_cast<std::int64_t>(-9.0e18);
    if (r > 9.0e18) return static_cast<std::int64_t>(9.0e18);
    return static_cast<std::int64_t>(r);
}

} // namespace

ELOFrequency::ELOFrequency(QELDesignContext& context) : ELObject(context, "FREQUENCY") {
    AddParameter(m_frequency, "Frequency", kFrequency, 1);
    AddParameter(m_int, "INT", kInt, 1);
    AddParameter(m_frac, "FRAC", kFrac, 1);
}

void ELOFrequency::ConfigureParameters() {
    m_frequency.ModifyFlags(0, ELD_LINKABLE);
    m_frequency.SetPrecisionWord(0x2000073); // automatic digits, 3 to 7
    m_frequency.SetStepMode(ELD_STEP_ADD);
    m_frequency.SetIncrement(static_cast<float>(GetContext().GetSettings().channelSpacing));
    for (ELDouble* word : {&m_int, &m_frac}) {
        word->SetStepMode(ELD_STEP_ADD);
        word->SetIncrement(1.0f);
    }
    // Without a modulus there is no FRAC word.
    if (m_modulus <= 0) m_frac.ShowRow(false);
    m_frequency.UpdateIcon();
}

int ELOFrequency::OnUpdate(int itemId) {
    // Only the three frequency rows are synchronised; any other item goes straight to the base
    // class.
    if (itemId < kFrequency || itemId > kFrac) return ELObject::OnUpdate(itemId);
    // The other two values follow the one typed, or the edit is refused.
    std::string error;
    if (!SyncParameters(itemId, error)) {
        ShowMessage(error);
        // A refused edit returns 0 without reaching the base OnUpdate.
        return 0;
    }
    return ELObject::OnUpdate(itemId);
}

double ELOFrequency::SynthesizerStep() const {
    const ChipConfig& c = GetContext().GetChipConfig();
    // Without a VCO divider the step is 0, which makes ComputeIntFrac refuse and leave both words
    // 0.
    return c.vcoDivider > 0 ? c.pdFrequency / c.vcoDivider : 0.0;
}

bool ELOFrequency::ComputeIntFrac(double f, int* intOut, int* fracOut) {
    const double s = SynthesizerStep();
    *intOut = 0;
    *fracOut = 0;
    if (!(s > 0.0) || !std::isfinite(s) || !std::isfinite(f)) return false;
    // Example: a PD frequency of 20 MHz over divider 2 gives s = 10 MHz; f = 868.3 MHz with M =
    // 65536 gives n = round(5690490.88) = 5690491, so INT = 86 and FRAC = 5690491 - 86 x 65536 =
    // 54395.
    if (m_modulus > 0) {
        // f x M / s passes 2^31 at M = 65536 for steps of a few tens of kHz: count in 64 bits.
        const std::int64_t n = RoundToCount(f * m_modulus / s);
        *intOut = SaturateToInt(n / m_modulus);
        *fracOut = static_cast<int>(n % m_modulus);
    } else {
        *intOut = SaturateToInt(RoundToCount(f / s));
    }
    return true;
}

bool ELOFrequency::SyncParameters(int which, std::string& error) {
    QELDesignContext& context = GetContext();
    if (which < kFrequency || which > kFrac) return true;
    // FRAC has no meaning without a modulus, so its edit is accepted unchanged; this return also
    // keeps the FRAC case below from dividing by a zero m.
    if (which == kFrac && m_modulus <= 0) return true;
    try {
        // CheckPlan reports a broken frequency plan by throwing XRecalc; its text becomes the
        // refusal message.
        context.CheckPlan();
    } catch (const XRecalc& failure) {
        error = failure.text;
        return false;
    }
    const double s = SynthesizerStep();
    const double m = m_modulus;
    switch (which) {
    case kFrequency: {
        // The typed frequency is snapped to the channel grid first, and the words are computed
        // from the snapped value; ComputeIntFrac's result is not checked, so a non-positive step
        // leaves both words 0.
        const double g = context.SnapToChannelGrid(m_frequency.Value());
        int intWord = 0;
        int fracWord = 0;
        ComputeIntFrac(g, &intWord, &fracWord);
        const bool user = m_frequency.HasFlag(ELD_USER_VALUE);
        // With a modulus only the words follow the frequency; without one a user frequency is also
        // replaced by its snapped value.
        if (m_modulus > 0) {
            if (user) {
                m_int.ApplyUserValue(intWord, true, false);
                m_frac.ApplyUserValue(fracWord, true, false);
            } else {
                m_int.SetValue(intWord, true);
                m_frac.SetValue(fracWord, true);
            }
        } else if (user) {
            m_frequency.ApplyUserValue(g, true, false);
            m_int.ApplyUserValue(intWord, true, false);
        } else {
            m_int.SetValue(intWord, true);
        }
        return true;
    }
    case kInt: {
        // Example: s = 10 MHz, INT 86, FRAC 54395 and M 65536 give f = 10 MHz x 86.83000183 =
        // 868.3000183 MHz, which must lie inside the channel range.
        const double f = m_modulus > 0 ? s * (m_int.Value() + m_frac.Value() / m) : s * m_int.Value();
        if (!context.IsInChannelRange(f)) {
            error = kInvalidN;
            return false;
        }
        if (m_int.HasFlag(ELD_USER_VALUE)) {
            m_frequency.ApplyUserValue(f, true, false);
            m_frac.ApplyUserValue(m_frac.Value(), true, false);
        } else {
            m_frequency.SetValue(f, true);
        }
        return true;
    }
    default: {
        const double f = s * (m_int.Value() + m_frac.Value() / m);
        if (!context.IsInChannelRange(f)) {
            error = kInvalidFrac;
            return false;
        }
        if (m_frac.HasFlag(ELD_USER_VALUE)) {
            m_int.ApplyUserValue(m_int.Value(), true, false);
            m_frequency.ApplyUserValue(f, true, false);
        } else {
            m_frequency.SetValue(f, true);
        }
        return true;
    }
    }
}

void ELOFrequency::SetModulus(int modulus) {
    const bool changed = modulus != m_modulus;
    m_modulus = modulus;
    // FRAC's row is shown only for a positive modulus, with values limited to M - 1.
    m_frac.ShowRow(m_modulus > 0);
    if (m_modulus > 0) {
        m_frac.SetLimits(m_frac.GetMin(), m_modulus - 1.0);
        m_frac.ModifyFlags(ELD_MAX_EXCLUSIVE, ELD_MAX_INCLUSIVE);
    }
    const DesignSettings& s = GetContext().GetSettings();
    // The frequency row's limits are the first and last channel centres, and its step is the
    // channel spacing, read from the settings on each call.
    m_frequency.SetLimits(s.firstChannelCentre, s.lastChannelCentre);
    m_frequency.ModifyFlags(ELD_MIN_EXCLUSIVE | ELD_MAX_EXCLUSIVE, ELD_MIN_INCLUSIVE | ELD_MAX_INCLUSIVE);
    m_frequency.SetStepMode(ELD_STEP_ADD);
    m_frequency.SetIncrement(static_cast<float>(s.channelSpacing));
    // Only a new modulus resyncs the words from the frequency; the error text is dropped because
    // there is no edit to refuse.
    if (changed) {
        std::string error;
        SyncParameters(kFrequency, error);
    }
}

void ELOFrequency::Recalculate(NQRecalcManager*, int) {
    QELDesignContext& context = GetContext();
    // The modulus is reread only when the design changed; CheckPlan may throw out of this method,
    // which stops the pass before the frequency is touched.
    if (DesignChanged()) SetModulus(context.GetSettings().fractionalModulus);
    context.CheckPlan();
    std::string error;
    // A user frequency stays as typed while it lies in the channel range; only an out-of-range one
    // is replaced by its snapped value and resynced.
    if (m_frequency.HasFlag(ELD_USER_VALUE)) {
        if (!context.IsInChannelRange(m_frequency.Value())) {
            m_frequency.SetCalculatedValue(context.SnapToChannelGrid(m_frequency.Value()));
            SyncParameters(kFrequency, error);
        }
        return;
    }
    // Otherwise the design's default channel frequency is set, and the words follow it.
    m_frequency.SetCalculatedValue(context.DefaultChannelFrequency());
    SyncParameters(kFrequency, error);
}

void ELOFrequency::SerializeLeadingFields(Archive& ar, WORD) {
    if (ar.IsStoring())
        ar << m_modulus;
    else
        ar >> m_modulus;
}
