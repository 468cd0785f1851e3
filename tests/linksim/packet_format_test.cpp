/*
 * Checks the packet format block: the free functions for time on air, error-free chance and
 * crystal offset, then a design that places the sync and packet blocks beside a crystal and a
 * frequency block. Each design test sets lengths and sync options and calls RecalcAll. It then
 * reads the results twice, as PacketFigures and as the text lines of the error analysis page. The
 * same lengths drive the diagram labels, and a transmitter-only design disables the block,
 * counting no sync bits and leaving its drawing alone. Edit ids and the record round trip close
 * the file.
 */
#include "design/design_table.h"
#include "linksim/packet_format.h"

#include "linksim/sync.h"
#include "tests/common/record_round_trip.h"
#include "tests/linksim/link_fixture.h"

#include <cmath>

namespace {

TEST(PacketMath, DurationErrorFreeChanceAndOffset) {
    // 8 + 16 + 64 + 16 = 104 bits at 9600 bit/s take 104 / 9600 = 10.833 ms.
    EXPECT_NEAR(PacketDuration(8 + 16 + 64 + 16, 9600), 10.83e-3, 0.005e-3);
    // 0.999^80 = 0.9231: eighty bits, each right with chance 1 - BER.
    EXPECT_NEAR(ErrorFreeProbability(1e-3, 80), 0.9231, 5e-5);
    for (int n : {0, 1, 2, 7, 80, 1000})
        EXPECT_NEAR(ErrorFreeProbability(0.01, n), std::pow(0.99, n), 1e-14) << n;
    // A negative bit count is not clamped: the result still follows pow(1 - p, n).
    EXPECT_NEAR(ErrorFreeProbability(0.01, -3), std::pow(0.99, -3), 1e-14);
    // 868.3 MHz times 2 × 20 ppm, once for each end's crystal, gives 34.73 kHz.
    EXPECT_NEAR(CrystalFrequencyOffset(868.3e6, 20), 34.73e3, 0.005e3);

    // At least four decimals, so 0.999 is padded to 0.9990, while a value with a fifth decimal
    // keeps it.
    EXPECT_EQ(SyncDetectionLine(0.999), "  Probability of Sync Detection      0.9990");
    EXPECT_EQ(SyncDetectionLine(0.99912), "  Probability of Sync Detection      0.99912");
}

// sync and packet are declared after d, so their initializers add them to the design before the
// constructor body adds the crystal and frequency blocks and wires the packet slot's inputs.
struct PacketDesign : ::testing::Test {
    PacketDesign() {
        d.f.Add<ELOCrystalOsc>(kSlotCrystal);
        d.f.Add<ELOFrequency>(kSlotFrequency);
        ConnectDesignInputs(*d.f.context, kSlotPacketFormat);
    }
    // Preamble, payload and checksum lengths are in bits, and ber is the rate the analysis uses;
    // the tests call RecalcAll afterwards.
    void Lengths(double preamble, double payload, double checksum, double ber) {
        packet.m_preambleLen.SetValue(preamble, true);
        packet.m_payloadBits.SetValue(payload, true);
        packet.m_checksumBits.SetValue(checksum, true);
        packet.m_analysisBER.SetValue(ber, true);
    }
    // Returns the error analysis page as one string per line.
    std::vector<std::string> Analysis() { return LinkDesign::Lines(packet.m_errorAnalysis); }

