#pragma once
// The symbol tree: every named object of a workbook (the document, design
// objects, their variables and results, library models) is a node, so that
// plots and text panes find results by dotted path ("FREQ_DOMAIN.LoopGain")
// and broadcasts reach every member from the workbook down.

#include "core/containers.h"

#include <string>
#include <vector>

class NQSymbol;
class NQResult;
class NQRange;

// Symbol flag bits.
constexpr int kSymbolNotOwned = 0x1; // a reference child: its parent never deletes it
constexpr int kSymbolNameRoot = 0x2; // full names of descendants start below this symbol

// Symbol kinds answered by NQSymbol::GetKind.
constexpr int kSymbolKindWorkbook = 1;
constexpr int kSymbolKindELDouble = 2;
constexpr int kSymbolKindELModel = 3;
constexpr int kSymbolKindResult = 4;
constexpr int kSymbolKindResultsSource = 5;
constexpr int kSymbolKindLibDouble = 10;
constexpr int kSymbolKindLibString = 11;
constexpr int kSymbolKindLibraryObject = 12;

// Broadcast codes carried down the tree.
constexpr int kBroadcastDesignObjects = 105;
// Task broadcasts, sent when the current task changes: parameter variables
// highlight their rows, clear their task state, or expand their rows.
constexpr int kBroadcastTaskHighlight = 110;
constexpr int kBroadcastTaskClear = 111;
constexpr int kBroadcastTaskShow = 112;

// Lists of symbols honour the not-owned flag: a reference child (often a
// variable embedded by value in its owner) must never be deleted by a list.
template <> struct ListOwnership<NQSymbol> { static bool Owns(const NQSymbol* symbol); };

class NQSymbol {
public:
    explicit NQSymbol(const char* name);
    NQSymbol(const NQSymbol&) = delete;
    NQSymbol& operator=(const NQSymbol&) = delete;

    // Owners of placeholder results answer with a concrete result made on
    // demand; arg is the range a plot asks for, or null.
    virtual NQResult* GetAliasedResult(int index, const NQRange* arg);
    virtual int GetKind() const = 0;
    // Unlinks the child and clears its parent; never deletes. 1 when found.
    virtual int RemoveChild(NQSymbol* child);
    virtual ~NQSymbol();
    virtual const char* GetName() const;
    virtual std::string GetFullName() const;
    // The parent takes ownership of the child; returns the symbol now under
    // the child's name: the child itself, unless a symbol table refused a
    // second child of that name (NQSymbolEx).
    virtual NQSymbol* AddChild(NQSymbol* child);
    // The child stays its owner's; the parent only refers to it.
    virtual NQSymbol* AddChildReference(NQSymbol* child);
    virtual int IsVariable() const;
    virtual int GetValueType() const;
    virtual int GetValue(double* out);
    virtual int HasChildren() const;
    virtual NQSymbol* FindChild(const char* name) const;
    virtual NQSymbol* FirstChild() const;
    virtual NQSymbol* NextChild(NQSymbol* child) const;
    virtual int ChildCount() const;
    virtual int IsResultsSource() const;
    virtual int ResultCount() const;
    virtual NQResult* FirstResult() const;
    virtual NQResult* NextResult(NQResult* after) const;
    virtual NQResult* FindResult(const char* name, const NQRange* arg);
    virtual NQResult* FindResultPath(const char* path, const NQRange* arg);
    virtual void Broadcast(int code, int value);
    virtual void OnBroadcast(int code, int value);
    virtual int IsResult() const;
    virtual int IsAliasResult() const;
    // The result object of a symbol whose IsResult is true, else null. Lets
    // the tree hand out results without knowing the result classes.
    virtual NQResult* AsResult();
    // The owner's number of a result symbol (the index given to a placeholder).
    virtual int GetResultIndex() const;

    NQSymbol* GetParent() const { return m_pParent; }
    // Sets the parent without entering this symbol among its children: a
    // result names itself below its owner before the owner adopts it.
    void SetParent(NQSymbol* parent) { m_pParent = parent; }
    int GetFlags() const { return m_flags; }
    void SetFlags(int flags) { m_flags = flags; }
    bool IsNotOwned() const { return (m_flags & kSymbolNotOwned) != 0; }
    // A parameter takes its name from its definition or its stored record.
    // Only for a symbol that is not yet in a parent's 15-bucket table, whose
    // bucket is chosen by the name.
    void SetName(const char* name) { m_name = name ? name : ""; }

    // Detaches every reference child (clears its parent and link) and leaves
    // the owned ones. An object that holds children by value calls this first
    // in its destructor: once its members are destroyed, neither they nor it
    // may be reached through the other.
    void DetachReferenceChildren();
    // Detaches the reference children and deletes the owned ones, as the
    // destructor does. An owner whose children need its members (a document
    // whose objects leave its recalculation manager) calls this first.
    virtual void ReleaseChildren();

    NQSymbol* m_pNext = nullptr; // next sibling in the parent's list or bucket

protected:
    // Takes children already unlinked from this symbol out of the tree: every
    // one loses its parent and link, then the owned ones are deleted, so that
    // none reaches back into a parent being destroyed.
    static void ReleaseList(const std::vector<NQSymbol*>& children);

private:
    NQSymbol* m_pParent = nullptr;
    std::string m_name;
    SimpleNameList<NQSymbol> m_children;
    int m_flags = 0;
};

inline bool ListOwnership<NQSymbol>::Owns(const NQSymbol* symbol) {
    return !symbol->IsNotOwned();
}

// A symbol for libraries with many members: children in a 15-bucket table,
// each name at most once.
class NQSymbolEx : public NQSymbol {
public:
    static constexpr int kBuckets = 15;

    explicit NQSymbolEx(const char* name);
    ~NQSymbolEx() override;

    int RemoveChild(NQSymbol* child) override;
    // The child when it was entered, as NQSymbol::AddChild answers; the child
    // already there under that name when not (the new child then stays with
    // the caller): compare the answer with the child.
    NQSymbol* AddChild(NQSymbol* child) override;
    NQSymbol* AddChildReference(NQSymbol* child) override;
    int HasChildren() const override;
    NQSymbol* FindChild(const char* name) const override;
    NQSymbol* FirstChild() const override;
    NQSymbol* NextChild(NQSymbol* child) const override;
    int ChildCount() const override;
    void ReleaseChildren() override;

private:
    HashTable<NQSymbol> m_table;
};
