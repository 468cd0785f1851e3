/*
 * Carries the shared behaviour of every design object: it is built against one design context,
 * lists its parameters as rows grouped into versioned record blocks, and reads and writes them as
 * one record. Ports declared as members register themselves with their owner, and ConnectInput and
 * BindInput fill them from a wired neighbour. Template links, item edits and notifications come
 * back through OnUpdate and OnItemNotify, which mark the object changed or refresh its rows.
 * Standing messages and held edits gather on the object until ReportWarnings hands them to the
 * pass, and ShowMessage picks the standing list, the edit being applied or a message box.
 */
#include "chipdata/design_object.h"

#include "chipdata/design_context.h"
#include "core/exceptions.h"
#include "core/network/workbook_doc.h"
#include "core/numbers/trace_table.h"
#include "core/parameters/edit_list_model.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"
#include "core/parameters/templates.h"
#include "platform/format.h"
#include "platform/view_interfaces.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

// The first record block starts at row 0 with the object's record version; AddRecordBlock appends
// the later blocks.
ELObject::ELObject(QELDesignContext& context, const char* typeName, WORD recordVersion)
    : NQResultsSource(static_cast<NQWorkbookDocObject*>(context.GetWorkbook()), typeName),
      NQWorkbookDocObject(context.GetWorkbook()), m_blocks{{recordVersion, 0}}, m_pContext(&context) {}

ELObject::~ELObject() = default;

CNQWorkbookDoc* ELObject::GetWorkbook() const {
    return m_pContext->GetWorkbook();
}

bool ELObject::ValidateParameters(std::string& messages) {
    return m_pLink ? m_pLink->Validate(messages) : true;
}

// The link is updated before OnLinksUpdated and the edit list's layout, and a recalculation is
// requested only for a nonzero recalc when a manager exists.
void ELObject::Refresh(int recalc) {
    if (m_pLink) m_pLink->Update(1, 1);
    OnLinksUpdated();
    if (m_pEditList) m_pEditList->UpdateLayout();
    if (recalc) {
        if (NQRecalcManager* manager = GetDocumentRecalcManager()) manager->Recalc(recalc);
    }
}

namespace {

// Writes the version word, or reads it and refuses one newer than the
// program's: its fields could not be told apart.
WORD SerializeVersion(Archive& ar, WORD known) {
    // When loading, the byte position is taken before the read so that a refusal points at the
    // version word itself. With known 3, a stored 2 is returned and a stored 4 throws.
    if (ar.IsStoring()) {
        ar << known;
        return known;
    }
    const std::size_t byte = ar.Position();
    WORD version = 0;
    ar >> version;
    if (version > known)
        ar.ThrowCorruptAt(Format("version %u is newer than this program reads (up to %u)", unsigned{version},
                                 unsigned{known}),
                          byte);
    return version;
}

} // namespace

void ELObject::Serialize(Archive& ar) {
    SerializeRecord(ar, nullptr);
}

// Each row gets one span; a row the record skips keeps an empty RecordSpan.
void ELObject::StoreRecord(Archive& ar, std::vector<RecordSpan>& parameters) {
    parameters.assign(m_rows.size(), RecordSpan{});
    SerializeRecord(ar, &parameters);
}

// Each block writes or reads its own version word, then its rows. The leading fields follow only
// block 0's word, and the trailing fields come after every block and get block 0's version. With
// blocks {(3, 0), (2, 4)} and 6 rows, rows 0–3 belong to version 3 and rows 4–5 to version 2.
void ELObject::SerializeRecord(Archive& ar, std::vector<RecordSpan>* spans) {
    Archive::RecordScope scope(ar, std::string(GetName()) + " record");
    WORD first = 0;
    for (std::size_t b = 0; b < m_blocks.size(); ++b) {
        const WORD version = SerializeVersion(ar, m_blocks[b].version);
        if (b == 0) {
            first = version;
            SerializeLeadingFields(ar, version);
        }
        // A block ends where the next one starts, and the last block ends at the final row.
        const std::size_t end = b + 1 < m_blocks.size() ? m_blocks[b + 1].firstRow : m_rows.size();
        for (std::size_t r = m_blocks[b].firstRow; r < end; ++r) {
            const ELParameterRow& row = m_rows[r];
            // A parameter younger than the record keeps what it has.
            if (row.storedSince == kNotStored || row.storedSince > version) continue;
            // from is the archive's byte count before the parameter, and the span records its
            // offset and length. When loading, recordByte is the read position, so the check can
            // point at this parameter's bytes.
            const std::size_t from = ar.Bytes().size();
            const std::size_t recordByte = ar.IsLoading() ? ar.Position() : from;
            row.parameter->Serialize(ar);
            if (spans)
                (*spans)[r] = {static_cast<std::uint32_t>(from),
                               static_cast<std::uint32_t>(ar.Bytes().size() - from)};
            if (ar.IsLoading()) CheckStoredParameter(ar, row, recordByte);
            // What the stored record held that the parameter could not take.
            if (ar.IsLoading() && !row.parameter->GetStoredFault().empty())
                AddStandingMessage(row.itemId, row.parameter->GetStoredFault());
        }
    }
    SerializeTrailingFields(ar, first);
}

