#pragma once
// One radio design without a window: the design context and its design
// objects over the data-flow network, as a .qel file stores them. It opens
// from the file's bytes, takes edits through the parameters' own checks
// (core/parameters/parameter_edit.h), runs its passes, names its figures
// (design/design_figures.h), gives and takes the stored records of its
// objects (what undo keeps) and saves. A study's private copy, a batch run
// and the tests work on it alone; the window's document (app/) extends it
// with the workbook, its views and the commands.
//
// Threads: a document and its network belong to the thread that made it;
// a worker owns a copy of its own.

#include "chipdata/design_object.h"
#include "core/network/workbook_doc.h"
#include "design/design_study.h"
#include "platform/archive.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ChipConfig;
class DesignSettings;
class ELDouble;
class LinkOutline;
class PLLReport;
class QELDesignContext;
class SimpleIniFile;

using ELObjectRecordSpan = ELObject::RecordSpan;

// The design as its file holds it: the head, then each object's record with,
// beside it, where the records of its stored parameters lie in it, in table
// order.
struct DesignUndoState {
    struct Object {
        ELObject* object = nullptr;
        std::vector<BYTE> record;
        std::vector<ELObjectRecordSpan> parameters;
        bool operator==(const Object&) const = default;
    };
    std::vector<BYTE> head;
    std::vector<Object> objects;
    // The study's set-up as the file holds it (empty for none).
    std::string study;
    bool operator==(const DesignUndoState&) const = default;
};

// The parameters whose records differ between two states of one object.
std::vector<std::size_t> ChangedParameters(const DesignUndoState::Object& a,
                                           const DesignUndoState::Object& b);

// What differs between two states of one design: the records that changed,
// each as it was and as it is (an undo step holds no more than this).
struct DesignStateChange {
    struct Object {
        std::size_t index = 0; // in DesignUndoState::objects
        DesignUndoState::Object before;
        DesignUndoState::Object after; // after.object: the object both records are of
    };
    std::vector<Object> objects;
    bool head = false;
    std::vector<BYTE> headBefore;
    std::vector<BYTE> headAfter;
    bool study = false;
    std::string studyBefore;
    std::string studyAfter;

    bool Empty() const { return objects.empty() && !head && !study; }
    // Both sides the same: nothing is left to put back.
    bool LeavesAsWas() const;
    // The change of `next` taken after this one, as one change.
    void Append(const DesignStateChange& next);
};

class DesignDocument : public CNQWorkbookDoc {
public:
    // messages: where the document and the libraries its objects read while
    // they are made ("Unable to open file Task.ldr") report; none: silent.
    explicit DesignDocument(IMessageBox* messages = nullptr);
    ~DesignDocument() override;

    QELDesignContext& Context() const { return *m_context; }

    // A new design: takes the wizard's settings as the context's pending
    // record and marks the current settings as a new design, so that the
    // opening applies them.
    void OnNewDocument(std::unique_ptr<DesignSettings> pending);

    // Wires the design's objects into the data-flow network, applies a new
    // design's settings and computes the whole design (with the parameter
    // list's rows, when the document has them): all a design needs to be
    // worked on. Every document is opened so right after OnNewDocument or
    // LoadBytes, with or without windows. Edits recompute through the
    // deferred calls (platform/deferred_calls.h). A design opens once: a
    // second call is a fault (asserted).
    void OpenDesign();
    bool IsDesignOpen() const { return m_designOpen; }
    // A design opening into a window: its spectrum analyser's first signal
    // is built on the analyser's worker, not in the opening pass, so the
    // window's parameter list shows without waiting for it, and the worker
    // adds its traces. Asked before OpenDesign; a design opened without
    // windows builds the signal in its pass and starts no worker: its
    // traces are added where it is settled (SettleDesign).
    void BuildSpectrumOnWorker() { m_spectrumOnWorker = true; }
    // How often each step of opening and showing a design ran; each runs
    // once per open (the full pass, rows and tasks page again on a later
    // "Recalc All", the programmer search on a later configuration).
    struct OpenSteps {
        int editListBuilds = 0;
        int wirings = 0;
        int fullPasses = 0;
        int listLayouts = 0;
        int tasksPageLoads = 0;
        int programmerSearches = 0;
    };
    const OpenSteps& OpenStepCounts() const { return m_openSteps; }

