// The spectrum analyser's parameters without its simulation running: the
// sample rate rule, level conversion, mask lists, presets and the record.

#include "linksim/specan/spectrum_analyser.h"

#include "core/network/result_display.h"
#include "tests/common/record_round_trip.h"
#include "tests/linksim/specan/spectrum_analyser_support.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The cases pin the rule: with dt taken from the span (1/(1.5·span)) or from the RBW, the result
// is the next power of two strictly above 1/(Rs·dt), raised to at least 64 and capped at 1024. For
// example, span 256000/1.5 gives 1/dt = 256000 and 1/(Rs·dt) = 256, which is already a power of
// two, so the result moves up to 512.
TEST(SpecAnSamplesPerSymbol, NextPowerOfTwoAboveTheNeededRateFrom64To1024) {
    // Rs is the symbol rate and rbw and span are in Hz; sps is the samples per symbol the function
    // must return.
    struct Case {
        double Rs, rbw, span;
        int sps;
    } cases[] = {
        // 2FSK 9600 bit/s, RBW 1 kHz, span 20 kHz: 1/(Rs dt) = 3.125.
        {9600, 1000, 20000, 64},
        // 1/(Rs dt) exactly 256 (span-limited dt = 1/(1.5 span)) goes to 512.
        {1000, 100, 256000.0 / 1.5, 512},
        // 1/(Rs dt) = 128 gives 256, 300 gives 512.
        {1000, 100, 128000.0 / 1.5, 256},
        {1000, 100, 300000.0 / 1.5, 512},
        // Anything above 1024 stays at 1024.
        {1000, 100, 3e6, 1024},
        {100, 100, 3e6, 1024},
        // RBW-limited: 1.8 / (16 RBW) with RBW 100 Hz at 1000 symbols/s.
        {1000, 100, 1000, 64},
    };
    // The streamed inputs name the failing row, since the loop shares one assertion across all
    // rows.
    for (const Case& c : cases)
        EXPECT_EQ(SpecAnSamplesPerSymbol(c.Rs, c.rbw, c.span), c.sps)
            << c.Rs << " " << c.rbw << " " << c.span;
}

// The analyser's switch is at id 0 before the first recalculation, so no worker thread starts and
// each test drives the parameters through OnUpdate directly.
struct AnalyserOff : ::testing::Test, AnalyserDesign {
    AnalyserOff() : AnalyserDesign(false) {}
};

TEST_F(AnalyserOff, NoWorkerNoPagesAndTheTextHidden) {
    // The page is requested before the pass, so the checks below look at a result that already
    // existed while the analyser was off.
    NQResult* spectrum = sa.GetAliasedResult(ELOSpectrumAnalyser::kPageSpectrum, nullptr);
    ASSERT_NE(spectrum, nullptr);
    f.RecalcAll();
    EXPECT_FALSE(sa.Worker().HasThread());
    // The loop walks every page id from kPageSpectrum through kPagePLLNoise inclusive, and
    // ComputeResult must report 0 for each of them while the analyser is off.
    for (int page = ELOSpectrumAnalyser::kPageSpectrum; page <= ELOSpectrumAnalyser::kPagePLLNoise; ++page) {
        NQResult* r = sa.GetAliasedResult(page, nullptr);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(sa.ComputeResult(r, 1), 0) << page;
    }
    EXPECT_FALSE(spectrum->HasData());
    // The text results stay attached but carry kPlotHidden, and every line is empty.
    EXPECT_NE(sa.GetTextResults()->m_displayFlags & kPlotHidden, 0);
    for (const std::string& line : Lines(*sa.GetTextResults()))
        EXPECT_EQ(line, "");
    // A refresh posted before the switch does nothing.
    sa.ShowTraces();
    EXPECT_FALSE(spectrum->HasData());
}

