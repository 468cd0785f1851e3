// The design's values as the user meets them in the parameter list: which
// are the user's to type, how they read, the band the design names, the rows
// a task unfolds, and designs saved before the templates said all this.

#include "app/design_document.h"
#include "app/task_mode.h"
#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "core/parameters/edit_list_model.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"
#include "core/parameters/template_links.h"
#include "core/parameters/templates.h"
#include "linksim/packet_format.h"
#include "platform/file_io.h"
#include "res/command_ids.h"
#include "synth/vco.h"
#include "tests/app/studio_fixture.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Key = std::pair<std::string, std::string>; // object type name, parameter name

// Whether the user can type into a parameter's value cell in the list.
bool CellEditable(ELVariable& v) {
    EdListRow* row = v.GetRow();
    ELStringSubItem* cell = row ? row->GetTextCell() : nullptr;
    return cell && cell->IsEditable();
}

std::string Text(ELVariable& v) {
    if (auto* d = dynamic_cast<ELDouble*>(&v)) return d->NQStringSource::GetText();
    if (auto* m = dynamic_cast<ELModel*>(&v)) return m->NQStringSource::GetText();
    return {};
}

// Every parameter of every design object of a document, by type and name.
std::map<Key, ELVariable*> Parameters(QELStudioDoc& doc) {
    std::map<Key, ELVariable*> out;
    for (int slot = 0; slot < kDesignSlotCount; ++slot) {
        ELObject* o = doc.Context().GetObject(slot);
        if (!o) continue;
        for (NQSymbol* p = o->FirstChild(); p; p = o->NextChild(p))
            if (p->IsVariable()) out[{o->GetName(), p->GetName()}] = static_cast<ELVariable*>(p);
    }
    return out;
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 20000) {
    for (int waited = 0; waited < timeoutMs && !condition(); waited += 10)
        QTest::qWait(10);
    return condition();
}

