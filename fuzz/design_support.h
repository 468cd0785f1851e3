#pragma once
// A design as the design document holds one, for the targets that read the
// design's records: a workbook document with its message box and log, the
// installation's object templates, a design context with views that show
// every declared label, and the objects of the design table, made and wired
// as the document makes and wires them. A new design on a shipped chip is
// applied and recalculated, as File > New leaves it, before a record is read
// into it.
//
// The installation (templates.dat, the chip library) is the one
// QELSTUDIO_HOME names: the staged installation in ctest and scripts/fuzz.sh.
//
// A new design object of the table is fuzzed with the others: its record is
// selected by its position in the design part.

#include "chipdata/chip_data.h"
#include "chipdata/chip_library.h"
#include "chipdata/chip_param.h"
#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "chipdata/design_seams.h"
#include "chipdata/design_settings.h"
#include "chipdata/design_stand_ins.h"
#include "core/network/workbook_doc.h"
#include "core/parameters/el_model.h"
#include "core/parameters/string_source.h"
#include "core/parameters/templates.h"
#include "design/design_table.h"
#include "fuzz/fuzz_support.h"
#include "platform/file_io.h"
#include "platform/recorders.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fuzz {

// The records a design-record input can select: first byte i + 1 selects
// the record at position i of the design part, as the design table orders
// them. A new object appends its record, so the first byte of every stored
// seed and regression input keeps selecting the same record.
inline const std::vector<const DesignObjectEntry*>& DesignRecords() {
    static const auto records = DesignRecordOrder();
    return records;
}

// A record's object for the seeds' file names: its type name in lower case.
inline std::string SeedName(const DesignObjectEntry& entry) {
    std::string name = entry.typeName;
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// The chips of the installation's library, read once.
inline const std::map<std::string, std::unique_ptr<ChipData>>& InstalledChips() {
    static const auto* chips = [] {
        auto* m = new std::map<std::string, std::unique_ptr<ChipData>>;
        EncChipLibManager manager;
        manager.SetLibraryName(Installation() + "lib/Chip/Corvane.lib");
        if (manager.OpenLibrary() == 1) {
            for (const std::string& name : manager.Index()) {
                auto chip = std::make_unique<ChipData>();
                if (manager.LoadChip(name.c_str(), chip.get()) == 1) (*m)[name] = std::move(chip);
            }
        }
        if (m->empty()) {
            std::fprintf(stderr, "fuzz: no chip library below %s (set QELSTUDIO_HOME)\n",
                         Installation().c_str());
            std::abort();
        }
        return m;
    }();
    return *chips;
}

// The settings the new-design wizard leaves for an 868 MHz FSK design on the
// shipped LXQ3683: 20 channels of 100 kHz, a 10 MHz crystal, 9600 bit/s.
inline std::unique_ptr<DesignSettings> NewDesignSettings() {
    const auto& chips = InstalledChips();
    const auto it = chips.find("LXQ3683");
    if (it == chips.end()) return WizardDesignSettings(*chips.begin()->second, chips.begin()->first);
    return WizardDesignSettings(*it->second, it->first);
}

// Whether an input of the design targets runs the transient lock simulation
// and the spectrum analyser as the record read says: one input in 256, by a
// hash (FNV-1a) of its bytes. The two take most of a second per design, the
// rest milliseconds; an input always takes the same path, and the inputs the
// fuzzer makes from one that runs them mostly do not, so the run stays fast
// whatever the corpus holds.
inline bool RunsSlowParts(const std::uint8_t* data, std::size_t size) {
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    return (hash & 0xFFu) == 0;
}

// The choices that run the transient simulation and the spectrum analyser;
// option id 0 is "Off" in both.
inline constexpr std::pair<int, const char*> kSlowParts[] = {{kSlotTimeDomain, "Transient Sim."},
                                                             {kSlotSpectrumAnalyser, "Spect. Analyzer"}};

// Sets the object's choice to "Off"; false when the object has no such
// choice with an "Off" (a damaged record may have taken it).
inline bool SwitchOff(ELObject& object, const char* choice) {
    auto* model = dynamic_cast<ELModel*>(object.FindChild(choice));
    if (!model) return false;
    model->SelectId(0);
    return model->GetSelectedId() == 0;
}

// Both slow parts of a design switched off.
inline void SwitchSlowPartsOff(const QELDesignContext& context) {
    for (const auto& [slot, choice] : kSlowParts)
        if (ELObject* object = context.GetObject(slot)) SwitchOff(*object, choice);
}

class Design {
public:
    // Every object of the table, bound to its template and in its slot, and
    // a new design applied and recalculated; without `full`, the transient
    // simulation and the analyser stay off.
    explicit Design(bool full = true) : m_full(full), m_templates(&InstalledTemplates()) {
        doc.SetMessageBox(&box);
        doc.SetMessageWindow(&log);
        context = std::make_unique<QELDesignContext>(&doc);
        context->SetViews(&views);
        context->SetDialogs(&dialogs);
        CreateDesignObjects(doc, *context);
        ConnectDesign(*context);
        // The slow parts' own records, to fall back on.
        for (std::size_t i = 0; i < std::size(kSlowParts); ++i) {
            Archive out;
            if (ELObject* object = Object(kSlowParts[i].first)) object->Serialize(out);
            m_slowRecords[i] = out.Bytes();
        }
        Apply(NewDesignSettings(), DS_NEW_DESIGN);
        views.BindAll(context->GetObjects());
    }
    ~Design() {
        // The objects belong to the document; the context only refers to them.
        context.reset();
        doc.ReleaseChildren();
    }
    Design(const Design&) = delete;
    Design& operator=(const Design&) = delete;

    // Makes the settings the design's (with the flags added), plans it and
    // runs "Recalc All".
    void Apply(std::unique_ptr<DesignSettings> settings, std::int32_t flags) {
        settings->flags |= flags;
        context->SetPendingSettings(std::move(settings));
        context->ApplyDesign(1);
        RecalcAll();
    }

    // "Recalc All": every object reads the design again.
    void RecalcAll() {
        KeepSlowPartsOff();
        context->GetSettings().flags |= DS_FULL_RECALC;
        doc.GetRecalcManager()->Recalc(1);
        context->GetSettings().flags &= ~(DS_NEW_DESIGN | DS_EDITING | DS_FULL_RECALC);
    }

    ELObject* Object(int slot) const { return context->GetObject(slot); }

    // Without the full design, the transient simulation and the analyser
    // stay off, also after a record switched them on; an object whose record
    // left it no "Off" gets its own record of the new design back.
    void KeepSlowPartsOff() {
        if (m_full) return;
        for (std::size_t i = 0; i < std::size(kSlowParts); ++i) {
            const auto& [slot, choice] = kSlowParts[i];
            ELObject* object = Object(slot);
            if (!object || SwitchOff(*object, choice)) continue;
            Archive in(m_slowRecords[i]);
            object->Serialize(in);
            if (!SwitchOff(*object, choice)) {
                std::fprintf(stderr, "fuzz: the %s cannot be switched off\n", choice);
                std::abort();
            }
        }
    }

    CancellingProgress progress;
    ScopedProgressDialog progressScope{&progress};
    CNQWorkbookDoc doc;
    RecordingMessageBox box;
    RecordingMessageLog log;
    KeptLabelViews views;
    CancelledDesignDialogs dialogs;
    std::unique_ptr<QELDesignContext> context;

private:
    bool m_full;
    std::vector<BYTE> m_slowRecords[std::size(kSlowParts)];
    ScopedTemplateManager m_templates;
};

} // namespace fuzz
