/*
 * Binds the definitions of one object template to the variables of one object, either a design
 * object's symbol or a library model, and finds or creates each variable by name. A switch
 * definition's link holds one block link per nested template, so the links form a tree. After
 * binding, AddRows or AddOutline places the rows following the format links' depth changes. Update
 * picks the block in force from the followed variable's selected id and shows or hides the rows,
 * and Validate and ReadValues walk the in-force blocks the same way. LinkOutline records the same
 * rows without a list and gives back their text in the list's order.
 */
#include "core/parameters/template_links.h"

#include "core/parameters/edit_list_model.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"
#include "core/parameters/library_model.h"
#include "core/parameters/templates.h"

#include <algorithm>

namespace {

// Yields the symbol as a library variable only when its kind is one of the two library kinds. A
// same-named child of any other kind gives null, so it is left unbound rather than cast wrongly.
LibVariable* AsLibVariable(NQSymbol* symbol) {
    if (!symbol) return nullptr;
    const int kind = symbol->GetKind();
    if (kind != kSymbolKindLibDouble && kind != kSymbolKindLibString) return nullptr;
    return static_cast<LibVariable*>(symbol);
}

// Options and selectors count as doubles here because a library model keeps their bits or
// selection value as a number, which ReadValues turns into an int32.
bool NeedsLibDouble(std::int32_t type) {
    return type == ELT_DOUBLE || type == ELT_OPTIONS || type == ELT_SELECTOR;
}

// The design-object counterpart of AsLibVariable: only the two design-object variable kinds pass.
ELVariable* AsELVariable(NQSymbol* symbol) {
    if (!symbol) return nullptr;
    const int kind = symbol->GetKind();
    if (kind != kSymbolKindELDouble && kind != kSymbolKindELModel) return nullptr;
    return static_cast<ELVariable*>(symbol);
}

// The variable kind a definition needs in a design object; 0 for none.
int VariableKindFor(std::int32_t type) {
    // Unlike the library side, options and selectors take an ELModel here. Switches, formats and
    // other types give 0, for which CreateVariable creates nothing.
    switch (type) {
    case ELT_DOUBLE:
        return kSymbolKindELDouble;
    case ELT_STRING:
    case ELT_OPTIONS:
    case ELT_SELECTOR:
        return kSymbolKindELModel;
    default:
        return 0;
    }
}

// The blocks a switch chooses among, one link each, bound by
// bind(blockLink, blockTemplate, blockIndex) as the switch itself was bound.
template <class BindBlock> void BindSwitchBlocks(ELTemplateLink& link, const ELTemplate& d, BindBlock bind) {
    // Without ELTF_FLAT_BLOCKS the blocks' rows go one level under the followed variable's row, as
    // AddRowsTo reads from kNestedBlocks.
    if (!(d.GetFlags() & ELTF_FLAT_BLOCKS)) link.flags |= ELTemplateLink::kNestedBlocks;
    // One block per counted nested template. If the list ends before the count, the loop stops
    // there and the trailing blocks stay unbound.
    link.blocks.dimension(d.GetNestedCount());
    int j = 0;
    if (d.GetNested())
        for (ELObjTemplate* b = d.GetNested()->head; b && j < link.blocks.count; b = b->m_pNext, ++j)
            bind(link.blocks[j], b, j);
}

} // namespace

// ---------------------------------------------------------------- library variables

LibVariable* ELTemplate::BindLibVariable(NQSymbol* existing) {
    // An existing child is taken only when its kind fits the type. An ELT_STRING definition that
    // meets a LibDouble child gives null, and BindLibrary then leaves the link unbound without
    // creating a replacement.
    LibVariable* v = AsLibVariable(existing);
    if (!v) return nullptr;
    const bool fits = (NeedsLibDouble(m_type) && v->GetKind() == kSymbolKindLibDouble) ||
                      (m_type == ELT_STRING && v->GetKind() == kSymbolKindLibString);
    if (!fits) return nullptr;
    // The definition is reassigned and OnDefinitionChanged runs only on a change, so binding the
    // same template again does not redo it.
    if (v->GetDefinition() != this) {
        v->SetDefinition(this);
        v->OnDefinitionChanged();
    }
    return v;
}

// Named by the library name. Switch, format and other types give null. The caller adds the new
// variable to the model.
LibVariable* ELTemplate::CreateLibVariable() {
    LibVariable* v = nullptr;
    if (NeedsLibDouble(m_type))
        v = new LibDouble(m_libraryName.c_str());
    else if (m_type == ELT_STRING)
        v = new LibString(m_libraryName.c_str());
    else
        return nullptr;
    v->SetDefinition(this);
    v->OnDefinitionChanged();
    return v;
}

