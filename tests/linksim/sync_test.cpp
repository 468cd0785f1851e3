/*
 * Tests the sync-word code: parsing word text in an automatic base, the detection, miss and
 * false-detection probabilities checked against an independent binomial sum, autocorrelation of
 * simple words, and the ELOSync element inside a design. The SyncDesign fixture places an ELOSync
 * in a LinkDesign, and each of its tests calls NewDesign before setting fields. The design tests
 * cover refused edits, results built on demand, programming keys, record round trips and the
 * transmitter-only case.
 */
#include "linksim/sync.h"

#include "chipdata/simple_ini_file.h"
#include "tests/common/record_round_trip.h"
#include "tests/linksim/link_fixture.h"

#include <cmath>

namespace {

// C(n, k) p^k q^(n-k) summed over k in [from, to], in long double, counted
// from the multiplicative formula independently of the code under test.
long double BinomialSum(int n, int from, int to, double p) {
    // Returns 0 when from > to, because the loop never runs.
    long double sum = 0;
    for (int k = from; k <= to; ++k) {
        long double c = 1;
        // Each partial product c is C(n-k+i, i), so every step divides evenly. For n=16, k=2, c
        // goes 1 → 15 → 15*16/2 = 120.
        for (int i = 1; i <= k; ++i)
            c = c * (n - k + i) / i;
        sum += c * std::pow(static_cast<long double>(p), k) * std::pow(1.0L - p, n - k);
    }
    return sum;
}

TEST(SyncWordText, AutomaticBaseAndRefusals) {
    struct Case {
        const char* text;
        int length;
        bool ok;
        std::uint32_t value;
        const char* inMessage;
    };
    // The same word, 4660, is given in hex, decimal and leading-zero octal form (011064 =
    // 4096+512+48+4). Limits come from the length argument, not from the type's 32 bits.
    const Case cases[] = {
        {"0x1234", 16, true, 4660, ""},
        {"4660", 16, true, 4660, ""},
        {"011064", 16, true, 4660, ""},
        {"0xFFFFFF", 24, true, 0xFFFFFF, ""},
        {"0x12345", 16, false, 0, "more than 16 bits"},
        {"0x1000", 12, false, 0, "more than 12 bits"},
        // Twenty hex digits overflow 64 bits: refused, not wrapped to a small word.
        {"0x10000000000000001234", 16, false, 0, "more than 16 bits"},
        {"12G4", 16, false, 0, "Unexpected character \"G\" in Sync Word"},
        {"0x12 ", 16, false, 0, "Unexpected character \" \""},
        {"12\xC2\xB5", 16, false, 0, "Unexpected character \"\xC2\xB5\" in"},
        // A byte that begins no character, and a control character, are shown as their codes.
        {"0x2D\xC4", 16, false, 0, "Unexpected character \"\\xC4\" in Sync Word"},
        {"0x2D\xC4\x41", 16, false, 0, "Unexpected character \"\\xC4\" in Sync Word"},
        {"0x2D\x1B", 16, false, 0, "Unexpected character \"\\x1B\" in Sync Word"},
    };
    for (const Case& c : cases) {
        // 77 is a sentinel. It shows whether a refused parse wrote to the output.
        std::uint32_t value = 77;
        std::string message;
        EXPECT_EQ(ParseSyncWordText(c.text, c.length, value, message), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        } else {
            EXPECT_EQ(value, 77u) << c.text << ": a refused word leaves the stored one";
            // Only a fragment is matched, so the wording around it may change.
            EXPECT_NE(message.find(c.inMessage), std::string::npos) << c.text << ": " << message;
        }
    }
}

TEST(SyncStatistics, DetectionAndMissAgainstTheBinomialSums) {
    for (int L : {12, 16, 20, 24})
        for (int E = 0; E <= 3; ++E)
            for (double p : {1e-3, 3e-3, 1e-2, 3e-2, 0.1}) {
                // hit is the chance of at most E flipped bits among L. miss is the chance of more
                // than E. Each is compared with its own relative tolerance.
                const double hit = static_cast<double>(BinomialSum(L, 0, E, p));
                const double miss = static_cast<double>(BinomialSum(L, E + 1, L, p));
                EXPECT_NEAR(SyncDetectionProbability(L, E, p), hit, 1e-12 * hit) << L << " " << E << " " << p;
                EXPECT_NEAR(SyncMissProbability(L, E, p), miss, 1e-9 * miss) << L << " " << E << " " << p;
            }
    // (0.999)^16 = exp(16 · -0.0010005) ≈ 0.98412, and the miss probability is the remaining ≈
    // 0.01588.
    EXPECT_NEAR(SyncDetectionProbability(16, 0, 1e-3), 0.9841, 5e-5);
    EXPECT_NEAR(SyncMissProbability(16, 0, 1e-3), 0.0159, 5e-5);

    // Far down the tail, where 1 minus the detection sum is only rounding.
    const double tail = static_cast<double>(BinomialSum(12, 4, 12, 1e-5));
    // The first term dominates: C(12,4) = 495 times (1e-5)^4 gives 4.95e-18. The check therefore
    // needs the miss sum itself, not a difference from 1.
    EXPECT_NEAR(tail, 4.95e-18, 0.01e-18);
    EXPECT_NEAR(SyncMissProbability(12, 3, 1e-5), tail, 1e-6 * tail);
}

TEST(SyncStatistics, FalseDetectionCountsTheWordsWithinTheErrors) {
    // Each value is the number of words within E bit errors over 2^16. The running sums of C(16,k)
    // are 1, 17, 137 and 697.
    EXPECT_DOUBLE_EQ(SyncFalseDetectionProbability(16, 0), 1.0 / 65536);
    EXPECT_DOUBLE_EQ(SyncFalseDetectionProbability(16, 1), 17.0 / 65536);
    EXPECT_DOUBLE_EQ(SyncFalseDetectionProbability(16, 2), 137.0 / 65536);
    EXPECT_DOUBLE_EQ(SyncFalseDetectionProbability(16, 3), 697.0 / 65536);
    EXPECT_DOUBLE_EQ(SyncFalseDetectionProbability(24, 3), (1 + 24 + 276 + 2024) / 16777216.0);
}

// A word length from a damaged record (a frequency stored in its place) is
// taken as the longest word, 64 bits: no overflow, no sum over millions of bits.
TEST(SyncStatistics, AWordLengthBeyondSixtyFourBitsIsTakenAsSixtyFour) {
    // The lengths run from just past 64 up to the largest int. Each must give exactly the 64-bit
    // figures.
    for (int L : {65, 868000000, 2147483647}) {
        for (int E = 0; E <= 3; ++E) {
            EXPECT_EQ(SyncDetectionProbability(L, E, 1e-3), SyncDetectionProbability(64, E, 1e-3)) << L;
            EXPECT_EQ(SyncMissProbability(L, E, 1e-3), SyncMissProbability(64, E, 1e-3)) << L;
            EXPECT_EQ(SyncFalseDetectionProbability(L, E), SyncFalseDetectionProbability(64, E)) << L;
        }
    }
    // C(64,3) words within three errors, of 2^64.
    EXPECT_DOUBLE_EQ(SyncFalseDetectionProbability(64, 3), (1 + 64 + 2016 + 41664) / 18446744073709551616.0);
    // Detection and miss must still add to 1 at the clamped length.
    EXPECT_NEAR(SyncDetectionProbability(64, 0, 1e-3) + SyncMissProbability(64, 0, 1e-3), 1.0, 1e-12);
}

TEST(SyncStatistics, AutocorrelationOfAlternatingAndConstantWords) {
    for (int L : {12, 16, 24}) {
        // Masking 0xAAAAAA to L bits leaves alternating bits. Index j holds lag j-L, so the vector
        // has 2L+1 entries. At lag ±1 every overlapping pair differs, which gives -(L-1).
        const Vector<int> a = SyncAutocorrelation(0xAAAAAAu & ((1u << L) - 1), L);
        ASSERT_EQ(a.count, 2 * L + 1);
        EXPECT_EQ(a[L], L);
        EXPECT_EQ(a[L - 1], -(L - 1));
        EXPECT_EQ(a[L + 1], -(L - 1));
        EXPECT_EQ(a[0], 0); // lag L: no overlap
        // All ones: the overlap length at every lag.
        const Vector<int> ones = SyncAutocorrelation((1u << L) - 1, L);
        for (int j = 0; j <= 2 * L; ++j)
            EXPECT_EQ(ones[j], L - std::abs(j - L));
    }
}

struct SyncDesign : ::testing::Test {
    LinkDesign d;
    // Member initialisation follows declaration order, so d exists before this reference into its
    // element list is taken.
    ELOSync& sync = d.f.Add<ELOSync>(kSlotSync);

