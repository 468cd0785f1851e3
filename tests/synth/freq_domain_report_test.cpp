// The figures the frequency-domain analysis writes into the PLL report.
#include "design/design_table.h"
#include "synth/freq_domain.h"

#include "core/network/workbook_doc.h"
#include "synth/channel_frequency.h"
#include "synth/crystal_osc.h"
#include "synth/loop_filter.h"
#include "synth/pll.h"
#include "synth/pll_report.h"
#include "synth/vco.h"
#include "tests/common/design_fixture.h"

#include <cmath>
#include <numbers>
#include <string>

namespace {

// Converts radians to degrees, so that a jitter of sqrt(2 x power) radians is read in degrees as
// the report gives it.
constexpr double kDeg = 180.0 / std::numbers::pi;

// Members initialise in declaration order, so the fixture `f` exists before each `Add` places a
// component in its slot and hands back a reference to it.
struct FreqDomainReportTest : ::testing::Test {
    DesignFixture f;
    ELOCrystalOsc& crystal = f.Add<ELOCrystalOsc>(kSlotCrystal);
    ELO_PLL& pll = f.Add<ELO_PLL>(kSlotPLL);
    ELO_VCO& vco = f.Add<ELO_VCO>(kSlotVCO);
    ELO_LoopFilterP3C& lf = f.Add<ELO_LoopFilterP3C>(kSlotLoopFilter);
    ELOFrequency& channel = f.Add<ELOFrequency>(kSlotFrequency);
    ELOFreqDomain& fd = f.Add<ELOFreqDomain>(kSlotFreqDomain);
    PLLReport& report = f.Add<PLLReport>(kSlotReport);

