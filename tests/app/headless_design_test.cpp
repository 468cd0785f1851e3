// A design worked on with no window: opened from its file, wired and
// computed by the document alone, edited as the parameter list edits it, and
// recomputed when the deferred calls run, as the program's event loop runs
// them after each user action.

#include "app/design_document.h"
#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "core/network/results.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"
#include "platform/deferred_calls.h"
#include "platform/file_io.h"
#include "tests/common/design_fixture.h"
#include "tests/common/processor_time.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const std::string kGolden = std::string(QEL_TEST_DATA_DIR) + "/golden/lxq3683_fsk_transceiver.qel";

// The curve's value at f, interpolated on a logarithmic frequency axis; NaN
// outside the curve.
double ValueAt(NQResult* result, double f) {
    auto* real = dynamic_cast<NQRealResult*>(result);
    if (!real || !real->m_state || !real->GetRange()) return NAN;
    const NQRange& range = *real->GetRange();
    for (int i = 1; i < real->m_values.count && i < range.GetCount(); ++i) {
        const double f0 = range.ValueAt(i - 1), f1 = range.ValueAt(i);
        if (f < f0 || f > f1) continue;
        const double t = std::log(f / f0) / std::log(f1 / f0);
        return real->m_values[i - 1] + t * (real->m_values[i] - real->m_values[i - 1]);
    }
    return NAN;
}

std::vector<double> Values(NQResult* result) {
    auto* real = dynamic_cast<NQRealResult*>(result);
    if (!real) return {};
    return std::vector<double>(real->m_values.items, real->m_values.items + real->m_values.count);
}

struct HeadlessDesign : ::testing::Test {
    HeadlessDesign() : templates(&ShippedTemplates()), installed(&calls) {
        doc.SetMessageBox(&box);
        doc.SetMessageWindow(&log);
    }
    ScopedTemplateManager templates;
    DeferredCalls calls;
    ScopedDeferredCalls installed;
    // The kept transceiver design, read and opened as File > Open does.
    void OpenGolden() {
        auto bytes = ReadWholeFile(kGolden);
        ASSERT_TRUE(bytes) << kGolden;
        doc.LoadBytes(std::move(*bytes), kGolden);
        doc.OpenDesign();
        ASSERT_TRUE(doc.IsDesignOpen());
    }
    RecordingMessageBox box;
    RecordingMessageLog log;
    QELStudioDoc doc;
};

} // namespace

TEST_F(HeadlessDesign, LoopBandwidthEditRecomputesThePhaseNoiseWithNoWindow) {
    ASSERT_NO_FATAL_FAILURE(OpenGolden());

    NQResult* noise = doc.FindResultPath("FREQ_DOMAIN.OutputPhaseNoise", nullptr);
    NQResult* loopGain = doc.FindResultPath("FREQ_DOMAIN.LoopGain", nullptr);
    ASSERT_NE(noise, nullptr);
    ASSERT_NE(loopGain, nullptr);
    // Results asked for by name are filled by the pass that follows.
    calls.Flush();
    EXPECT_TRUE(box.Boxes().empty());
    EXPECT_EQ(doc.GetRecalcManager()->m_errorCount, 0);
    ELObject* filter = doc.Context().GetObject(kSlotLoopFilter);
    ASSERT_NE(filter, nullptr);
    ELDouble* bandwidth = filter->FindDouble("Loop Bandwidth");
    ASSERT_NE(bandwidth, nullptr);
    const double before = bandwidth->Value();
    ASSERT_GT(before, 0);
    // The filter is synthesised for its bandwidth: the open-loop gain
    // crosses 0 dB there.
    EXPECT_NEAR(ValueAt(loopGain, before), 0.0, 0.5);
    const std::vector<double> noiseBefore = Values(noise);
    ASSERT_GT(noiseBefore.size(), 10u);
    ASSERT_EQ(noise->m_state, 1);

    // The user types half the bandwidth into the parameter list.
    const double after = before / 2;
    ASSERT_EQ(bandwidth->ApplyUserValue(after, false, true), 1);
    EXPECT_EQ(Values(noise), noiseBefore) << "nothing is recomputed inside the edit";
    EXPECT_EQ(doc.IsModified(), 1);
    EXPECT_GE(calls.Flush(), 1);

    EXPECT_EQ(doc.GetRecalcManager()->m_errorCount, 0);
    EXPECT_NEAR(ValueAt(loopGain, after), 0.0, 0.5);
    EXPECT_GT(ValueAt(loopGain, before), -20.0) << "a narrower loop has less gain at the old bandwidth";
    EXPECT_LT(ValueAt(loopGain, before), -3.0);
    // The phase noise is recomputed over the sweep that follows the loop.
    EXPECT_EQ(noise->m_state, 1);
    EXPECT_NE(Values(noise), noiseBefore) << "the phase noise was not recomputed";
    ASSERT_NE(noise->GetRange(), nullptr);
    EXPECT_EQ(noise->GetRange()->GetCount(), loopGain->GetRange()->GetCount());
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "the design needed a window";
}

