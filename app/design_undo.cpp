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

namespace {

// Steps of Page Up and Page Down share this id, so that the next step of the
// same row joins them.
constexpr int kStepKeyMergeId = 1;

// The parameter whose record alone differs between two states; null when
// none or more than one differ, or anything else does.
ELVariable* OnlyChangedParameter(const DesignUndoState& a, const DesignUndoState& b) {
    if (a.head != b.head) return nullptr;
    ELVariable* only = nullptr;
    for (std::size_t i = 0; i < a.objects.size() && i < b.objects.size(); ++i) {
        if (a.objects[i] == b.objects[i]) continue;
        const std::vector<std::size_t> changed = ChangedParameters(a.objects[i], b.objects[i]);
        if (only || changed.size() != 1) return nullptr;
        only = a.objects[i].object->GetParameterRows()[changed.front()].parameter;
    }
    return only;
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

// One step: the state before and after it, as far as it changed.
class DesignStep : public QUndoCommand {
public:
    DesignStep(DesignUndo& owner, DesignUndoState before, DesignUndoState after, const std::string& name,
               ELVariable* stepped)
        : m_owner(owner), m_before(std::move(before)), m_after(std::move(after)), m_stepped(stepped) {
        setText(QString::fromStdString(name));
    }

    void undo() override { m_owner.Restore(m_before); }
    void redo() override {
        // Pushed once the edit is done: the design is in the state after it.
        if (m_done) {
            m_done = false;
            return;
        }
        m_owner.Restore(m_after);
    }
    int id() const override { return m_stepped ? kStepKeyMergeId : -1; }
    bool mergeWith(const QUndoCommand* other) override {
        const auto* next = static_cast<const DesignStep*>(other);
        if (!m_stepped || next->m_stepped != m_stepped) return false;
        m_after = next->m_after;
        setText(next->text());
        // Stepped up and back down: nothing is left to undo.
        setObsolete(m_after == m_before);
        return true;
    }

private:
    DesignUndo& m_owner;
    DesignUndoState m_before;
    DesignUndoState m_after;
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
    DesignUndoState now = Capture();
    if (!m_resync && m_changedSinceSettle && m_haveSettled && now != m_settled) {
        const std::string name = StepName(m_settled, now);
        // A step key's step names the one parameter it stepped.
        ELVariable* stepped = nullptr;
        if (m_stepKey) stepped = m_editedParameter ? m_editedParameter : OnlyChangedParameter(m_settled, now);
        m_stack.push(new DesignStep(*this, m_settled, now, name, stepped));
    }
    m_settled = std::move(now);
    m_haveSettled = true;
    m_resync = false;
    m_changedSinceSettle = false;
    m_editedParameter = nullptr;
    m_nextName.clear();
    m_stepKey = false;
    // An edit that changed nothing the file holds leaves the design as saved.
    m_document.FollowUndoStack(!m_stack.isClean());
}

std::string DesignUndo::StepName(const DesignUndoState& before, const DesignUndoState& after) const {
    if (!m_nextName.empty()) return m_nextName;
    ELVariable* first = nullptr;
    for (std::size_t i = 0; i < before.objects.size() && i < after.objects.size(); ++i) {
        const auto& rows = before.objects[i].object->GetParameterRows();
        for (std::size_t p : ChangedParameters(before.objects[i], after.objects[i])) {
            if (rows[p].parameter == m_editedParameter) return ParameterStepName(*m_editedParameter);
            if (!first) first = rows[p].parameter;
        }
    }
    if (first) return ParameterStepName(*first);
    return before.head != after.head ? "Design Settings" : "Design Edit";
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

void DesignUndo::Restore(const DesignUndoState& target) {
    struct Restoring {
        int& depth;
        explicit Restoring(int& d) : depth(d) { ++depth; }
        ~Restoring() { --depth; }
    } restoring(m_restoring);
    // What the passes after this compute is the state to compare with.
    m_resync = true;
    m_changedSinceSettle = false;
    m_document.RestoreState(target);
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
