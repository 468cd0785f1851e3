/*
 * Tests ModSim's signal chain in the order it needs. Setup fixes bits per symbol, symbol rate,
 * samples per symbol and the coding flag. A Make…Sequence call then places one impulse per symbol,
 * and a pulse is built and applied to it. After that, closed-loop response, frequency modulation
 * and pulling may act on the same buffer, which GetSignal, GetRealPart and GetCarrierPeriod read.
 * Every block holds 1024 symbols, so N is 1024 times the samples per symbol (64 gives 65536). The
 * expected symbols come from a separate prbsDataSource seeded with 9, which sequence 0 matches
 * symbol for symbol.
 */
#include "linksim/specan/mod_sim.h"

#include "linksim/specan/bit_sources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace {

const double kPi = 4.0 * std::atan(1.0);

// An all-ones response of n bins; the tests pass GetN()/2 + 1 bins, the size the response calls
// accept, while N/2 bins are refused.
Vector<std::complex<float>> Ones(int n) {
    Vector<std::complex<float>> h(n);
    for (int i = 0; i < n; ++i)
        h[i] = 1.0f;
    return h;
}

TEST(ModSim, RectangularTwoLevelFskGivesDataOfPlusMinusOne) {
    ModSim sim;
    ASSERT_TRUE(sim.Setup(1, 9600, 64, false));
    ASSERT_TRUE(sim.MakeFskSequence(0, 1.0));
    // Impulses of +64 (bit 0) and -64 (bit 1) at the symbol starts.
    EXPECT_EQ(sim.GetSignal()[0].real(), -64.0f);
    EXPECT_EQ(sim.GetSignal()[1].real(), 0.0f);
    ASSERT_TRUE(sim.MakeRectangularPulse());
    sim.ApplyPulseShape();
    Vector<float> data;
    sim.GetRealPart(data);
    ASSERT_EQ(data.count, 65536);
    prbsDataSource prbs(9);
    for (int i = 0; i < 1024; ++i) {
        // Bit 1 maps to level -1 and bit 0 to +1, so an impulse of ±64 spread over 64 samples
        // gives a level of ±1.
        const float expected = prbs.NextBit() ? -1.0f : 1.0f;
        // t runs 0, 9, …, 63: eight samples per symbol, reaching both its first and its last
        // sample.
        for (int t = 0; t < 64; t += 9)
            ASSERT_NEAR(data[i * 64 + t], expected, 1e-5) << i << " " << t;
    }
}

TEST(ModSim, FrequencyModulationAdvancesThePhaseByPiHPerSymbol) {
    ModSim sim;
    const double Rs = 9600;
    const double h = 0.5;
    ASSERT_TRUE(sim.Setup(1, Rs, 64, false));
    sim.MakeFskSequence(0, 1.0);
    sim.MakeRectangularPulse();
    sim.ApplyPulseShape();
    ASSERT_TRUE(sim.ApplyClosedLoopResponse(Ones(sim.GetN() / 2 + 1)));
    // The deviation is h·Rs/2 = 2400 Hz; over one symbol of 1/9600 s the phase moves 2π·2400/9600
    // = π/2 = π·h.
    sim.FrequencyModulate(h * Rs / 2);
    Vector<float> data;
    sim.GetRealPart(data); // leaves the signal in the time domain
    const FftBuffer& s = sim.GetSignal();
    prbsDataSource prbs(9);
    for (int i = 0; i < 1023; ++i) {
        const double expected = (prbs.NextBit() ? -1.0 : 1.0) * kPi * h;
        // The argument of the ratio of two symbol-start samples is the phase advance over one
        // symbol, wrapped to (-π, π], so steps of ±π/2 stay unambiguous.
        const double step = std::arg(s[(i + 1) * 64] / s[i * 64]);
        // Only symbols 5 to 1018 are held to the 3 % step tolerance; the unit-magnitude check
        // below covers every symbol.
        if (i > 4 && i < 1019) {
            ASSERT_NEAR(step, expected, 0.03 * kPi * h) << i;
        }
        ASSERT_NEAR(std::abs(s[i * 64]), 1.0, 1e-4);
    }
}

