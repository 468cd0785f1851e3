// The design without a window, as scripts and studies use it: every kept
// design opens from its bytes and saves them back unchanged with the same
// hand-off, a design with a study keeps it, and a design changed, computed,
// put back and saved is its file again. This program links no Qt.

#include "core/parameters/el_double.h"
#include "core/parameters/parameter_edit.h"
#include "design/design_document.h"
#include "design/design_figures.h"
#include "design/design_study.h"
#include "design/study_run.h"
#include "tests/design/study_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Where the kept designs were saved when "Program" wrote their hand-off
// files: the files hold the design's path.
const std::string kMadeIn = "/tmp/qel_golden_designs/";

const char* const kGoldens[] = {
    "template_default",
    "template_433_ism_transceiver",
    "template_868_srd_transmitter",
    "lxq3683_fsk_transceiver",
    "lxq3683_ask_868_transmit_only",
    "lxq3687_gfsk_433",
    "analyser_preset_and_mask",
    "built_loop_filter",
};

std::string Text(const std::vector<BYTE>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Where two byte strings part, rather than both printed.
::testing::AssertionResult SameBytes(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
    if (a == b) return ::testing::AssertionSuccess();
    const auto [at, unused] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return ::testing::AssertionFailure()
           << a.size() << " bytes against " << b.size() << ", apart from byte " << (at - a.begin());
}

} // namespace

TEST(DesignDocument, EveryKeptDesignOpensAndSavesUnchangedWithTheSameHandOff) {
    for (const std::string folder : {"", "earlier/"}) {
        for (const char* name : kGoldens) {
            SCOPED_TRACE(folder + name);
            const std::vector<BYTE> bytes = GoldenBytes((folder + name + ".qel").c_str());
            ASSERT_FALSE(bytes.empty());
            OpenedDesign design(bytes, kMadeIn + name + ".qel");
            EXPECT_EQ(design.doc.GetRecalcManager()->TakePassMessages().Failed(), false);
            EXPECT_TRUE(SameBytes(design.doc.StoreBytes(), bytes));
            // The hand-off as "Program" wrote it, without its DOS line ends.
            std::string handOff = Text(GoldenBytes((std::string(name) + ".txt").c_str()));
            std::erase(handOff, '\r');
            ASSERT_FALSE(handOff.empty());
            EXPECT_EQ(design.doc.BuildHandOffText(), handOff);
        }
    }
}

TEST(DesignDocument, AStudyIsSavedWithTheDesignAndReadBackUnchanged) {
    const std::vector<BYTE> bytes = GoldenBytes("lxq3683_fsk_transceiver.qel");
    std::vector<BYTE> withStudy;
    DesignStudy study;
    {
        OpenedDesign design(bytes);
        StudyInput input;
        input.path = "LF_CPP_3C.Phase Margin";
        input.range = {StudyRange::kLinear, 45, 75, 4, {}};
        study.inputs.push_back(input);
        study.figures = {"LF_CPP_3C.C1", "Report.Lock Detect Time"};
        study.limits = {{"Report.Lock Detect Time", "<=", 500e-6}};
        EXPECT_TRUE(design.doc.AdoptStudy(study));
        EXPECT_EQ(design.doc.IsModified(), 1);
        EXPECT_FALSE(design.doc.AdoptStudy(study)) << "the same set-up again is no change";
        withStudy = design.doc.StoreBytes();
    }
    ASSERT_NE(withStudy, bytes);
    OpenedDesign reopened(withStudy);
    ASSERT_TRUE(reopened.doc.Study().has_value());
    EXPECT_TRUE(*reopened.doc.Study() == study);
    EXPECT_TRUE(SameBytes(reopened.doc.StoreBytes(), withStudy));
}

// The state a step of undo keeps holds the study's set-up: putting back a
// state before a study, or before another set-up, gives the file of that
// state again, its study included or left out.
TEST(DesignDocument, AStatePutBackKeepsItsStudySetUp) {
    const std::vector<BYTE> bytes = GoldenBytes("lxq3683_fsk_transceiver.qel");
    OpenedDesign design(bytes);
    const DesignUndoState none = design.doc.CaptureState();
    DesignStudy first;
    StudyInput input;
    input.path = "RADIO_LINK.Req'd Range";
    input.range = {StudyRange::kLinear, 100, 1000, 4, {}};
    first.inputs.push_back(input);
    first.figures = {"RADIO_LINK.Link Margin"};
    DesignStudy second = first;
    second.kind = DesignStudy::kTolerance;
    second.inputs[0].spread = {StudySpread::kNormal, false, 50};
    second.samples = 200;

    ASSERT_TRUE(design.doc.AdoptStudy(first));
    const DesignUndoState withFirst = design.doc.CaptureState();
    const std::vector<BYTE> firstBytes = design.doc.StoreBytes();
    EXPECT_FALSE(withFirst == none);
    ASSERT_TRUE(design.doc.AdoptStudy(second));
    EXPECT_FALSE(design.doc.CaptureState() == withFirst);

    design.doc.RestoreState(withFirst);
    SettleDesign(design.calls, design.doc);
    ASSERT_TRUE(design.doc.Study().has_value());
    EXPECT_TRUE(*design.doc.Study() == first);
    EXPECT_TRUE(SameBytes(design.doc.StoreBytes(), firstBytes));
    EXPECT_TRUE(design.doc.CaptureState() == withFirst);

    design.doc.RestoreState(none);
    SettleDesign(design.calls, design.doc);
    EXPECT_FALSE(design.doc.Study().has_value());
    EXPECT_TRUE(SameBytes(design.doc.StoreBytes(), bytes));
}