// What the user may type in a new 868 MHz FSK transceiver design (LXQ3683).
// The program's values (chip data, the frequency plan, results) are read-only;
// linkable values are computed until the user types one of their own.
const std::map<Key, bool>& EditableInNewDesign() {
    static const std::map<Key, bool> table = {
        {{"WIZ_DATA", "QEL Chip"}, false},
        {{"WIZ_DATA", "Frequency"}, false},
        {{"WIZ_DATA", "Min Freq"}, false}, // the wizard's band and rate: Design Properties
        {{"WIZ_DATA", "Max Freq"}, false},
        {{"WIZ_DATA", "Channel Spc"}, false},
        {{"WIZ_DATA", "Data Rate"}, false},
        {{"WIZ_DATA", "Modulation"}, true},
        {{"WIZ_DATA", "Actual Depth"}, false},
        {{"WIZ_DATA", "Desired Depth"}, true},
        {{"WIZ_DATA", "Actual Dev."}, false},
        {{"WIZ_DATA", "Modulation Index"}, false},
        {{"WIZ_DATA", "Desired Dev."}, true},
        {{"WIZ_DATA", "BT"}, false}, // its row is hidden
        {{"WIZ_DATA", "alpha"}, true},
        {{"WIZ_DATA", "Baseband Coding"}, true},
        {{"CRYSTAL_OSC", "Frequency"}, false}, // the frequency plan's
        {{"CRYSTAL_OSC", "Stability"}, true},
        {{"CRYSTAL_OSC", "Startup Time"}, true},
        {{"PLL_VCO", "Design Freq"}, true},
        {{"PLL_VCO", "R Counter"}, false},
        {{"PLL_VCO", "Ref Doubler"}, false},
        {{"PLL_VCO", "PD Freq"}, false},
        {{"PLL_VCO", "Icp"}, true},
        {{"PLL_VCO", "Phase Noise FOM"}, false}, // the chip's figure
        {{"PLL_VCO", "Band"}, true},
        {{"PLL_VCO", "VCO Adjust"}, true},
        {{"VCO", "Tuning Band"}, false}, // a VCO without bands
        {{"VCO", "Divider N"}, false},   // the frequency plan's
        {{"VCO", "Lext"}, true},
        {{"LF_CPP_3C", "Specify"}, true},
        {{"LF_CPP_3C", "Loop Bandwidth"}, true},
        {{"LF_CPP_3C", "Phase Margin"}, true},
        {{"LF_CPP_3C", "Zero Loc."}, false},
        {{"LF_CPP_3C", "Pole Loc."}, false},
        {{"LF_CPP_3C", "Last Pole"}, true},
        {{"LF_CPP_3C", "C1"}, false},
        {{"LF_CPP_3C", "C2"}, false},
        {{"LF_CPP_3C", "C3"}, false},
        {{"LF_CPP_3C", "R1"}, false},
        {{"LF_CPP_3C", "R2"}, true},
        {{"LOCK_DETECT", "Type"}, true},
        {{"LOCK_DETECT", "R20"}, true},
        {{"LOCK_DETECT", "R21"}, true},
        {{"LOCK_DETECT", "C20"}, true},
        {{"LOCK_DETECT", "Vd"}, true},
        {{"LOCK_DETECT", "Vcc"}, true},
        {{"OUTPUT_MATCHING", "Type"}, false},
        {{"OUTPUT_MATCHING", "L31"}, false},
        {{"OUTPUT_MATCHING", "L32"}, false},
        {{"OUTPUT_MATCHING", "L33"}, false},
        {{"OUTPUT_MATCHING", "L34"}, false},
        {{"OUTPUT_MATCHING", "C31"}, false},
        {{"OUTPUT_MATCHING", "C32"}, false},
        {{"OUTPUT_MATCHING", "C33"}, false},
        {{"OUTPUT_MATCHING", "C34"}, false},
        {{"OUTPUT_MATCHING", "C35"}, false},
        {{"OUTPUT_MATCHING", "C36"}, false},
        {{"TRANSMITTER", "PA Level"}, true},
        {{"TRANSMITTER", "PA Level(Low)"}, false},
        {{"TRANSMITTER", "Antenna Gain"}, true},
        {{"TRANSMITTER", "Filter Loss"}, true},
        {{"TRANSMITTER", "Data Pattern"}, true},
        {{"RECEIVER", "Receiver"}, false},
        {{"RECEIVER", "Antenna Gain"}, true},
        {{"RECEIVER", "Filter Loss"}, true},
        {{"RECEIVER", "IF Frequency"}, false},
        {{"RECEIVER", "IF Bandwidth"}, true},
        {{"RECEIVER", "Rx Mode"}, true},
        {{"RECEIVER", "LNA Mode"}, false},
        {{"RECEIVER", "LNA Gain"}, false},
        {{"RECEIVER", "Mixer Linearity"}, false},
        {{"RECEIVER", "Sensitivity"}, true},
        {{"RECEIVER", "Input IP3"}, false},
        {{"RECEIVER", "Rx Current"}, false},
        {{"RECEIVER", "Demodulator"}, true},
        {{"FREQUENCY", "Frequency"}, true},
        {{"FREQUENCY", "INT"}, true},
        {{"FREQUENCY", "FRAC"}, true},
        {{"SPEC_ANALYSER", "Spect. Analyzer"}, true},
        {{"SPEC_ANALYSER", "Preset Test"}, true},
        {{"SPEC_ANALYSER", "Window"}, true}, // its row is hidden
        {{"SPEC_ANALYSER", "RBW"}, true},
        {{"SPEC_ANALYSER", "Span"}, true},
        {{"SPEC_ANALYSER", "Detector"}, true},
        {{"SPEC_ANALYSER", "Num Traces"}, true},
        {{"SPEC_ANALYSER", "Video Filter"}, true},
        {{"SPEC_ANALYSER", "Configuration"}, true},
        {{"SPEC_ANALYSER", "Distance"}, true},
        {{"SPEC_ANALYSER", "Measurement"}, true},
        {{"SPEC_ANALYSER", "Rel. Level"}, true},
        {{"SPEC_ANALYSER", "Signal Level"}, true},
        {{"SPEC_ANALYSER", "containing"}, true},
        {{"SPEC_ANALYSER", "Channel Spc"}, true},
        {{"SPEC_ANALYSER", "Channel Width"}, true},
        {{"SPEC_ANALYSER", "Display Mask"}, true},
        {{"FREQ_DOMAIN", "Fmin"}, true},
        {{"FREQ_DOMAIN", "Fmax"}, true},
        {{"FREQ_DOMAIN", "Pts/Decade"}, true},
        {{"TIME_DOMAIN", "Transient Sim."}, true},
        {{"TIME_DOMAIN", "Lock Time"}, true},
        {{"TIME_DOMAIN", "Frequency"}, true},
        {{"TIME_DOMAIN", "Old Freq"}, true},
        {{"TIME_DOMAIN", "New Freq"}, true},
        {{"TIME_DOMAIN", "Max Timestep"}, true},
        {{"TIME_DOMAIN", "Stop Time"}, true},
        {{"PACKET_FORMAT", "Data Format"}, false},
        {{"PACKET_FORMAT", "Freq Offset"}, true},
        {{"PACKET_FORMAT", "Preamble Len"}, true},
        {{"PACKET_FORMAT", "Payload Bits"}, true},
        {{"PACKET_FORMAT", "Checksum Bits"}, true},
        {{"PACKET_FORMAT", "Analysis BER"}, true},
        {{"SYNC", "Auto Sync"}, false},
        {{"SYNC", "Sync Detection"}, true},
        {{"SYNC", "Word Length"}, true},
        {{"SYNC", "Sync Word"}, true},
        {{"SYNC", "Errors Allowed"}, true},
        {{"POWER_CONS", "Power Cons"}, false},
        {{"POWER_CONS", "Model"}, true},
        {{"POWER_CONS", "Sleep Time"}, true},
        {{"POWER_CONS", "Sleep Current"}, true},
        {{"POWER_CONS", "Idle/Rx Time"}, true},
        {{"POWER_CONS", "Idle/RxA Time"}, true},
        {{"POWER_CONS", "Idle/Rx Current"}, true},
        {{"POWER_CONS", "Transmit Time"}, true},
        {{"POWER_CONS", "Transmit Current"}, true},
        {{"POWER_CONS", "Battery Cap."}, true},
        {{"RADIO_LINK", "Radio Link"}, false},
        {{"RADIO_LINK", "Prop. Model"}, true},
        {{"RADIO_LINK", "Tx height"}, true},
        {{"RADIO_LINK", "Rx height"}, true},
        {{"RADIO_LINK", "Exponent"}, true},
        {{"RADIO_LINK", "Req'd Range"}, true},
        {{"RADIO_LINK", "Fade Margin"}, true},
        {{"RADIO_LINK", "Link Margin"}, false}, // the budget's result
        {{"RADIO_LINK", "Max Range"}, false},   // where the margin runs out
    };
    return table;
}