    LinkDesign d;
    ELOSync& sync = d.f.Add<ELOSync>(kSlotSync);
    ELOPacketFormat& packet = d.f.Add<ELOPacketFormat>(kSlotPacketFormat);
};

TEST_F(PacketDesign, ErrorAnalysisWithAndWithoutSyncDetection) {
    d.f.NewDesign(DesignSpec{});
    sync.m_wordLength.SetValue(16, true);
    sync.m_errorsAllowed.SetValue(0, true);
    sync.m_detection.SelectId(ELOSync::kDetectionOn);
    sync.m_syncWord.ApplyUserText("0x2DD4", true);
    Lengths(8, 64, 16, 1e-3);
    d.f.RecalcAll();
    EXPECT_EQ(packet.GetSyncBits(), 16);
    // 8 preamble + 16 sync + 64 payload + 16 checksum = 104.
    EXPECT_NEAR(packet.TotalBits(), 104, 0);

    // 104 bits at 9600 bit/s; a 16-bit word with no error allowed is found
    // with (1 - p)^16, 80 payload and checksum bits arrive whole with (1 - p)^80.
    const PacketFigures& f = packet.GetFigures();
    // While detection is on, every optional figure must be set; with detection off, the sync ones
    // are empty.
    ASSERT_TRUE(f.duration && f.syncDetection && f.syncAndErrorFree);
    EXPECT_NEAR(*f.duration, 104 / 9600.0, 1e-15);
    const double ps = std::pow(0.999, 16);
    const double ok = std::pow(0.999, 80);
    EXPECT_NEAR(*f.syncDetection, ps, 1e-12);
    EXPECT_NEAR(*f.syncDetection, 0.9841, 5e-5);
    EXPECT_NEAR(f.errorFree, ok, 1e-12);
    EXPECT_NEAR(f.errorFree, 0.9231, 5e-5);
    EXPECT_NEAR(*f.syncAndErrorFree, ps * ok, 1e-12);

    // The page: heading lines, then one line per figure.
    std::vector<std::string> lines = Analysis();
    // The page has twelve lines whether or not sync detection is on; unused lines are empty
    // strings.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "Total Packet Duration = 10.8ms");
    EXPECT_EQ(packet.m_errorAnalysis.m_lines[0].gap, 25);
    EXPECT_EQ(lines[1].rfind("Error Analysis at BER = ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "  Probability of Sync Detection      0.9841");
    EXPECT_EQ(lines[3], "  Probability of Error Free payload and CRC      0.9231");
    EXPECT_EQ(lines[4], "  Probability of Sync Detection,");
    EXPECT_EQ(lines[5].rfind("    Error Free Payload and CRC      ", 0), 0u) << lines[5];
    // ComputeResult returns 1 for both the analysis and the AFC pages.
    EXPECT_EQ(packet.ComputeResult(&packet.m_errorAnalysis, 1), 1);
    EXPECT_EQ(packet.ComputeResult(&packet.m_afcResults, 1), 1);

    // Detection off: no sync bits and no sync figures; nothing stale stays on the page.
    sync.m_detection.SelectId(0);
    d.f.RecalcAll();
    EXPECT_EQ(packet.GetSyncBits(), 0);
    ASSERT_TRUE(packet.GetFigures().duration);
    // Without the 16 sync bits: 88 bits / 9600 = 9.17 ms.
    EXPECT_NEAR(*packet.GetFigures().duration, 88 / 9600.0, 1e-15);
    EXPECT_FALSE(packet.GetFigures().syncDetection);
    EXPECT_FALSE(packet.GetFigures().syncAndErrorFree);
    // The error-free figure counts only payload and checksum, so switching detection off leaves it
    // unchanged.
    EXPECT_NEAR(packet.GetFigures().errorFree, ok, 1e-12);
    lines = Analysis();
    EXPECT_EQ(lines[0], "Total Packet Duration = 9.17ms");
    // The error-free line moves up into the place of the sync line.
    EXPECT_EQ(lines[2], "  Probability of Error Free payload and CRC      0.9231");
    // Every later line is blanked, so the page keeps its twelve lines with no text left from the
    // detection-on pass.
    for (int i = 3; i < 12; ++i)
        EXPECT_EQ(lines[i], "") << i;
}

TEST_F(PacketDesign, SyncDetectionWithErrorsAllowedIsTheBinomialSum) {
    // P(at most E errors in L bits) = sum over k <= E of C(L, k) p^k (1 - p)^(L - k).
    d.f.NewDesign(DesignSpec{});
    sync.m_detection.SelectId(ELOSync::kDetectionOn);
    sync.m_syncWord.ApplyUserText("0x5A5", true); // fits every length
    Lengths(32, 64, 16, 1e-2);
    const double p = 1e-2;
    // Both lengths run through every allowed error count, with RecalcAll after each change.
    for (const int length : {12, 24})
        for (const int allowed : {0, 1, 2, 3}) {
            sync.m_wordLength.SetValue(length, true);
            sync.m_errorsAllowed.SetValue(allowed, true);
            d.f.RecalcAll();
            double expected = 0;
            // Starts at C(L, 0) and steps to C(L, k + 1) = C(L, k)(L - k)/(k + 1); for L = 12 that
            // gives 1, 12, 66, 220.
            double binomial = 1; // C(L, k)
            for (int k = 0; k <= allowed; ++k) {
                expected += binomial * std::pow(p, k) * std::pow(1 - p, length - k);
                binomial = binomial * (length - k) / (k + 1);
            }
            const PacketFigures& f = packet.GetFigures();
            ASSERT_TRUE(f.syncDetection && f.syncAndErrorFree);
            EXPECT_NEAR(*f.syncDetection, expected, 1e-12) << length << " bits, " << allowed << " errors";
            // The sync chance is multiplied by (1 - p)^80 for the 64 payload and 16 checksum bits.
            EXPECT_NEAR(*f.syncAndErrorFree, expected * std::pow(1 - p, 80), 1e-12);
            // Time on air counts the sync word's length in bits, for example 32 + 24 + 64 + 16 =
            // 136 bits.
            EXPECT_NEAR(*f.duration, (32 + length + 64 + 16) / 9600.0, 1e-15);
        }
}

TEST_F(PacketDesign, FrequencyOffsetFromTheCrystalsUnlessTheUserGaveOne) {
    d.f.NewDesign(DesignSpec{});
    auto* crystal = static_cast<ELOCrystalOsc*>(d.f.context->GetObject(kSlotCrystal));
    auto* frequency = static_cast<ELOFrequency*>(d.f.context->GetObject(kSlotFrequency));
    crystal->m_stability.SetValue(20, true);
    d.f.RecalcAll();
    const double f = frequency->m_frequency.Value();
    // With 20 ppm at each end, the offset is carrier × 40 / 10^6.
    EXPECT_DOUBLE_EQ(packet.m_freqOffset.Value(), f * 40 / 1e6);
    // The AFC page's second line shows the offset through the field's own text.
    EXPECT_EQ(LinkDesign::Lines(packet.m_afcResults)[1],
              "  Total Frequency Offset from Tx and Rx:  " + packet.m_freqOffset.NQStringSource::GetText());

    // RecalcAll keeps a user value instead of recomputing it from the crystals.
    packet.m_freqOffset.ApplyUserValue(5e3, true, false);
    d.f.RecalcAll();
    EXPECT_EQ(packet.m_freqOffset.Value(), 5e3);
}

TEST_F(PacketDesign, DiagramLabelsShowTheFieldLengths) {
    d.f.NewDesign(DesignSpec{});
    sync.m_wordLength.SetValue(20, true);
    sync.m_detection.SelectId(ELOSync::kDetectionOn);
    Lengths(32.7, 64, 16, 1e-3);
    d.f.RecalcAll();
    auto label = [&](const char* name) { return DiagramLabel(packet, packet.m_schematic, name); };
    // The 32.7-bit preamble shows as 32: the label drops the fraction instead of rounding.
    EXPECT_EQ(label("Preamble").text->GetText(), "32 bits");
    EXPECT_EQ(label("Sync Word").text->GetText(), "20 bits");
    EXPECT_EQ(label("Payload").text->GetText(), "64 bits");
    EXPECT_EQ(label("CRC").text->GetText(), "16 bits");
    for (const ELLabelRow& row : packet.GetLabelRows())
        EXPECT_EQ(row.mode, kLabelShown) << row.component;

    packet.m_payloadBits.SetValue(80, true);
    d.f.RecalcAll();
    // A RecalcAll alone brings the label in step with the new payload length.
    EXPECT_EQ(packet.m_payloadLabel.GetText(), "80 bits");

    // A transmitter-only design sends no packet to a receiver: its drawing is left alone.
    DesignSpec txOnly;
    txOnly.extraFlags = DS_TRANSMITTER_ONLY;
    d.f.NewDesign(txOnly);
    for (const ELLabelRow& row : packet.GetLabelRows())
        EXPECT_EQ(row.mode, kLabelLeftAlone) << row.component;
}

TEST_F(PacketDesign, TransmitterOnlyCountsNoSyncBits) {
    sync.m_detection.SelectId(ELOSync::kDetectionOn);
    d.f.NewDesign(DesignSpec{});
    // A receiving design counts the sync word; a transmitter-only one disables the block and
    // counts none.
    EXPECT_GT(packet.GetSyncBits(), 0);
    d.f.NewDesign(DesignSpec{.extraFlags = DS_TRANSMITTER_ONLY});
    EXPECT_TRUE(packet.IsDisabled());
    EXPECT_EQ(packet.GetSyncBits(), 0);
}

TEST_F(PacketDesign, ZeroDataRateIsReportedNotDividedBy) {
    d.f.NewDesign(DesignSpec{});
    // The data rate comes from the context's settings and is zeroed here after the design is made.
    d.f.context->GetSettings().dataRate = 0;
    d.f.RecalcAll();
    EXPECT_NE(d.f.log.Text().find("\"Data Rate\" must be greater than 0"), std::string::npos)
        << d.f.log.Text();
    // The duration stays empty instead of holding an infinite time.
    EXPECT_FALSE(packet.GetFigures().duration) << "no time on air without a data rate";
    for (const std::string& line : Analysis()) {
        EXPECT_EQ(line.find("inf"), std::string::npos) << line;
        EXPECT_EQ(line.find("nan"), std::string::npos) << line;
    }
}

TEST_F(PacketDesign, EditsAndRecord) {
    // OnUpdate answers 1 for the edit ids it handles and 0 for the others.
    for (int item : {1, 2, 3, 4, 5, 0x10001})
        EXPECT_EQ(packet.OnUpdate(item), 1) << item;
    for (int item : {0, 6, 7})
        EXPECT_EQ(packet.OnUpdate(item), 0) << item;
    d.f.NewDesign(DesignSpec{});
    // The factory builds a fresh block on the same context for the record to be read into.
    ExpectRecordRoundTrips(packet, [&] { return std::make_unique<ELOPacketFormat>(*d.f.context); });
}

} // namespace