    void SetUp() override {
        // Both the analysis and the report are wired to their inputs before `NewDesign`, so that
        // the design run already fills the report that the tests read.
        ConnectDesignInputs(*f.context, kSlotFreqDomain);
        ConnectDesignInputs(*f.context, kSlotReport);
        // The default design: LXQ3683 at 868 MHz, FSK 9600 bit/s, PD 10 MHz.
        DesignSpec spec;
        // The first test asserts that this value reaches the chip configuration as the phase
        // detector frequency.
        spec.setupFrequency = 10e6;
        f.NewDesign(spec);
        ASSERT_EQ(f.log.Text().find("Error"), std::string::npos) << f.log.Text();
    }
    // Runs the analysis again; answers the message log's text of that run.
    std::string Analyse() {
        // Clearing first makes the returned text hold only this run's messages, so a test can
        // expect an empty string when nothing was logged.
        f.log.ClearLog();
        fd.Recalculate(f.doc.GetRecalcManager(), 1);
        return f.log.Text();
    }
    double Fpd() const { return f.context->GetChipConfig().pdFrequency; }
};

TEST_F(FreqDomainReportTest, DefaultsComputeTableJitterFirstChannelAndSpurs) {
    ASSERT_DOUBLE_EQ(Fpd(), 10e6);
    EXPECT_DOUBLE_EQ(report.m_designFrequency, channel.m_frequency.Value());
    ASSERT_EQ(report.m_tableValid, 1);
    // Each table row is checked against a direct `PhaseNoiseAtOffset` call at that row's offset,
    // so the report keeps the analysis figures unchanged.
    for (const PhaseNoiseEntry& row : report.m_table) {
        PhaseNoiseEntry expected;
        expected.offset = row.offset;
        fd.PhaseNoiseAtOffset(expected);
        EXPECT_DOUBLE_EQ(row.total, expected.total) << row.offset;
        EXPECT_DOUBLE_EQ(row.chip, expected.chip) << row.offset;
    }
    // The chip part at 100 Hz: FOM + 10 log10 Fpd + 20 log10 N of the default design.
    EXPECT_NEAR(report.m_table[0].chip, -103.22, 0.01);
    // Phase jitter from 10 kHz to 100 kHz in degrees.
    ASSERT_EQ(report.m_jitter.valid, 1);
    int status = -1;
    const double power = fd.IntegratePhaseNoise(1e4, 1e5, &status);
    EXPECT_EQ(status, 0);
    // For a flat -100 dBc/Hz over 10 kHz to 100 kHz, power is 1e-10 x 9e4 = 9e-6, and sqrt(1.8e-5)
    // = 4.24e-3 rad, which is about 0.243 degrees.
    EXPECT_NEAR(report.m_jitter.value, std::sqrt(2 * power) * kDeg, 1e-12);
    // First adjacent channel: 17.5 kHz to 32.5 kHz.
    ASSERT_EQ(report.m_channelPower[0].valid, 1);
    // The 17.5 kHz to 32.5 kHz band is 15 kHz wide and centred on 25 kHz; its integrated power is
    // turned into decibels with 10 log10.
    EXPECT_NEAR(report.m_channelPower[0].value,
                10 * std::log10(fd.IntegratePhaseNoise(17.5e3, 32.5e3, &status)), 1e-9);
    // Not switched on by default.
    EXPECT_EQ(report.m_residualFM.valid, 0);
    EXPECT_EQ(report.m_fmSNR.valid, 0);
    EXPECT_EQ(report.m_carrierRecovery.valid, 0);
    EXPECT_EQ(report.m_channelPower[1].valid, 0);
    // No leakage: no spur in the model, and a figure of -300 dBc that any
    // upper limit passes.
    ASSERT_EQ(report.m_spursValid, 1);
    EXPECT_EQ(report.m_spursFromLeakage, 0);
    // Every harmonic slot holds the -300 dBc floor when there is no leakage current.
    for (double level : report.m_spurLevel)
        EXPECT_DOUBLE_EQ(level, -300.0);
}

TEST_F(FreqDomainReportTest, SpurLevelsAndFractionalSpurOffset) {
    const double leakage = 1e-9;
    // Setting a nonzero leakage switches the spur levels from the -300 floor to the leakage model.
    pll.m_leakage.SetValue(leakage, false);
    Analyse();
    EXPECT_EQ(report.m_spursFromLeakage, 1);
    const double kv = vco.SensitivityAt(pll.DesignFrequency());
    for (int k = 1; k <= 3; ++k) {
        const double fk = k * Fpd();
        // The leakage current through the filter impedance at the k-th harmonic k x Fpd, times the
        // VCO sensitivity and divided by that harmonic, gives a deviation; 20 log10 turns it into
        // dBc. For k = 1 the harmonic is 10 MHz.
        EXPECT_NEAR(report.m_spurLevel[k - 1],
                    20 * std::log10(leakage * std::abs(lf.Impedance(fk)) * kv / fk), 0.01)
            << k;
    }
    // The default design is fractional with an even modulus not divisible by 3.
    ASSERT_GT(channel.m_frac.Value(), 0.0);
    // Both asserts pin the modulus to the case where the fractional spur sits at Fpd/(2m); for
    // example, m = 8 would give 10 MHz / 16 = 625 kHz.
    const int m = f.context->GetSettings().fractionalModulus;
    ASSERT_EQ(m % 2, 0);
    ASSERT_NE(m % 3, 0);
    ASSERT_EQ(report.m_fractionalSpurValid, 1);
    EXPECT_DOUBLE_EQ(report.m_fractionalSpurOffset, Fpd() / (2.0 * m));
}

TEST_F(FreqDomainReportTest, ResidualFMAndSignalToNoise) {
    report.m_residualFMEnabled = 1;
    report.m_fmSNREnabled = 1;
    // An empty log shows that neither enabled calculation warned.
    EXPECT_EQ(Analyse(), "");
    ASSERT_EQ(report.m_residualFM.valid, 1);
    int status = -1;
    const double fm = fd.IntegrateResidualFM(300, 5000, &status);
    EXPECT_NEAR(report.m_residualFM.value, fm, 1e-12);
    ASSERT_EQ(report.m_fmSNR.valid, 1);
    // The SNR divides 0.7071 x 10000 by the residual FM; for example, a residual FM of 7.071 gives
    // 20 log10(1000) = 60 dB.
    EXPECT_NEAR(report.m_fmSNR.value, 20 * std::log10(0.7071 * 10000 / fm), 1e-9);
}

TEST_F(FreqDomainReportTest, BandsThatDoNotFitWarnAndKeepNoValue) {
    // In each case, a setter changes a fresh report. A null warning means the log must be empty,
    // and a null figure means no validity flag is checked.
    struct Case {
        const char* what;
        void (*set)(PLLReport&);
        const char* warning; // null: no warning
        ReportFigure PLLReport::*figure;
    };
    const Case cases[] = {
        {"residual FM band swapped",
         [](PLLReport& r) {
             r.m_residualFMEnabled = 1;
             r.m_residualFMLower = 5000;
             r.m_residualFMUpper = 300;
         },
         "Warning: Frequency range too small for residual FM calculation: stop frequency must be greater "
         "than "
         "start frequency",
         &PLLReport::m_residualFM},
        {"jitter band wholly above the sweep",
         [](PLLReport& r) {
             // A band wholly above the sweep is expected to leave the log empty, unlike a band
             // that only starts below it.
             r.m_jitterLower = 1e9;
             r.m_jitterUpper = 2e9;
         },
         nullptr, &PLLReport::m_jitter},
        {"jitter band starting below the sweep",
         [](PLLReport& r) {
             r.m_jitterLower = 1;
             r.m_jitterUpper = 1e4;
         },
         "Warning: Frequency range too small for phase jitter calculation: channel not within limits of "
         "frequency "
         "domain analysis",
         &PLLReport::m_jitter},
        {"carrier recovery ending above the sweep",
         [](PLLReport& r) {
             r.m_carrierRecoveryEnabled = 1;
             r.m_carrierRecoveryCutoff = 1e9;
         },
         "Warning: Frequency range too small for Carrier Recovery calculation: channel not within limits of "
         "frequency domain analysis",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh report is placed in the report slot, so the fixture's report keeps its settings
        // for the other cases.
        PLLReport fresh(*f.context);
        f.Place(fresh, kSlotReport, false);
        c.set(fresh);
        const std::string log = Analyse();
        // The fixture's report goes back into the slot before `fresh`, a loop-local object, is
        // destroyed at the end of the iteration.
        f.Place(report, kSlotReport, false);
        if (c.warning) {
            EXPECT_NE(log.find(c.warning), std::string::npos) << log;
        } else {
            EXPECT_EQ(log, "");
        }
        if (c.figure) {
            EXPECT_EQ((fresh.*c.figure).valid, 0);
        }
    }
}

TEST_F(FreqDomainReportTest, AdjacentChannelOverlappingTheCarrierWarns) {
    // With a centre of 5 kHz and a width of 15 kHz, the band runs from -2.5 kHz to 12.5 kHz and so
    // crosses the carrier at 0 Hz.
    report.m_channelCentre[0] = 5000;
    report.m_channelBandwidth[0] = 15000;
    const std::string log = Analyse();
    EXPECT_NE(log.find("Warning: Frequency range too small for ACI calculation: channel 1 overlaps carrier"),
              std::string::npos)
        << log;
    EXPECT_EQ(report.m_channelPower[0].valid, 0);
    // The second channel, reaching beyond the sweep's top, names itself.
    NQLogarithmicRange range;
    fd.GetAnalysisRange(range);
    report.m_channelEnabled[1] = 1;
    // Centring channel 2 on the sweep's last point puts half of its band above the top of the
    // sweep.
    report.m_channelCentre[1] = range.ValueAt(range.GetCount() - 1);
    EXPECT_NE(Analyse().find("ACI calculation: channel 2 not within limits"), std::string::npos);
}

TEST_F(FreqDomainReportTest, CarrierRecoveryWithoutWeightingIsTheWholeSweepsJitter) {
    NQLogarithmicRange range;
    fd.GetAnalysisRange(range);
    const double start = range.ValueAt(0), stop = range.ValueAt(range.GetCount() - 1);
    int status = -1;
    fd.IntegrateCarrierRecoveryError(3, 6400, 0.7071, 32000, &status);
    EXPECT_EQ(status, 0);
    // A loop far below the sweep and a cutoff far above it weight nothing
    // away; without leakage there are no spurs.
    const double error = fd.IntegrateCarrierRecoveryError(3, 1e-3, 0.7071, 1e12, &status);
    // The status is a bit set; a band that is clipped at the bottom and runs past the top sets
    // both bits.
    EXPECT_EQ(status, kBandClippedBelow | kBandAboveSweep);
    // The error is compared without `kDeg`, so it comes out in the same radian measure as sqrt(2 x
    // power) over the whole sweep.
    EXPECT_NEAR(error / std::sqrt(2 * fd.IntegratePhaseNoise(start, stop, nullptr)), 1.0, 1e-6);
    // A lower cutoff only takes noise away.
    EXPECT_LT(fd.IntegrateCarrierRecoveryError(3, 1e-3, 0.7071, 1e4, &status), error);
    // Outside the sweep entirely: nothing.
    EXPECT_EQ(fd.IntegrateCarrierRecoveryError(3, 1e12, 0.7071, 1e13, &status), 0.0);
    EXPECT_EQ(status, kBandOutside);
}

TEST_F(FreqDomainReportTest, SampleModeAppendsToSampleResultsOnly) {
    report.m_mode = 2;
    report.m_hasSampleResults = 1;
    auto* row0 = dynamic_cast<NQSampleResult*>(report.GetAliasedResult(0, nullptr));
    auto* jitter =
        dynamic_cast<NQSampleResult*>(report.GetAliasedResult(PLLReport::kBrickWallJitterId, nullptr));
    ASSERT_NE(row0, nullptr);
    ASSERT_NE(jitter, nullptr);
    // `dimension(4)` gives each sample result room for four samples, and that capacity is the
    // limit that the four extra runs below reach.
    row0->m_samples.dimension(4);
    jitter->m_samples.dimension(4);
    report.m_tableSamples.dimension(1);
    report.m_tableSamples[0] = row0;
    report.m_jitter.sample = jitter;
    report.m_jitter.valid = 0;
    Analyse();
    ASSERT_EQ(row0->m_sampleCount, 1);
    EXPECT_DOUBLE_EQ(row0->m_samples[0], report.m_table[0].total);
    ASSERT_EQ(jitter->m_sampleCount, 1);
    EXPECT_GT(jitter->m_samples[0], 0.0);
    // In sample mode the jitter is written to its sample result instead of the figure, so the
    // figure's validity flag stays 0.
    EXPECT_EQ(report.m_jitter.valid, 0); // the value went to the sample result
    // A full sample result takes no more.
    Analyse();
    Analyse();
    Analyse();
    Analyse();
    // Five runs in all, but the count stops at the four samples that were dimensioned, because a
    // full result ignores further values.
    EXPECT_EQ(jitter->m_sampleCount, 4);
}

} // namespace