void ExpectEditable(QELStudioDoc& doc, const std::map<Key, bool>& expected, const std::string& state) {
    for (const auto& [key, v] : Parameters(doc)) {
        const auto it = expected.find(key);
        if (it == expected.end()) continue;
        EXPECT_EQ(CellEditable(*v), it->second) << state << ": " << key.first << " \"" << key.second << "\"";
    }
}

struct DesignInputs : StudioFixture {
    DesignInputs() { StartProgram(); }
    QELStudioDoc* New(const DesignSpec& spec) {
        CChildFrame* child = NewDesign(spec);
        EXPECT_NE(child, nullptr);
        return child ? child->Document() : nullptr;
    }
    // Saves the active design and opens the file again.
    QELStudioDoc* Reopen(const QString& name) {
        const QString path = dir.filePath(name);
        CChildFrame* saved = studio.Frame()->ActiveChild();
        EXPECT_TRUE(saved->SaveTo(path));
        CloseDesign(saved);
        CChildFrame* child = studio.Frame()->OpenDocumentFile(path);
        EXPECT_NE(child, nullptr);
        return child ? child->Document() : nullptr;
    }
    QTemporaryDir dir;
};

} // namespace

// Every parameter of every design object is in the table, and the cell the
// user types into is editable exactly as the table says; states that change
// what the user sets (the loop filter's "Specify", ASK, a transmit-only design,
// a measurement preset) follow.
TEST_F(DesignInputs, EveryParameterIsEditableExactlyWhenItIsTheUsers) {
    QELStudioDoc* doc = New(DesignSpec{"LXQ3683"});
    ASSERT_NE(doc, nullptr);
    const auto& table = EditableInNewDesign();
    std::set<Key> seen;
    for (const auto& [key, v] : Parameters(*doc)) {
        seen.insert(key);
        EXPECT_TRUE(table.count(key)) << key.first << " \"" << key.second << "\" is not in the table";
    }
    for (const auto& [key, editable] : table)
        EXPECT_TRUE(seen.count(key)) << key.first << " \"" << key.second << "\" is no parameter";
    ExpectEditable(*doc, table, "new design");
    // The template of every design object names exactly these parameters.
    for (int slot = 0; slot < kDesignSlotCount; ++slot) {
        ELObject* o = doc->Context().GetObject(slot);
        const ELObjTemplate* t = o ? o->GetObjectTemplate() : nullptr;
        if (!t) continue;
        for (const ELTemplate* d = t->GetFirst(); d; d = d->GetNext())
            if (d->GetType() != ELT_FORMAT) {
                EXPECT_TRUE(table.count({t->GetName(), d->GetVariableName()})) << d->GetVariableName();
            }
    }
    // The VCO's phase-noise model is the chip's: it has no rows in the list.
    auto* vco = dynamic_cast<ELO_VCO*>(doc->Context().GetObject(kSlotVCO));
    ASSERT_NE(vco, nullptr);
    ELObject& noise = vco->GetPhaseNoise();
    for (NQSymbol* p = noise.FirstChild(); p; p = noise.NextChild(p))
        if (p->IsVariable()) {
            EXPECT_EQ(static_cast<ELVariable*>(p)->GetRow(), nullptr) << p->GetName();
        }

    // "Build" turns the loop filter to its parts: they are typed, the loop figures computed.
    doc->OnCommand(ID_BUILD_LOOP_FILTER);
    ExpectEditable(*doc,
                   {{{"LF_CPP_3C", "Loop Bandwidth"}, false},
                    {{"LF_CPP_3C", "Phase Margin"}, false},
                    {{"LF_CPP_3C", "Last Pole"}, false},
                    {{"LF_CPP_3C", "C1"}, true},
                    {{"LF_CPP_3C", "C2"}, true},
                    {{"LF_CPP_3C", "C3"}, true},
                    {{"LF_CPP_3C", "R1"}, true},
                    {{"LF_CPP_3C", "R2"}, true}},
                   "parts typed");
    auto* specify = static_cast<ELModel*>(Parameters(*doc)[{"LF_CPP_3C", "Specify"}]);
    ASSERT_TRUE(specify->ApplyUserText("Zero & Poles", true));
    ExpectEditable(*doc,
                   {{{"LF_CPP_3C", "Loop Bandwidth"}, false},
                    {{"LF_CPP_3C", "Zero Loc."}, true},
                    {{"LF_CPP_3C", "Pole Loc."}, true},
                    {{"LF_CPP_3C", "Last Pole"}, true},
                    {{"LF_CPP_3C", "C1"}, false},
                    {{"LF_CPP_3C", "R2"}, true}},
                   "zero and poles typed");
    // A preset measures as its standard says: its settings are locked.
    auto* preset = static_cast<ELModel*>(Parameters(*doc)[{"SPEC_ANALYSER", "Preset Test"}]);
    ASSERT_TRUE(preset->ApplyUserText("Occupied BW 99%", true));
    ExpectEditable(*doc,
                   {{{"SPEC_ANALYSER", "RBW"}, false},
                    {{"SPEC_ANALYSER", "Span"}, false},
                    {{"SPEC_ANALYSER", "Measurement"}, false},
                    {{"SPEC_ANALYSER", "containing"}, false}},
                   "preset");

    DesignSpec ask{"LXQ3683"};
    ask.modulation = MOD_ASK;
    ask.modulationDepth = 50;
    QELStudioDoc* askDoc = New(ask);
    ASSERT_NE(askDoc, nullptr);
    ExpectEditable(*askDoc,
                   {{{"TRANSMITTER", "PA Level"}, true},
                    {{"TRANSMITTER", "PA Level(Low)"}, false}, // follows the depth
                    {{"RECEIVER", "Demodulator"}, false}},     // ASK has one demodulator
                   "ASK");
    const Key low{"TRANSMITTER", "PA Level(Low)"};
    EXPECT_TRUE(Parameters(*askDoc)[low]->GetRow()->IsVisible());

    DesignSpec transmitter{"LXQ3649"};
    transmitter.extraFlags = DS_TRANSMITTER_ONLY;
    QELStudioDoc* txDoc = New(transmitter);
    ASSERT_NE(txDoc, nullptr);
    ExpectEditable(*txDoc, {{{"POWER_CONS", "Model"}, false}, {{"POWER_CONS", "Battery Cap."}, true}},
                   "transmit only");
}

