// One edit path: a value typed into the parameter list's row, set with a
// batch run's --set and moved by a study comes to the same outcome in the
// same words: taken (and as what), refused in the row's own words, or no
// input in the design's present mode (and why).

#include "app/batch_run.h"
#include "app/command_line.h"
#include "chipdata/design_object.h"
#include "core/parameters/edit_list_model.h"
#include "core/parameters/el_double.h"
#include "tests/app/studio_fixture.h"
#include "tests/design/study_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

const char kTransceiver[] = "lxq3683_fsk_transceiver.qel";

struct EditCase {
    const char* what;
    const char* specify; // the loop filter's Specify mode set first; empty: the design's own
    const char* path;    // the parameter
    const char* typed;   // as the list and --set take it
    double number;       // as a study lists it, in the row's unit
    EditOutcome::Kind kind;
    const char* words; // what the outcome says (a part of it)
    double taken;      // the value the row holds after a taken edit
};

const EditCase kCases[] = {
    {"C1 under Bandwidth & Phase Margin", "", "LF_CPP_3C.C1", "1e-9", 1e-9, EditOutcome::kNotInput,
     "\"C1\" is not an input: calculated while Specify is Bandwidth & Phase Margin", 0},
    {"Loop Bandwidth under Components", "Components", "LF_CPP_3C.Loop Bandwidth", "20k", 20e3,
     EditOutcome::kNotInput, "\"Loop Bandwidth\" is not an input: calculated while Specify is Components", 0},
    {"the link margin, which the link computes", "", "RADIO_LINK.Link Margin", "3", 3, EditOutcome::kNotInput,
     "\"Link Margin\" is not an input: calculated by the design", 0},
    {"the PD frequency, which the plan sets", "", "PLL_VCO.PD Freq", "2M", 2e6, EditOutcome::kNotInput,
     "\"PD Frequency\" is not an input: set by the frequency plan", 0},
    {"a charge-pump current the chip does not offer", "", "PLL_VCO.Icp", "1m", 1e-3, EditOutcome::kRefused,
     "Not in the list: No entry of the list reads \"1.00mA\".", 0},
    {"a fractional preamble length", "", "PACKET_FORMAT.Preamble Length", "33.6", 33.6, EditOutcome::kTaken,
     "\"Preamble Length\" took 34bits, the nearest it holds to 33.6", 34},
    {"a negative range", "", "RADIO_LINK.Req'd Range", "-5", -5, EditOutcome::kRefused,
     "\"Required Range\" must be > 0", 0},
    {"a range of 0 m", "", "RADIO_LINK.Req'd Range", "0", 0, EditOutcome::kRefused,
     "\"Required Range\" must be > 0", 0},
    {"a negative loop bandwidth", "", "LF_CPP_3C.Loop Bandwidth", "-1000", -1000, EditOutcome::kRefused,
     "\"Loop Bandwidth\" must be > 0", 0},
    {"an input the propagation model ignores", "", "RADIO_LINK.Exponent", "2.5", 2.5, EditOutcome::kTaken,
     "\"Path Loss Exponent\" is ignored now: Used only when Propagation Model is \"Path Loss Exponent\".",
     2.5},
};

// The bytes of the kept transceiver design in the case's mode.
std::vector<BYTE> DesignOf(const EditCase& c) {
    if (!*c.specify) return GoldenBytes(kTransceiver);
    return EditedBytes(kTransceiver, {{"LF_CPP_3C.Specify", c.specify}});
}

// The error tips the list shows.
struct Tips : IEdListObserver {
    void ShowErrorTip(const RECT&, const TipMessage& tip) override { shown.push_back(tip); }
    std::vector<TipMessage> shown;
};

// The list's typed path: the text committed in the row's value cell, as
// the cell's editor commits it. The outcome's kind, its words as the tip
// says them, and the value the row holds after.
struct ListAnswer {
    EditOutcome::Kind kind;
    std::string words;
    double value;
};