// An edit through the parameter's checks, its pass, the stored records put
// back and their pass: the file again, and the figures the file computes.
TEST(DesignDocument, AnEditPutBackSavesTheFileAndItsFiguresAgain) {
    const std::vector<BYTE> bytes = GoldenBytes("lxq3683_fsk_transceiver.qel");
    OpenedDesign design(bytes);
    const std::vector<DesignFigure> before = CollectDesignFigures(design.doc.Context());
    const DesignUndoState saved = design.doc.CaptureState();

    // A number, a distance, a choice and a level, each with its own pass.
    design.Type("LF_CPP_3C.Loop Bandwidth", "20kHz");
    design.Type("RADIO_LINK.Req'd Range", "250m");
    design.Type("RADIO_LINK.Propagation Model", "Free Space");
    design.Type("TRANSMITTER.PA Level", "0");
    EXPECT_NE(design.Figure("RADIO_LINK.Link Margin"),
              FindDesignFigure(before, "RADIO_LINK.Link Margin")->value);
    EXPECT_FALSE(design.doc.CaptureState() == saved);
    EXPECT_NE(Text(design.doc.StoreBytes()), Text(bytes));

    design.doc.RestoreState(saved);
    SettleDesign(design.calls, design.doc);
    EXPECT_TRUE(SameBytes(design.doc.StoreBytes(), bytes));
    const std::vector<DesignFigure> after = CollectDesignFigures(design.doc.Context());
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i].object == "SPEC_ANALYSER") continue;
        EXPECT_TRUE(SameBits(after[i].value, before[i].value)) << before[i].object << "." << before[i].name;
    }
}

// A kept state brought up to date after an edit is the state taken afresh,
// and the change holds exactly the records that differ, as they were and as
// they are: also a record changed with no pass and no mark (a parameter's
// step set directly). Each side of the change put back saves its
// file again.
TEST(DesignDocument, AKeptStateBroughtUpToDateHoldsEveryChangedRecordAndPutsEitherSideBack) {
    const std::vector<BYTE> bytes = GoldenBytes("lxq3683_fsk_transceiver.qel");
    OpenedDesign design(bytes);
    DesignUndoState kept = design.doc.CaptureState();
    EXPECT_TRUE(design.doc.UpdateState(kept).Empty()) << "nothing changed";
    const DesignUndoState before = kept;

    design.Type("LF_CPP_3C.Loop Bandwidth", "20kHz");
    auto* range =
        dynamic_cast<ELDouble*>(FindDesignParameter(design.doc.Context(), "RADIO_LINK.Req'd Range"));
    ASSERT_NE(range, nullptr);
    range->SetIncrement(range->GetIncrement() + 1);
    const std::vector<BYTE> edited = design.doc.StoreBytes();

    const DesignStateChange change = design.doc.UpdateState(kept);
    const DesignUndoState now = design.doc.CaptureState();
    EXPECT_TRUE(kept == now);
    ASSERT_EQ(kept.objects.size(), before.objects.size());
    std::vector<std::size_t> differing, held;
    for (std::size_t i = 0; i < before.objects.size(); ++i)
        if (before.objects[i] != now.objects[i]) differing.push_back(i);
    for (const DesignStateChange::Object& o : change.objects) {
        held.push_back(o.index);
        EXPECT_TRUE(o.before == before.objects[o.index]);
        EXPECT_TRUE(o.after == now.objects[o.index]);
    }
    EXPECT_EQ(held, differing);
    const auto radioLink = std::find_if(change.objects.begin(), change.objects.end(),
                                        [&](const auto& o) { return o.after.object == range->GetOwner(); });
    EXPECT_NE(radioLink, change.objects.end()) << "the step set with no pass and no mark";

    design.doc.RestoreChange(change, true);
    SettleDesign(design.calls, design.doc);
    EXPECT_TRUE(SameBytes(design.doc.StoreBytes(), bytes));
    design.doc.RestoreChange(change, false);
    SettleDesign(design.calls, design.doc);
    EXPECT_TRUE(SameBytes(design.doc.StoreBytes(), edited));
}

// A transmitter-only design calculates no receive path: its calculated
// figures (the link margin, the maximum range, the receiver's IF frequency)
// are not computed, whatever the file's rows still hold, while its inputs
// keep their values. The transceiver computes the link margin.
TEST(DesignDocument, AReceivePathLeftOutOfTheDesignHasNoCalculatedFigure) {
    const std::vector<std::string> receivePath = {"RADIO_LINK", "RECEIVER", "PACKET_FORMAT", "SYNC"};
    auto onReceivePath = [&](const DesignFigure& f) {
        return std::find(receivePath.begin(), receivePath.end(), f.object) != receivePath.end();
    };
    OpenedDesign alone(GoldenBytes("lxq3683_ask_868_transmit_only.qel"));
    int calculated = 0;
    int inputs = 0;
    for (const DesignFigure& f : CollectDesignFigures(alone.doc.Context())) {
        if (!onReceivePath(f)) continue;
        SCOPED_TRACE(f.object + "." + f.name);
        if (f.input) {
            ++inputs;
            continue;
        }
        ++calculated;
        EXPECT_FALSE(f.value.has_value());
        EXPECT_EQ(f.gap, FigureGap::kOff);
    }
    EXPECT_GT(calculated, 0);
    EXPECT_GT(inputs, 0);
    EXPECT_EQ(alone.Figure("RADIO_LINK.Link Margin"), std::nullopt);
    EXPECT_NE(alone.Figure("RADIO_LINK.Req'd Range"), std::nullopt);
    EXPECT_NE(alone.Figure("TRANSMITTER.PA Level"), std::nullopt);

    OpenedDesign both(GoldenBytes("lxq3683_fsk_transceiver.qel"));
    EXPECT_NE(both.Figure("RADIO_LINK.Link Margin"), std::nullopt);
}