TEST_F(AnalyserOff, ConfigurationConvertsTheSignalLevelAndListsItsMasks) {
    sa.m_signalLevel.SetValue(-36, false);
    sa.m_distance.SetValue(3, false);
    // Choose selects the id and then calls OnUpdate with it, and that call is what converts the
    // level. Worked example: 10^-6.6 W is 2.512e-7 W; times 30 that is 7.536e-6, whose square root
    // is 2.745e-3, and dividing by 3 m gives 9.150e-4 V/m.
    Choose(sa.m_configuration, ELOSpectrumAnalyser::kFieldStrength);
    // sqrt(10^(-36/10 - 3) · 30) / 3 m
    EXPECT_NEAR(sa.m_signalLevel.Value(), 9.150e-4, 5e-8);
    EXPECT_NEAR(sa.m_signalLevel.Value(), std::sqrt(std::pow(10.0, -6.6) * 30) / 3, 1e-15);
    EXPECT_EQ(sa.m_signalLevel.GetUnit(), "V/m");
    std::vector<std::string> fieldMasks;
    sa.GetMaskLibrary().ListMasks(LibSpecAnMask::kOptionFieldStrength, fieldMasks);
    ASSERT_FALSE(fieldMasks.empty());
    // The mask list is "none" followed by the library's field-strength masks in library order, and
    // a change of configuration resets the mask to "none".
    std::vector<std::string> expected{"none"};
    expected.insert(expected.end(), fieldMasks.begin(), fieldMasks.end());
    EXPECT_EQ(sa.m_displayMask.GetOptionList(), expected);
    EXPECT_EQ(sa.m_displayMask.NQStringSource::GetText(), "none");

    Choose(sa.m_configuration, ELOSpectrumAnalyser::kConducted);
    // Converting back yields -36 dBm again to within 1e-9, so a conducted to field-strength to
    // conducted trip keeps the level.
    EXPECT_NEAR(sa.m_signalLevel.Value(), -36.0, 1e-9);
    EXPECT_EQ(sa.m_signalLevel.GetUnit(), "dBm");
    std::vector<std::string> conducted;
    sa.GetMaskLibrary().ListMasks(LibSpecAnMask::kOptionConducted, conducted);
    // The conducted list has the same shape: "none" plus each conducted mask.
    EXPECT_EQ(sa.m_displayMask.GetOptionList().size(), conducted.size() + 1);
}

TEST_F(AnalyserOff, Type1PresetTakesTheTvBandLevelAtTheCarrier) {
    struct Case {
        double f;
        double level;
    } cases[] = {{74e6, -54}, {74.1e6, -36}, {47e6, -54}, {100e6, -54}, {433.92e6, -36}, {862e6, -54}};
    for (const Case& c : cases) {
        // The carrier is set without notification; the preset reads it when it is applied.
        carrier.frequency.SetValue(c.f, false);
        ASSERT_TRUE(sa.m_presetTest.SelectText("EN 300 220 Modulation BW", false));
        // Selecting the text alone applies nothing; the preset's defaults are set only in OnUpdate
        // with kPresetTest.
        sa.OnUpdate(ELOSpectrumAnalyser::kPresetTest);
        EXPECT_EQ(sa.GetPresetType(), 1);
        EXPECT_DOUBLE_EQ(sa.m_signalLevel.Value(), c.level) << c.f;
    }
}

