// Every label a design object declares names a component of the shipped
// drawing it binds to, in the designs the objects make: a label whose
// component a drawing lacks is bound to nothing and stays blank, with no word
// to anyone. The designs run over every shipped chip, both kinds of design,
// every lock-detect kind, every duty-cycle model and every propagation model;
// each declared label is shown in at least one of them.

#include "design/design_table.h"

#include "views/schematic/block_schematic.h"
#include "views/schematic/schematic_lib.h"

#include "core/parameters/el_model.h"
#include "tests/common/design_fixture.h"
#include "tests/views/schematic/staged_libraries.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Whether the drawing holds a component under that link name.
bool Draws(const NQSubSchematic& drawing, const std::string& component) {
    for (DrawObject* o = drawing.objects.head; o; o = o->m_pNext)
        if (o->GetTypeCode() == kSchematicComponent &&
            static_cast<SchematicComponent*>(o)->GetLinkName() == component)
            return true;
    return false;
}

// How a label is named in the test's messages: its object and component.
std::string LabelName(const ELObject& object, const ELLabelRow& row) {
    return object.GetName() + std::string(" label \"") + row.component + "\"";
}

// The drawings a design's labels bind to: the staged libraries' (installed
// for the block schematic), or a replacement of one of them by name.
struct Drawings : StagedLibraries {
    const NQSubSchematic* Find(const std::string& name, bool chip) const {
        if (auto it = replaced.find(name); it != replaced.end()) return it->second;
        return (chip ? chips : symbols).Find(name.c_str());
    }

    std::map<std::string, const NQSubSchematic*> replaced;
};

// A choice the user makes in an object after the design is made.
struct UserChoice {
    int slot;
    const char* choice;
    const char* option;
};

// One design the objects are asked to make.
struct DesignCase {
    std::string chip;
    bool transmitterOnly = false;
    int lockDetectKind = LOCK_DETECT_NONE;
    std::int32_t flags = 0;
    std::optional<UserChoice> choice = std::nullopt; // none: the design's own
};

// Every object of the design table in one design, the slow transient and
// analyser switched off, with the block schematic the design would show.
class LabelledDesign {
public:
    explicit LabelledDesign(const Drawings& drawings) : m_drawings(drawings) {
        CreateDesignObjects(f.doc, *f.context);
        ConnectDesign(*f.context);
        for (const auto& [slot, choice] : {std::pair{kSlotTimeDomain, "Transient Sim."},
                                           std::pair{kSlotSpectrumAnalyser, "Spect. Analyzer"}})
            if (ELModel* off = f.context->GetObject(slot)->FindModel(choice)) off->SelectId(0);
    }

    // Makes the design, then answers a line for each label it shows (or
    // hides) that names no component of its drawing; every label shown is
    // noted in `shown`.
    std::vector<std::string> Check(const DesignCase& c, std::set<std::string>* shown = nullptr) {
        DesignSpec spec{c.chip};
        spec.lockDetectKind = c.lockDetectKind;
        spec.extraFlags = c.flags | (c.transmitterOnly ? DS_TRANSMITTER_ONLY : 0);
        std::unique_ptr<DesignSettings> settings = SettingsFor(spec);
        if (c.chip == "LXQ3687") {
            // 315 MHz channels with the VCO at twice that, which its VCO
            // reaches only on its external inductor.
            settings->firstChannelCentre = 314.95e6;
            settings->lastChannelCentre = 315.05e6;
            settings->lowerBandEdge = 314.9e6;
            settings->upperBandEdge = 315.1e6;
            settings->vcoDivider = 2;
        }
        f.NewDesign(std::move(settings));
        if (c.choice) {
            ELModel* model = f.context->GetObject(c.choice->slot)->FindModel(c.choice->choice);
            EXPECT_EQ(model->ApplyUserText(c.choice->option, true), 1) << c.choice->option;
            model->ModifyFlags(0, ELM_USER_CHOICE);
            f.RecalcAll();
        }
        block.UpdateFromSettings(f.context->GetSettings());

        std::vector<std::string> problems;
        for (const ELObject* object : f.context->GetObjects()) {
            if (!object) continue;
            for (const ELLabelRow& row : object->GetLabelRows()) {
                if (row.mode == kLabelLeftAlone) continue;
                const std::string label = LabelName(*object, row);
                std::string drawing;
                bool chip = false;
                if (row.drawing) {
                    drawing = row.drawing->m_text;
                } else {
                    for (int part = 0; part < QELSchematic::kPartCount; ++part)
                        if (QELSchematic::kFoundBit[static_cast<std::size_t>(part)] == row.schematicPart) {
                            drawing = block.names[static_cast<std::size_t>(part)];
                            chip = part == QELSchematic::kChip;
                        }
                }
                const NQSubSchematic* found = drawing.empty() ? nullptr : m_drawings.Find(drawing, chip);
                if (!found) {
                    problems.push_back(label + " binds to no shipped drawing (\"" + drawing + "\")");
                    continue;
                }
                // A hidden label may name a part the drawing does not have
                // (the external inductor of the chips without one).
                if (row.mode == kLabelHidden) continue;
                if (shown) shown->insert(label);
                if (!Draws(*found, row.component))
                    problems.push_back(label + " names no component of " + drawing);
            }
        }
        return problems;
    }

