#include "design/design_table.h"
#include "linksim/radio_link.h"

#include "tests/common/record_round_trip.h"
#include "tests/linksim/link_fixture.h"

#include <cmath>
#include <numbers>

namespace {

TEST(PathLoss, ClosedForms) {
    EXPECT_NEAR(FreeSpacePathLoss(433.92e6, 100), -65.19, 0.005);
    EXPECT_NEAR(FreeSpacePathLoss(868e6, 1000), -91.21, 0.005);
    // Beyond the crossover (18.2 m and 81.8 m) the plane-earth law, whatever the carrier.
    EXPECT_NEAR(TwoRayPathLoss(433.92e6, 1, 1, 100), -80.00, 0.005);
    EXPECT_NEAR(TwoRayPathLoss(868e6, 1, 1, 100), -80.00, 0.005);
    EXPECT_NEAR(TwoRayPathLoss(868e6, 1.5, 1.5, 1000), -112.96, 0.005);
    for (double f : {315e6, 433.92e6, 868e6, 915e6})
        for (double d : {1.0, 30.0, 1e3, 1e4})
            EXPECT_NEAR(ExponentPathLoss(f, d, 2), FreeSpacePathLoss(f, d), 1e-9) << f << " " << d;
    EXPECT_NEAR(ExponentPathLoss(868e6, 100, 3), -91.21, 0.005);
}

// The two-ray model: free space up to the crossover d_c = 4 pi ht hr / lambda,
// the plane-earth law 20 log10(ht hr / d^2) beyond, equal at d_c; never above
// free space, and the range found for a path loss lands back on it.
TEST(PathLoss, TwoRayIsFreeSpaceUpToTheCrossoverAndPlaneEarthBeyond) {
    struct Case {
        double f, ht, hr;
    };
    for (const Case& c :
         {Case{433.92e6, 1, 1}, Case{868e6, 1.5, 1.5}, Case{315e6, 10, 2}, Case{915e6, 30, 1}}) {
        SCOPED_TRACE(c.f);
        const double lambda = 3e8 / c.f;
        const double dc = 4 * std::numbers::pi * c.ht * c.hr / lambda;
        EXPECT_NEAR(TwoRayCrossover(c.f, c.ht, c.hr), dc, 1e-12 * dc);
        auto planeEarth = [&](double d) { return 20 * std::log10(c.ht * c.hr / (d * d)); };
        auto freeSpace = [&](double d) { return 20 * std::log10(lambda / (4 * std::numbers::pi * d)); };
        EXPECT_NEAR(planeEarth(dc), freeSpace(dc), 1e-9);
        for (double share : {1e-3, 0.1, 0.5, 0.999999, 1.000001, 2.0, 10.0, 1e3}) {
            const double d = share * dc;
            const double expected = share <= 1 ? freeSpace(d) : planeEarth(d);
            EXPECT_NEAR(TwoRayPathLoss(c.f, c.ht, c.hr, d), expected, 1e-9) << share;
            // Never above free space (the plane-earth law alone was, nearer than d_c).
            EXPECT_LE(TwoRayPathLoss(c.f, c.ht, c.hr, d), freeSpace(d) + 1e-9) << share;
            // The range at that path loss is the distance again, on either side.
            EXPECT_NEAR(RangeAtPathLoss(kTwoRay, c.f, c.ht, c.hr, 2, -expected), d, 1e-9 * d) << share;
        }
        // Continuous at the crossover.
        EXPECT_NEAR(TwoRayPathLoss(c.f, c.ht, c.hr, dc * (1 - 1e-12)),
                    TwoRayPathLoss(c.f, c.ht, c.hr, dc * (1 + 1e-12)), 1e-9);
    }
}

struct RadioLinkDesign : ::testing::Test {
    RadioLinkDesign() {
        d.Stub<ELOWizData>(kSlotWizData);
        frequency = &d.f.Add<ELOFrequency>(kSlotFrequency);
        ConnectDesignInputs(*d.f.context, kSlotRadioLink);
    }
    void Example() {
        // 9 dBm radiated, 0 dB antennas, free space at 868 MHz over 1 km,
        // 10 dB fade margin, -112 dBm sensitivity with 1 dB filter loss.
        d.f.NewDesign(DesignSpec{});
        frequency->m_frequency.SetValue(868e6, true);
        link.m_propModel.SelectId(kFreeSpace);
        link.m_range.SetValue(1000, true);
        link.m_fadeMargin.SetValue(10, true);
        d.f.RecalcAll();
    }

    LinkDesign d;
    ELOFrequency* frequency = nullptr;
    ELORadioLink& link = d.f.Add<ELORadioLink>(kSlotRadioLink);
};

TEST_F(RadioLinkDesign, MarginOfTheWorkedExample) {
    Example();
    EXPECT_NEAR(link.GetPathLoss(), -91.21, 0.005);
    EXPECT_NEAR(link.m_linkMargin.Value(), 18.79, 0.005);
    EXPECT_EQ(link.GetEffectiveSensitivity(), -111);

    const std::vector<std::string> lines = LinkDesign::Lines(link.m_linkCalc);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "Link Budget");
    EXPECT_EQ(lines[2], "Tx Antenna Gain\ttx gain");
    EXPECT_EQ(lines[4], "Rx Antenna Gain\trx gain");
    EXPECT_EQ(lines[7], "Link margin\t" + link.m_linkMargin.NQStringSource::GetText());
    EXPECT_EQ(lines[3].rfind("Path Loss\t-91.2", 0), 0u) << lines[3];
    EXPECT_EQ(link.m_linkCalc.m_lines[7].font->weight, 700);