ListAnswer TypeInList(const EditCase& c) {
    ScopedTemplateManager templates(&ShippedTemplates());
    DeferredCalls calls;
    ScopedDeferredCalls installed(&calls);
    RecordingMessageBox box;
    RecordingMessageLog log;
    EdListModel list;
    Tips tips;
    list.AddObserver(&tips);
    QELStudioDoc doc(&box);
    doc.SetEditList(&list);
    doc.LoadBytes(DesignOf(c), "design.qel");
    doc.SetMessageWindow(&log);
    doc.OpenDesign();
    SettleDesign(calls, doc);
    auto* p = dynamic_cast<ELDouble*>(FindDesignParameter(doc.Context(), c.path));
    EXPECT_NE(p, nullptr) << c.path;
    if (!p || !p->GetRow() || !p->GetRow()->GetTextCell()) return {EditOutcome::kRefused, "no row", 0};
    ELStringSubItem* cell = p->GetRow()->GetTextCell();
    // The list opens an editor exactly on the rows that are inputs now.
    EXPECT_EQ(cell->IsEditable(), c.kind != EditOutcome::kNotInput);
    const bool taken = cell->CommitEdit(c.typed);
    SettleDesign(calls, doc);
    list.RemoveObserver(&tips);
    if (taken) return {EditOutcome::kTaken, "", p->Value()};
    std::string words;
    if (!tips.shown.empty()) {
        const TipMessage& tip = tips.shown.back();
        words = tip.title.empty() ? tip.text : tip.title + ": " + tip.text;
        while (!words.empty() && (words.back() == '\n' || words.back() == ' '))
            words.pop_back();
        for (char& ch : words)
            if (ch == '\n') ch = ' ';
    }
    return {words.find("is not an input") != std::string::npos ? EditOutcome::kNotInput
                                                               : EditOutcome::kRefused,
            words, p->Value()};
}

struct EditOutcomes : ::testing::Test {
    FreshConfig config;
    ScopedTemplateManager templates{&ShippedTemplates()};
    QTemporaryDir dir;

    // --set on the case's design: the exit code and the error stream.
    int Set(const EditCase& c, std::string& said) {
        const std::string file = dir.filePath(QStringLiteral("design.qel")).toStdString();
        const std::vector<BYTE> bytes = DesignOf(c);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        const StudioCommandLine line =
            ParseCommandLine({"qelstudio", "--batch", QString::fromStdString(file), "--set",
                              QString::fromStdString(std::string(c.path) + "=" + c.typed)});
        std::ostringstream out, err;
        const int exit = RunBatch(line, out, err);
        said = err.str();
        return exit;
    }
};

TEST_F(EditOutcomes, TheListSetAndAStudyInputGiveTheSameOutcomeInTheSameWords) {
    for (const EditCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // The list.
        const ListAnswer list = TypeInList(c);
        EXPECT_EQ(list.kind, c.kind);
        if (c.kind == EditOutcome::kTaken) {
            EXPECT_DOUBLE_EQ(list.value, c.taken);
        } else {
            EXPECT_NE(list.words.find(c.words), std::string::npos) << list.words;
        }

        // --set: exit 2 with the words on a refusal; a note on a value taken as another.
        std::string said;
        const int exit = Set(c, said);
        EXPECT_EQ(exit, c.kind == EditOutcome::kTaken ? kBatchAllWell : kBatchError) << said;
        const std::string set = std::string("--set ") + c.path + "=" + c.typed + ": ";
        EXPECT_NE(said.find(set + c.words), std::string::npos) << said;
        if (c.kind != EditOutcome::kTaken) {
            EXPECT_NE(said.find(set + list.words), std::string::npos) << "the list said: " << list.words;
        }

        // A study with the value as its one point: refused at set-up in the
        // same words, or run with the value taken and the words noted once.
        DesignStudy study;
        StudyInput input;
        input.path = c.path;
        input.range.scale = StudyRange::kList;
        input.range.values = {c.number};
        study.inputs = {input};
        study.figures = {"RADIO_LINK.Link Margin"};
        const StudyOutcome outcome = StudyRun::RunHere(DesignOf(c), study, nullptr);
        const std::string head = std::string("Input ") + c.path + ": ";
        if (c.kind == EditOutcome::kTaken) {
            EXPECT_EQ(outcome.refusal, "");
            ASSERT_EQ(outcome.samples.size(), 1u);
            EXPECT_EQ(outcome.samples[0].messageId, 0u);
            ASSERT_EQ(outcome.setupNotes.size(), 1u);
            EXPECT_EQ(outcome.setupNotes[0], head + c.words);
            EXPECT_NE(said.find(set + c.words), std::string::npos);
        } else {
            EXPECT_EQ(outcome.refusal, head + list.words);
            EXPECT_TRUE(outcome.samples.empty());
        }
    }
}

} // namespace
