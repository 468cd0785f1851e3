// Designs as File > New makes them, kept under tests/data/golden/ with the
// hand-off files "Program" wrote for them: every later program opens each,
// saves it byte for byte the same and hands off the same register settings,
// and a design made again the same way saves as its file. (The LXQ3592 of the
// 868 MHz transmitter template cannot be programmed; its keys are kept all
// the same.)
//
// QEL_WRITE_GOLDEN=1 writes the files afresh; only ever from a program whose
// designs are known to be right. The files an earlier program wrote stay under
// golden/earlier/ and keep opening and saving as they were.

#include "app/child_frame.h"
#include "app/design_document.h"
#include "app/main_frame.h"
#include "app/studio_app.h"
#include "app/wizard/design_wizard_pages.h"
#include "chipdata/design_context.h"
#include "core/parameters/el_model.h"
#include "core/ui/text_logging_view.h"
#include "platform/file_io.h"
#include "res/command_ids.h"
#include "tests/app/studio_fixture.h"
#include "tests/app/wizard/wizard_test_helpers.h"
#include "tests/common/handoff_folder.h"

#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

// The folder the golden designs were saved and programmed in: the hand-off
// file holds the design's path.
const std::string kGoldenDesignFolder = "/tmp/qel_golden_designs/";
const std::string kGoldenFolder = std::string(QEL_TEST_DATA_DIR) + "/golden/";

std::string ReadBytes(const std::string& path) {
    auto bytes = ReadWholeFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<missing " + path + ">");
}

// Two files' bytes, told apart by size and first differing byte rather than printed.
::testing::AssertionResult SameBytes(const std::string& path, const std::string& goldenPath) {
    const std::string a = ReadBytes(path);
    const std::string b = ReadBytes(goldenPath);
    if (a == b) return ::testing::AssertionSuccess();
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return ::testing::AssertionFailure() << path << " (" << a.size() << " bytes) differs from " << goldenPath
                                         << " (" << b.size() << " bytes) from byte " << i;
}

// Lets the posted passes of an edit run.
void Settle() {
    for (int i = 0; i < 5; ++i)
        QTest::qWait(20);
}

struct GoldenDesigns : StudioFixture {
    GoldenDesigns() {
        tools = tooldir.path().toStdString() + "/";
        designs = designdir.path().toStdString() + "/";
    }

    void Start() {
        StartProgram();
        studio.App()->SetProgrammerFolder(tools);
        // File > New runs the wizard by its buttons: the template chosen,
        // then Next through every page and Finish on the chip page.
        WizardServices services;
        services.messages = &box;
        studio.Frame()->SetWizardRunner(
            std::make_unique<ScriptedWizardRunner>(services, [this](WizardPropSheet& w) {
                Click(w.button(QWizard::NextButton));
                ASSERT_EQ(w.currentId(), WIZ_PAGE_TEMPLATE);
                auto* page = static_cast<QELWizInitChipSel*>(w.FindPageById(WIZ_PAGE_TEMPLATE));
                const auto found =
                    page->Templates()->findItems(QString::fromStdString(wizardTemplate), Qt::MatchExactly);
                ASSERT_EQ(found.size(), 1) << wizardTemplate;
                page->Templates()->setCurrentItem(found[0]);
                while (w.currentId() != WIZ_PAGE_CHIP && w.button(QWizard::NextButton)->isEnabled())
                    Click(w.button(QWizard::NextButton));
                ASSERT_EQ(w.currentId(), WIZ_PAGE_CHIP) << wizardTemplate;
                Click(w.button(QWizard::FinishButton));
            }));
    }

    CChildFrame* FromTemplate(const std::string& name) {
        wizardTemplate = name;
        return studio.Frame()->OnFileNew();
    }

    // A user's choice in the parameter list.
    static void Choose(CChildFrame* child, int slot, const char* parameter, const char* option) {
        ELObject* object = child->Document()->Context().GetObject(slot);
        auto* model = object ? dynamic_cast<ELModel*>(object->FindChild(parameter)) : nullptr;
        ASSERT_NE(model, nullptr) << parameter;
        ASSERT_TRUE(model->ApplyUserText(option, true)) << parameter << " = " << option;
        Settle();
    }

    static std::string ChoiceText(CChildFrame* child, int slot, const char* parameter) {
        ELObject* object = child->Document()->Context().GetObject(slot);
        auto* model = object ? dynamic_cast<ELModel*>(object->FindChild(parameter)) : nullptr;
        return model ? model->NQStringSource::GetText() : std::string("<no ") + parameter + ">";
    }

    // "Program" on a saved design: the hand-off file it wrote, as though the
    // design were saved in the golden designs' folder.
    std::string Program(CChildFrame* child) {
        QELStudioDoc* doc = child->Document();
        std::string stem = doc->Context().GetChipName();
        stem = stem.substr(0, stem.find('-'));
        // The tool is there only for this "Program": a design opened or
        // made while it is would store its name.
        const std::string tool = tools + stem + "Prog";
        std::ofstream(tool) << "#!/bin/sh\ntrue\n";
        fs::permissions(tool, fs::perms::owner_all);
        doc->FindProgrammer();
        EXPECT_TRUE(doc->ProgrammerFound()) << doc->PathName();
        doc->OnProgram();
        fs::remove(tool);
        const std::string txt = doc->PathName().substr(0, doc->PathName().size() - 4) + ".txt";
        return AsMadeIn(ReadBytes(txt), designs, kGoldenDesignFolder);
    }

    QTemporaryDir tooldir;
    std::string tools;
    QTemporaryDir designdir;
    std::string designs;
    std::string wizardTemplate;
};

struct Golden {
    const char* name;
    std::function<CChildFrame*(GoldenDesigns&)> make;
};

