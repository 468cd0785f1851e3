// Sweeps and tolerance runs from the user's side: the results the Study sheet
// plots and the study kept in the design file.

#include "app/design_document.h"
#include "app/study_results.h"
#include "core/parameters/templates.h"
#include "platform/deferred_calls.h"
#include "platform/file_io.h"
#include "platform/recorders.h"
#include "tests/common/design_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const std::string kGolden = std::string(QEL_TEST_DATA_DIR) + "/golden/lxq3683_fsk_transceiver.qel";

StudySample Sample(std::vector<std::optional<double>> figures, std::vector<std::string> messages = {}) {
    StudySample s;
    s.figures = std::move(figures);
    s.messages = std::move(messages);
    return s;
}

// ---- What the sheet plots ----

TEST(StudyHistogram, BinsCountInPercentOfEverySampleAndMarkThoseOutsideTheLimit) {
    // 0..9 and two samples without a value: ten in five bins of width 1.8,
    // two per bin, each bin 2 of 12 samples; 8 and 9 fail the limit.
    std::vector<std::optional<double>> values;
    std::vector<bool> outside;
    for (int v = 0; v < 10; ++v) {
        values.push_back(v);
        outside.push_back(v >= 8);
    }
    values.insert(values.end(), 2, std::nullopt);
    outside.insert(outside.end(), 2, true);
    const StudyHistogram h = MakeStudyHistogram(values, outside, 5);
    EXPECT_EQ(h.total, 12);
    EXPECT_EQ(h.counted, 10);
    EXPECT_DOUBLE_EQ(h.first, 0.0);
    EXPECT_DOUBLE_EQ(h.width, 1.8);
    ASSERT_EQ(h.percent.size(), 5u);
    for (int b = 0; b < 5; ++b) {
        EXPECT_NEAR(h.percent[b], 100.0 * 2 / 12, 1e-9) << b;
        EXPECT_NEAR(h.outsidePercent[b], b == 4 ? 100.0 * 2 / 12 : 0.0, 1e-9) << b;
    }
    // All values alike still make bins around them; none at all makes none.
    const StudyHistogram same = MakeStudyHistogram({5.0, 5.0, 5.0}, {}, 0);
    EXPECT_GT(same.width, 0.0);
    double sum = 0;
    for (double p : same.percent)
        sum += p;
    EXPECT_NEAR(sum, 100.0, 1e-9);
    EXPECT_TRUE(MakeStudyHistogram({std::nullopt}, {}, 0).percent.empty());
}

TEST(StudySweep, CurvesTakeTheSamplesRowMajorOverTheFirstInput) {
    StudyOutcome o;
    o.study.kind = DesignStudy::kSweep;
    StudyInput a, b;
    a.path = "PLL.A";
    a.range.scale = StudyRange::kList;
    a.range.values = {1, 2, 3};
    b.path = "PLL.B";
    b.range.scale = StudyRange::kList;
    b.range.values = {10, 20};
    o.study.inputs = {a, b};
    o.study.figures = {"Report.X"};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            o.samples.push_back(
                Sample({i == 1 && j == 0 ? std::nullopt : std::optional<double>(100 * i + j)}));
    const std::vector<double> second = StudySweepCurve(o, 0, 1);
    EXPECT_EQ(second, (std::vector<double>{1, 101, 201}));
    const std::vector<double> first = StudySweepCurve(o, 0, 0);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0], 0);
    EXPECT_TRUE(std::isnan(first[1])); // not computed: no point
    EXPECT_EQ(first[2], 200);
}

TEST(StudySummary, SaysTheYieldItsIntervalTheMissingValuesAndEveryMessageCounted) {
    StudyOutcome o;
    o.study.kind = DesignStudy::kTolerance;
    o.study.seed = 42;
    o.study.figures = {"Report.Lock Detect Time"};
    o.study.limits = {{"Report.Lock Detect Time", "<=", 1e-3}};
    o.samples = {Sample({0.5e-3}), Sample({std::nullopt}, {"Warning: not locked"}), Sample({0.7e-3})};
    o.yield = {2, 3, 2.0 / 3, 0.25, 0.95};
    o.messageCounts = {{"Warning: not locked", 1}};
    const std::vector<std::string> lines = StudySummaryLines(o);
    auto has = [&](const std::string& part) {
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("3 samples, seed 42"));
    EXPECT_TRUE(has("Yield 66.67 % (2 of 3), 99 % interval 25.00 % to 95.00 %"));
    EXPECT_TRUE(has("Report.Lock Detect Time: no value in 1 of 3"));
    EXPECT_TRUE(has("1 x  Warning: not locked"));
}

