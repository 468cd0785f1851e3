#pragma once
// Undo and redo of the edits of one design. Each step is what one user
// action changed in the design as its file stores it: the whole records of
// the objects it changed (with their parameters' records) and of the
// design's head (settings and chip configuration). Taking a step back loads
// those records as a file's are read and runs one full pass, so an undone
// design saves the file it saved before the edit, bit for bit.
//
// What a step holds is found, not listed: the design's state is kept as of
// the last settled action, and when an action's passes have run the state
// now is compared with it. Only committed values reach the design, so a
// refused value is never a step. A command that changes the design
// announces its change (DesignDocument::CommandChange): what came before it
// settles first, and its step takes the command's name. Nothing of the stack
// is stored; it starts empty and clean whenever a design opens.

#include "design/design_document.h"

#include <QObject>
#include <QUndoStack>

#include <string>
#include <vector>

class ELVariable;
class QELStudioDoc;

class DesignUndo : public QObject {
    Q_OBJECT
public:
    explicit DesignUndo(QELStudioDoc& document);
    ~DesignUndo() override;

    QUndoStack& Stack() { return m_stack; }
    const QUndoStack& Stack() const { return m_stack; }

    // The design opened (or was opened again): no steps, and the state to
    // compare with is the design's once its passes have settled. saved: the
    // design is its file's (clean); a new design is never clean until saved.
    void Reset(bool saved);
    // The design was saved: the stack's present index is the clean one.
    void MarkSaved();

    // What the document tells of the design's edits.
    void OnParameterEdited(ELVariable* parameter);
    void OnDesignMarkedChanged();
    void OnPassDone();
    // A command that changes the design begins
    // (DesignDocument::CommandChange): what changed before it settles now,
    // its passes run first, so that the command's step holds only its own
    // change; the next step is the command's and carries its name.
    void BeginCommand(const std::string& name);
    // The command ran: a name it left unused (the dialog was cancelled, or
    // nothing changed) goes.
    void EndCommand();
    // The next step comes from Page Up or Page Down: it joins the step before
    // when that stepped the same row. A key that changes nothing leaves no
    // mark once it has been handled.
    void NoteStepKey();

    // Undo and Redo wait while a pass runs or an edit has not settled.
    bool CanUndo() const;
    bool CanRedo() const;
    void Undo();
    void Redo();
    // "Undo Loop Bandwidth 30.0kHz"; "Undo" when there is nothing to undo.
    std::string UndoText() const;
    std::string RedoText() const;

    // True while the state is not settled: an edit or a step taken back
    // waits for its passes.
    bool IsSettling() const { return m_settlePending || m_changedSinceSettle; }
    // The user-interface thread's processor time spent capturing the
    // design's records as actions settle (written, compared and kept anew
    // where they changed), in ms since the stack was made: what an edit pays
    // for its undo step (benchmarks).
    double CaptureCpuMs() const { return m_captureCpuMs; }

    DesignUndoState Capture() const;
    // Puts one side of a step's change back (before: undo) and computes the
    // design again from it.
    void Restore(const DesignStateChange& change, bool before);

private:
    void ScheduleSettle();
    void Settle();
    // Runs the passes waiting for the last edit and settles at once.
    void SettleNow();
    std::string StepName(const DesignStateChange& change) const;

    QELStudioDoc& m_document;
    QUndoStack m_stack;
    // The design's records as of the last settled action, kept up to date
    // record by record (DesignDocument::UpdateState).
    DesignUndoState m_settled;
    bool m_haveSettled = false;
    bool m_changedSinceSettle = false;
    bool m_settlePending = false;
    // A step was put back or the design opened: the next settled state is the
    // one to compare with, not a step.
    bool m_resync = false;
    int m_restoring = 0;
    ELVariable* m_editedParameter = nullptr;
    std::string m_nextName;
    bool m_stepKey = false;
    double m_captureCpuMs = 0;
};

// Watches the parameter list for Page Up and Page Down, whose steps of one
// row the stack joins into one.
class StepKeyWatch : public QObject {
    Q_OBJECT
public:
    StepKeyWatch(DesignUndo& undo, QObject* parent) : QObject(parent), m_undo(undo) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DesignUndo& m_undo;
};