// ---------------------------------------------------------------- design-object variables

ELVariable* ELTemplate::BindVariable(NQSymbol* existing, NQUpdateSource* owner) {
    // Unlike the library side, the definition is attached and loaded again on every bind. The
    // owner is set while the variable keeps its own item id.
    ELVariable* v = AsELVariable(existing);
    if (!v || v->GetKind() != VariableKindFor(m_type)) return nullptr;
    v->AttachDefinition(this);
    v->SetOwner(owner, v->GetItemId());
    v->LoadDefinition(0);
    return v;
}

// Named by the variable name. BindObject sets the owner again with a fresh item id once the
// variable is a child of the symbol.
ELVariable* ELTemplate::CreateVariable(NQUpdateSource* owner) {
    ELVariable* v = nullptr;
    switch (VariableKindFor(m_type)) {
    case kSymbolKindELDouble:
        v = new ELDouble(m_variableName.c_str());
        break;
    case kSymbolKindELModel:
        v = new ELModel(m_variableName.c_str());
        break;
    default:
        return nullptr;
    }
    v->AttachDefinition(this);
    v->SetOwner(owner, v->GetItemId());
    v->LoadDefinition(0);
    return v;
}

// ---------------------------------------------------------------- block links

ELTemplateLink::~ELTemplateLink() = default;

// Several links can reach one variable, for example the same name in two blocks. Only the link the
// variable is currently shown through reports true.
bool ELTemplateLink::ShowsRow() const {
    return shown && variable && variable->GetShownLink() == this && !variable->OwnerHidesRow();
}

void ELTemplateLink::SyncRow() {
    if (row) row->SetVisible(ShowsRow());
}
ELTemplateBlockLink::~ELTemplateBlockLink() = default;

// Key -1 for no template is the same key Update treats as a default block. Sizing to zero first
// drops every link of an earlier binding.
void ELTemplateBlockLink::Start(ELObjTemplate* t) {
    m_pTemplate = t;
    m_key = t ? t->GetKey() : -1;
    m_links.dimension(0);
    m_links.dimension(t ? t->GetDefinitionCount() : 0);
}

void ELTemplateBlockLink::BindLibrary(ELObjTemplate* t, LibraryObject* model, int /*blockIndex*/) {
    // No owner on the library side, so Update never calls ConfigureParameters for these links.
    m_pOwner = nullptr;
    Start(t);
    if (!t || !model) return;
    int i = 0;
    // Links run parallel to the definitions: link i belongs to the i-th definition.
    for (ELTemplate* d = t->GetFirst(); d && i < m_links.count; d = d->GetNext(), ++i) {
        ELTemplateLink& link = m_links[i];
        link.definition = d;
        switch (d->GetType()) {
        case ELT_SWITCH: {
            // A followed variable that the template never created stays
            // unbound; reading then takes no block of this switch.
            link.libVariable = AsLibVariable(model->FindChild(d->GetLibraryName().c_str()));
            link.flags |= ELTemplateLink::kLibrary | ELTemplateLink::kSwitch;
            BindSwitchBlocks(link, *d, [model](ELTemplateBlockLink& block, ELObjTemplate* b, int j) {
                block.BindLibrary(b, model, j);
            });
            break;
        }
        case ELT_FORMAT:
            link.flags |= ELTemplateLink::kFormat;
            break;
        default: {
            // An existing child is reused only if its kind fits. A missing one is created and
            // added to the model.
            NQSymbol* existing = model->FindChild(d->GetLibraryName().c_str());
            LibVariable* v = nullptr;
            if (existing) {
                v = d->BindLibVariable(existing);
            } else if ((v = d->CreateLibVariable()) != nullptr) {
                model->AddChild(v);
            }
            link.flags |= ELTemplateLink::kLibrary;
            link.libVariable = v;
            break;
        }
        }
    }
}