// ---- The study in the design file ----

struct StudyInTheFile : ::testing::Test {
    StudyInTheFile() : templates(&ShippedTemplates()), installed(&calls) { doc.SetMessageBox(&box); }
    void OpenGolden(QELStudioDoc& d) {
        auto bytes = ReadWholeFile(kGolden);
        ASSERT_TRUE(bytes);
        d.SetMessageBox(&box);
        d.LoadBytes(std::move(*bytes), kGolden);
        d.OpenDesign();
    }
    static StudyOutcome Finished(bool cancelled) {
        StudyOutcome o;
        o.study.kind = DesignStudy::kTolerance;
        o.study.seed = 7;
        o.study.samples = 2;
        StudyInput input;
        input.path = "PLL.Charge Pump Current";
        input.spread = {StudySpread::kNormal, true, 5};
        o.study.inputs = {input};
        o.study.figures = {"Report.Lock Detect Time"};
        o.study.limits = {{"Report.Lock Detect Time", "<", 1e-3}};
        o.samples = {Sample({1e-4}), Sample({2e-4})};
        o.cancelled = cancelled;
        return o;
    }
    ScopedTemplateManager templates;
    DeferredCalls calls;
    ScopedDeferredCalls installed;
    RecordingMessageBox box;
    QELStudioDoc doc;
};

TEST_F(StudyInTheFile, AFinishedRunKeepsItsSetUpWhichSavesAndOpensAgain) {
    ASSERT_NO_FATAL_FAILURE(OpenGolden(doc));
    const std::vector<BYTE> before = doc.StoreBytes();
    EXPECT_EQ(before, *ReadWholeFile(kGolden)); // a design without a study keeps its bytes
    doc.SetModifiedFlag(0);

    // A cancelled run leaves the design as it was.
    doc.AdoptStudyOutcome(Finished(true));
    EXPECT_FALSE(doc.Study());
    EXPECT_FALSE(doc.NeedsSaving());
    EXPECT_EQ(doc.StoreBytes(), before);

    doc.AdoptStudyOutcome(Finished(false));
    ASSERT_TRUE(doc.Study());
    EXPECT_TRUE(doc.NeedsSaving());
    const std::vector<BYTE> with = doc.StoreBytes();
    EXPECT_GT(with.size(), before.size());

    QELStudioDoc reopened;
    reopened.SetMessageBox(&box);
    reopened.LoadBytes(with, "with_study.qel");
    reopened.OpenDesign();
    ASSERT_TRUE(reopened.Study());
    EXPECT_EQ(*reopened.Study(), Finished(false).study);
    EXPECT_EQ(reopened.StoreBytes(), with);
}

TEST_F(StudyInTheFile, AStudyRecordThatDoesNotReadRefusesTheFileSayingWhy) {
    ASSERT_NO_FATAL_FAILURE(OpenGolden(doc));
    doc.AdoptStudyOutcome(Finished(false));
    std::vector<BYTE> bytes = doc.StoreBytes();
    const std::string good = WriteDesignStudy(*doc.Study());
    const std::string bad = "kind nonsense";
    // The record is the last item: its text in place of the good one's, same length.
    std::string damaged = bad + std::string(good.size() - bad.size(), '\n');
    damaged[bad.size()] = '\n';
    ASSERT_EQ(damaged.size(), good.size());
    std::copy(damaged.begin(), damaged.end(), bytes.end() - static_cast<std::ptrdiff_t>(good.size()));
    QELStudioDoc other;
    other.SetMessageBox(&box);
    try {
        other.LoadBytes(bytes, "damaged.qel");
        FAIL() << "a damaged study record was read";
    } catch (const ArchiveException& e) {
        EXPECT_NE(std::string(e.what()).find("study"), std::string::npos) << e.what();
    }
}

} // namespace