TEST_F(AnalyserOff, Type4PresetSizesRbwAndSpanAndSelectsItsFieldStrengthMask) {
    carrier.frequency.SetValue(868.3e6, false);
    // The design starts conducted, so the checks below show that the preset itself switches the
    // configuration.
    ASSERT_EQ(sa.m_configuration.GetSelectedId(), ELOSpectrumAnalyser::kConducted);
    ASSERT_TRUE(sa.m_presetTest.SelectText("FCC 15.231 -20dB BW", false));
    sa.OnUpdate(ELOSpectrumAnalyser::kPresetTest);
    EXPECT_EQ(sa.GetPresetType(), 4);
    // W = 0.0025 · 868.3 MHz; RBW = R(21.7 kHz) = 30 kHz; B = 2 (9600 + 4800).
    EXPECT_DOUBLE_EQ(sa.m_rbw.Value(), 30e3);
    // 57.6 kHz is 2B, 120 kHz is four times the 30 kHz RBW, and S maps the 177.6 kHz sum to 200
    // kHz.
    EXPECT_DOUBLE_EQ(sa.m_span.Value(), 200e3); // S(57.6 kHz + 120 kHz)
    // The preset's field-strength mask is in the list the configuration gives.
    EXPECT_EQ(sa.m_configuration.GetSelectedId(), ELOSpectrumAnalyser::kFieldStrength);
    EXPECT_EQ(sa.m_displayMask.NQStringSource::GetText(), "FCC 15.231(b)");
    EXPECT_EQ(sa.GetMaskModel().GetMaskType(), 3);
    EXPECT_EQ(sa.m_signalLevel.GetUnit(), "V/m");
    // The preset's fields are fixed while it is chosen, and free again after "none".
    EXPECT_FALSE(sa.m_rbw.HasFlag(ELD_EDITABLE));
    EXPECT_FALSE(sa.m_configuration.HasFlag(ELM_EDITABLE));
    ASSERT_TRUE(sa.m_presetTest.SelectText("none", false));
    sa.OnUpdate(ELOSpectrumAnalyser::kPresetTest);
    EXPECT_EQ(sa.GetPresetType(), 0);
    EXPECT_TRUE(sa.m_rbw.HasFlag(ELD_EDITABLE));
    EXPECT_TRUE(sa.m_configuration.HasFlag(ELM_EDITABLE));
    // Clearing the preset also makes the channel width linkable again.
    EXPECT_TRUE(sa.m_channelWidth.HasFlag(ELD_LINKABLE));
}