// Values read with the digits they need, in the list, after reopening and in
// the texts that quote them.
TEST_F(DesignInputs, ValuesReadWithTheirDigits) {
    QELStudioDoc* doc = New(DesignSpec{"LXQ3683"});
    ASSERT_NE(doc, nullptr);
    auto params = Parameters(*doc);
    EXPECT_EQ(Text(*params[{"WIZ_DATA", "Actual Depth"}]), "100.0%") << "new design";

    struct Case {
        Key parameter;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {{"WIZ_DATA", "Modulation Index"}, 1.27, "1.27"},
        {{"WIZ_DATA", "Modulation Index"}, 0.62, "0.62"},
        {{"WIZ_DATA", "Modulation Index"}, 1.0, "1.00"},
        {{"PACKET_FORMAT", "Analysis BER"}, 0.001, "0.001"},
        {{"PACKET_FORMAT", "Analysis BER"}, 1e-5, "1e-05"},
        {{"PACKET_FORMAT", "Analysis BER"}, 2.5e-4, "0.00025"},
        {{"LF_CPP_3C", "C1"}, 4.7e-9, "4.70nF"},
        {{"LF_CPP_3C", "R1"}, 6.8e3, "6.80kOhm"},
        {{"RADIO_LINK", "Fade Margin"}, 12.5, "12.5dB"},
        {{"RECEIVER", "Filter Loss"}, 0.0, "0.0dB"},
        {{"POWER_CONS", "Battery Cap."}, 0.22, " 220mAh"},
        {{"PLL_VCO", "Phase Noise FOM"}, -212.0, "-212.0dBc/Hz"},
    };
    for (const Case& c : cases) {
        auto* p = dynamic_cast<ELDouble*>(params[c.parameter]);
        ASSERT_NE(p, nullptr) << c.parameter.second;
        p->SetValue(c.value, true);
        EXPECT_EQ(Text(*p), c.text) << c.parameter.second << " " << c.value;
    }
    // The packet sheet quotes the analysis BER as the list shows it.
    auto* ber = static_cast<ELDouble*>(params[{"PACKET_FORMAT", "Analysis BER"}]);
    ASSERT_TRUE(ber->ApplyUserValue(0.001, true, true));
    auto* packet = dynamic_cast<ELOPacketFormat*>(doc->Context().GetObject(kSlotPacketFormat));
    ASSERT_NE(packet, nullptr);
    ASSERT_TRUE(WaitUntil([packet] {
        return packet->m_errorAnalysis.m_lines.count > 1 &&
               packet->m_errorAnalysis.m_lines[1].text == "Error Analysis at BER = 0.001";
    })) << packet->m_errorAnalysis.m_lines[1].text;

    QELStudioDoc* reopened = Reopen("digits.qel");
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(Text(*Parameters(*reopened)[{"WIZ_DATA", "Actual Depth"}]), "100.0%") << "reopened";
    EXPECT_EQ(Text(*Parameters(*reopened)[{"PACKET_FORMAT", "Analysis BER"}]), "0.001") << "reopened";
}