    // Every label the objects declare.
    std::set<std::string> Declared() const {
        std::set<std::string> labels;
        for (const ELObject* object : f.context->GetObjects())
            if (object)
                for (const ELLabelRow& row : object->GetLabelRows())
                    labels.insert(LabelName(*object, row));
        return labels;
    }

    DesignFixture f;
    QELSchematic block{&f.doc};

private:
    const Drawings& m_drawings;
};

// A copy of a library drawing whose component carries another link name.
struct RenamedCopy {
    RenamedCopy(const NQSubSchematic& original, const std::string& component) {
        drawing.CopyObjectsFrom(original);
        for (DrawObject* o = drawing.objects.head; o; o = o->m_pNext) {
            if (o->GetTypeCode() != kSchematicComponent) continue;
            auto* c = static_cast<SchematicComponent*>(o);
            if (c->GetLinkName() != component) continue;
            c->linkLabel = component + " (renamed)";
            c->flags |= SchematicComponent::kFlagHasLinkLabel;
            ++renamed;
        }
    }
    NQSubSchematic drawing;
    int renamed = 0;
};

TEST(DeclaredLabels, EveryLabelNamesAComponentOfItsShippedDrawing) {
    Drawings drawings;
    ASSERT_EQ(drawings.symbols.openFailed + drawings.chips.openFailed, 0);
    LabelledDesign design(drawings);
    std::vector<DesignCase> cases;
    for (const auto& [chip, data] : ShippedChips())
        for (bool transmitterOnly : {false, true})
            for (int kind = LOCK_DETECT_NONE; kind <= LOCK_DETECT_DIGITAL; ++kind)
                cases.push_back({chip, transmitterOnly, kind});
    cases.push_back({"LXQ3687", false, LOCK_DETECT_NONE, DS_VCO_OPTION});
    for (const char* model : {"Tx and Rx", "Rx, Tx and Rx", "Tx only"})
        cases.push_back({"LXQ3683", false, LOCK_DETECT_NONE, 0, UserChoice{kSlotPowerCons, "Model", model}});
    for (const char* propagation : {"Free Space", "Two Ray", "Path Loss Exponent"})
        cases.push_back(
            {"LXQ3683", false, LOCK_DETECT_NONE, 0, UserChoice{kSlotRadioLink, "Prop. Model", propagation}});
    ASSERT_GE(cases.size(), 60u);

    std::set<std::string> shown;
    for (const DesignCase& c : cases) {
        SCOPED_TRACE(c.chip + (c.transmitterOnly ? " transmitter" : " transceiver") + ", lock detect " +
                     std::to_string(c.lockDetectKind) +
                     (c.choice ? std::string(", ") + c.choice->option : ""));
        EXPECT_EQ(design.Check(c, &shown), std::vector<std::string>{});
    }
    // Each label is shown somewhere, and so was checked against its drawing.
    for (const std::string& label : design.Declared())
        EXPECT_TRUE(shown.count(label)) << label << " is never shown";
    EXPECT_GT(shown.size(), 30u);
}

TEST(DeclaredLabels, AComponentRenamedInItsDrawingIsNamed) {
    struct Case {
        const char* drawing;
        const char* component;
        DesignCase design;
        const char* problem;
    };
    const Case cases[] = {
        // A timing diagram a result names.
        {"PC_Tx", "Tx", {"LXQ3683", true}, "POWER_CONS label \"Tx\" names no component of PC_Tx"},
        // A part of the block schematic.
        {"CPP_3C", "R2", {"LXQ3683"}, "LF_CPP_3C label \"R2\" names no component of CPP_3C"},
        {"AnLockDetectOD",
         "C20",
         {"LXQ3683", false, LOCK_DETECT_OPEN_DRAIN},
         "LOCK_DETECT label \"C20\" names no component of AnLockDetectOD"},
    };
    Drawings drawings;
    LabelledDesign design(drawings);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drawing);
        ASSERT_EQ(design.Check(c.design), std::vector<std::string>{}) << "as shipped";
        const NQSubSchematic* original = drawings.symbols.Find(c.drawing);
        ASSERT_NE(original, nullptr);
        RenamedCopy copy(*original, c.component);
        ASSERT_EQ(copy.renamed, 1);
        drawings.replaced[c.drawing] = &copy.drawing;
        EXPECT_EQ(design.Check(c.design), std::vector<std::string>{c.problem});
        drawings.replaced.clear();
    }
}

} // namespace
