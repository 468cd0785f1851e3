/*
 * Keeps a design object's named outputs and the on-demand results behind its placeholders.
 * NQResultsSource remembers every result it made for a placeholder, keyed by index and a copy of
 * the asked range, so repeated lookups reuse one object, and it queues each new one for a
 * recalculation pass. NQResult answers empty defaults and is itself the placeholder; the
 * subclasses hold the data a plot reads. A primary owns a chain of companions linked through
 * m_pNextCompanion: AddCompanion turns off their automatic computation, they lose their data with
 * the primary when a pass fails, and they are deleted with it.
 */
#include "core/network/results.h"

#include "core/network/recalc_manager.h"

namespace {

// Whether two requested ranges ask for the same sample points.
bool SameRange(const NQRange* a, const NQRange* b) {
    // Two missing ranges match; one missing and one present never do.
    if (!a || !b) return a == b;
    if (a->IsVector() != b->IsVector() || a->IsLogarithmic() != b->IsLogarithmic()) return false;
    if (a->GetCount() != b->GetCount()) return false;
    // Listed points must agree one by one; the counts were checked equal above, so indexing b
    // stays within its points.
    if (a->IsVector()) {
        for (int i = 0; i < a->GetCount(); ++i)
            if (a->ValueAt(i) != b->ValueAt(i)) return false;
        return true;
    }
    // A regular range is matched by start, stop and step, the step being the log ratio or the
    // linear step by its kind: 1 to 10 in steps of 1 matches only another 1 to 10 in steps of 1.
    double stepA = 0;
    double stepB = 0;
    if (a->IsLogarithmic()) {
        a->GetLogRatio(&stepA);
        b->GetLogRatio(&stepB);
    } else {
        a->GetLinearStep(&stepA);
        b->GetLinearStep(&stepB);
    }
    return a->GetStart() == b->GetStart() && a->GetStop() == b->GetStop() && stepA == stepB;
}

} // namespace

// ---- results source ----

NQResultsSource::NQResultsSource(NQWorkbookDocObject* member, const char* name)
    : NQSymbol(name), NQDataSource(member) {}

NQResultsSource::~NQResultsSource() {
    for (Created& c : m_created)
        delete c.result;
    m_created.clear();
    // Called here rather than left to the symbol destructor, which runs only after the data-source
    // base of this object is gone.
    ReleaseChildren();
}

int NQResultsSource::GetKind() const {
    return kSymbolKindResultsSource;
}
int NQResultsSource::IsResultsSource() const {
    return 1;
}
void NQResultsSource::Recalculate(NQRecalcManager*, int) {}
std::string NQResultsSource::GetFailureContext() const {
    return GetFullName();
}
NQResult* NQResultsSource::CreateResultOnDemand(int, const NQRange*) {
    return nullptr;
}

NQResult* NQResultsSource::GetAliasedResult(int index, const NQRange* arg) {
    // A plot that looks a result up again (every redraw of a text pane does)
    // must get the one it has, not a fresh copy each time.
    for (const Created& c : m_created)
        if (c.result->m_index == index && SameRange(c.asked.get(), arg)) return c.result;
    // Nothing is cached when the owner has no result for the index, so each later lookup asks
    // again.
    NQResult* result = CreateResultOnDemand(index, arg);
    if (!result) return nullptr;
    // A null range is stored as null, so a later lookup with no range matches it through
    // SameRange.
    m_created.push_back({result, std::unique_ptr<NQRange>(arg ? arg->Clone() : nullptr)});
    // Without a recalculation manager the result is kept but no pass is requested for it.
    if (NQRecalcManager* manager = result->GetRecalcManager()) {
        // Flagged so that the pass computes it rather than passing it by.
        result->m_changeFlags |= 1;
        manager->RequestPass(result, PassRequest::kNewResult);
    }
    return result;
}

// ---- result ----

NQResult::NQResult(NQResultsSource* owner, const char* name, int index, int linkMask)
    : NQDataSource(static_cast<NQDataSource*>(owner)), NQSymbol(name), m_pOwner(owner), m_index(index) {
    SetParent(owner);
    // A zero link mask leaves the result off the owner's user list; NQSampleResult,
    // NQDualRealResult and NQFormattedTextResult always pass -1.
    if (owner && linkMask != 0) {
        owner->AddUser(this, linkMask, 1);
        // A full pass computes the result as soon as its owner, also when a
        // node after them stops the pass.
        if (m_pManager) m_pManager->PlaceAfter(this, owner);
    }
}

NQResult::~NQResult() {
    DeleteCompanions();
}

std::string NQResult::GetFailureContext() const {
    return GetFullName();
}

// Companions and results without an owner return at once. The state is cleared before the owner
// runs, so while ComputeResult fills this result NQRealResult::HasData answers 0; the owner's
// answer then becomes the state.
void NQResult::Recalculate(NQRecalcManager*, int) {
    if (m_autoCompute != 1 || !m_pOwner) return;
    m_state = 0;
    m_state = m_pOwner->ComputeResult(this, 1);
}

