#pragma once
// A design of a chosen shipped chip for tests of the design objects: a
// workbook document with a message box and message log, the shipped object
// templates, a design context with recording views and dialogs, and the
// objects a test adds to their slots. The design is applied as File > New
// does (pending settings, ApplyDesign (1), a full pass with DS_FULL_RECALC).
//
//   DesignFixture f;
//   auto& pll = f.Add<ELO_PLL>(kSlotPLL);
//   f.NewDesign(DesignSpec{"LXQ3683"});
//   EXPECT_GT(pll.m_pdFreq.Value(), 0);

#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "chipdata/design_seams.h"
#include "chipdata/design_stand_ins.h"
#include "core/network/workbook_doc.h"
#include "core/parameters/string_source.h"
#include "core/parameters/templates.h"
#include "design/design_slots.h"
#include "platform/file_io.h"
#include "platform/recorders.h"
#include "tests/chipdata/shipped_chips.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

// The design's views: the settings the block schematic was updated from,
// and the objects that told them their labels changed.
class RecordingDesignViews : public IDesignViews {
public:
    void UpdateFromSettings(const DesignSettings& settings) override {
        ++m_updates;
        m_lockDetectKind = settings.lockDetectKind;
    }
    void OnLabelsChanged(const ELObject& object) override { ++m_labelChanges[&object]; }

    int Updates() const { return m_updates; }
    int LastLockDetectKind() const { return m_lockDetectKind; }
    // How often the object told the views that its labels changed.
    int LabelChanges(const ELObject& object) const {
        auto it = m_labelChanges.find(&object);
        return it == m_labelChanges.end() ? 0 : it->second;
    }

private:
    int m_updates = 0;
    int m_lockDetectKind = -1;
    std::map<const ELObject*, int> m_labelChanges;
};

// The options dialog and the frequency worksheet, answered by the test.
class RecordingDesignDialogs : public IDesignDialogs {
public:
    bool RunOptionsDialog(int& word) override {
        ++optionsRuns;
        if (!optionsConfirm) return false;
        word = optionsAnswer;
        return true;
    }
    bool RunFrequencyWizard(ChipConfig& config) override {
        ++wizardRuns;
        return wizard ? wizard(config) : false;
    }

    int optionsRuns = 0;
    bool optionsConfirm = true;
    int optionsAnswer = 1;
    int wizardRuns = 0;
    std::function<bool(ChipConfig&)> wizard;
};

// What a new design asks for; the band is the planner tests' band of the chip.
struct DesignSpec {
    std::string chip = "LXQ3683";
    int modulation = MOD_FSK;
    double dataRate = 9600.0;
    double deviation = 20e3;
    double modulationDepth = 100.0;
    double crystal = 10e6;       // Hz, given (DS_CRYSTAL_GIVEN); 0 for none
    double setupFrequency = 1e6; // Hz, PD target
    int lockDetectKind = LOCK_DETECT_NONE;
    std::int32_t extraFlags = 0;
};

// The shipped templates, read once per test program.
inline ELObjTemplateManager& ShippedTemplates() {
    static ELObjTemplateManager* manager = [] {
        auto* m = new ELObjTemplateManager;
        m->LoadFile(InstallFolder() + "res/templates.dat");
        return m;
    }();
    return *manager;
}

// The definitions of a template that make a variable; format rows only nest
// the edit list's rows.
inline int VariableDefinitionCount(const ELObjTemplate& t) {
    int n = 0;
    for (const ELTemplate* d = t.GetFirst(); d; d = d->GetNext())
        n += d->GetType() != ELT_FORMAT ? 1 : 0;
    return n;
}

// What the wizard is told for a design: its chip's band and the signal asked for.
inline WizardChoice ChoiceFor(const DesignSpec& spec) {
    const PlanBand band = BandFor(spec.chip);
    WizardChoice choice;
    choice.firstCentre = band.firstCentre;
    choice.lastCentre = band.lastCentre;
    choice.spacing = spec.chip == "LXQ3643" ? 25e3 : 100e3;
    choice.vcoDivider = band.vcoDivider;
    choice.modulation = spec.modulation;
    choice.dataRate = spec.dataRate;
    choice.deviation = spec.deviation;
    choice.modulationDepth = spec.modulationDepth;
    choice.crystal = spec.crystal;
    choice.setupFrequency = spec.setupFrequency;
    choice.lockDetectKind = spec.lockDetectKind;
    choice.extraFlags = spec.extraFlags;
    return choice;
}

// A fresh settings record for the chip and band of a spec, as the wizard leaves it.
inline std::unique_ptr<DesignSettings> SettingsFor(const DesignSpec& spec) {
    return WizardDesignSettings(ShippedChip(spec.chip), spec.chip, ChoiceFor(spec));
}

class DesignFixture {
public:
    DesignFixture() : m_templates(&ShippedTemplates()) {
        doc.SetMessageBox(&box);
        doc.SetMessageWindow(&log);
        context = std::make_unique<QELDesignContext>(&doc);
        context->SetViews(&views);
        context->SetDialogs(&dialogs);
    }
    ~DesignFixture() {
        // The objects belong to the document; the context goes first, as it
        // only refers to them.
        context.reset();
        doc.ReleaseChildren();
    }
    DesignFixture(const DesignFixture&) = delete;
    DesignFixture& operator=(const DesignFixture&) = delete;

    // Builds a design object as the document does: child of the document,
    // bound to its template, then placed.
    template <class T> T& Add(int slot, bool userOfContext = true) {
        auto* object = new T(*context);
        doc.AddChild(object);
        object->AttachTemplate();
        object->Refresh(0);
        Place(*object, slot, userOfContext);
        return *object;
    }
    // Puts an object into its slot, a user of the context. Its inputs and
    // those of the objects already there see one another by type, with no
    // data links: a test that edits one object and looks at another wires
    // the reader as the design does (ConnectDesignInputs).
    void Place(ELObject& object, int slot, bool userOfContext = true) {
        for (int other = 0; other < kDesignSlotCount; ++other) {
            ELObject* neighbour = context->GetObject(other);
            if (!neighbour || other == slot) continue;
            object.BindInput(*neighbour);
            neighbour->BindInput(object);
        }
        context->SetObject(slot, &object);
        if (userOfContext) context->AddUser(&object);
    }

    // File > New with the settings a DesignSpec describes, then "Recalc All" as
    // the document runs it.
    void NewDesign(const DesignSpec& spec) { NewDesign(SettingsFor(spec)); }
    void NewDesign(std::unique_ptr<DesignSettings> pending) {
        pending->flags |= DS_NEW_DESIGN;
        context->SetPendingSettings(std::move(pending));
        context->ApplyDesign(1);
        RecalcAll();
    }

    // "Recalc All" of the design document: every object reads the design again.
    void RecalcAll() {
        DesignSettings& s = context->GetSettings();
        s.flags |= DS_FULL_RECALC;
        doc.GetRecalcManager()->Recalc(1);
        context->GetSettings().flags &= ~(DS_NEW_DESIGN | DS_EDITING | DS_FULL_RECALC);
    }

    CNQWorkbookDoc doc;
    RecordingMessageBox box;
    RecordingMessageLog log;
    RecordingDesignViews views;
    RecordingDesignDialogs dialogs;
    std::unique_ptr<QELDesignContext> context;

private:
    ScopedTemplateManager m_templates;
};