DesignSpec Spec(const char* chip, int modulation, std::int32_t flags = 0) {
    DesignSpec spec;
    spec.chip = chip;
    spec.modulation = modulation;
    spec.extraFlags = flags;
    return spec;
}

const Golden kGoldens[] = {
    {"template_default", [](GoldenDesigns& f) { return f.FromTemplate("default"); }},
    {"template_433_ism_transceiver",
     [](GoldenDesigns& f) { return f.FromTemplate("433 MHz ISM Transceiver"); }},
    {"template_868_srd_transmitter",
     [](GoldenDesigns& f) { return f.FromTemplate("868 MHz SRD Transmitter"); }},
    {"lxq3683_fsk_transceiver", [](GoldenDesigns& f) { return f.NewDesign(Spec("LXQ3683", MOD_FSK)); }},
    {"lxq3683_ask_868_transmit_only",
     [](GoldenDesigns& f) { return f.NewDesign(Spec("LXQ3683", MOD_ASK, DS_TRANSMITTER_ONLY)); }},
    {"lxq3687_gfsk_433",
     [](GoldenDesigns& f) {
         // 433 MHz: the chip's VCO reaches it with an external inductor.
         WizardChoice choice;
         choice.firstCentre = 433.1e6;
         choice.lastCentre = 434.7e6;
         choice.modulation = MOD_GFSK;
         return f.studio.Frame()->NewDesign(WizardDesignSettings(ShippedChip("LXQ3687"), "LXQ3687", choice));
     }},
    {"analyser_preset_and_mask",
     [](GoldenDesigns& f) {
         CChildFrame* child = f.NewDesign(Spec("LXQ3683", MOD_FSK));
         // The preset brings its mask, "Carrier -20/-40 dBc".
         GoldenDesigns::Choose(child, kSlotSpectrumAnalyser, "Preset Test", "Carrier Relative Mask");
         EXPECT_EQ(GoldenDesigns::ChoiceText(child, kSlotSpectrumAnalyser, "Display Mask"),
                   "Carrier -20/-40 dBc");
         return child;
     }},
    {"built_loop_filter",
     [](GoldenDesigns& f) {
         CChildFrame* child = f.NewDesign(Spec("LXQ3683", MOD_FSK));
         f.studio.Frame()->RouteCommand(ID_BUILD_LOOP_FILTER);
         Settle();
         EXPECT_EQ(GoldenDesigns::ChoiceText(child, kSlotLoopFilter, "Specify"), "Components");
         return child;
     }},
};

} // namespace

TEST_F(GoldenDesigns, OpenSaveAndProgramAsTheDayTheyWereMade) {
    Start();
    const bool write = std::getenv("QEL_WRITE_GOLDEN") != nullptr;
    for (const Golden& g : kGoldens) {
        const std::string qel = kGoldenFolder + g.name + ".qel";
        const std::string txt = kGoldenFolder + g.name + ".txt";
        const std::string made = designs + g.name + ".qel";
        CChildFrame* fresh = g.make(*this);
        ASSERT_NE(fresh, nullptr) << g.name;
        EXPECT_FALSE(fresh->MessageWindow()->toPlainText().contains("Error"))
            << g.name << " is computed in error";
        ASSERT_TRUE(fresh->SaveTo(QString::fromStdString(made))) << g.name;
        if (write) {
            fs::copy_file(made, qel, fs::copy_options::overwrite_existing);
            std::ofstream(txt, std::ios::binary) << Program(fresh);
        }
        EXPECT_TRUE(SameBytes(made, qel)) << g.name << ": a new design no longer saves as its file";
        CloseDesign(fresh);

        // The kept file, opened from where it was made, as the user opens it.
        fs::copy_file(qel, made, fs::copy_options::overwrite_existing);
        CChildFrame* child = studio.Frame()->OpenDocumentFile(QString::fromStdString(made));
        ASSERT_NE(child, nullptr) << g.name;
        ASSERT_TRUE(child->SaveTo(QString::fromStdString(made))) << g.name;
        EXPECT_TRUE(SameBytes(made, qel)) << g.name << ": open and save changed the file";
        // The hand-off's keys as "Program" writes them, without its DOS line ends.
        std::string handOff = ReadBytes(txt);
        std::erase(handOff, '\r');
        EXPECT_EQ(AsMadeIn(child->Document()->BuildHandOffText(), designs, kGoldenDesignFolder), handOff)
            << g.name << ": the hand-off changed";
    }
}

// The same designs as an earlier program saved them, before the radio
// objects' parameters had help topics of their own: they still open, save
// byte for byte as they were and hand off the same settings.
TEST_F(GoldenDesigns, FilesOfAnEarlierProgramOpenAndSaveUnchanged) {
    Start();
    for (const Golden& g : kGoldens) {
        const std::string earlier = kGoldenFolder + "earlier/" + g.name + ".qel";
        const std::string made = designs + g.name + ".qel";
        fs::copy_file(earlier, made, fs::copy_options::overwrite_existing);
        CChildFrame* child = studio.Frame()->OpenDocumentFile(QString::fromStdString(made));
        ASSERT_NE(child, nullptr) << g.name;
        ASSERT_TRUE(child->SaveTo(QString::fromStdString(made))) << g.name;
        EXPECT_TRUE(SameBytes(made, earlier)) << g.name << ": open and save changed the file";
        std::string handOff = ReadBytes(kGoldenFolder + g.name + ".txt");
        std::erase(handOff, '\r');
        EXPECT_EQ(AsMadeIn(child->Document()->BuildHandOffText(), designs, kGoldenDesignFolder), handOff)
            << g.name << ": the hand-off changed";
        CloseDesign(child);
    }
}