void ELObject::WriteProgrammingKeys(SimpleIniFile&) {}

void ELObject::ApplyDesignTemplate(const LibraryObject&) {}

// A port declared as a member lists itself with its owner at construction, so the owner's lists
// follow declaration order and never own the ports.
DesignPort::DesignPort(ELObject& owner, const char* name, bool input, Cast cast, const char* typeName)
    : m_owner(owner), m_name(name), m_cast(cast), m_typeName(typeName) {
    (input ? owner.m_inputs : owner.m_outputs).push_back(this);
}

std::string DesignPort::NotWiredText() const {
    return std::string(m_owner.GetName()) + " input " + m_name + " is not wired";
}

void DesignPort::RequireWired() const {
    if (!m_seen) throw XRecalc(0, NotWiredText());
}

// A neighbour the port cannot see as its type leaves it unchanged. A later neighbour that it can
// see replaces the earlier one.
bool DesignPort::Take(ELObject& neighbour) {
    void* seen = m_cast(neighbour);
    if (!seen) return false;
    m_seen = seen;
    m_neighbour = &neighbour;
    return true;
}

// The object becomes a user of the source under mask and flag before its ports are filled.
int ELObject::ConnectInput(ELObject& source, int mask, int flag) {
    source.AddUser(this, mask, flag);
    return BindInput(source);
}

// Counts every input of this object that takes the source and every output of the source that
// takes this object. For example, a source whose output accepts this object, feeding an object
// with one input of the source's type, gives 2. A result of 0 means no port matched.
int ELObject::BindInput(ELObject& source) {
    int taken = 0;
    for (DesignPort* input : m_inputs)
        taken += input->Take(source) ? 1 : 0;
    for (DesignPort* output : source.m_outputs)
        taken += output->Take(*this) ? 1 : 0;
    return taken;
}

// The template is looked up by the object's name and is null without a manager or a match. The
// link is rebuilt even then.
void ELObject::AttachTemplate() {
    ELObjTemplateManager* manager = GetTemplateManager();
    m_pTemplate = manager ? manager->FindTemplate(GetName()) : nullptr;
    CreateTemplateLink();
    OnLinksUpdated();
}

// The old link releases its parameters before it is destroyed, so they are never held by two
// links.
void ELObject::CreateTemplateLink() {
    if (m_pLink) m_pLink->ReleaseParameters();
    m_pLink.reset();
    m_pLink = std::make_unique<ELTemplateBlockLink>();
    m_pLink->BindObject(m_pTemplate, this, -1);
    OnTemplateLinked();
}

// The flag lets OnItemNotify follow selector changes even when the object has no edit list.
void ELObject::FollowTemplateLinks() {
    m_followsTemplateLinks = true;
    if (m_pLink) m_pLink->Update(1, 0);
}

// Returns 1 only when the variable takes the value. A null or non-variable symbol, or a refusal,
// gives 0. A refusal is shown with the value in the parameter's own format when it is an ELDouble,
// otherwise in its shortest form.
int ELObject::SetVariableValue(double value, NQSymbol* symbol) {
    if (!symbol || !symbol->IsVariable()) return 0;
    auto& parameter = *static_cast<ELVariable*>(symbol);
    const EditOutcome outcome = parameter.TakeTemplateValue(value);
    if (outcome.Taken()) return 1;
    // The design keeps the value it was made with, and says why.
    const auto* number = symbol->GetKind() == kSymbolKindELDouble ? static_cast<ELDouble*>(symbol) : nullptr;
    ShowMessage("The design template's " + (number ? number->FormatValue(value) : ShortestNumber(value)) +
                    " is not taken: " + outcome.Words(),
                parameter.GetItemId());
    return 0;
}

// Item -1 answers 1 without marking. A listed row's change flag takes precedence, template
// variable ids use the template flag, and any other item gives 0 with nothing changed.
int ELObject::OnUpdate(int itemId) {
    if (itemId == -1) return 1;
    int flag = itemId >= kFirstTemplateVariableId ? m_templateVariableChangeFlag : 0;
    if (const ELParameterRow* row = FindParameterRow(itemId)) flag = row->changeFlag;
    if (flag == 0) return 0;
    // The user took up what stood about the item.
    std::erase_if(m_standing, [itemId](const ELStandingMessage& m) {
        return m.itemId == itemId || m.itemId == kWholeObject;
    });
    if (const ELParameterRow* row = FindParameterRow(itemId); row && GetWorkbook())
        GetWorkbook()->OnParameterEdited(row->parameter);
    MarkChanged(flag);
    return 1;
}