// Format links carry no value. Switches read only the blocks in force for the followed value, and
// plain links read their variable.
void ELTemplateBlockLink::ReadValues(ExpressionParser& parser, std::string& errors) {
    for (ELTemplateLink& link : m_links) {
        if (link.flags & ELTemplateLink::kFormat) continue;
        if (link.flags & ELTemplateLink::kSwitch) {
            LibVariable* followed = link.libVariable;
            if (!followed || followed->GetKind() != kSymbolKindLibDouble) continue;
            const ELTemplate* followedDef = followed->GetDefinition();
            if (!followedDef) continue;
            double value = 0;
            followed->GetValue(&value);
            // Options example: the value is 6 (bits 0b110). Blocks keyed 2 and 4 are read and a
            // block keyed 1 is not. A block keyed -1 shares every bit, so it is read whenever the
            // value is nonzero.
            const int id = ModelTextToInt32(value);
            if (followedDef->GetType() == ELT_OPTIONS) {
                // Options are a set of bits: every block sharing a bit is in force.
                for (ELTemplateBlockLink& block : link.blocks)
                    if (block.m_key & id) block.ReadValues(parser, errors);
            } else if (followedDef->GetType() == ELT_SELECTOR) {
                // For a selector only the first block whose key equals the value is read. Unlike
                // Update, no default block stands in when none matches.
                for (ELTemplateBlockLink& block : link.blocks) {
                    if (block.m_key == id) {
                        block.ReadValues(parser, errors);
                        break;
                    }
                }
            }
            continue;
        }
        LibVariable* v = link.libVariable;
        if (!v) continue;
        // The variable takes this link's definition again before reading, so the value is read by
        // the definition this template gives it.
        if (v->GetDefinition() != link.definition) {
            v->SetDefinition(link.definition);
            v->OnDefinitionChanged();
        }
        v->ReadValue(parser, errors);
    }
}

// ---------------------------------------------------------------- design objects

void ELTemplateBlockLink::BindObject(ELObjTemplate* t, ELTemplateOwner* owner, int /*blockIndex*/) {
    // The owner is kept so that Update can reconfigure the object's parameters. Nested blocks get
    // the same owner.
    m_pOwner = owner;
    Start(t);
    if (!t || !owner) return;
    NQSymbol* symbol = owner->GetTemplateSymbol();
    NQUpdateSource* part = owner->GetTemplateUpdateSource();
    int i = 0;
    for (ELTemplate* d = t->GetFirst(); d && i < m_links.count; d = d->GetNext(), ++i) {
        ELTemplateLink& link = m_links[i];
        link.definition = d;
        switch (d->GetType()) {
        case ELT_SWITCH: {
            // A switch follows a selector an earlier definition created. When
            // it is missing the switch follows nothing: its default block is
            // the one in force.
            ELVariable* followed = AsELVariable(symbol->FindChild(d->GetVariableName().c_str()));
            // The followed variable is looked up by name among the symbol's children, like any
            // parameter.
            if (followed) followed->MarkSwitch(1);
            link.variable = followed;
            link.flags |= ELTemplateLink::kObject | ELTemplateLink::kSwitch;
            BindSwitchBlocks(link, *d, [owner](ELTemplateBlockLink& block, ELObjTemplate* b, int j) {
                block.BindObject(b, owner, j);
            });
            break;
        }
        case ELT_FORMAT:
            link.flags |= ELTemplateLink::kFormat;
            break;
        default: {
            NQSymbol* existing = symbol->FindChild(d->GetVariableName().c_str());
            ELVariable* v = nullptr;
            if (existing) {
                v = d->BindVariable(existing, part);
            } else if ((v = d->CreateVariable(part)) != nullptr) {
                symbol->AddChild(v);
                // The new variable gets a fresh item id from the owner, replacing the one
                // CreateVariable used.
                v->SetOwner(part, owner->NextTemplateVariableId());
            }
            link.flags |= ELTemplateLink::kObject;
            // kHidden makes Update keep this row hidden while still applying the definition.
            if (d->GetFlags() & ELTF_HIDDEN) link.flags |= ELTemplateLink::kHidden;
            link.variable = v;
            break;
        }
        }
    }
}

namespace {

// The parameter list as the links add rows to it.
struct ListRows {
    // Gives AddRowsTo the same Path and Add calls that LinkOutline offers, so one walk serves both
    // the list and the outline.
    EdListModel& list;
    EdListInsertPath& Path() { return list.InsertPath(); }
    void Add(ELTemplateLink& link) {
        link.row = list.AddRowAtInsertPath();
        // rowId -1 when the list made no row. RemoveRows then finds nothing to remove.
        link.rowId = link.row ? link.row->GetId() : -1;
    }
};

} // namespace