// Designs saved before the templates gave these values their editable flag and
// digits open with their inputs editable and their values read right; the
// first save writes them so, and save, open, save is byte-identical from there.
TEST_F(DesignInputs, DesignsOfThePreviousFormatOpenEditableAndSaveStably) {
    struct Case {
        const char* file;
        std::map<Key, bool> editable;
        std::map<Key, std::string> texts;
    };
    const Case cases[] = {
        {"lxq3683_fsk_868.qel",
         EditableInNewDesign(),
         {{{"WIZ_DATA", "Frequency"}, "868 MHz"},
          {{"WIZ_DATA", "Modulation Index"}, "4.17"},
          {{"WIZ_DATA", "Actual Depth"}, "100.0%"},
          {{"PACKET_FORMAT", "Analysis BER"}, "0.001"},
          {{"LF_CPP_3C", "C1"}, "3.31nF"},
          {{"RADIO_LINK", "Fade Margin"}, "10.0dB"}}},
        {"lxq3649_ask_transmitter.qel",
         {{{"POWER_CONS", "Model"}, false},
          {{"POWER_CONS", "Battery Cap."}, true},
          {{"TRANSMITTER", "PA Level"}, true},
          {{"TRANSMITTER", "PA Level(Low)"}, false},
          {{"WIZ_DATA", "Desired Depth"}, true},
          {{"CRYSTAL_OSC", "Stability"}, true}},
         {{{"WIZ_DATA", "Actual Depth"}, "50.3%"}, {{"TRANSMITTER", "Antenna Gain"}, "0.0dB"}}},
    };
    for (const Case& c : cases) {
        const QString file = QString(QEL_TEST_DATA_DIR) + "/designs/" + c.file;
        CChildFrame* child = studio.Frame()->OpenDocumentFile(file);
        ASSERT_NE(child, nullptr) << c.file;
        ExpectEditable(*child->Document(), c.editable, c.file);
        auto params = Parameters(*child->Document());
        for (const auto& [key, text] : c.texts)
            EXPECT_EQ(Text(*params[key]), text) << c.file << ": " << key.second;
        const QString first = dir.filePath(QString("first_") + c.file);
        const QString second = dir.filePath(QString("second_") + c.file);
        ASSERT_TRUE(child->SaveTo(first));
        CloseDesign(child);
        CChildFrame* reopened = studio.Frame()->OpenDocumentFile(first);
        ASSERT_NE(reopened, nullptr);
        ExpectEditable(*reopened->Document(), c.editable, std::string("saved again: ") + c.file);
        ASSERT_TRUE(reopened->SaveTo(second));
        EXPECT_EQ(ReadWholeFile(first.toStdString()), ReadWholeFile(second.toStdString())) << c.file;
    }
}

