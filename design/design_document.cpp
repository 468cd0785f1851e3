#include "design/design_document.h"

#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "chipdata/design_settings.h"
#include "chipdata/simple_ini_file.h"
#include "core/parameters/el_double.h"
#include "core/parameters/template_links.h"
#include "design/design_file.h"
#include "design/design_slots.h"
#include "design/design_table.h"
#include "linksim/specan/spectrum_analyser.h"
#include "synth/loop_filter.h"
#include "synth/pll_report.h"

#include <algorithm>
#include <cassert>
#include <filesystem>
#include <span>
#include <system_error>
#include <utility>

namespace {

// The document's path as a full path, the way the framework kept it: a
// design opened by a relative name is handed off and remembered by where it
// is, whatever the working folder. Only "." steps are dropped; ".." stays, as
// a folder reached through a link has another parent.
std::string FullPath(const std::string& path) {
    namespace fs = std::filesystem;
    if (path.empty()) return path;
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) return path;
    fs::path full;
    for (const fs::path& step : absolute)
        if (step != ".") full /= step;
    return full.string();
}

// The records as undo keeps them: a snapshot that only observes the design.
std::vector<BYTE> Stored(auto&& store) {
    Archive ar;
    ar.SetSnapshot();
    store(ar);
    return ar.Bytes();
}

} // namespace

DesignPassFlags::~DesignPassFlags() {
    m_context.GetSettings().flags &= ~(DS_NEW_DESIGN | DS_EDITING | DS_FULL_RECALC);
}

std::vector<std::size_t> ChangedParameters(const DesignUndoState::Object& a,
                                           const DesignUndoState::Object& b) {
    std::vector<std::size_t> changed;
    auto bytes = [](const DesignUndoState::Object& o, std::size_t i) {
        const ELObjectRecordSpan span = o.parameters[i];
        return std::span<const BYTE>(o.record).subspan(span.offset, span.size);
    };
    for (std::size_t i = 0; i < a.parameters.size() && i < b.parameters.size(); ++i)
        if (!std::ranges::equal(bytes(a, i), bytes(b, i))) changed.push_back(i);
    return changed;
}

bool DesignStateChange::LeavesAsWas() const {
    if (head && headBefore != headAfter) return false;
    if (study && studyBefore != studyAfter) return false;
    return std::all_of(objects.begin(), objects.end(), [](const Object& o) { return o.before == o.after; });
}

void DesignStateChange::Append(const DesignStateChange& next) {
    if (next.head) {
        if (!head) headBefore = next.headBefore;
        head = true;
        headAfter = next.headAfter;
    }
    if (next.study) {
        if (!study) studyBefore = next.studyBefore;
        study = true;
        studyAfter = next.studyAfter;
    }
    for (const Object& o : next.objects) {
        auto mine =
            std::find_if(objects.begin(), objects.end(), [&](const Object& m) { return m.index == o.index; });
        if (mine != objects.end())
            mine->after = o.after;
        else
            objects.push_back(o);
    }
}

DesignDocument::DesignDocument(IMessageBox* messages) : m_context(std::make_unique<QELDesignContext>(this)) {
    // Before the objects: the spectrum analyser opens its libraries as it is made.
    SetMessageBox(messages);
    // Until it has opened, what its objects say waits for the message window.
    m_context->SetOpening(true);
    CreateDesignObjects(*this, *m_context);
    if (PLLReport* report = Report()) report->SetSettingsLines([this] { return SettingsSummary(); });
}

DesignDocument::~DesignDocument() {
    ReleaseDesign();
}

void DesignDocument::ReleaseDesign() {
    if (!m_context) return;
    m_context.reset();
    ReleaseChildren();
}

void DesignDocument::OnNewDocument(std::unique_ptr<DesignSettings> pending) {
    m_context->SetPendingSettings(std::move(pending));
    m_context->GetSettings().flags |= DS_NEW_DESIGN;
}

// ---- The file ----