TEST_F(HeadlessDesign, ADesignAskingForAnEndlessTransientOpensWithinSecondsWithAWarning) {
    struct Case {
        const char* parameter;
        double stored;
        const char* warning;
    };
    const Case cases[] = {
        {"Stop Time", 1e245, "Stop Time limited to"},
        {"Max Timestep", 1e-300, "Max Timestep raised to"},
    };
    for (const Case& c : cases) {
        // The design as a received file may hold it: a value of the user's
        // that the list would never have taken.
        std::vector<BYTE> crafted;
        {
            auto bytes = ReadWholeFile(kGolden);
            ASSERT_TRUE(bytes) << kGolden;
            QELStudioDoc source;
            source.SetMessageBox(&box);
            source.LoadBytes(std::move(*bytes), kGolden);
            ELObject* transient = source.Context().GetObject(kSlotTimeDomain);
            ASSERT_NE(transient, nullptr);
            ELDouble* p = transient->FindDouble(c.parameter);
            ASSERT_NE(p, nullptr) << c.parameter;
            p->SetValue(c.stored, false);
            p->SetReferenceValue(c.stored);
            p->ModifyFlags(0, ELD_USER_VALUE | ELD_USER_ACCEPTED);
            crafted = source.StoreBytes();
        }
        QELStudioDoc opened;
        opened.SetMessageBox(&box);
        opened.SetMessageWindow(&log);
        log.ClearLog();
        const double start = ProcessorSeconds();
        opened.LoadBytes(std::move(crafted), "crafted.qel");
        opened.OpenDesign();
        calls.Flush();
        const double took = ProcessorSeconds() - start;
        ASSERT_TRUE(opened.IsDesignOpen()) << c.parameter;
        // No progress dialog is installed here: the run has to end on its own.
        EXPECT_LT(took, 30.0) << c.parameter;
        EXPECT_NE(log.Text().find(c.warning), std::string::npos) << log.Text();
        // A later pass that runs no transient (a sheet's result asked for)
        // clears the window and says the warning again.
        opened.GetRecalcManager()->Recalc(0);
        EXPECT_NE(log.Text().find(c.warning), std::string::npos) << log.Text();
    }
}

namespace {

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

// A sync word the shortened length no longer holds: the box once, when the
// edit causes it, then one standing line in the message window after every
// pass while the word does not fit, whatever else the user edits.
TEST_F(HeadlessDesign, ASyncWordThatNoLongerFitsIsSaidOnceAndThenStands) {
    ASSERT_NO_FATAL_FAILURE(OpenGolden());
    calls.Flush();
    ASSERT_TRUE(box.Boxes().empty());
    ELObject* sync = doc.Context().GetObject(kSlotSync);
    ELObject* link = doc.Context().GetObject(kSlotRadioLink);
    ELObject* packet = doc.Context().GetObject(kSlotPacketFormat);
    ASSERT_TRUE(sync && link && packet);
    ELDouble* length = sync->FindDouble("Word Length");
    ASSERT_NE(length, nullptr);
    ASSERT_EQ(length->Value(), 16);
    // Fourteen bits: they fit in 16, not in 12.
    ELModel* word = sync->FindModel("Sync Word");
    ASSERT_NE(word, nullptr);
    ASSERT_EQ(word->ApplyUserText("0x2DD4", true), 1);
    calls.Flush();

    const std::string message = "Sync Word has more than 12 bits\nExtra bits ignored";
    // In the window a message's second line is indented under its first.
    const std::string logged = "SYNC: Sync Word has more than 12 bits\n\tExtra bits ignored";
    auto boxes = [&] {
        std::size_t n = 0;
        for (const auto& shown : box.Boxes())
            n += shown.text == message ? 1 : 0;
        return n;
    };
    auto edit = [&](ELObject* object, const char* name, double value) {
        ELDouble* p = object->FindDouble(name);
        ASSERT_NE(p, nullptr) << name;
        ASSERT_EQ(p->ApplyUserValue(value, false, true), 1) << name;
        calls.Flush();
    };
    edit(sync, "Word Length", 12);
    EXPECT_EQ(boxes(), 1u);
    EXPECT_EQ(Occurrences(log.Text(), logged), 1u) << log.Text();
    // Three edits that leave the word as it is; the last recomputes the sync object itself.
    const struct {
        ELObject* object;
        const char* name;
        double value;
    } unrelated[] = {{link, "Fade Margin", 12}, {packet, "Payload Bits", 128}, {sync, "Errors Allowed", 1}};
    for (const auto& u : unrelated) {
        edit(u.object, u.name, u.value);
        EXPECT_EQ(boxes(), 1u) << u.name;
        EXPECT_EQ(Occurrences(log.Text(), logged), 1u) << u.name << "\n" << log.Text();
    }
    // The word fits again: the message goes.
    edit(sync, "Word Length", 16);
    EXPECT_EQ(Occurrences(log.Text(), "Sync Word has more than"), 0u) << log.Text();
    // And comes back, said again, when it no longer does.
    edit(sync, "Word Length", 12);
    EXPECT_EQ(boxes(), 2u);
    EXPECT_EQ(Occurrences(log.Text(), logged), 1u) << log.Text();
    EXPECT_EQ(box.Boxes().size(), 2u);
}