    // Two-ray with both antennas at 1.5 m over the same kilometre.
    link.m_propModel.SelectId(kTwoRay);
    link.m_txHeight.SetValue(1.5, true);
    link.m_rxHeight.SetValue(1.5, true);
    d.f.RecalcAll();
    EXPECT_NEAR(link.m_linkMargin.Value(), 9 - 112.96 - 10 + 111, 0.005);
}

// The example spends 9 + 0 + 0 - 10 + 111 = 110 dB on the path. The range
// where nothing is left, by each model's own formula solved by hand, with
// the path loss PL at the required 1 km for the carrier's lambda / (4 pi):
//   free space  1 km 10^((110 + PL) / 20)
//   two ray     sqrt(ht hr) 10^(110 / 40)
//   exponent n  10^((110 + PL + 10 n log10(1000)) / (10 n))
TEST_F(RadioLinkDesign, MaximumRangeIsWhereTheMarginRunsOut) {
    Example();
    link.m_txHeight.SetValue(1.5, true);
    link.m_rxHeight.SetValue(1.5, true);
    link.m_exponent.SetValue(3, true);
    auto expected = [&](int model, double spend) {
        const double pl = link.GetPathLoss();
        return model == kFreeSpace ? 1000 * std::pow(10.0, (spend + pl) / 20)
               : model == kTwoRay  ? 1.5 * std::pow(10.0, spend / 40)
                                   : std::pow(10.0, (spend + pl + 90) / 30);
    };
    for (int model : {kFreeSpace, kTwoRay, kPathLossExponent}) {
        link.m_propModel.SelectId(model);
        d.f.RecalcAll();
        const double want = expected(model, 110);
        EXPECT_NEAR(link.m_maxRange.Value(), want, 1e-9 * want) << model;
        EXPECT_NEAR(link.MarginAt(link.m_maxRange.Value()), 0, 1e-9) << model;
        // The required range does not move it.
        link.m_range.SetValue(5000, true);
        d.f.RecalcAll();
        EXPECT_NEAR(link.m_maxRange.Value(), want, 1e-9 * want) << model;
        link.m_range.SetValue(1000, true);
        d.f.RecalcAll();
    }
    // 6 dB more fade margin: half the free-space range.
    link.m_propModel.SelectId(kFreeSpace);
    d.f.RecalcAll();
    const double before = link.m_maxRange.Value();
    link.m_fadeMargin.SetValue(16, true);
    d.f.RecalcAll();
    EXPECT_NEAR(link.m_maxRange.Value(), expected(kFreeSpace, 104), 1e-9 * before);
    EXPECT_NEAR(link.m_maxRange.Value() / before, std::pow(10.0, -6.0 / 20), 1e-12);
}

// The plot's curve is the margin of the closed-form path loss at each
// distance, over four decades ending past twice the farther of the two ranges.
TEST_F(RadioLinkDesign, MarginAgainstDistanceFollowsThePathLoss) {
    Example();
    NQResult* curve = d.f.doc.FindResultPath("RADIO_LINK.MarginVsDistance", nullptr);
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->HasData(), 1);
    const NQRange* range = curve->GetRange();
    const Vector<double>& margin = *curve->GetValues(0);
    // The maximum range is about 8.7 km: from 10 m to 100 km.
    ASSERT_EQ(range->GetCount(), 4 * ELORadioLink::kMarginPointsPerDecade + 1);
    ASSERT_EQ(margin.count, range->GetCount());
    EXPECT_NEAR(range->ValueAt(0), 10, 1e-9);
    EXPECT_NEAR(range->ValueAt(range->GetCount() - 1), 1e5, 1e-6);
    for (int i = 0; i < margin.count; ++i) {
        const double x = range->ValueAt(i);
        // Free space: 20 dB per decade from the margin at 1 km.
        EXPECT_NEAR(margin[i], 18.79 + 20 * std::log10(1000 / x), 0.005) << x;
    }
    // Another model redraws it.
    link.m_propModel.SelectId(kTwoRay);
    link.m_txHeight.SetValue(1.5, true);
    link.m_rxHeight.SetValue(1.5, true);
    d.f.RecalcAll();
    curve = d.f.doc.FindResultPath("RADIO_LINK.MarginVsDistance", nullptr);
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->HasData(), 1);
    // Free space up to the crossover (82 m at 868 MHz with 1.5 m antennas),
    // which the curve's 10 m to 100 km take in, the plane-earth law beyond.
    const Vector<double>& twoRay = *curve->GetValues(0);
    const double carrier = frequency->m_frequency.Value();
    const double crossover = 4 * std::numbers::pi * 1.5 * 1.5 * carrier / 3e8;
    int near = 0;
    for (int i = 0; i < twoRay.count; ++i) {
        const double x = curve->GetRange()->ValueAt(i);
        const double pathLoss = x <= crossover ? 20 * std::log10(3e8 / carrier / (4 * std::numbers::pi * x))
                                               : 20 * std::log10(1.5 * 1.5 / (x * x));
        EXPECT_NEAR(twoRay[i], 9 + pathLoss - 10 + 111, 1e-9) << x;
        near += x <= crossover;
    }
    EXPECT_GT(near, 0);
}