// Every preset kind of the shipped library, on the fixture's 868.3 MHz FSK
// design: the title the text results open with, the span, RBW and levels the
// kind sizes, and the lines it adds for a measurement made (12345.6 Hz, or
// 12345.6 / -31.25 dBm for the adjacent channels) and for one that failed.
TEST_F(AnalyserOff, EveryPresetKindKeepsItsTitleSpanAndResultLines) {
    // Each row holds the values that applying the preset must set, plus the lines
    // SpecAnPresetLines must give. Field-strength kinds show a level of 0.001 (V/m) where
    // conducted kinds show -36 dBm, and kinds without channels show a spacing of 0.
    struct Case {
        const char* preset;
        int type;
        const char* title;
        double rbw, span, level, spacing;
        std::vector<std::string> measured, failed;
    } cases[] = {
        {"EN 300 220 Modulation BW",
         1,
         "Modulation Bandwidth",
         1e3,
         100e3,
         -36,
         25e3,
         {"EN 300 220 Modulation BW", "Modulation Bandwidth = 12.3kHz"},
         {"EN 300 220 Modulation BW", "Modulation Bandwidth: Measurement Error"}},
        {"Occupied BW 99%",
         2,
         "Occupied BW 99%",
         1e3,
         100e3,
         -36,
         25e3,
         {"Occupied BW 99%", "Occupied Bandwidth = 12.3kHz"},
         {"Occupied BW 99%", "Occupied Bandwidth: Measurement Error"}},
        {"Adjacent Channel Power",
         3,
         "Adjacent Channel Power",
         300,
         500e3,
         -36,
         100e3,
         {"Adjacent Channel Power", "ACP: 1.23e+04dBm Below,  -31.2dBm Above"},
         {"Adjacent Channel Power", "Adjacent Channel Power: Meas Error"}},
        {"FCC 15.231 -20dB BW",
         4,
         "FCC 15.231 -20dB BW",
         30e3,
         200e3,
         0.001,
         0,
         {"FCC 15.231  -20dB BW = 12.3kHz"},
         {"-20dB Bandwidth: Measurement Error"}},
        {"FCC 15.247 -20dB BW",
         5,
         "FCC 15.247 -20dB BW",
         300,
         100e3,
         -36,
         0,
         {"FCC 15.247  -20dB BW = 12.3kHz"},
         {"-20dB Bandwidth: Measurement Error"}},
        {"FCC 15.247 -6dB BW",
         6,
         "FCC 15.247 -6dB BW",
         300,
         100e3,
         -36,
         0,
         {"FCC 15.247  -6dB BW = 12.3kHz"},
         {"-6dB Bandwidth: Measurement Error"}},
        {"FCC 15.247 PSD",
         7,
         "FCC 15.247 PSD",
         3e3,
         100e3,
         -36,
         0,
         {"Peak PSD in 3kHz: 1.23e+04dBm "},
         {"Peak PSD: Measurement Error"}},
        {"FCC 15.249 -20dB BW",
         9,
         "FCC 15.249 -20dB BW",
         300,
         100e3,
         0.001,
         0,
         {"FCC 15.249  -20dB BW = 12.3kHz"},
         {"-20dB Bandwidth: Measurement Error"}},
        {"FCC 15.231(b) Band Edges",
         10,
         "FCC 15.231(b) Band Edges",
         10e3,
         3e6,
         0.001,
         0,
         {"FCC 15.231(b) Band Edges"},
         {"FCC 15.231(b) Band Edges"}},
        {"FCC 15.231(e) Band Edges",
         11,
         "FCC 15.231(e) Band Edges",
         10e3,
         3e6,
         0.001,
         0,
         {"FCC 15.231(e) Band Edges"},
         {"FCC 15.231(e) Band Edges"}},
        {"Carrier Relative Mask",
         12,
         "Carrier Relative Mask",
         1e3,
         200e3,
         -36,
         0,
         {"Carrier Relative Mask"},
         {"Carrier Relative Mask"}},
        {"Occupied BW 99.5%",
         20,
         "Occupied BW 99.5%",
         1e3,
         100e3,
         -36,
         25e3,
         {"Occupied BW 99.5%", "Occupied Bandwidth = 12.3kHz"},
         {"Occupied BW 99.5%", "Occupied Bandwidth: Measurement Error"}},
        {"Occupied BW 90%",
         21,
         "Occupied BW 90%",
         1e3,
         100e3,
         -36,
         25e3,
         {"Occupied BW 90%", "Occupied Bandwidth = 12.3kHz"},
         {"Occupied BW 90%", "Occupied Bandwidth: Measurement Error"}},
    };
    std::vector<std::string> presets = sa.GetMeasLibrary().GetModelNames();
    presets.erase(std::remove(presets.begin(), presets.end(), "none"), presets.end());
    // This guard ties the table to the shipped library: a preset added to the library without a
    // row here fails the test.
    ASSERT_EQ(presets.size(), std::size(cases)) << "a shipped preset without a case";
    SpecAnMeasurement measured;
    // 12345.6 is shown as "12.3kHz" and -31.25 as "-31.2dBm". The ACP and PSD lines print
    // results[0] as a level, which gives "1.23e+04dBm", and results[1] appears in no expected
    // line.
    measured.results[0] = 12345.6;
    measured.results[1] = -20.5;
    measured.results[2] = -31.25;
    measured.valid = true;
    SpecAnMeasurement failed = measured;
    failed.valid = false;
    // No expected failure line contains this message, so for these kinds the error line comes from
    // the kind and not from the measurement.
    failed.message = "%s: Measurement Failed";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        ASSERT_TRUE(sa.m_presetTest.SelectText(c.preset, false));
        sa.OnUpdate(ELOSpectrumAnalyser::kPresetTest);
        ASSERT_EQ(sa.GetPresetType(), c.type);
        EXPECT_EQ(sa.GetPresetTitle(), c.title);
        EXPECT_DOUBLE_EQ(sa.m_rbw.Value(), c.rbw);
        EXPECT_DOUBLE_EQ(sa.m_span.Value(), c.span);
        EXPECT_DOUBLE_EQ(sa.m_signalLevel.Value(), c.level);
        EXPECT_DOUBLE_EQ(sa.m_channelSpc.Value(), c.spacing);
        const SpecAnPresetKind* kind = FindSpecAnPresetKind(c.type);
        ASSERT_NE(kind, nullptr);
        // The configuration is read after the preset has been applied, because some presets switch
        // to field strength, and that switch changes the units in their lines.
        const bool field = sa.m_configuration.GetSelectedId() == ELOSpectrumAnalyser::kFieldStrength;
        EXPECT_EQ(SpecAnPresetLines(*kind, c.preset, measured, field), c.measured);
        EXPECT_EQ(SpecAnPresetLines(*kind, c.preset, failed, field), c.failed);
    }
    // The peak density in field strength is in V/m.
    EXPECT_EQ(SpecAnPresetLines(*FindSpecAnPresetKind(7), "", measured, true),
              std::vector<std::string>{"Peak PSD in 3kHz: 12.3kV/m "});
    // A kind no row describes adds no title, no defaults and no lines.
    for (int type : {0, 8, 13, 19, 22})
        EXPECT_EQ(FindSpecAnPresetKind(type), nullptr) << type;
}