template <class Rows> void ELTemplateBlockLink::AddRowsTo(Rows& rows) {
    EdListInsertPath& path = rows.Path();
    for (ELTemplateLink& link : m_links) {
        if (link.flags & ELTemplateLink::kSwitch) {
            // The depth is saved so that after all the blocks the next link continues at the
            // switch's own level.
            const int level = path.Depth();
            if (link.flags & ELTemplateLink::kNestedBlocks) {
                // Under the followed variable's row, when it was just added.
                path.Down();
                path.ClearBelow();
            }
            const int start = path.Depth();
            for (ELTemplateBlockLink& block : link.blocks) {
                // Every block starts at the same depth, so the rows of one block never nest under
                // the last row of the block before.
                path.SetDepth(start);
                path.ClearBelow();
                block.AddRowsTo(rows);
            }
            path.SetDepth(level);
            path.ClearBelow();
        } else if (link.flags & ELTemplateLink::kFormat) {
            // -2 returns to the top level, -1 goes up one level and +1 goes down one. Any other
            // value leaves the path as it is.
            switch (link.definition->GetLevelChange()) {
            case -2:
                path.Reset();
                path.ClearBelow();
                break;
            case -1:
                path.Up();
                path.ClearBelow();
                break;
            case 1:
                path.Down();
                path.ClearBelow();
                break;
            default:
                break;
            }
        } else {
            rows.Add(link);
        }
    }
}

// A null list adds nothing.
void ELTemplateBlockLink::AddRows(EdListModel* list) {
    if (!list) return;
    ListRows rows{*list};
    AddRowsTo(rows);
}

void ELTemplateBlockLink::AddOutline(LinkOutline& outline) {
    AddRowsTo(outline);
}

void ELTemplateBlockLink::RemoveRows(EdListModel* list) {
    // Last first: a row may hold the rows added after it (block rows under the
    // followed variable, rows one format level deeper), and removing a row
    // removes its children with it.
    for (int i = m_links.count - 1; i >= 0; --i) {
        ELTemplateLink& link = m_links[i];
        if (link.flags & ELTemplateLink::kSwitch) {
            // Blocks are also taken last first, for the same reason as the links.
            for (int j = link.blocks.count - 1; j >= 0; --j)
                link.blocks[j].RemoveRows(list);
        } else if (!(link.flags & ELTemplateLink::kFormat) && link.row) {
            // Only a row the list still holds; one removed with its parent is gone.
            if (list && list->FindRow(link.rowId) == link.row) list->RemoveRow(link.row);
            // Cleared even when no list was given, so SyncRow and later removals no longer touch
            // the row.
            link.row = nullptr;
            link.rowId = -1;
        }
    }
}

// show 0 hides every row beneath. reload is passed through to each SetDefinition.
void ELTemplateBlockLink::Update(int show, int reload) {
    for (ELTemplateLink& link : m_links) {
        if (link.flags & ELTemplateLink::kFormat) continue;
        if (link.flags & ELTemplateLink::kSwitch) {
            // Example with blocks keyed 1, 3 and -1: for id 3, block 3 shows and the others hide.
            // For id 5, blocks 1 and 3 hide and the default shows. With no followed variable the
            // id is -1, so the default blocks match directly.
            const int id = link.variable ? link.variable->GetSelectedId() : -1;
            bool matched = false;
            ELTemplateBlockLink* fallback = nullptr;
            for (ELTemplateBlockLink& block : link.blocks) {
                if (block.m_key == id) {
                    block.Update(show, reload);
                    matched = true;
                } else if (block.m_key == -1) {
                    // Only the last default block counts; an earlier one is left as it was.
                    fallback = &block;
                } else {
                    block.Update(0, reload);
                }
            }
            // The default block shows only when no keyed block matched.
            if (fallback) fallback->Update(matched ? 0 : show, reload);
            continue;
        }
        ELVariable* v = link.variable;
        // A row without a variable has nothing to show.
        if (!show || !v) {
            link.shown = false;
            link.SyncRow();
            continue;
        }
        // The definition is applied before the hidden check, so a hidden parameter still follows
        // this link's definition.
        v->SetDefinition(link.definition, 0, reload);
        if (link.flags & ELTemplateLink::kHidden) {
            link.shown = false;
            link.SyncRow();
            continue;
        }
        // The parameter is shown through this link (and its row, where the
        // list made one); a link that showed it before lets it go.
        bool changed = false;
        ELTemplateLink* before = v->GetShownLink();
        // Already shown here with the same row: it counts as changed only if the row is about to
        // turn visible.
        if (before == &link && v->GetRow() == link.row) {
            changed = link.row && !link.row->IsVisible();
        } else {
            v->SetShownLink(&link);
            if (link.row) {
                // The variable's row moves to this link's row.
                v->DetachRow();
                v->AttachRow(link.row);
            }
            // The earlier link's ShowsRow now fails because the variable points here, so syncing
            // it hides its row.
            if (before && before != &link) before->SyncRow();
            changed = true;
        }
        link.shown = true;
        link.SyncRow();
        v->UpdateRow(changed);
    }
    // The owner reconfigures after each block's update, so a nested block triggers it too.
    if (m_pOwner) m_pOwner->ConfigureParameters();
}

