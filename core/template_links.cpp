/*
 * Links a template's definitions to the variables of a library object and reads those variables'
 * values from a parser. BindLibrary walks a block's definitions and its link array in step,
 * reusing a fitting variable of the model or creating and adding one, and binds the nested blocks
 * of each switch the same way. ReadValues later walks the same links: it skips formats, reads only
 * the blocks a switch's followed value selects, and re-attaches each variable to its link's
 * definition before reading.
 */
#include "core/template_links.h"

#include "core/library_model.h"
#include "core/templates.h"

namespace {

// Null, and any symbol that is neither a library double nor a library string, give nullptr.
LibVariable* AsLibVariable(NQSymbol* symbol) {
    if (!symbol) return nullptr;
    const int kind = symbol->GetKind();
    if (kind != kSymbolKindLibDouble && kind != kSymbolKindLibString) return nullptr;
    return static_cast<LibVariable*>(symbol);
}

// Options and selectors keep their value as a number, so they share the double kind.
bool NeedsLibDouble(std::int32_t type) {
    return type == ELT_DOUBLE || type == ELT_OPTIONS || type == ELT_SELECTOR;
}

} // namespace

// ---------------------------------------------------------------- library variables

LibVariable* ELTemplate::BindLibVariable(NQSymbol* existing) {
    // An existing symbol is reused only when its kind fits the template's type; otherwise nullptr,
    // and the caller gets no variable for that name.
    LibVariable* v = AsLibVariable(existing);
    if (!v) return nullptr;
    const bool fits = (NeedsLibDouble(m_type) && v->GetKind() == kSymbolKindLibDouble) ||
                      (m_type == ELT_STRING && v->GetKind() == kSymbolKindLibString);
    if (!fits) return nullptr;
    // Re-pointing and notifying happen only when another definition holds the variable, so
    // rebinding the same template twice does nothing.
    if (v->GetDefinition() != this) {
        v->SetDefinition(this);
        v->OnDefinitionChanged();
    }
    return v;
}

// Templates other than double, options, selector and string get no variable.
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

// ---------------------------------------------------------------- block links

ELTemplateLink::~ELTemplateLink() = default;
ELTemplateBlockLink::~ELTemplateBlockLink() = default;

void ELTemplateBlockLink::Start(ELObjTemplate* t) {
    // With no template the key is -1 and no links are made.
    m_pTemplate = t;
    m_key = t ? t->GetKey() : -1;
    m_links.dimension(0);
    m_links.dimension(t ? t->GetDefinitionCount() : 0);
}

void ELTemplateBlockLink::BindLibrary(ELObjTemplate* t, LibraryObject* model, int /*blockIndex*/) {
    m_pOwner = nullptr;
    Start(t);
    if (!t || !model) return;
    int i = 0;
    // Stops at whichever ends first, the definition chain or the sized links.
    for (ELTemplate* d = t->GetFirst(); d && i < m_links.count; d = d->GetNext(), ++i) {
        ELTemplateLink& link = m_links[i];
        link.definition = d;
        switch (d->GetType()) {
        case ELT_SWITCH: {
            // A followed variable that the template never created stays
            // unbound; reading then takes no block of this switch.
            link.libVariable = AsLibVariable(model->FindChild(d->GetLibraryName().c_str()));
            link.flags |= ELTemplateLink::kLibrary | ELTemplateLink::kSwitch;
            if (!(d->GetFlags() & ELTF_FLAT_BLOCKS)) link.flags |= ELTemplateLink::kNestedBlocks;
            // Each nested block is bound against the same model, so the variables of all branches
            // live side by side in it.
            link.blocks.dimension(d->GetNestedCount());
            int j = 0;
            if (d->GetNested())
                for (ELObjTemplate* b = d->GetNested()->head; b && j < link.blocks.count; b = b->m_pNext, ++j)
                    link.blocks[j].BindLibrary(b, model, j);
            break;
        }
        case ELT_FORMAT:
            link.flags |= ELTemplateLink::kFormat;
            break;
        default: {
            NQSymbol* existing = model->FindChild(d->GetLibraryName().c_str());
            LibVariable* v = nullptr;
            // A name taken by a symbol of the wrong kind leaves the link without a variable;
            // nothing new is created over it.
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
            // The followed value is truncated to an int: 3.7 selects as 3.
            const int id = static_cast<int>(value);
            if (followedDef->GetType() == ELT_OPTIONS) {
                // Options are a set of bits: every block sharing a bit is in force.
                for (ELTemplateBlockLink& block : link.blocks)
                    if (block.m_key & id) block.ReadValues(parser, errors);
            } else if (followedDef->GetType() == ELT_SELECTOR) {
                // Only the first block whose key equals the id is read; a followed variable of any
                // other type reads no block.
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
        // Another template may have taken the variable since binding, so it is pointed back to
        // this link's definition before reading.
        if (v->GetDefinition() != link.definition) {
            v->SetDefinition(link.definition);
            v->OnDefinitionChanged();
        }
        v->ReadValue(parser, errors);
    }
}