// Whether a choice selects blocks of its template is the template's to say.
// A damaged file marking the receiver's "Rx Mode", which the receiver selects
// itself while its rows are bound, once rebound the receiver from inside its
// own binding until the stack ran out.
TEST_F(DesignInputs, AChoiceAFileMarksAsSelectingBlocksOpensAsAPlainChoice) {
    ASSERT_NE(New(DesignSpec{}), nullptr);
    ELModel* mode =
        studio.Frame()->ActiveChild()->Document()->Context().GetObject(kSlotReceiver)->FindModel("Rx Mode");
    ASSERT_NE(mode, nullptr);
    const std::string text = mode->NQStringSource::GetText();
    ASSERT_FALSE(text.empty());
    mode->ModifyFlags(0, ELM_SWITCH);
    QELStudioDoc* doc = Reopen("marked.qel");
    ASSERT_NE(doc, nullptr);
    ELModel* reopened = doc->Context().GetObject(kSlotReceiver)->FindModel("Rx Mode");
    ASSERT_NE(reopened, nullptr);
    EXPECT_FALSE(reopened->HasFlag(ELM_SWITCH));
    EXPECT_EQ(reopened->NQStringSource::GetText(), text);
    EXPECT_EQ(doc->GetRecalcManager()->m_errorCount, 0);
}