    void SetWord(const char* text) { sync.m_syncWord.ApplyUserText(text, true); }
};

TEST_F(SyncDesign, EditsOfTheWordAreParsedAndBadOnesRefused) {
    d.f.NewDesign(DesignSpec{});
    sync.m_wordLength.SetValue(16, true);
    // ApplyUserText returns 1 when the text is accepted and 0 when it is refused. A refusal keeps
    // both the stored value and the stored text.
    EXPECT_EQ(sync.m_syncWord.ApplyUserText("0x1234", true), 1);
    EXPECT_EQ(sync.GetSyncWordValue(), 4660u);
    EXPECT_EQ(sync.m_syncWord.ApplyUserText("0x12345", true), 0);
    EXPECT_EQ(sync.GetSyncWordValue(), 4660u);
    EXPECT_EQ(sync.m_syncWord.NQStringSource::GetText(), "0x1234");
    ASSERT_FALSE(d.f.box.Boxes().empty());
    // A refused edit also posts a message box, and its text is read from the fixture.
    EXPECT_EQ(d.f.box.Boxes().back().text, "Sync Word has more than 16 bits\nExtra bits ignored");
    EXPECT_EQ(sync.m_syncWord.ApplyUserText("12G4", true), 0);
    EXPECT_NE(d.f.box.Boxes().back().text.find("\"G\""), std::string::npos);

    // These lines fix which update items the element answers with 1 and which with 0.
    for (int item : {1, 2, 4, 0x10001})
        EXPECT_EQ(sync.OnUpdate(item), 1) << item;
    for (int item : {5, 6, 0})
        EXPECT_EQ(sync.OnUpdate(item), 0) << item;
}

TEST_F(SyncDesign, ResultsMadeOnDemandAndTheFalseDetectionText) {
    d.f.NewDesign(DesignSpec{});
    sync.m_wordLength.SetValue(16, true);
    sync.m_errorsAllowed.SetValue(3, true);
    SetWord("0xAAAA");
    d.f.RecalcAll();

    NQResult* ac = d.f.doc.FindResultPath("SYNC.AutoCorrelation", nullptr);
    ASSERT_NE(ac, nullptr);
    ASSERT_EQ(ac->GetResultType(), kResultReal);
    ASSERT_EQ(ac->HasData(), 1);
    Vector<double>& v = *ac->GetValues(0);
    // 33 = 2·16+1 lags, from -16 to 16.
    ASSERT_EQ(v.count, 33);
    EXPECT_EQ(ac->GetRange()->ValueAt(0), -16);
    EXPECT_EQ(v[16], 16);
    // The result holds magnitudes: the -15 at lag ±1 is shown as 15.
    EXPECT_EQ(v[15], 15); // magnitudes
    EXPECT_EQ(v[17], 15);
    // A second lookup must return the same result object, not build a new one.
    EXPECT_EQ(d.f.doc.FindResultPath("SYNC.AutoCorrelation", nullptr), ac);

    NQResult* miss = d.f.doc.FindResultPath("SYNC.ProbabilityMiss", nullptr);
    ASSERT_NE(miss, nullptr);
    ASSERT_EQ(miss->HasData(), 1);
    NQRange* range = miss->GetRange();
    EXPECT_DOUBLE_EQ(range->ValueAt(0), 1e-5);
    EXPECT_NEAR(range->ValueAt(range->GetCount() - 1), 0.1, 1e-12);
    int curves = 0;
    // The miss curves are chained through m_pNextCompanion. The position in the chain is the
    // number of errors allowed.
    for (NQResult* r = miss; r; r = r->m_pNextCompanion, ++curves) {
        Vector<double>& m = *r->GetValues(0);
        ASSERT_EQ(m.count, range->GetCount());
        for (int i = 0; i < m.count; ++i) {
            // Values stay positive even at p = 1e-5 with 3 errors, where the miss is about
            // C(16,4)·1e-20 ≈ 1.8e-17. Against such values the absolute 1e-15 tolerance checks
            // only the larger points closely.
            EXPECT_GT(m[i], 0) << curves << " errors at " << range->ValueAt(i);
            EXPECT_NEAR(m[i], SyncMissProbability(16, curves, range->ValueAt(i)), 1e-15);
        }
    }
    EXPECT_EQ(curves, 4);
    EXPECT_EQ(miss->m_pNextCompanion->m_label, "1 Error");
    // The legend's names of the four curves.
    std::vector<std::string> legend;
    for (NQResult* r = miss; r; r = r->m_pNextCompanion)
        legend.push_back(r->m_secondLabel);
    EXPECT_EQ(legend, (std::vector<std::string>{"0 Errors", "1 Error", "2 Errors", "3 Errors"}));

    // The page formats the pass's figures: 2^-16 times the words within
    // 0 and 3 bit errors of the word (1, and 1 + 16 + 120 + 560).
    EXPECT_EQ(sync.GetFigures().wordLength, 16);
    EXPECT_DOUBLE_EQ(sync.GetFigures().falseDetection[0], 1.0 / 65536);
    EXPECT_DOUBLE_EQ(sync.GetFigures().falseDetection[3], 697.0 / 65536);
    const std::vector<std::string> lines = LinkDesign::Lines(sync.m_probResults);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Probability of False Positive (Random data)");
    // 1/65536 = 1.526e-05 is printed with three significant digits.
    EXPECT_EQ(lines[1], "  P(false) no errors allowed = 1.53e-05");
    // 697/65536 = 0.010635 becomes 1.06e-02.
    EXPECT_EQ(lines[4], "  P(false)  3 errors allowed = 1.06e-02");
}

TEST_F(SyncDesign, HandOffKeys) {
    d.f.NewDesign(DesignSpec{});
    sync.m_wordLength.SetValue(20, true);
    sync.m_errorsAllowed.SetValue(2, true);
    SetWord("0x1234");
    sync.m_detection.SelectId(1);
    SimpleIniFile on;
    sync.WriteProgrammingKeys(on);
    EXPECT_EQ(*on.FindValue("Sync", "SyncDetect"), "1");
    EXPECT_EQ(*on.FindValue("Sync", "SyncWord"), "0x1234");
    // The Wordlength key does not hold the bit count: 20 bits is written as "2".
    EXPECT_EQ(*on.FindValue("Sync", "Wordlength"), "2");
    EXPECT_EQ(*on.FindValue("Sync", "NumErrors"), sync.m_errorsAllowed.NQStringSource::GetText());
    // Writing must not leave a section open in the file.
    EXPECT_FALSE(on.HasCurrentSection());

    sync.m_detection.SelectId(0);
    SimpleIniFile off;
    sync.WriteProgrammingKeys(off);
    std::string text;
    off.GetText(text);
    // With detection off, only SyncDetect is written. The word and length keys are left out.
    EXPECT_EQ(*off.FindValue("Sync", "SyncDetect"), "0");
    EXPECT_EQ(off.FindValue("Sync", "SyncWord"), nullptr);
    EXPECT_EQ(off.FindValue("Sync", "Wordlength"), nullptr);
}

TEST_F(SyncDesign, RecordRoundTripsAndAStoredVectorOfAnotherLengthIsShownAsIs) {
    d.f.NewDesign(DesignSpec{});
    SetWord("0x0F0F");
    d.f.RecalcAll();
    // The factory gives the round trip a fresh ELOSync in the same context to read the record
    // into.
    ExpectRecordRoundTrips(sync, [&] { return std::make_unique<ELOSync>(*d.f.context); });

    // A record whose vector belongs to 12 bits while "Word Length" says 16.
    sync.m_wordLength.SetValue(12, true);
    // The vector is computed while the length is 12, giving 25 values, and is stored with the
    // record.
    sync.ComputeAutocorrelation();
    Archive out;
    sync.Serialize(out);
    sync.m_wordLength.SetValue(16, true);
    Archive m(out.Bytes(), "record");
    auto* loaded = new ELOSync(*d.f.context);
    d.f.doc.AddChild(loaded);
    // Reading happens while the source says 16 bits, and the length is then set to 24.
    loaded->Serialize(m);
    loaded->m_wordLength.SetValue(24, false);
    NQResult* ac = loaded->FindResult("AutoCorrelation", nullptr);
    ASSERT_NE(ac, nullptr);
    ASSERT_EQ(loaded->ComputeResult(ac, 1), 1);
    // 25 = 2·12+1: the stored 12-bit vector is shown as it is, not 33 or 49 from the lengths set
    // later.
    EXPECT_EQ(ac->GetValues(0)->count, 25);
    EXPECT_EQ(ac->GetRange()->GetCount(), 25);
}

TEST_F(SyncDesign, TransmitterOnlyDisablesIt) {
    d.f.NewDesign(DesignSpec{.extraFlags = DS_TRANSMITTER_ONLY});
    EXPECT_TRUE(sync.IsDisabled());
    // A disabled element reports 0 from ComputeResult for its probability results.
    EXPECT_EQ(sync.ComputeResult(&sync.m_probResults, 1), 0);
    d.f.NewDesign(DesignSpec{});
    // Starting a design without the flag enables the element again.
    EXPECT_FALSE(sync.IsDisabled());
}

} // namespace
