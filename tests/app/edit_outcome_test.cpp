// One edit path: a value typed into the parameter list's row, set with a
// batch run's --set and listed in a study comes to the same outcome: taken
// (and as what), refused in the row's own words, or no input in the
// design's present mode (and why). A script sees no row, so its bare
// number is in the row's own unit where the row reads one in the prefix
// group it shows (Idle/Rx Time 0.02: the row 20 us, a script 20 ms), and
// its refusals name a unit they do not know where the row keeps its
// "Unexpected symbols".

#include "app/batch_run.h"
#include "app/command_line.h"
#include "chipdata/design_object.h"
#include "core/parameters/edit_list_model.h"
#include "core/parameters/el_double.h"
#include "design/design_table.h"
#include "tests/app/studio_fixture.h"
#include "tests/design/study_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kTransceiver[] = "lxq3683_fsk_transceiver.qel";

struct EditCase {
    const char* what;
    const char* specify; // the loop filter's Specify mode set first; empty: the design's own
    const char* path;    // the parameter
    const char* typed;   // as the list, --set and a study's list take it
    EditOutcome::Kind kind;
    const char* words;     // what a script's outcome says (a part of it)
    const char* listWords; // what the row says where it differs on purpose; null: the same
    double listTaken;      // the value the row holds after a taken edit
    double scriptTaken;    // the value --set and a study leave
};