TEST_F(AnalyserOff, PresetWithoutChannelWidthTakesItsChannelSpacing) {
    ASSERT_TRUE(sa.m_presetTest.SelectText("Occupied BW 99%", false));
    sa.OnUpdate(ELOSpectrumAnalyser::kPresetTest);
    EXPECT_DOUBLE_EQ(sa.m_channelSpc.Value(), 25e3);
    // With no channel width of its own, the preset copies the 25 kHz spacing into the width.
    EXPECT_DOUBLE_EQ(sa.m_channelWidth.Value(), 25e3);
    EXPECT_EQ(sa.m_measurement.GetSelectedId(), 3);
    EXPECT_DOUBLE_EQ(sa.m_containing.Value(), 99);
}

// Each measurement's inputs count only while it is chosen; the others are
// greyed with the measurement that would use them.
TEST_F(AnalyserOff, OnlyTheChosenMeasurementsInputsCount) {
    struct Case {
        int measurement;
        std::vector<ELDouble*> used;
    };
    const Case cases[] = {{ELOSpectrumAnalyser::kMeasNone, {}},
                          {ELOSpectrumAnalyser::kMeasRelativeBW, {&sa.m_relLevel}},
                          {ELOSpectrumAnalyser::kMeasAbsoluteBW, {&sa.m_signalLevel}},
                          {ELOSpectrumAnalyser::kMeasOccupiedBW, {&sa.m_containing}},
                          {ELOSpectrumAnalyser::kMeasPeak, {}},
                          {ELOSpectrumAnalyser::kMeasACP, {&sa.m_channelSpc, &sa.m_channelWidth}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.measurement);
        sa.m_measurement.SelectId(c.measurement);
        // Ignore reasons are checked only after a pass that follows each selection.
        f.RecalcAll();
        for (ELDouble* p :
             {&sa.m_relLevel, &sa.m_signalLevel, &sa.m_containing, &sa.m_channelSpc, &sa.m_channelWidth}) {
            const bool used = std::find(c.used.begin(), c.used.end(), p) != c.used.end();
            // A parameter counts exactly when its ignore reason is empty; if this check fails, the
            // message prints the reason.
            EXPECT_EQ(p->IgnoredBecause().empty(), used) << p->GetName() << ": " << p->IgnoredBecause();
            if (!used) {
                EXPECT_NE(p->IgnoredBecause().find("Used only when Measurement is \""), std::string::npos);
            }
        }
    }
}