// Walks every block, not only those in force, so no link is left as the shown link of a parameter.
void ELTemplateBlockLink::ReleaseParameters() {
    for (ELTemplateLink& link : m_links) {
        for (ELTemplateBlockLink& block : link.blocks)
            block.ReleaseParameters();
        if (link.variable && link.variable->GetShownLink() == &link) link.variable->SetShownLink(nullptr);
    }
}

bool ELTemplateBlockLink::Validate(std::string& errors) {
    bool ok = true;
    for (ELTemplateLink& link : m_links) {
        // Only design-object links are validated. Format links have no variable.
        if (!(link.flags & ELTemplateLink::kObject) || (link.flags & ELTemplateLink::kFormat)) continue;
        if (link.flags & ELTemplateLink::kSwitch) {
            const int id = link.variable ? link.variable->GetSelectedId() : -1;
            for (ELTemplateBlockLink& block : link.blocks)
                if (block.m_key == id) ok = block.Validate(errors) && ok;
            continue;
        }
        if (link.variable) ok = link.variable->Validate(errors) && ok;
    }
    return ok;
}

// ---------------------------------------------------------------- outline

LinkOutline::LinkOutline() : m_path(std::make_unique<EdListInsertPath>()) {}

LinkOutline::~LinkOutline() = default;

void LinkOutline::AddCaption(const std::string& caption) {
    // A null link marks a caption, and parent 0 keeps it at the top level.
    m_entries.push_back({caption, nullptr, 0});
}

void LinkOutline::StartUnder(const ELTemplateLink* under) {
    // The last entry holding the link wins and is numbered from 1. No match, or no link, starts at
    // the top level as 0.
    int parent = 0;
    for (std::size_t i = 0; under && i < m_entries.size(); ++i)
        if (m_entries[i].link == under) parent = static_cast<int>(i) + 1;
    m_path->Start(parent);
}

void LinkOutline::AddBlock(ELTemplateBlockLink& block) {
    block.AddOutline(*this);
}

void LinkOutline::Add(const ELTemplateLink& link) {
    // The path holds the entries' numbers from 1; -1 and 0 are the top level.
    m_entries.push_back({{}, &link, std::max(0, m_path->Parent())});
    // The new entry's number is its index + 1, which is the size right after the push.
    m_path->Added(static_cast<int>(m_entries.size()));
}

void LinkOutline::CollectText(std::vector<std::string>& lines) const {
    // A row goes after the rows added before it under the same parent, as
    // the list appends it: rows placed under an earlier row come before the
    // rows that followed that one.
    std::vector<std::vector<std::size_t>> children(m_entries.size() + 1);
    // Example: entry 0 is a caption, entry 1 a top row, entry 2 has parent 2 (under entry 1) and
    // entry 3 is a top row. Then children[0] is {0, 1, 3} and children[2] is {2}, so the order is
    // 0, 1, 2, 3.
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        children[static_cast<std::size_t>(m_entries[i].parent)].push_back(i);
    for (std::size_t top : children[0])
        Collect(top, children, lines);
}

void LinkOutline::Collect(std::size_t index, const std::vector<std::vector<std::size_t>>& children,
                          std::vector<std::string>& lines) const {
    const Entry& entry = m_entries[index];
    // Captions always appear and are drawn bold. The second flag marks a top-level row.
    if (!entry.link) {
        lines.push_back(EdListReportLine(true, false, entry.caption, nullptr, {}));
    } else {
        // A hidden row hides its descendants too.
        if (!entry.link->ShowsRow()) return;
        ELVariable& v = *entry.link->variable;
        // Only variables that offer text through NQStringSource give a value. Any other variable
        // gives none.
        const auto* values = dynamic_cast<const NQStringSource*>(&v);
        lines.push_back(EdListReportLine(false, entry.parent == 0, v.RowName(),
                                         values ? &values->GetText() : nullptr, v.IgnoredBecause()));
    }
    // Children sit in the slot of their parent's number, which is the parent's index + 1.
    for (std::size_t child : children[index + 1])
        Collect(child, children, lines);
}