void DesignDocument::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        StoreDesignFileHead(ar, m_programmerName);
        // A design without a study keeps the version, and so the bytes, it
        // had before studies were stored.
        const WORD version =
            m_studyText.empty() ? DesignPartVersion() : std::max(DesignPartVersion(), kDesignStudySince);
        SerializeDesignRecord(*m_context, ar, version, [&](Archive& out) { out << m_studyText; });
        return;
    }
    std::string programmer = LoadDesignFileHead(ar);
    std::optional<DesignStudy> study;
    std::string studyText;
    SerializeDesignRecord(*m_context, ar, 0, [&](Archive& in) {
        in >> studyText;
        // A study this program cannot read (a later program's) leaves the
        // design without one; its text is kept as read, and saved so.
        std::string why;
        if (!studyText.empty()) study = ReadDesignStudy(studyText, why);
    });
    m_study = std::move(study);
    m_studyText = std::move(studyText);
    m_programmerName = std::move(programmer);
    OnDesignRead();
}

std::vector<BYTE> DesignDocument::StoreBytes() {
    Archive ar;
    Serialize(ar);
    return ar.Bytes();
}

void DesignDocument::LoadBytes(std::vector<BYTE> bytes, const std::string& fileName) {
    Archive ar(std::move(bytes), fileName);
    Serialize(ar);
}

std::string DesignDocument::Title() const {
    return m_pathName.empty() ? m_defaultTitle : std::filesystem::path(m_pathName).filename().string();
}

void DesignDocument::SetPathName(const std::string& path) {
    m_pathName = FullPath(path);
    if (PLLReport* report = Report()) report->SetDocumentTitle(Title());
    OnRetitled();
}

PLLReport* DesignDocument::Report() const {
    return dynamic_cast<PLLReport*>(m_context->GetObject(kSlotReport));
}

// ---- The study ----

bool DesignDocument::AdoptStudy(const DesignStudy& study) {
    if (m_study && *m_study == study) return false;
    CommandChange change(*this, study.kind == DesignStudy::kSweep ? kSweepChange : kToleranceChange);
    m_study = study;
    m_studyText = WriteDesignStudy(*m_study);
    SetModifiedFlag(1);
    return true;
}

// ---- Opening and passes ----

void DesignDocument::WireDesign() {
    ++m_openSteps.wirings;
    ConnectDesign(*m_context);
    if (m_context->GetSettings().flags & DS_NEW_DESIGN) {
        m_context->ApplyDesign(1);
        // The wizard's choices are work not yet saved.
        SetModifiedFlag(1);
    }
}

void DesignDocument::BuildEditList() {
    ++m_openSteps.editListBuilds;
    m_outline = std::make_unique<LinkOutline>();
    for (const EditListLine& line : DesignEditListOrder()) {
        if (line.caption) {
            AddCaptionRow(line.caption);
            m_outline->AddCaption(line.caption);
            continue;
        }
        ELObject* object = m_context->GetObject(line.entry->slot);
        if (!object) continue;
        // Rows listed under another object go below its first template
        // variable, where that object shows them (the VCO's under the PLL's).
        ELObject* under = m_context->GetObject(line.entry->editList.underSlot);
        ELTemplateBlockLink* link = object->GetTemplateLink();
        AddObjectRows(*object, under && under->GetTemplateLink() ? under : nullptr);
        const ELTemplateBlockLink* owner = under ? under->GetTemplateLink() : nullptr;
        m_outline->StartUnder(owner && owner->GetLinks().GetCount() > 0 ? &owner->GetLinks()[0] : nullptr);
        if (link) m_outline->AddBlock(*link);
        object->FollowTemplateLinks();
    }
}

std::vector<std::string> DesignDocument::SettingsSummary() const {
    std::vector<std::string> lines;
    if (m_outline) m_outline->CollectText(lines);
    return lines;
}

void DesignDocument::OpenDesign() {
    assert(!m_designOpen && "a design is opened once");
    m_designOpen = true;
    // The design has opened once its first pass ran, however that ended.
    struct Opened {
        QELDesignContext& context;
        ~Opened() { context.SetOpening(false); }
    } opened{*m_context};
    const bool newDesign = (m_context->GetSettings().flags & DS_NEW_DESIGN) != 0;
    // The parameter list's rows first, when the document has them: the pass
    // shows and hides them.
    BuildEditList();
    WireDesign();
    if (auto* analyser = dynamic_cast<ELOSpectrumAnalyser*>(m_context->GetObject(kSlotSpectrumAnalyser))) {
        if (m_spectrumOnWorker)
            analyser->BuildNextSignalOnWorker();
        else
            analyser->TraceWithoutWorker();
    }
    RunFullPass();
    LayOutEditList();
    OnDesignOpened(newDesign);
}