TEST(ModSim, CodedSymbolsShowTheirValueThenTheComplement) {
    ModSim sim;
    ASSERT_TRUE(sim.Setup(1, 9600, 64, true));
    sim.MakeFskSequence(0, 1.0);
    sim.MakeRectangularPulse();
    sim.ApplyPulseShape();
    Vector<float> data;
    sim.GetRealPart(data);
    prbsDataSource prbs(9);
    for (int i = 0; i < 1024; ++i) {
        const float first = prbs.NextBit() ? -1.0f : 1.0f;
        // Sample 5 lies in the symbol's first half (0–31) and sample 37 in its second (32–63).
        ASSERT_NEAR(data[i * 64 + 5], first, 1e-5) << i;
        ASSERT_NEAR(data[i * 64 + 37], -first, 1e-5) << i;
    }

    // Four levels: the complement of s is 3 - s, so both halves stay on the
    // levels ±1, ±3.
    ASSERT_TRUE(sim.Setup(2, 9600, 64, true));
    sim.MakeFskSequence(0, 3.0);
    sim.MakeRectangularPulse();
    sim.ApplyPulseShape();
    sim.GetRealPart(data);
    prbsDataSource symbols(9);
    symbols.SetBitsPerSymbol(2);
    for (int i = 0; i < 1024; ++i) {
        const int s = symbols.NextSymbol();
        // Symbol s maps to level 3 - 2s: 0→3, 1→1, 2→-1, 3→-3; its complement 3 - s mirrors the
        // level.
        ASSERT_NEAR(data[i * 64 + 5], 3.0 - 2.0 * s, 1e-4) << i;
        ASSERT_NEAR(data[i * 64 + 37], 3.0 - 2.0 * (3 - s), 1e-4) << i;
    }
}

TEST(ModSim, OnOffKeyingLeavesZeroImpulsesForZeroBits) {
    ModSim sim;
    ASSERT_TRUE(sim.Setup(1, 9600, 16, false));
    ASSERT_TRUE(sim.MakeAskSequence(0, 1.0, 1.0));
    prbsDataSource prbs(9);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(sim.GetSignal()[i * 16].real(), prbs.NextBit() ? 16.0f : 0.0f) << i;
    // The carrier period and its step stay finite although many samples are 0.
    sim.MakeRectangularPulse();
    sim.ApplyPulseShape();
    Vector<std::complex<float>> period;
    std::complex<float> step;
    sim.GetCarrierPeriod(period, step);
    // 511 symbols of 16 samples, 8176 samples.
    EXPECT_EQ(period.count, 511 * 16);
    EXPECT_TRUE(std::isfinite(step.real()) && std::isfinite(step.imag()));
    EXPECT_NEAR(std::abs(step), 1.0, 1e-3);
}

// N = 65536 at 614400 samples/s gives df = 9.375 Hz; with α = 0.5 the band is flat to 2400 Hz (bin
// 256) and reaches zero at 7200 Hz (bin 768).
TEST(ModSim, RaisedCosineBandEdgesAtNinetySixHundredBaud) {
    ModSim sim;
    ASSERT_TRUE(sim.Setup(1, 9600, 64, false));
    ASSERT_TRUE(sim.MakeRaisedCosine(0.5));
    const FftBuffer& H = sim.GetFilter();
    const int N = sim.GetN();
    // df = 9.375 Hz, Nyquist 4800 Hz: flat to K1 = 256, zero from K2 = 769.
    EXPECT_EQ(H[256].real(), 1.0f);
    // Bin N - 256 is the negative-frequency mirror of bin 256 and must match it.
    EXPECT_EQ(H[N - 256].real(), 1.0f);
    EXPECT_LT(H[257].real(), 1.0f);
    EXPECT_GT(H[767].real(), 0.0f);
    EXPECT_NEAR(H[768].real(), 0.0f, 1e-7); // the roll-off reaches 0 at (1 + α)·f_N
    EXPECT_EQ(H[769].real(), 0.0f);
    EXPECT_NEAR(H[512].real(), 0.5, 1e-6); // half amplitude at the Nyquist frequency
}

