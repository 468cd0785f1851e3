#include "app/design_undo.h"

#include "app/design_document.h"
#include "chipdata/design_object.h"
#include "core/network/recalc_manager.h"
#include "core/parameters/el_variable.h"
#include "core/parameters/string_source.h"
#include "platform/deferred_calls.h"

#include <QKeyEvent>
#include <QUndoCommand>

#include <algorithm>
#include <ctime>

namespace {

// Steps of Page Up and Page Down share this id, so that the next step of the
// same row joins them.
constexpr int kStepKeyMergeId = 1;

// The parameter whose record alone a change changed; null when none or more
// than one changed, or anything else did.
ELVariable* OnlyChangedParameter(const DesignStateChange& change) {
    if (change.head || change.objects.size() != 1) return nullptr;
    const DesignStateChange::Object& o = change.objects.front();
    const std::vector<std::size_t> changed = ChangedParameters(o.before, o.after);
    if (changed.size() != 1) return nullptr;
    return o.after.object->GetParameterRows()[changed.front()].parameter;
}

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

std::string ParameterStepName(ELVariable& parameter) {
    std::string name =
        parameter.GetCaption().empty() ? std::string(parameter.GetName()) : parameter.GetCaption();
    // The value as the row shows it, less the blanks its field width puts
    // before a short number (" 100nA").
    if (const auto* source = dynamic_cast<const NQStringSource*>(&parameter)) {
        const std::string& text = source->GetText();
        if (const std::size_t first = text.find_first_not_of(' '); first != std::string::npos)
            name += ' ' + text.substr(first);
    }
    return name;
}

// One step: the records it changed, as they were and as they are after it.
class DesignStep : public QUndoCommand {
public:
    DesignStep(DesignUndo& owner, DesignStateChange change, const std::string& name, ELVariable* stepped)
        : m_owner(owner), m_change(std::move(change)), m_stepped(stepped) {
        setText(QString::fromStdString(name));
    }

    void undo() override { m_owner.Restore(m_change, true); }
    void redo() override {
        // Pushed once the edit is done: the design is in the state after it.
        if (m_done) {
            m_done = false;
            return;
        }
        m_owner.Restore(m_change, false);
    }
    int id() const override { return m_stepped ? kStepKeyMergeId : -1; }
    bool mergeWith(const QUndoCommand* other) override {
        const auto* next = static_cast<const DesignStep*>(other);
        if (!m_stepped || next->m_stepped != m_stepped) return false;
        m_change.Append(next->m_change);
        setText(next->text());
        // Stepped up and back down: nothing is left to undo.
        setObsolete(m_change.LeavesAsWas());
        return true;
    }

private:
    DesignUndo& m_owner;
    DesignStateChange m_change;
    ELVariable* m_stepped;
    bool m_done = true;
};

} // namespace

DesignUndo::DesignUndo(QELStudioDoc& document) : m_document(document) {
    connect(&m_stack, &QUndoStack::cleanChanged, this,
            [this](bool clean) { m_document.FollowUndoStack(!clean); });
}

DesignUndo::~DesignUndo() {
    if (DeferredCalls* calls = GetDeferredCalls()) calls->Withdraw(this);
}

void DesignUndo::Reset(bool saved) {
    m_stack.clear();
    if (!saved) m_stack.resetClean();
    m_editedParameter = nullptr;
    m_nextName.clear();
    m_stepKey = false;
    m_changedSinceSettle = false;
    m_resync = true;
    ScheduleSettle();
}

void DesignUndo::MarkSaved() {
    m_stack.setClean();
}

void DesignUndo::OnParameterEdited(ELVariable* parameter) {
    // The user's edit, not what a pass sets after it.
    if (m_restoring == 0 && !m_editedParameter && !m_document.IsCalculating()) m_editedParameter = parameter;
}

void DesignUndo::OnDesignMarkedChanged() {
    if (m_restoring != 0 || m_resync) return;
    m_changedSinceSettle = true;
    // Without a pass (manual recalculation) the edit settles now.
    ScheduleSettle();
}

void DesignUndo::OnPassDone() {
    if (m_changedSinceSettle || m_resync) ScheduleSettle();
}

void DesignUndo::BeginCommand(const std::string& name) {
    if (m_changedSinceSettle || m_resync || m_settlePending) SettleNow();
    m_nextName = name;
}

void DesignUndo::EndCommand() {
    if (!m_changedSinceSettle) m_nextName.clear();
}

void DesignUndo::SettleNow() {
    if (DeferredCalls* calls = GetDeferredCalls()) {
        const NQRecalcManager* manager = m_document.GetRecalcManager();
        // A pass may ask for another (a sweep edit's full pass).
        while (calls->RunNow({manager, 1}) || calls->RunNow({manager, 0})) {
        }
        calls->Withdraw(this);
    }
    Settle();
}