TEST_F(RadioLinkDesign, DiagramLabelsFollowTheModel) {
    Example();
    auto label = [&](const char* name) { return DiagramLabel(link, link.m_linkSchematic, name); };
    // Each component shows the neighbour's text of its own name.
    const std::pair<const char*, const char*> texts[] = {
        {"TxFilter", "tx loss"},  {"TxAntGain", "tx gain"},     {"RxFilter", "rx loss"},
        {"RxAntGain", "rx gain"}, {"Receiver Mode", "rx mode"}, {"Receiver Sensitivity", "rx sensitivity"}};
    for (const auto& [component, text] : texts)
        EXPECT_EQ(label(component).text->GetText(), text) << component;
    EXPECT_EQ(label("Distance").text, &link.m_range);
    EXPECT_EQ(label("Tx Data").mode, kLabelShown);
    // Free space does not use the antenna heights.
    EXPECT_EQ(label("TxAntHeight").mode, kLabelHidden);
    EXPECT_EQ(label("RxAntHeight").mode, kLabelHidden);
    EXPECT_EQ(label("TxAntHeight").text, &link.m_txHeight);

    // The edit shows them at once, before its pass.
    const int told = d.f.views.LabelChanges(link);
    link.m_propModel.SelectId(kTwoRay);
    EXPECT_EQ(link.OnUpdate(ELORadioLink::kPropModel), 1);
    EXPECT_EQ(d.f.views.LabelChanges(link), told + 1);
    EXPECT_EQ(label("TxAntHeight").mode, kLabelShown);
    EXPECT_EQ(label("RxAntHeight").mode, kLabelShown);
    link.m_propModel.SelectId(kPathLossExponent);
    link.OnUpdate(ELORadioLink::kPropModel);
    EXPECT_EQ(label("TxAntHeight").mode, kLabelHidden);
    EXPECT_EQ(label("Distance").mode, kLabelShown);

    // A transmitter-only design has no link: its drawing is left alone.
    DesignSpec txOnly;
    txOnly.extraFlags = DS_TRANSMITTER_ONLY;
    d.f.NewDesign(txOnly);
    ASSERT_TRUE(link.IsDisabled());
    for (const ELLabelRow& row : link.GetLabelRows())
        EXPECT_EQ(row.mode, kLabelLeftAlone) << row.component;
}

TEST_F(RadioLinkDesign, NonPositiveRangeOrHeightIsAnErrorNamingIt) {
    Example();
    const double margin = link.m_linkMargin.Value();
    link.m_range.SetValueRaw(0);
    d.f.RecalcAll();
    EXPECT_NE(d.f.log.Text().find("\"Req'd Range\" must be greater than 0"), std::string::npos)
        << d.f.log.Text();
    EXPECT_EQ(link.m_linkMargin.Value(), margin);
    link.m_range.SetValue(100, true);
    link.m_propModel.SelectId(kTwoRay);
    link.m_rxHeight.SetValueRaw(-1);
    d.f.RecalcAll();
    EXPECT_NE(d.f.log.Text().find("\"Rx height\" must be greater than 0"), std::string::npos)
        << d.f.log.Text();
    EXPECT_TRUE(std::isfinite(link.m_linkMargin.Value()));
}

TEST_F(RadioLinkDesign, TransmitterOnlyKeepsTheValues) {
    Example();
    const double margin = link.m_linkMargin.Value();
    d.tx->level = 0;
    d.f.NewDesign(DesignSpec{.extraFlags = DS_TRANSMITTER_ONLY});
    EXPECT_TRUE(link.IsDisabled());
    EXPECT_EQ(link.m_linkMargin.Value(), margin);
}

TEST_F(RadioLinkDesign, EditsAndRecord) {
    for (int item : {1, 2, 3, 4, 5, 6, 7, 0x10001})
        EXPECT_EQ(link.OnUpdate(item), 1) << item;
    for (int item : {0, 8, 9})
        EXPECT_EQ(link.OnUpdate(item), 0) << item;
    EXPECT_EQ(link.ComputeResult(&link.m_linkComments, 1), 1);
    EXPECT_EQ(link.ComputeResult(&link.m_linkSchematic, 1), 1);
    EXPECT_EQ(link.m_linkSchematic.m_text, "Link01");
    Example();
    ExpectRecordRoundTrips(link, [&] { return std::make_unique<ELORadioLink>(*d.f.context); });
}

} // namespace