// "Frequency Band" names the band that holds the design's channels, and none
// when no band does.
TEST_F(DesignInputs, FrequencyBandIsTheBandOfTheChannels) {
    struct Case {
        double firstCentre;
        double lastCentre;
        double spacing;
        const char* band;
    };
    const Case cases[] = {
        {433.0625e6, 434.7775e6, 25e3, "433 MHz"}, // the whole ISM band, 433.05 to 434.79 MHz
        {868.05e6, 868.55e6, 100e3, "868 MHz"},
        {915e6, 915e6, 200e3, "915 MHz"},
        {315e6, 315e6, 100e3, "315 MHz"},
        {433.92e6, 434.92e6, 100e3, ""}, // runs out of the 433 MHz band
        {600e6, 600e6, 100e3, ""},
    };
    // OOK: the object computes no deviation, so no frequency plan is asked of these bands.
    DesignSpec ook{"LXQ3683"};
    ook.modulation = MOD_OOK;
    QELStudioDoc* doc = New(ook);
    ASSERT_NE(doc, nullptr);
    QELDesignContext& context = doc->Context();
    ELVariable* band = Parameters(*doc)[{"WIZ_DATA", "Frequency"}];
    EXPECT_EQ(Text(*band), "868 MHz") << "the new design's band";
    for (const Case& c : cases) {
        DesignSettings& s = context.GetSettings();
        s.firstChannelCentre = c.firstCentre;
        s.lastChannelCentre = c.lastCentre;
        s.lowerBandEdge = c.firstCentre - c.spacing / 2;
        s.upperBandEdge = c.lastCentre + c.spacing / 2;
        s.flags |= DS_FULL_RECALC;
        context.GetObject(kSlotWizData)->Recalculate(nullptr, 1);
        s.flags &= ~DS_FULL_RECALC;
        EXPECT_EQ(Text(*band), c.band) << c.firstCentre << " to " << c.lastCentre;
    }
}