TEST_F(AnalyserOff, APresetTheLibraryDoesNotHoldChangesNothing) {
    // A stored design may name a preset the shipped library no longer has.
    std::vector<std::string> names = sa.GetMeasLibrary().GetModelNames();
    names.push_back("Withdrawn Preset");
    // The extended option list lets SelectText pick a name that the library lacks, as a loaded
    // design could.
    sa.m_presetTest.SetOptionList(&names, false);
    ASSERT_TRUE(sa.m_presetTest.SelectText("Withdrawn Preset", false));
    sa.m_rbw.SetValue(3000, false);
    sa.m_span.SetValue(50000, false);
    const double level = sa.m_signalLevel.Value();
    // The flags are captured so the test can show that an unknown preset leaves editability as it
    // was.
    const unsigned rbwFlags = sa.m_rbw.GetParamFlags();
    sa.OnUpdate(ELOSpectrumAnalyser::kPresetTest);
    // The type reads 0, as for "none", but unlike "none" nothing is reset or freed.
    EXPECT_EQ(sa.GetPresetType(), 0);
    EXPECT_DOUBLE_EQ(sa.m_rbw.Value(), 3000);
    EXPECT_DOUBLE_EQ(sa.m_span.Value(), 50000);
    EXPECT_DOUBLE_EQ(sa.m_signalLevel.Value(), level);
    EXPECT_EQ(sa.m_rbw.GetParamFlags(), rbwFlags);
}

TEST_F(AnalyserOff, MaskNameTheLibraryDoesNotHoldShowsMaskSyntaxError) {
    std::vector<std::string> names{"Withdrawn Mask"};
    // The option list holds only the withdrawn name, so the library has no mask by that name to
    // load.
    sa.m_displayMask.SetOptionList(&names, false);
    ASSERT_TRUE(sa.m_displayMask.SelectText("Withdrawn Mask", false));
    sa.OnUpdate(ELOSpectrumAnalyser::kDisplayMask);
    // The fixture's box records every message shown; the last one must be the error.
    ASSERT_FALSE(f.box.Boxes().empty());
    EXPECT_EQ(f.box.Boxes().back().text, "Mask Syntax Error");
}

TEST_F(AnalyserOff, RecordRoundTripsAndRefusesTruncation) {
    Choose(sa.m_configuration, ELOSpectrumAnalyser::kFieldStrength);
    sa.m_distance.SetValue(10, false);
    sa.m_rbw.SetValue(3000, false);
    sa.m_numTraces.SetValue(64, false);
    ASSERT_TRUE(sa.m_displayMask.SelectText("FCC 15.249", false));
    sa.OnUpdate(ELOSpectrumAnalyser::kDisplayMask);
    // Every store and load ends with the preset applied ("none" frees the
    // preset's fields): from then on the record stays the same.
    Archive first;
    sa.Serialize(first);
    // The factory gives ExpectRecordRoundTrips a fresh analyser on the same design context to load
    // into.
    ExpectRecordRoundTrips(sa, [&] { return std::make_unique<ELOSpectrumAnalyser>(*f.context); });
}

TEST_F(AnalyserOff, RecordWithAPresetRoundTrips) {
    ASSERT_TRUE(sa.m_presetTest.SelectText("Adjacent Channel Power", false));
    sa.OnUpdate(ELOSpectrumAnalyser::kPresetTest);
    Archive out;
    sa.Serialize(out);
    auto copy = std::make_unique<ELOSpectrumAnalyser>(*f.context);
    // The copy is given its template and refreshed before it is bound to its neighbours and
    // loaded, in the same order as the analyser the fixture adds.
    copy->AttachTemplate();
    copy->Refresh(0);
    // The preset's defaults follow the carrier: the copy reads the design's.
    for (ELObject* neighbour : {static_cast<ELObject*>(&wiz), static_cast<ELObject*>(&tx),
                                static_cast<ELObject*>(&carrier), static_cast<ELObject*>(&loop)})
        copy->BindInput(*neighbour);
    Archive in(out.Bytes(), "record");
    copy->Serialize(in);
    // Type 3 is the Adjacent Channel Power row of the table above; loading re-applies it.
    EXPECT_EQ(copy->GetPresetType(), 3);
    // After loading, the preset's fields are fixed again, as they were before storing.
    EXPECT_FALSE(copy->m_rbw.HasFlag(ELD_EDITABLE));
    Archive again;
    copy->Serialize(again);
    // Storing the loaded copy must give the same bytes, which proves the load loses nothing.
    EXPECT_EQ(again.Bytes(), out.Bytes());
}

} // namespace