    // The .qel file: head, then the design record. Loading throws
    // ArchiveException (naming the file) or the design's own exceptions.
    void Serialize(Archive& ar);
    std::vector<BYTE> StoreBytes();
    void LoadBytes(std::vector<BYTE> bytes, const std::string& fileName);

    // The full path of the document's file; empty for a design never saved.
    const std::string& PathName() const { return m_pathName; }
    // Also retitles the PLL report.
    void SetPathName(const std::string& path);
    // The file name of the document, as its window and its PLL report show
    // it; until it is saved, its default title ("Design1", "Design2", ...).
    std::string Title() const;
    void SetDefaultTitle(const std::string& title) { m_defaultTitle = title; }

    // The programming tool's name, stored in the file's head.
    const std::string& ProgrammerName() const { return m_programmerName; }
    void SetProgrammerName(const std::string& name) { m_programmerName = name; }
    // The hand-off text of the design (section "File" and the design's keys).
    std::string BuildHandOffText() const;
    void FillHandOff(SimpleIniFile& ini) const;

    // The design's sweep or tolerance set-up, stored with the design; none
    // for a design without one.
    const std::optional<DesignStudy>& Study() const { return m_study; }
    // A run's set-up becomes the design's; true (and the design is marked
    // modified) when it differs from the one the design had.
    bool AdoptStudy(const DesignStudy& study);

    // True while a recalculation pass runs: commands that would close or
    // replace the design underneath it are refused then.
    bool IsCalculating() const;

    // CNQWorkbookDoc: the full pass of "Recalc All".
    void RecalcAll() override;

    // The design's stored records now: the head and each object's whole
    // record with where each stored parameter's record lies in it (what undo
    // compares).
    DesignUndoState CaptureState() const;
    // Puts a state back as a file's records are read: the head and each
    // object record that differs are loaded whole, and one full pass computes
    // the design from them, so that a state put back saves the bytes it was
    // taken from.
    void RestoreState(const DesignUndoState& target);
    // Brings a kept state up to the design now and answers what changed:
    // each record is written and compared with the kept one, and only those
    // that differ are kept anew (with where their parameters' records lie),
    // so an action that changed one object copies one object's records.
    DesignStateChange UpdateState(DesignUndoState& kept) const;
    // Puts one side of a change back (the records as they were, or as they
    // are after it) and computes the design from them as RestoreState does.
    void RestoreChange(const DesignStateChange& change, bool before);

    // The report's "Summary of Settings": a line for each row the parameter
    // list of the design shows, in its order ("%%t" before a group's
    // caption, "%%b" before a top-level row's), read from the parameters,
    // so that a design without a window sums its settings up as a window's
    // list shows them. Empty before the design opens.
    std::vector<std::string> SettingsSummary() const;

    // ---- The ways a command changes the stored design ----
    // A design changes in two ways: an edit of a parameter, through its
    // checks (core/parameters/parameter_edit.h), and one of the calls below,
    // one per command. Each call marks the design modified and is one change
    // named by its command; in a window's document that is one undo step of
    // the name, holding only what the command changed (app/design_undo.h).
    // A study's set-up adopted (AdoptStudy above) is one of them.
    //
    // Design Properties' Finish: the edited settings become the design's,
    // which is planned and computed again from them.
    void ApplySettings(std::unique_ptr<DesignSettings> edited);
    // The frequency worksheet's OK: the plan (data rate, reference, PD
    // frequency and dividers, the part ChipConfig::BackupSettings copies)
    // becomes the design's, and a full pass follows.
    void ApplyFrequencyPlan(const ChipConfig& plan);
    // Tools > Options: the options word; false, with nothing changed, when
    // the design has that word.
    bool SetOptions(int word);
    // Tools > Build: the loop filter is entered as the parts it is built
    // with; nothing changes when it is entered so already.
    void Build();
    // A parameter's Properties (step, limits, number format), which its
    // record stores: `apply` sets them on the parameter.
    void ApplyParameterProperties(ELDouble& parameter, const std::function<void(ELDouble&)>& apply);