void NQResult::OnPassFailed(const std::string&) {
    // Walks from this result along the chain: on a primary that reaches every companion, on a
    // companion only itself and the ones after it.
    for (NQResult* r = this; r; r = r->m_pNextCompanion) {
        r->m_state = 0;
        r->DropData();
    }
}

void NQResult::DropData() {}

void NQResult::AddCompanion(NQResult* companion, int hasCompanions) {
    companion->m_pPrimary = this;
    companion->m_companion = 1;
    // With automatic computation off, Recalculate never asks the owner for the companion on its
    // own.
    companion->m_autoCompute = 0;
    companion->m_pNextCompanion = nullptr;
    // The tail is found through a pointer to the link, so an empty chain and a long one append the
    // same way; the companion's own link was cleared above so it ends the chain. The last call's
    // hasCompanions wins.
    NQResult** tail = &m_pNextCompanion;
    while (*tail)
        tail = &(*tail)->m_pNextCompanion;
    *tail = companion;
    m_hasCompanions = hasCompanions;
}

void NQResult::DeleteCompanions() {
    // On a companion the chain link is its sibling, which the primary owns.
    if (m_companion) return;
    // The head is cleared before deleting, and each next link is read before its companion is
    // deleted, since the deleted one cannot be read afterwards.
    NQResult* c = m_pNextCompanion;
    m_pNextCompanion = nullptr;
    while (c) {
        NQResult* next = c->m_pNextCompanion;
        c->m_pNextCompanion = nullptr;
        delete c;
        c = next;
    }
}

int NQResult::GetResultType() const {
    return kResultPlaceholder;
}
int NQResult::HasData() const {
    return 0;
}
void NQResult::SetAt(double, int) {}
NQRange* NQResult::GetRange() const {
    return nullptr;
}
std::string NQResult::GetXLabel() const {
    return {};
}
std::string NQResult::GetXUnit() const {
    return {};
}
double NQResult::GetXFirst() const {
    return 0;
}
double NQResult::GetXSecond() const {
    return 0;
}
Vector<double>* NQResult::GetValues(int) {
    return nullptr;
}
std::string NQResult::GetYLabel() const {
    return {};
}
std::string NQResult::GetYUnit() const {
    return {};
}
double NQResult::GetYFirst() const {
    return 0;
}
double NQResult::GetYSecond() const {
    return 0;
}
double NQResult::GetYThird() const {
    return 0;
}
std::string NQResult::GetExtraText() const {
    return {};
}
int NQResult::GetKind() const {
    return kSymbolKindResult;
}
int NQResult::IsResult() const {
    return 1;
}
// The base answers 1: a plain NQResult child is a placeholder, which FindResult replaces with the
// owner's GetAliasedResult; every data-holding subclass here answers 0.
int NQResult::IsAliasResult() const {
    return 1;
}
NQResult* NQResult::AsResult() {
    return this;
}
int NQResult::GetResultIndex() const {
    return m_index;
}

// ---- real result ----

NQRealResult::NQRealResult(int index, const char* name, NQResultsSource* owner, int linkMask)
    : NQResult(owner, name, index, linkMask) {
    // Marked for automatic computation, so Recalculate asks the owner to fill it.
    m_autoCompute = 1;
}

void NQRealResult::DropData() {
    m_values.dimension(0);
}

int NQRealResult::GetResultType() const {
    return kResultReal;
}
int NQRealResult::HasData() const {
    // Values alone are not enough: a zero state, after a failed pass or while the owner is
    // computing, reports no data.
    return m_values.count > 0 && m_state != 0;
}
void NQRealResult::SetAt(double value, int index) {
    m_values[index] = value;
}

NQRange* NQRealResult::GetRange() const {
    if (m_range) return m_range.get();
    // A companion with no range of its own reads its primary's; a primary with none answers null.
    return m_pPrimary ? m_pPrimary->GetRange() : nullptr;
}

std::string NQRealResult::GetXLabel() const {
    return m_xLabel;
}
std::string NQRealResult::GetXUnit() const {
    return m_xUnit;
}
double NQRealResult::GetXFirst() const {
    return m_xFirst;
}
double NQRealResult::GetXSecond() const {
    return m_xSecond;
}
Vector<double>* NQRealResult::GetValues(int) {
    return &m_values;
}
std::string NQRealResult::GetYLabel() const {
    return m_yLabel;
}
std::string NQRealResult::GetYUnit() const {
    return m_yUnit;
}
double NQRealResult::GetYFirst() const {
    return m_yFirst;
}
double NQRealResult::GetYSecond() const {
    return m_ySecond;
}
double NQRealResult::GetYThird() const {
    return m_yThird;
}
int NQRealResult::IsAliasResult() const {
    return 0;
}