namespace {

// The samplers answer H and L at (k+1)·df for element k; the block spectrum
// takes H at k·df for bin k, and trace bin k takes the noise at k·Δ.
TEST(SpecAnSimulationRebuild, ResponseAndNoiseSitOnTheirOwnBins) {
    SpecAnSimulation sim;
    SpecAnSignalSpec spec;
    spec.modulation = MOD_FSK;
    spec.symbolRate = 9600;
    spec.rbw = 1000;
    spec.span = 20000;
    spec.deviation = 4800;
    // Each element holds its own frequency, (k+1)·df, so the checks below can tell which sampler
    // element landed in which bin.
    auto response = [](std::complex<float>* out, int count, double df) {
        for (int k = 0; k < count; ++k)
            out[k] = std::complex<float>(static_cast<float>((k + 1) * df), 0.0f);
    };
    auto noise = [](float* out, int count, double df) {
        for (int k = 0; k < count; ++k)
            out[k] = static_cast<float>((k + 1) * df);
    };
    std::string error;
    ASSERT_TRUE(sim.Rebuild(spec, response, noise, error)) << error;
    const double df = sim.GetResponseStep();
    // The response step is the symbol rate over 1024: 9600/1024 = 9.375 Hz.
    EXPECT_DOUBLE_EQ(df, 9600.0 / 1024);
    const auto& h = sim.GetClosedLoopResponse();
    // The response has N/2 + 1 bins for the simulator's size N.
    ASSERT_EQ(h.count, sim.Simulator().GetN() / 2 + 1);
    // Bin 0 is exactly 1 and does not come from the sampler.
    EXPECT_EQ(h[0], std::complex<float>(1.0f, 0.0f));
    for (int k : {1, 2, 100, h.count - 1})
        EXPECT_FLOAT_EQ(h[k].real(), static_cast<float>(k * df)) << k;
    const auto& profile = sim.GetNoiseProfile();
    // The noise profile covers the half bins and keeps sampler element k at index k, with no shift
    // as in the response.
    ASSERT_EQ(profile.count, sim.GetHalfBins());
    for (int k : {0, 1, profile.count - 1})
        EXPECT_FLOAT_EQ(profile[k], static_cast<float>((k + 1) * sim.GetBinSpacing())) << k;
    ASSERT_NE(sim.FirstTrace(), nullptr);
    // A successful rebuild leaves one trace ready.
    EXPECT_EQ(sim.FirstTrace()->traces, 1);
}

TEST(SpecAnSimulationRebuild, RefusedSetUpLeavesNothingToShow) {
    SpecAnSimulation sim;
    SpecAnSignalSpec spec;
    spec.symbolRate = 9600;
    spec.rbw = 1000;
    spec.span = 20000;
    std::string error;
    // Null samplers are accepted, so this build succeeds; the refusal below therefore has to clear
    // what this one built.
    ASSERT_TRUE(sim.Rebuild(spec, nullptr, nullptr, error));
    spec.symbolRate = 0;
    // A zero symbol rate is refused with a message and leaves no trace, no plan and no carrier
    // period.
    EXPECT_FALSE(sim.Rebuild(spec, nullptr, nullptr, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(sim.FirstTrace(), nullptr);
    EXPECT_EQ(sim.Plan(), nullptr);
    EXPECT_EQ(sim.GetCarrierPeriod().count, 0);
    spec.symbolRate = 9600;
    spec.rbw = -1;
    // A negative RBW is refused in the same way.
    EXPECT_FALSE(sim.Rebuild(spec, nullptr, nullptr, error));
    EXPECT_FALSE(error.empty());
}

} // namespace