    // The names of the commands' changes, as their menu items name them.
    static constexpr const char* kDesignPropertiesChange = "Design Properties";
    static constexpr const char* kFrequencyWorksheetChange = "Frequency Worksheet";
    static constexpr const char* kOptionsChange = "Options";
    static constexpr const char* kBuildChange = "Build";
    static constexpr const char* kSweepChange = "Sweep";
    static constexpr const char* kToleranceChange = "Tolerance";
    // "Properties of Phase Margin".
    static std::string ParameterPropertiesChange(const ELDouble& parameter);

    // One command's change, from before its dialog runs to after its call:
    // a window's document first settles what came before, so that the
    // command's step holds only its own change. Scopes nest; the outermost
    // names the change.
    class CommandChange {
    public:
        CommandChange(DesignDocument& document, const std::string& name);
        ~CommandChange();
        CommandChange(const CommandChange&) = delete;
        CommandChange& operator=(const CommandChange&) = delete;

    private:
        DesignDocument& m_document;
    };

protected:
    // What a window adds at the steps of the opening: the parameter list's
    // rows before the wiring, their layout after the first pass, and the
    // undo stack's start once the design has opened. The list's lines, each
    // group's caption and each object's rows (under the first row of
    // `under`, or at the top), come in the list's order; each object's
    // template links then take the values read (FollowTemplateLinks).
    virtual void BuildEditList();
    virtual void AddCaptionRow(const char* /*caption*/) {}
    virtual void AddObjectRows(ELObject& /*object*/, ELObject* /*under*/) {}
    virtual void LayOutEditList() { ++m_openSteps.listLayouts; }
    virtual void OnDesignOpened(bool /*newDesign*/) {}
    // A file's record was read (the programming tool is to be found again).
    virtual void OnDesignRead() {}
    // The document's name changed (Save As): what shows it follows.
    virtual void OnRetitled() {}
    // The head was put back: the views that follow the settings follow.
    virtual void OnSettingsRestored() {}
    // Another study set-up was put back (or none): its results are gone.
    virtual void OnStudyRestored() {}
    // A put-back state is computed again (RestoreState): settings is true
    // when the head changed.
    virtual void RecomputeAfterRestore(bool settings);
    // A command's change begins (the outermost CommandChange) and ends.
    virtual void OnCommandChangeBegins(const std::string& /*name*/) {}
    virtual void OnCommandChangeEnds() {}
    // Design Properties' settings were applied and computed: what shows
    // them (the list's layout, the tasks page) follows.
    virtual void OnSettingsApplied() {}
    // The full pass of "Recalc All" and of the opening.
    void RunFullPass();
    PLLReport* Report() const;
    // The context goes first (it only refers to the objects), then the
    // objects with the symbol tree. A window's document calls it at the end
    // of its own destructor, with its own parts gone; later calls do nothing.
    void ReleaseDesign();
    OpenSteps m_openSteps;

private:
    // The wiring and a new design's settings.
    void WireDesign();

    std::unique_ptr<QELDesignContext> m_context;
    // The depth of CommandChange scopes.
    int m_commandDepth = 0;
    std::string m_programmerName;
    std::string m_pathName;
    std::string m_defaultTitle = "Design";
    bool m_designOpen = false;
    bool m_spectrumOnWorker = false;
    std::optional<DesignStudy> m_study;
    // The rows the list shows, kept without a list (SettingsSummary).
    std::unique_ptr<LinkOutline> m_outline;
    // The study as the file holds it: written back unchanged until a run
    // replaces the study, also when this program would now refuse it.
    std::string m_studyText;
};

// Clears the flags of a pass over the whole design when it ends, also when it throws.
class DesignPassFlags {
public:
    explicit DesignPassFlags(QELDesignContext& context) : m_context(context) {}
    ~DesignPassFlags();
    DesignPassFlags(const DesignPassFlags&) = delete;
    DesignPassFlags& operator=(const DesignPassFlags&) = delete;

private:
    QELDesignContext& m_context;
};