int NQRealResult::ResampleOnto(Vector<double>& out, NQRange& range) {
    const NQRange* own = GetRange();
    // Answers 0 without writing out when there is no range or no values; otherwise k counts the
    // target points and each gets one value.
    if (!own || m_values.count == 0) return 0;
    NQRangeIterator it;
    int index = 0; // carried as the hunting hint: the points rise
    int k = 0;
    for (range.Begin(it); it.valid; range.Next(it), ++k) {
        double x = it.value;
        const double f = own->Locate(x, index);
        // A single value has no neighbour to lean towards.
        const double upper = index + 1 < m_values.count ? m_values[index + 1] : m_values[index];
        // The value mixes the one at index and the next by the fraction f that Locate answers:
        // values [2, 4] with index 0 and f = 0.25 give 0.75 x 2 + 0.25 x 4 = 2.5.
        out[k] = (1 - f) * m_values[index] + f * upper;
    }
    return 1;
}

// ---- dual real result ----

NQDualRealResult::NQDualRealResult(NQResultsSource* owner) : NQResult(owner, "VCOToOutput", 1, -1) {}

void NQDualRealResult::DropData() {
    m_values.dimension(0);
    m_secondValues.dimension(0);
}

int NQDualRealResult::GetResultType() const {
    return kResultDualReal;
}
int NQDualRealResult::HasData() const {
    // Both curves must hold values; unlike NQRealResult, the state is not consulted.
    return m_values.count > 0 && m_secondValues.count > 0;
}
NQRange* NQDualRealResult::GetRange() const {
    // No fallback to a primary: without its own range it answers null.
    return m_range.get();
}
std::string NQDualRealResult::GetXLabel() const {
    return m_xLabel;
}
Vector<double>* NQDualRealResult::GetValues(int) {
    return &m_values;
}
std::string NQDualRealResult::GetYLabel() const {
    return m_yLabel;
}
int NQDualRealResult::IsAliasResult() const {
    return 0;
}
std::string NQDualRealResult::GetSecondLabel() const {
    return m_secondCurveLabel;
}

// ---- sample result ----

NQSampleResult::NQSampleResult(int index, const char* name, NQResultsSource* owner)
    : NQRealResult(index, name, owner, -1) {}

int NQSampleResult::GetResultType() const {
    return kResultSample;
}
int NQSampleResult::HasData() const {
    // Only the collected samples count, not the inherited curve values or the state.
    return m_sampleCount > 0;
}
// The index is ignored: every value set is appended after the samples already held.
void NQSampleResult::SetAt(double value, int) {
    Add(value);
}
void NQSampleResult::Add(double value) {
    m_samples[m_sampleCount++] = value;
}

// ---- string result ----

NQStringResult::NQStringResult(NQResultsSource* owner, const char* name, int index, int linkMask)
    : NQResult(owner, name, index, linkMask) {}

void NQStringResult::DropData() {
    m_text.clear();
}

int NQStringResult::GetResultType() const {
    return kResultString;
}
int NQStringResult::HasData() const {
    // Data means nonempty text, whatever the state.
    return !m_text.empty();
}
int NQStringResult::IsAliasResult() const {
    return 0;
}

// ---- formatted text result ----

NQFormattedTextResult::NQFormattedTextResult(const char* name, NQResultsSource* owner, int index)
    : NQResult(owner, name, index, -1) {
    // Marked for automatic computation, so Recalculate asks the owner to fill its lines.
    m_autoCompute = 1;
}

void NQFormattedTextResult::DropData() {
    m_lines.dimension(0);
}

int NQFormattedTextResult::GetResultType() const {
    return kResultFormattedText;
}
int NQFormattedTextResult::HasData() const {
    return m_lines.count > 0;
}
int NQFormattedTextResult::IsAliasResult() const {
    return 0;
}

void NQFormattedTextResult::PutLine(int index, const char* text, double spacing, const NQFontInfo* font) {
    // An index outside the sized lines is ignored; a null text is stored as empty.
    if (index < 0 || index >= m_lines.count) return;
    NQTextLine& line = m_lines[index];
    line.text = text ? text : "";
    line.font = font;
    // Every line takes the fixed height; for the gap, spacing 0.5 gives 5 + 20 = 25 units and
    // spacing 0 gives 5.
    line.height = kLineHeight;
    line.gap = kLineGap + static_cast<int>(kLineHeight * spacing);
}

void NQFormattedTextResult::SetBoldLine(int index, const char* text, double spacing) {
    // The line points at a font held in this same result, so the pointer lives as long as the line
    // does.
    PutLine(index, text, spacing, &m_boldFont);
}

void NQFormattedTextResult::SetLine(int index, const char* text, double spacing) {
    PutLine(index, text, spacing, &m_normalFont);
}