void DesignDocument::RunFullPass() {
    ++m_openSteps.fullPasses;
    DesignPassFlags flags(*m_context);
    m_context->GetSettings().flags |= DS_FULL_RECALC;
    GetRecalcManager()->Recalc(1);
}

void DesignDocument::RecalcAll() {
    RunFullPass();
}

bool DesignDocument::IsCalculating() const {
    return GetRecalcManager()->IsInPass() != 0;
}

// ---- Programming hand-off ----

void DesignDocument::FillHandOff(SimpleIniFile& ini) const {
    ini.SetSection("File");
    ini.SetString("path", ("\"" + m_pathName + "\"").c_str());
    ini.SetInt("Version", 1);
    WriteDesignProgrammingKeys(*m_context, ini);
}

std::string DesignDocument::BuildHandOffText() const {
    SimpleIniFile ini;
    FillHandOff(ini);
    std::string text;
    ini.GetText(text);
    return text;
}

// ---- Stored records ----

namespace {

std::vector<BYTE> StoredHead(QELDesignContext& context) {
    return Stored([&](Archive& ar) { context.SerializeHead(ar, DesignPartVersion()); });
}

// An object's record with where its parameters' records lie in it.
DesignUndoState::Object StoredObject(ELObject& object) {
    DesignUndoState::Object o;
    o.object = &object;
    o.record = Stored([&](Archive& ar) { object.StoreRecord(ar, o.parameters); });
    return o;
}

} // namespace

DesignUndoState DesignDocument::CaptureState() const {
    DesignUndoState state;
    QELDesignContext& context = *m_context;
    state.head = StoredHead(context);
    for (const DesignObjectEntry* entry : DesignRecordOrder()) {
        ELObject* object = context.GetObject(entry->slot);
        if (!object) continue;
        state.objects.push_back(StoredObject(*object));
    }
    state.study = m_studyText;
    return state;
}

DesignStateChange DesignDocument::UpdateState(DesignUndoState& kept) const {
    DesignStateChange change;
    QELDesignContext& context = *m_context;
    std::vector<BYTE> head = StoredHead(context);
    if (head != kept.head) {
        change.head = true;
        change.headBefore = std::move(kept.head);
        change.headAfter = head;
        kept.head = std::move(head);
    }
    // Every record is written again and compared: whatever changed it (a
    // pass, an edit, a command, an object that takes an edit without
    // computing anything), the bytes tell.
    std::size_t i = 0;
    for (const DesignObjectEntry* entry : DesignRecordOrder()) {
        ELObject* object = context.GetObject(entry->slot);
        if (!object) continue;
        if (i == kept.objects.size()) kept.objects.emplace_back();
        DesignUndoState::Object& k = kept.objects[i];
        DesignUndoState::Object now = StoredObject(*object);
        if (now != k) {
            DesignStateChange::Object o;
            o.index = i;
            o.before = std::move(k);
            k = now;
            o.after = std::move(now);
            change.objects.push_back(std::move(o));
        }
        ++i;
    }
    kept.objects.resize(i);
    if (m_studyText != kept.study) {
        change.study = true;
        change.studyBefore = std::move(kept.study);
        change.studyAfter = m_studyText;
        kept.study = m_studyText;
    }
    return change;
}

void DesignDocument::RestoreState(const DesignUndoState& target) {
    const DesignUndoState now = CaptureState();
    if (now == target) return;
    // What differs from the design now, as the change that leads to the target.
    DesignStateChange change;
    change.head = now.head != target.head;
    if (change.head) change.headAfter = target.head;
    change.study = now.study != target.study;
    if (change.study) change.studyAfter = target.study;
    for (std::size_t i = 0; i < now.objects.size() && i < target.objects.size(); ++i)
        if (now.objects[i] != target.objects[i]) change.objects.push_back({i, {}, target.objects[i]});
    RestoreChange(change, false);
}