TEST(ModSim, ResponseOfTheWrongSizeIsRefusedAndChangesNothing) {
    ModSim sim;
    ASSERT_TRUE(sim.Setup(1, 9600, 8, false));
    sim.MakeFskSequence(0, 1.0);
    sim.MakeRectangularPulse();
    sim.ApplyPulseShape();
    const FftBuffer before = sim.GetSignal();
    // N = 8192 here; N/2 = 4096 bins is one short of the accepted N/2 + 1.
    Vector<std::complex<float>> H(sim.GetN() / 2);
    EXPECT_FALSE(sim.ApplyClosedLoopResponse(H));
    Vector<float> residual;
    EXPECT_TRUE(sim.ApplyFrequencyPulling(H, residual, 1000)); // pulling off: nothing to do
    for (int i = 0; i < sim.GetN(); ++i)
        ASSERT_EQ(sim.GetSignal()[i], before[i]) << i;

    // kAskPulling turns pulling on, so the wrong-size response is now refused and must leave the
    // signal untouched.
    sim.MakeAskSequence(ModSim::kAskPulling, 0.5, 1.0);
    sim.MakeRectangularPulse();
    sim.ApplyPulseShape();
    const FftBuffer pulled = sim.GetSignal();
    EXPECT_FALSE(sim.ApplyFrequencyPulling(H, residual, 1000));
    for (int i = 0; i < sim.GetN(); ++i)
        ASSERT_EQ(sim.GetSignal()[i], pulled[i]) << i;
    EXPECT_TRUE(sim.ApplyFrequencyPulling(Ones(sim.GetN() / 2 + 1), residual, 1000));
    EXPECT_EQ(residual.count, sim.GetN());
}

TEST(ModSim, SetupRefusesBadSizesAndAPeriodNeedsABuiltSignal) {
    ModSim sim;
    Vector<std::complex<float>> period(3);
    std::complex<float> step(5, 5);
    // Before any Setup the period comes back empty and the step resets to 1, replacing the 3
    // samples and (5, 5) passed in.
    sim.GetCarrierPeriod(period, step);
    EXPECT_EQ(period.count, 0);
    EXPECT_EQ(step, std::complex<float>(1, 0));

    EXPECT_FALSE(sim.Setup(1, 9600, 1025, false));
    EXPECT_FALSE(sim.Setup(1, 0, 16, false));
    // Both Setups above failed, so no sequence can be built yet.
    EXPECT_FALSE(sim.MakeFskSequence(0, 1.0));
    ASSERT_TRUE(sim.Setup(1, 9600, 16, false));
    EXPECT_EQ(sim.GetN(), 16384);
    sim.MakeFskSequence(ModSim::kAlternatingBits, 1.0);
    sim.MakeRectangularPulse();
    sim.ApplyPulseShape();
    sim.FrequencyModulate(2400);
    sim.GetCarrierPeriod(period, step);
    // Alternating bits repeat every 2 symbols, but the period found here spans 512 symbols of 16
    // samples.
    EXPECT_EQ(period.count, 512 * 16);
    EXPECT_NEAR(std::abs(step), 1.0, 1e-3);
    // A new size discards the built signal: no period until it is rebuilt.
    ASSERT_TRUE(sim.Setup(1, 9600, 32, false));
    // A refused Setup keeps the size of the last good one (32 × 1024).
    EXPECT_FALSE(sim.Setup(1, 9600, 2000, false));
    EXPECT_EQ(sim.GetN(), 32768);
    sim.GetCarrierPeriod(period, step);
    EXPECT_EQ(period.count, 0);
    EXPECT_FALSE(sim.Setup(0, 9600, 32, false) && sim.MakeFskSequence(0, 1.0));
}

TEST(ModSim, SincAndGaussianPulsesAreUnityAtZeroFrequency) {
    ModSim sim;
    ASSERT_TRUE(sim.Setup(1, 9600, 16, false));
    sim.MakeSincPulse();
    EXPECT_EQ(sim.GetFilter()[0], std::complex<float>(1, 0));
    EXPECT_EQ(sim.GetFilterDomain(), 2);
    sim.ApplyGaussian(0.5);
    EXPECT_NEAR(std::abs(sim.GetFilter()[0]), 1.0, 1e-5);
    // 3 dB down at BT·Rs (bin 512 at df = 9.375 Hz), times the rectangular pulse's sinc.
    const double sinc = std::sin(kPi * 512 / 1024.0) / (kPi * 512 / 1024.0);
    EXPECT_NEAR(std::abs(sim.GetFilter()[512]), std::sqrt(0.5) * sinc, 1e-3);
}

} // namespace