const EditCase kCases[] = {
    {"C1 under Bandwidth & Phase Margin", "", "LF_CPP_3C.C1", "1e-9", EditOutcome::kNotInput,
     "\"C1\" is not an input: calculated while Specify is Bandwidth & Phase Margin", nullptr, 0, 0},
    {"Loop Bandwidth under Components", "Components", "LF_CPP_3C.Loop Bandwidth", "20k",
     EditOutcome::kNotInput, "\"Loop Bandwidth\" is not an input: calculated while Specify is Components",
     nullptr, 0, 0},
    {"the link margin, which the link computes", "", "RADIO_LINK.Link Margin", "3", EditOutcome::kNotInput,
     "\"Link Margin\" is not an input: calculated by the design", nullptr, 0, 0},
    {"the PD frequency, which the plan sets", "", "PLL_VCO.PD Freq", "2M", EditOutcome::kNotInput,
     "\"PD Frequency\" is not an input: set by the frequency plan", nullptr, 0, 0},
    // Beyond the chip's currents: a script's 9 is 9 A, the row's 9 mA (it
    // shows mA, and no entry starts with 9); both are refused naming the entries.
    {"a charge-pump current beyond the chip's", "", "PLL_VCO.Icp", "9", EditOutcome::kRefused,
     "Not in the list: No entry of the list is near 9 A: its entries are 637uA, 1.27mA, 1.91mA, 2.55mA, "
     "3.19mA, 3.82mA, 4.46mA, 5.10mA.",
     "Not in the list: No entry of the list reads \"9.00mA\": its entries are 637uA, 1.27mA, 1.91mA, 2.55mA, "
     "3.19mA, 3.82mA, 4.46mA, 5.10mA.",
     0, 0},
    {"a fractional preamble length", "", "PACKET_FORMAT.Preamble Length", "33.6", EditOutcome::kTaken,
     "\"Preamble Length\" took 34bits, the nearest it holds to 33.6bits", nullptr, 34, 34},
    {"a negative range", "", "RADIO_LINK.Req'd Range", "-5", EditOutcome::kRefused,
     "\"Required Range\" must be > 0", nullptr, 0, 0},
    {"a range of 0 m", "", "RADIO_LINK.Req'd Range", "0", EditOutcome::kRefused,
     "\"Required Range\" must be > 0", nullptr, 0, 0},
    {"a negative loop bandwidth", "", "LF_CPP_3C.Loop Bandwidth", "-1000", EditOutcome::kRefused,
     "\"Loop Bandwidth\" must be > 0", nullptr, 0, 0},
    {"an input the propagation model ignores", "", "RADIO_LINK.Exponent", "2.5", EditOutcome::kTaken,
     "\"Path Loss Exponent\" is ignored now: Used only when Propagation Model is \"Path Loss Exponent\".",
     nullptr, 2.5, 2.5},
    // The row shows milliseconds and reads a bare 0.02 in them; a script
    // reads it in seconds.
    {"a bare number on a row that shows a prefix", "", "POWER_CONS.Idle/Rx Time", "0.02", EditOutcome::kTaken,
     "", nullptr, 20e-6, 20e-3},
    {"a loop bandwidth with its letter and unit", "", "LF_CPP_3C.Loop Bandwidth", "30kHz",
     EditOutcome::kTaken, "", nullptr, 30e3, 30e3},
    // The row names what it could not read from where it stopped (after
    // the "f" it took for femto); a script names the unit it does not know.
    {"a unit no row reads", "", "RADIO_LINK.Req'd Range", "5furlongs", EditOutcome::kRefused,
     "Syntax Error: \"furlongs\" is no unit of this value, which is in m",
     "Syntax Error: Unexpected symbols: urlongs", 0, 0},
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

TEST_F(EditOutcomes, TheListSetAndAStudyInputComeToTheSameOutcome) {
    for (const EditCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string listWords = c.listWords ? c.listWords : c.words;
        // The list.
        const ListAnswer list = TypeInList(c);
        EXPECT_EQ(list.kind, c.kind);
        if (c.kind == EditOutcome::kTaken) {
            EXPECT_NEAR(list.value, c.listTaken, 1e-12 * c.listTaken);
        } else {
            EXPECT_NE(list.words.find(listWords), std::string::npos) << list.words;
        }

        // --set: exit 2 with the words on a refusal; a note on a value taken as another.
        std::string said;
        const int exit = Set(c, said);
        EXPECT_EQ(exit, c.kind == EditOutcome::kTaken ? kBatchAllWell : kBatchError) << said;
        const std::string set = std::string("--set ") + c.path + "=" + c.typed + ": ";
        if (*c.words) {
            EXPECT_NE(said.find(set + c.words), std::string::npos) << said;
        } else {
            EXPECT_EQ(said.find(set), std::string::npos) << said;
        }
        if (c.kind != EditOutcome::kTaken && !c.listWords) {
            EXPECT_NE(said.find(set + list.words), std::string::npos) << "the list said: " << list.words;
        }

        // A study listing the value as its one point, written as typed:
        // refused at set-up in the script's words, or run with the value
        // taken (the table's input column holding what the row took) and
        // the words noted once.
        std::string why;
        const std::optional<DesignStudy> study =
            ReadDesignStudy(std::string("kind sweep\ninput ") + c.path + " = list " + c.typed +
                                "\nfigure RADIO_LINK.Link Margin\n",
                            why);
        ASSERT_TRUE(study) << why;
        const StudyOutcome outcome = StudyRun::RunHere(DesignOf(c), *study, nullptr);
        const std::string head = std::string("Input ") + c.path + ": ";
        if (c.kind == EditOutcome::kTaken) {
            EXPECT_EQ(outcome.refusal, "");
            ASSERT_EQ(outcome.samples.size(), 1u);
            EXPECT_EQ(outcome.samples[0].messageId, 0u);
            ASSERT_EQ(outcome.samples[0].inputs.size(), 1u);
            EXPECT_NEAR(outcome.samples[0].inputs[0], c.scriptTaken, 1e-12 * c.scriptTaken);
            if (*c.words) {
                ASSERT_EQ(outcome.setupNotes.size(), 1u);
                EXPECT_EQ(outcome.setupNotes[0], head + c.words);
            } else {
                EXPECT_TRUE(outcome.setupNotes.empty());
            }
            // --set left the same value: the design it wrote says so.
            OpenedDesign set(DesignOf(c));
            set.Type(c.path, c.typed);
            EXPECT_NEAR(set.Figure(c.path).value_or(NAN), c.scriptTaken, 1e-12 * c.scriptTaken);
        } else {
            EXPECT_EQ(outcome.refusal.rfind(head + c.words, 0), 0u) << outcome.refusal;
            EXPECT_TRUE(outcome.samples.empty());
        }
    }
}

// A script's number on a list row is a value, in --set and in a study's
// list alike: the entry of that value, else the entry nearest to it while
// the number lies within a step of the list's ends (said with both values
// and the unit), else refused naming the entries. The PA Level's 63
// entries run from -16 to 13 dBm in steps of 29/62 dB; the chip's eight
// charge-pump currents from 637 uA to 5.10 mA.
TEST_F(EditOutcomes, AListRowTakesTheEntryNearestToAScriptsNumber) {
    const char* const paRange = "its 63 entries run from -16.00dBm to 13.00dBm.";
    const std::string currents =
        "its entries are 637uA, 1.27mA, 1.91mA, 2.55mA, 3.19mA, 3.82mA, 4.46mA, 5.10mA.";
    const struct {
        const char* path;
        const char* text;
        double taken;      // NaN: refused
        double tolerance;  // of the value shown
        std::string words; // what --set and the study say; empty: nothing
    } cases[] = {
        {"TRANSMITTER.PA Level", "-1", -1.03, 0.005,
         "\"PA Level\" took -1.03dBm, the entry nearest to -1dBm"},
        {"TRANSMITTER.PA Level", "-2", -1.97, 0.005,
         "\"PA Level\" took -1.97dBm, the entry nearest to -2dBm"},
        {"TRANSMITTER.PA Level", "5", 5.05, 0.005, "\"PA Level\" took 5.05dBm, the entry nearest to 5dBm"},
        {"TRANSMITTER.PA Level", "5dBm", 5.05, 0.005, "\"PA Level\" took 5.05dBm, the entry nearest to 5dBm"},
        {"TRANSMITTER.PA Level", "5e0", 5.05, 0.005, "\"PA Level\" took 5.05dBm, the entry nearest to 5dBm"},
        // The last entry, 13.00 dBm, as written; 0.50 dB beyond it is more
        // than the 0.468 dB step beside it.
        {"TRANSMITTER.PA Level", "13", 13, 0.005, ""},
        {"TRANSMITTER.PA Level", "13.4", 13, 0.005,
         "\"PA Level\" took 13.00dBm, the entry nearest to 13.4dBm"},
        {"TRANSMITTER.PA Level", "13.5", NAN, 0,
         std::string("Not in the list: No entry of the list is near 13.5dBm: ") + paRange},
        {"TRANSMITTER.PA Level", "-30", NAN, 0,
         std::string("Not in the list: No entry of the list is near -30dBm: ") + paRange},
        {"PLL_VCO.Icp", "6", NAN, 0, "Not in the list: No entry of the list is near 6 A: " + currents},
        {"PLL_VCO.Icp", "1", NAN, 0, "Not in the list: No entry of the list is near 1 A: " + currents},
        {"PLL_VCO.Icp", "5.1m", 5.10e-3, 0.005e-3,
         "\"Charge-Pump Current\" took 5.10mA, the entry nearest to 5.1mA"},
        {"PLL_VCO.Icp", "0.0051", 5.10e-3, 0.005e-3,
         "\"Charge-Pump Current\" took 5.10mA, the entry nearest to 5.1mA"},
        {"PLL_VCO.Icp", "1m", 1.27e-3, 0.005e-3,
         "\"Charge-Pump Current\" took 1.27mA, the entry nearest to 1mA"},
        {"SPEC_ANALYSER.Num Traces", "50", 64, 0, "\"Num Traces\" took 64, the entry nearest to 50"},
        {"SPEC_ANALYSER.Num Traces", "64", 64, 0, ""},
        // Single blanks: the row writes 100 Hz with the blank of its letter.
        {"SPEC_ANALYSER.RBW", "90", 100, 0, "\"RBW\" took 100 Hz, the entry nearest to 90 Hz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + "=" + c.text);
        const EditCase edit{
            "", "",      c.path, c.text, std::isnan(c.taken) ? EditOutcome::kRefused : EditOutcome::kTaken,
            "", nullptr, 0,      0};
        std::string said;
        const int exit = Set(edit, said);
        EXPECT_EQ(exit, std::isnan(c.taken) ? kBatchError : kBatchAllWell) << said;
        const std::string set = std::string("--set ") + c.path + "=" + c.text + ": ";
        if (c.words.empty()) {
            EXPECT_EQ(said.find(set), std::string::npos) << said;
        } else {
            EXPECT_NE(said.find(set + c.words + "\n"), std::string::npos) << said;
        }

        std::string why;
        const std::optional<DesignStudy> study =
            ReadDesignStudy(std::string("kind sweep\ninput ") + c.path + " = list " + c.text +
                                "\nfigure RADIO_LINK.Link Margin\n",
                            why);
        ASSERT_TRUE(study) << why;
        const StudyOutcome outcome = StudyRun::RunHere(GoldenBytes(kTransceiver), *study, nullptr);
        const std::string head = std::string("Input ") + c.path + ": ";
        if (std::isnan(c.taken)) {
            EXPECT_EQ(outcome.refusal, head + c.words);
            continue;
        }
        EXPECT_EQ(outcome.refusal, "");
        ASSERT_EQ(outcome.samples.size(), 1u);
        EXPECT_NEAR(outcome.samples[0].inputs[0], c.taken, c.tolerance);
        EXPECT_EQ(outcome.setupNotes,
                  c.words.empty() ? std::vector<std::string>{} : std::vector<std::string>{head + c.words});
        // --set left the very entry the study ran at.
        OpenedDesign typed(GoldenBytes(kTransceiver));
        typed.Type(c.path, c.text);
        EXPECT_EQ(typed.Figure(c.path).value_or(NAN), outcome.samples[0].inputs[0]);
    }
}

// The whole family: every list row of numbers in every template takes a
// script's number that is one of its entries as that very entry, unsaid,
// and a number a quarter of the way to the next entry as the nearer entry,
// said with both values.
TEST_F(EditOutcomes, EveryListRowOfEveryTemplateTakesTheEntryNearestToAScriptsNumber) {
    for (const char* golden :
         {"template_default.qel", "template_433_ism_transceiver.qel", "template_868_srd_transmitter.qel"}) {
        OpenedDesign design(GoldenBytes(golden));
        int rows = 0;
        for (const DesignObjectEntry& entry : DesignObjectTable()) {
            ELObject* object = design.doc.Context().GetObject(entry.slot);
            if (!object) continue;
            for (const ELParameterRow& row : object->GetParameterRows()) {
                auto* p = dynamic_cast<ELDouble*>(row.parameter);
                if (!p || !p->HasFlag(ELD_CHOICES) || p->GetChoiceValues().count < 2 ||
                    !p->WhyNotInput().empty())
                    continue;
                ++rows;
                std::vector<double> entries(p->GetChoiceValues().begin(), p->GetChoiceValues().end());
                std::sort(entries.begin(), entries.end());
                entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    SCOPED_TRACE(std::string(golden) + " " + p->RowName() + " " + std::to_string(entries[i]));
                    const EditOutcome exact = p->Edit(EditValue::ScriptNumber(entries[i]), false);
                    EXPECT_TRUE(exact.Taken()) << exact.Words();
                    EXPECT_EQ(exact.takenAs, "");
                    if (i + 1 == entries.size()) continue;
                    const double between = entries[i] + (entries[i + 1] - entries[i]) / 4;
                    const EditOutcome near = p->Edit(EditValue::ScriptNumber(between), false);
                    ASSERT_TRUE(near.Taken()) << near.Words();
                    EXPECT_EQ(near.takenAs, p->ValueWords(entries[i]));
                    EXPECT_TRUE(near.takenEntry);
                }
            }
        }
        EXPECT_GT(rows, 3) << golden;
    }
}

// The row keeps its drop-down's type-ahead: there the entry is seen
// highlighted before it is taken. Its refusal names the value as the row
// writes it, with no blank before it, and the entries.
TEST_F(EditOutcomes, TheRowTypedAtKeepsItsTypeAhead) {
    const struct {
        const char* path;
        const char* typed;
        double taken; // NaN: refused
        const char* words;
    } cases[] = {
        // The first entry that starts with "-1".
        {"TRANSMITTER.PA Level", "-1", -16, ""},
        {"PLL_VCO.Icp", "1m", NAN,
         "Not in the list: No entry of the list reads \"1.00mA\": its entries are 637uA,"},
        {"SPEC_ANALYSER.Span", "400k", NAN, "Not in the list: No entry of the list reads \"400kHz\": its "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " typed " + c.typed);
        const EditCase edit{
            "", "",      c.path, c.typed, std::isnan(c.taken) ? EditOutcome::kRefused : EditOutcome::kTaken,
            "", nullptr, 0,      0};
        const ListAnswer row = TypeInList(edit);
        EXPECT_EQ(row.kind, edit.kind);
        if (std::isnan(c.taken)) {
            EXPECT_EQ(row.words.rfind(c.words, 0), 0u) << row.words;
        } else {
            EXPECT_EQ(row.value, c.taken);
        }
    }
}

} // namespace