void DesignUndo::NoteStepKey() {
    m_stepKey = true;
    // The key is handled after this. A key that changed nothing (a calculated
    // row, a refused step, a list's end) has no step to take the mark: it
    // goes once the key is done, so the next edit is a step of its own.
    if (DeferredCalls* calls = GetDeferredCalls())
        calls->Post({this, 1}, [this] {
            if (!m_changedSinceSettle) m_stepKey = false;
        });
}

void DesignUndo::ScheduleSettle() {
    if (m_settlePending) return;
    DeferredCalls* calls = GetDeferredCalls();
    if (!calls) {
        Settle();
        return;
    }
    m_settlePending = true;
    calls->Post({this, 0}, [this] { Settle(); });
}

void DesignUndo::Settle() {
    m_settlePending = false;
    // The end of the pass schedules the settling again.
    if (m_document.IsCalculating()) return;
    if (DeferredCalls* calls = GetDeferredCalls()) {
        const NQRecalcManager* manager = m_document.GetRecalcManager();
        if (calls->IsWaiting({manager, 0}) || calls->IsWaiting({manager, 1})) {
            // The edit's pass waits in the queue: settle behind it.
            ScheduleSettle();
            return;
        }
    }
    const double start = ThreadCpuMs();
    if (!m_haveSettled) {
        m_settled = Capture();
        m_haveSettled = true;
        m_captureCpuMs += ThreadCpuMs() - start;
    } else {
        // Only the records that changed are kept anew, and only they make the step.
        DesignStateChange change = m_document.UpdateState(m_settled);
        m_captureCpuMs += ThreadCpuMs() - start;
        if (!m_resync && m_changedSinceSettle && !change.Empty()) {
            const std::string name = StepName(change);
            // A step key's step names the one parameter it stepped.
            ELVariable* stepped = nullptr;
            if (m_stepKey) stepped = m_editedParameter ? m_editedParameter : OnlyChangedParameter(change);
            m_stack.push(new DesignStep(*this, std::move(change), name, stepped));
        }
    }
    m_resync = false;
    m_changedSinceSettle = false;
    m_editedParameter = nullptr;
    m_nextName.clear();
    m_stepKey = false;
    // An edit that changed nothing the file holds leaves the design as saved.
    m_document.FollowUndoStack(!m_stack.isClean());
}

std::string DesignUndo::StepName(const DesignStateChange& change) const {
    if (!m_nextName.empty()) return m_nextName;
    ELVariable* first = nullptr;
    for (const DesignStateChange::Object& o : change.objects) {
        const auto& rows = o.after.object->GetParameterRows();
        for (std::size_t p : ChangedParameters(o.before, o.after)) {
            if (rows[p].parameter == m_editedParameter) return ParameterStepName(*m_editedParameter);
            if (!first) first = rows[p].parameter;
        }
    }
    if (first) return ParameterStepName(*first);
    return change.head ? "Design Settings" : "Design Edit";
}

bool DesignUndo::CanUndo() const {
    return m_stack.canUndo() && !IsSettling() && !m_document.IsCalculating() &&
           !m_document.HasRunningWorker();
}

bool DesignUndo::CanRedo() const {
    return m_stack.canRedo() && !IsSettling() && !m_document.IsCalculating() &&
           !m_document.HasRunningWorker();
}

void DesignUndo::Undo() {
    if (CanUndo()) m_stack.undo();
}

void DesignUndo::Redo() {
    if (CanRedo()) m_stack.redo();
}

std::string DesignUndo::UndoText() const {
    const std::string step = m_stack.canUndo() ? m_stack.undoText().toStdString() : std::string();
    return step.empty() ? "Undo" : "Undo " + step;
}

std::string DesignUndo::RedoText() const {
    const std::string step = m_stack.canRedo() ? m_stack.redoText().toStdString() : std::string();
    return step.empty() ? "Redo" : "Redo " + step;
}

DesignUndoState DesignUndo::Capture() const {
    return m_document.CaptureState();
}

void DesignUndo::Restore(const DesignStateChange& change, bool before) {
    struct Restoring {
        int& depth;
        explicit Restoring(int& d) : depth(d) { ++depth; }
        ~Restoring() { --depth; }
    } restoring(m_restoring);
    // What the passes after this compute is the state to compare with.
    m_resync = true;
    m_changedSinceSettle = false;
    m_document.RestoreChange(change, before);
    m_document.FollowUndoStack(true);
    ScheduleSettle();
}

bool StepKeyWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) m_undo.NoteStepKey();
    }
    return QObject::eventFilter(watched, event);
}
