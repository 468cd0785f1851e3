/*
 * Builds and searches the symbol tree. NQSymbol keeps its children in a name list, newest first,
 * and NQSymbolEx swaps in a bucketed table that takes each name once by overriding every child
 * accessor. Children are released in a fixed order: collect the pointers, empty the container,
 * detach every one, then delete the owned ones. Dotted paths are resolved one name at a time, and
 * a placeholder result is exchanged for the concrete one its parent makes.
 */
#include "core/network/symbol.h"

#include <cstring>
#include <vector>

// A null name is kept as empty.
NQSymbol::NQSymbol(const char* name) : m_name(name ? name : "") {}

NQSymbol::~NQSymbol() {
    NQSymbol::ReleaseChildren();
    // A child deleted by ReleaseList has already lost its parent, so it does not reach back into a
    // container being emptied.
    if (m_pParent) m_pParent->RemoveChild(this);
}

void NQSymbol::ReleaseChildren() {
    // Pointers are collected before the list is emptied, so nothing is deleted while still linked
    // in it.
    std::vector<NQSymbol*> children;
    for (NQSymbol* c = m_children.head; c; c = c->m_pNext)
        children.push_back(c);
    m_children.RemoveAll();
    ReleaseList(children);
}

// References are all detached before any owned child is deleted: deleting a
// result deletes its companions, which may be listed here as references.
void NQSymbol::ReleaseList(const std::vector<NQSymbol*>& children) {
    std::vector<NQSymbol*> owned;
    for (NQSymbol* c : children) {
        c->m_pNext = nullptr;
        c->m_pParent = nullptr;
        // Reference children are detached like the others but never deleted.
        if (!c->IsNotOwned()) owned.push_back(c);
    }
    for (NQSymbol* c : owned)
        delete c;
}

void NQSymbol::DetachReferenceChildren() {
    NQSymbol* child = FirstChild();
    while (child) {
        // The next child is read first because RemoveChild unlinks this one.
        NQSymbol* next = NextChild(child);
        if (child->IsNotOwned()) RemoveChild(child);
        child = next;
    }
}

NQResult* NQSymbol::GetAliasedResult(int, const NQRange*) {
    return nullptr;
}

int NQSymbol::RemoveChild(NQSymbol* child) {
    if (!child || !m_children.Remove(child)) return 0;
    child->m_pParent = nullptr;
    return 1;
}

const char* NQSymbol::GetName() const {
    return m_name.c_str();
}

std::string NQSymbol::GetFullName() const {
    std::string full = GetName();
    // Ancestors are prefixed up to, not including, the first one flagged as a name root: a result
    // LoopGain under FREQ_DOMAIN under a root-flagged workbook is FREQ_DOMAIN.LoopGain.
    for (const NQSymbol* a = m_pParent; a && !(a->m_flags & kSymbolNameRoot); a = a->m_pParent)
        full = std::string(a->GetName()) + "." + full;
    return full;
}

NQSymbol* NQSymbol::AddChild(NQSymbol* child) {
    // New children go to the head, so iteration meets the latest first.
    m_children.PushHead(child);
    child->m_pParent = this;
    return child;
}

NQSymbol* NQSymbol::AddChildReference(NQSymbol* child) {
    AddChild(child);
    child->m_flags |= kSymbolNotOwned;
    return child;
}

int NQSymbol::IsVariable() const {
    return 0;
}
int NQSymbol::GetValueType() const {
    return 0;
}
int NQSymbol::GetValue(double*) {
    return 0;
}
int NQSymbol::HasChildren() const {
    return m_children.head != nullptr;
}
NQSymbol* NQSymbol::FindChild(const char* name) const {
    return name ? m_children.Find(name) : nullptr;
}
NQSymbol* NQSymbol::FirstChild() const {
    return m_children.head;
}
NQSymbol* NQSymbol::NextChild(NQSymbol* child) const {
    return child ? child->m_pNext : nullptr;
}

int NQSymbol::ChildCount() const {
    int n = 0;
    for (NQSymbol* c = m_children.head; c; c = c->m_pNext)
        ++n;
    return n;
}

int NQSymbol::IsResultsSource() const {
    return 0;
}

int NQSymbol::ResultCount() const {
    int n = 0;
    for (NQSymbol* c = FirstChild(); c; c = NextChild(c))
        if (c->IsResult()) ++n;
    return n;
}