int ELObject::OnItemEvent(int, int, int) {
    return 0;
}

// Always answers 0; only the record-changed code and code 1 act.
int ELObject::OnItemNotify(int itemId, int code, int) {
    // A parameter's step, limits or format changed, which its record
    // stores: the design changed, with nothing to compute.
    if (code == kItemNotifyRecordChanged) {
        if (CNQWorkbookDoc* doc = GetWorkbook()) {
            if (const ELParameterRow* row = FindParameterRow(itemId)) doc->OnParameterEdited(row->parameter);
            doc->SetModifiedFlag(1);
        }
        return 0;
    }
    // Code 1: a switch's selector changed. Once the design has opened, its
    // blocks' parameters take their definitions and the rows they show
    // follow, with a list or without; while a record is read they wait for
    // the opening.
    if (code != 1 || !(m_followsTemplateLinks || m_pEditList)) return 0;
    if (m_pLink) m_pLink->Update(1, 0);
    if (m_pEditList) m_pEditList->UpdateLayout();
    return 0;
}

int ELObject::GetItemIcon(int) {
    return 0;
}

std::string ELObject::GetItemTip(int) {
    return {};
}

// Standing messages are reported on every call, while held edits are reported once and cleared.
// The result is 1 only while a standing message remains; held edits do not count.
int ELObject::ReportWarnings() {
    for (const ELStandingMessage& m : m_standing)
        ReportWarning(std::string(GetName()) + ": " + m.text);
    for (const std::string& words : std::exchange(m_heldEdits, {}))
        ReportWarning(std::string(GetName()) + ": " + words);
    return m_standing.empty() ? 0 : 1;
}

void ELObject::SayHeldEdit(int, const std::string& words) {
    m_heldEdits.push_back(words);
    if (NQRecalcManager* manager = GetRecalcManager()) manager->AddBusySource(this);
}

bool ELObject::Stands(int itemId, const std::string& text) const {
    return std::any_of(m_standing.begin(), m_standing.end(),
                       [&](const ELStandingMessage& m) { return m.itemId == itemId && m.text == text; });
}

// A message already standing for the same item and text is not added twice, but the object still
// goes to the manager as a busy source.
void ELObject::AddStandingMessage(int itemId, const std::string& text) {
    if (!Stands(itemId, text)) m_standing.push_back({itemId, text});
    if (NQRecalcManager* manager = GetRecalcManager()) manager->AddBusySource(this);
}

int ELObject::Validate(int) {
    return 1;
}

int ELObject::ComputeResult(NQResult*, int) {
    return 0;
}

void ELObject::Recalculate(NQRecalcManager*, int) {}

void ELObject::OnPostedCall(std::intptr_t) {}

ELDouble* ELObject::FindDouble(const char* name) const {
    NQSymbol* s = FindChild(name);
    return (s && s->GetKind() == kSymbolKindELDouble) ? static_cast<ELDouble*>(s) : nullptr;
}

ELModel* ELObject::FindModel(const char* name) const {
    NQSymbol* s = FindChild(name);
    return (s && s->GetKind() == kSymbolKindELModel) ? static_cast<ELModel*>(s) : nullptr;
}

// Linear search; the first row with the id wins.
const ELParameterRow* ELObject::FindParameterRow(int itemId) const {
    for (const ELParameterRow& row : m_rows)
        if (row.itemId == itemId) return &row;
    return nullptr;
}

// Row order is the order of the fields in the record. The name also becomes a child, so FindDouble
// and FindModel reach it.
void ELObject::AddParameter(ELVariable& parameter, const char* name, int itemId, int changeFlag,
                            WORD storedSince) {
    parameter.SetName(name);
    parameter.SetOwner(this, itemId);
    AddChildReference(&parameter);
    m_rows.push_back({&parameter, itemId, changeFlag, storedSince});
}

// Unnamed, with item -1 and change flag 0, so edits never mark it, but it is still read and
// written with its block.
void ELObject::AddUnlistedParameter(ELVariable& parameter, WORD storedSince) {
    parameter.SetOwner(this, -1);
    m_rows.push_back({&parameter, -1, 0, storedSince});
}

// Rows added after this call form the new block, whose version word precedes them in the record.
void ELObject::AddRecordBlock(WORD version) {
    m_blocks.push_back({version, m_rows.size()});
}