void DesignDocument::RestoreChange(const DesignStateChange& change, bool before) {
    if (change.Empty()) return;
    QELDesignContext& context = *m_context;
    // The records go back as a file's are read (the head, then each object
    // whose record differs, whole), and one full pass computes the design
    // from them, as when the file is opened: what a step left is what that
    // pass gives back, bit for bit.
    if (change.head) {
        Archive ar(before ? change.headBefore : change.headAfter);
        context.SerializeHead(ar, DesignPartVersion());
    }
    for (const DesignStateChange::Object& o : change.objects) {
        Archive ar(before ? o.before.record : o.after.record);
        o.after.object->Serialize(ar);
    }
    if (change.study) {
        m_studyText = before ? change.studyBefore : change.studyAfter;
        std::string why;
        m_study = m_studyText.empty() ? std::nullopt : ReadDesignStudy(m_studyText, why);
        OnStudyRestored();
    }
    // Each row shows its parameter as a file's rows show it when they are
    // made over the records just read: text, colour, link icon, editability.
    for (const DesignObjectEntry& entry : DesignObjectTable())
        if (ELObject* object = context.GetObject(entry.slot))
            for (const ELParameterRow& row : object->GetParameterRows())
                if (EdListRow* shown = row.parameter->GetRow()) row.parameter->AttachRow(shown);
    if (!change.objects.empty() || change.head) RecomputeAfterRestore(change.head);
}

void DesignDocument::RecomputeAfterRestore(bool settings) {
    if (settings) OnSettingsRestored();
    RecalcAll();
}

// ---- The commands' changes ----

DesignDocument::CommandChange::CommandChange(DesignDocument& document, const std::string& name)
    : m_document(document) {
    if (m_document.m_commandDepth++ == 0) m_document.OnCommandChangeBegins(name);
}

DesignDocument::CommandChange::~CommandChange() {
    if (--m_document.m_commandDepth == 0) m_document.OnCommandChangeEnds();
}

std::string DesignDocument::ParameterPropertiesChange(const ELDouble& parameter) {
    const std::string caption = parameter.GetCaption();
    return "Properties of " + (caption.empty() ? std::string(parameter.GetName()) : caption);
}

void DesignDocument::ApplySettings(std::unique_ptr<DesignSettings> edited) {
    CommandChange change(*this, kDesignPropertiesChange);
    // The objects read the settings' edited parts only in a pass that
    // carries DS_EDITING.
    edited->flags |= DS_EDITING;
    m_context->SetPendingSettings(std::move(edited));
    {
        DesignPassFlags flags(*m_context);
        m_context->ApplyDesign(1);
        SetModifiedFlag(1);
        GetRecalcManager()->Recalc(1);
    }
    OnSettingsApplied();
}

void DesignDocument::ApplyFrequencyPlan(const ChipConfig& plan) {
    CommandChange change(*this, kFrequencyWorksheetChange);
    ChipConfig& config = m_context->GetChipConfig();
    // The worksheet of a window plans on the design's own configuration.
    if (&plan != &config) config.RestoreSettings(plan);
    m_context->ApplyFrequencyPlan();
    SetModifiedFlag(1);
    RequestRecalcAll();
}

bool DesignDocument::SetOptions(int word) {
    if (word == m_context->GetOptions()) return false;
    CommandChange change(*this, kOptionsChange);
    m_context->SetOptions(word);
    SetModifiedFlag(1);
    RequestRecalcAll();
    return true;
}

void DesignDocument::Build() {
    auto* filter = dynamic_cast<ELO_LoopFilter*>(m_context->GetObject(kSlotLoopFilter));
    if (!filter) return;
    CommandChange change(*this, kBuildChange);
    // A filter not yet entered as parts marks itself changed, which marks the design.
    filter->OnBuild();
}

void DesignDocument::ApplyParameterProperties(ELDouble& parameter,
                                              const std::function<void(ELDouble&)>& apply) {
    CommandChange change(*this, ParameterPropertiesChange(parameter));
    apply(parameter);
    // Nothing of the value changes: no pass, but the record did.
    SetModifiedFlag(1);
}