NQResult* NQSymbol::FirstResult() const {
    for (NQSymbol* c = FirstChild(); c; c = NextChild(c))
        if (c->IsResult()) return c->AsResult();
    return nullptr;
}

NQResult* NQSymbol::NextResult(NQResult* after) const {
    if (!after) return nullptr;
    NQSymbol* c = FirstChild();
    // Linear search for after among the children; an after that is not a result child here gives
    // null.
    while (c && !(c->IsResult() && c->AsResult() == after))
        c = NextChild(c);
    if (!c) return nullptr;
    for (c = NextChild(c); c; c = NextChild(c))
        if (c->IsResult()) return c->AsResult();
    return nullptr;
}

NQResult* NQSymbol::FindResult(const char* name, const NQRange* arg) {
    NQSymbol* child = FindChild(name);
    if (!child || !child->IsResult()) return nullptr;
    // A placeholder is exchanged, through this parent, for the concrete result of its index and
    // the asked range.
    if (child->IsAliasResult()) return GetAliasedResult(child->GetResultIndex(), arg);
    return child->AsResult();
}

NQResult* NQSymbol::FindResultPath(const char* path, const NQRange* arg) {
    if (!path) return nullptr;
    const char* dot = std::strchr(path, '.');
    if (!dot) return FindResult(path, arg);
    // A leading or trailing dot answers null; "A.B.C" asks child A for "B.C", and "A..B" fails one
    // level down at the leading dot.
    if (dot == path || dot[1] == '\0') return nullptr;
    const std::string head(path, static_cast<std::size_t>(dot - path));
    NQSymbol* child = FindChild(head.c_str());
    return child ? child->FindResultPath(dot + 1, arg) : nullptr;
}

void NQSymbol::Broadcast(int code, int value) {
    // Each symbol hears the broadcast before its children, depth first.
    OnBroadcast(code, value);
    for (NQSymbol* c = FirstChild(); c; c = NextChild(c))
        c->Broadcast(code, value);
}

void NQSymbol::OnBroadcast(int, int) {}
int NQSymbol::IsResult() const {
    return 0;
}
int NQSymbol::IsAliasResult() const {
    return 1;
}
NQResult* NQSymbol::AsResult() {
    return nullptr;
}
int NQSymbol::GetResultIndex() const {
    return 0;
}

NQSymbolEx::NQSymbolEx(const char* name) : NQSymbol(name), m_table(kBuckets) {}

NQSymbolEx::~NQSymbolEx() {
    // Released here because the table is destroyed before the base destructor runs; the base then
    // finds its own list empty.
    NQSymbolEx::ReleaseChildren();
}

void NQSymbolEx::ReleaseChildren() {
    std::vector<NQSymbol*> children;
    for (NQSymbol* c = m_table.First(); c; c = m_table.Next(c))
        children.push_back(c);
    m_table.RemoveAll();
    ReleaseList(children);
}

int NQSymbolEx::RemoveChild(NQSymbol* child) {
    if (!child || !m_table.Remove(child)) return 0;
    child->SetParent(nullptr);
    return 1;
}

NQSymbol* NQSymbolEx::AddChild(NQSymbol* child) {
    // On a repeated name the table answers the symbol already there; the new child is not parented
    // and stays the caller's.
    if (NQSymbol* existing = m_table.Insert(child)) return existing;
    child->SetParent(this);
    return child;
}

NQSymbol* NQSymbolEx::AddChildReference(NQSymbol* child) {
    NQSymbol* entered = AddChild(child);
    // Only a child actually entered is flagged, so a refused one keeps its flags.
    if (entered == child) child->SetFlags(child->GetFlags() | kSymbolNotOwned);
    return entered;
}

int NQSymbolEx::HasChildren() const {
    return m_table.GetCount() > 0;
}
NQSymbol* NQSymbolEx::FindChild(const char* name) const {
    return name ? m_table.Find(name) : nullptr;
}
NQSymbol* NQSymbolEx::FirstChild() const {
    return m_table.First();
}
NQSymbol* NQSymbolEx::NextChild(NQSymbol* child) const {
    return child ? m_table.Next(child) : nullptr;
}
int NQSymbolEx::ChildCount() const {
    return m_table.GetCount();
}