bool ELObject::DesignChanged() const {
    return (m_pContext->GetSettings().flags & DS_DESIGN_CHANGED) != 0;
}

bool ELObject::IsLeftOutOfDesign() const {
    return m_pContext->GetSettings().IsTransmitterOnly() && IsReceivePathObject(GetName());
}

// Exact string match on the type name; null is never on the path.
bool IsReceivePathObject(const char* typeName) {
    static const std::string_view kReceivePath[] = {"RADIO_LINK", "RECEIVER", "PACKET_FORMAT", "SYNC"};
    return typeName &&
           std::find(std::begin(kReceivePath), std::end(kReceivePath), typeName) != std::end(kReceivePath);
}

int ELObject::PostCommand(unsigned command) const {
    CNQWorkbookDoc* doc = GetWorkbook();
    return doc ? doc->PostToView(WM_COMMAND, command, 0) : 0;
}

// Order of routing: while opening, messages stand; during a pass, a message already standing is
// dropped; outside a pass, the edit being applied may claim it. The closure lets that edit show it
// later through this same method. Otherwise a box is shown, and nothing is shown without a
// document or box.
void ELObject::ShowMessage(const std::string& text, int itemId) {
    if (m_pContext->IsOpening()) {
        AddStandingMessage(itemId, text);
        return;
    }
    // A damaged stored value met again by every pass is said in the window, not in a box each time.
    NQRecalcManager* manager = GetRecalcManager();
    if (manager && manager->IsInPass() && Stands(itemId, text)) return;
    // Refusing an edit being applied: the words are the edit's refusal.
    if (!(manager && manager->IsInPass()) &&
        CatchEditMessage(text, [this, text, itemId] { ShowMessage(text, itemId); }))
        return;
    CNQWorkbookDoc* doc = GetWorkbook();
    if (IMessageBox* box = doc ? doc->GetMessageBox() : nullptr)
        box->Show(text, IMessageBox::OkHelp, MessageHelpContext(itemId));
}

// For an item without a row, the first row with a nonzero help id serves; rows with help ids 0, 0,
// 17 give 17.
int ELObject::MessageHelpContext(int itemId) const {
    if (const ELParameterRow* row = FindParameterRow(itemId)) return row->parameter->GetHelpId();
    // About the whole object: its first row's topic, which speaks of its messages.
    for (const ELParameterRow& row : m_rows)
        if (const int help = row.parameter->GetHelpId(); help != 0) return help;
    return 0;
}

// Outside a pass, or while opening, this behaves as ShowMessage. During a pass the item's earlier
// standing messages are withdrawn, so this path leaves one per item, and the same text twice shows
// one box.
void ELObject::ShowStandingMessage(const std::string& text, int itemId) {
    NQRecalcManager* manager = GetRecalcManager();
    if (m_pContext->IsOpening() || !manager || !manager->IsInPass()) {
        ShowMessage(text, itemId);
        return;
    }
    if (Stands(itemId, text)) return;
    WithdrawMessages(itemId);
    // Standing first: the box runs an event loop, and whatever pass that lets
    // run must find the condition said already.
    AddStandingMessage(itemId, text);
    CNQWorkbookDoc* doc = GetWorkbook();
    if (IMessageBox* box = doc ? doc->GetMessageBox() : nullptr)
        box->Show(text, IMessageBox::OkHelp, MessageHelpContext(itemId));
}

void ELObject::WithdrawMessages(int itemId) {
    std::erase_if(m_standing, [itemId](const ELStandingMessage& m) { return m.itemId == itemId; });
}

const ELLabelRow* ELObject::FindLabel(const std::string& component) const {
    for (const ELLabelRow& row : m_labels)
        if (row.component == component) return &row;
    return nullptr;
}

void ELObject::AddLabel(int schematicPart, const char* component, NQStringSource* text, int mode) {
    m_labels.push_back({schematicPart, nullptr, component, mode, text});
}

void ELObject::AddLabel(const NQStringResult& drawing, const char* component, NQStringSource* text,
                        int mode) {
    m_labels.push_back({0, &drawing, component, mode, text});
}

// The views hear once, and only when at least one mode differs.
void ELObject::SetLabelModes(const std::function<int(const ELLabelRow&)>& modeOf) {
    bool changed = false;
    for (ELLabelRow& row : m_labels) {
        const int mode = modeOf(row);
        changed |= mode != row.mode;
        row.mode = mode;
    }
    if (changed) LabelsChanged();
}

// Labels of other components keep their mode.
void ELObject::SetLabelMode(const std::string& component, int mode) {
    SetLabelModes([&](const ELLabelRow& row) { return row.component == component ? mode : row.mode; });
}

void ELObject::LabelsChanged() const {
    m_pContext->LabelsChanged(*this);
}