// A task unfolds the rows it is about and folds the others away, whatever
// the loop filter's "Specify" and in a transmit-only design.
TEST_F(DesignInputs, TasksShowTheRowsThatMatterInEveryState) {
    struct Task {
        const char* name;
        std::vector<Key> shown;
        std::vector<Key> folded;
    };
    const Key loopBandwidth{"LF_CPP_3C", "Loop Bandwidth"}, c1{"LF_CPP_3C", "C1"}, r2{"LF_CPP_3C", "R2"},
        icp{"PLL_VCO", "Icp"}, paLevel{"TRANSMITTER", "PA Level"}, rbw{"SPEC_ANALYSER", "RBW"},
        range{"RADIO_LINK", "Req'd Range"}, fade{"RADIO_LINK", "Fade Margin"},
        sensitivity{"RECEIVER", "Sensitivity"}, payload{"PACKET_FORMAT", "Payload Bits"},
        ber{"PACKET_FORMAT", "Analysis BER"}, wordLength{"SYNC", "Word Length"},
        battery{"POWER_CONS", "Battery Cap."}, sleep{"POWER_CONS", "Sleep Time"};
    const std::vector<Task> transceiverTasks = {
        {"PLLDesign", {loopBandwidth, c1, r2, icp}, {range, battery, rbw}},
        {"TxSpectrum", {paLevel, rbw}, {loopBandwidth, range}},
        {"LinkBudget", {range, fade, sensitivity, paLevel}, {loopBandwidth, battery}},
        {"PacketSync", {payload, ber, wordLength}, {range, rbw}},
        {"PowerBudget", {battery, sleep}, {range, loopBandwidth}},
    };
    auto check = [](QELStudioDoc& doc, const std::vector<Task>& tasks, const std::string& state) {
        auto params = Parameters(doc);
        for (const Task& t : tasks) {
            doc.Tasks().OnLinkChosen(t.name);
            for (const Key& k : t.shown) {
                EXPECT_TRUE(params[k]->GetRow()->IsShown()) << state << ", " << t.name << ": " << k.second;
            }
            for (const Key& k : t.folded) {
                EXPECT_FALSE(params[k]->GetRow()->IsShown()) << state << ", " << t.name << ": " << k.second;
            }
        }
    };
    QELStudioDoc* doc = New(DesignSpec{"LXQ3683"});
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetTaskMode(), 1);
    check(*doc, transceiverTasks, "bandwidth and phase margin typed");
    doc->OnCommand(ID_BUILD_LOOP_FILTER);
    check(*doc, transceiverTasks, "parts typed");

    DesignSpec transmitter{"LXQ3649"};
    transmitter.extraFlags = DS_TRANSMITTER_ONLY;
    QELStudioDoc* txDoc = New(transmitter);
    ASSERT_NE(txDoc, nullptr);
    // The tasks its Tasks page offers; the receiver's rows stay away.
    check(*txDoc,
          {{"PLLDesign", {loopBandwidth, c1, icp}, {battery, sensitivity}},
           {"TxSpectrum", {paLevel, rbw}, {loopBandwidth, sensitivity}},
           {"PowerBudget", {battery, sleep}, {loopBandwidth, sensitivity, range}}},
          "transmit only");
}

namespace {

// The first row an object's template put in the list; null for none.
EdListRow* FirstRow(QELStudioDoc& doc, int slot) {
    ELObject* o = doc.Context().GetObject(slot);
    ELTemplateBlockLink* link = o ? o->GetTemplateLink() : nullptr;
    if (!link || link->GetLinks().GetCount() == 0) return nullptr;
    return link->GetLinks()[0].row;
}

} // namespace

// The VCO's rows unfold from the PLL's "Design Frequency"; every other
// object's rows start at the top of its group.
TEST_F(DesignInputs, VcoRowsSitUnderThePllsFirstRow) {
    QELStudioDoc* doc = New(DesignSpec{"LXQ3683"});
    ASSERT_NE(doc, nullptr);
    EdListRow* pll = FirstRow(*doc, kSlotPLL);
    EdListRow* vco = FirstRow(*doc, kSlotVCO);
    ASSERT_NE(pll, nullptr);
    ASSERT_NE(vco, nullptr);
    EXPECT_EQ(pll->caption, "Design Frequency");
    EXPECT_EQ(vco->GetParent(), pll);
    for (int slot : {kSlotWizData, kSlotCrystal, kSlotPLL, kSlotLoopFilter, kSlotTransmitter, kSlotFrequency,
                     kSlotTimeDomain, kSlotRadioLink})
        if (EdListRow* row = FirstRow(*doc, slot)) {
            EXPECT_EQ(row->GetParent(), nullptr) << row->caption;
        }
}
