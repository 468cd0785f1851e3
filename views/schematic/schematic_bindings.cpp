/*
 * Keeps the design context's link to the block schematic and to the worksheet views that show a
 * string result's drawing, and binds the label rows of the context's objects into them. Apply is
 * the one step that links a component in a row's mode and attaches the row's text. BindNewDrawings
 * runs it for block parts flagged in the part bits and for views whose reload count has moved
 * since their last bind. OnLabelsChanged runs it at once, but only for drawings already bound.
 * Registration goes both ways: each schematic or view gets SetBindings(this), and the destructor,
 * AddView and SetBlockSchematic undo it.
 */
#include "views/schematic/schematic_bindings.h"

#include "views/schematic/block_schematic.h"
#include "views/schematic/result_views.h"

#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "core/network/results.h"

#include <algorithm>
#include <limits>

namespace {
// The reload count of a view whose labels were never bound.
constexpr std::int32_t kNeverBound = std::numeric_limits<std::int32_t>::min();
} // namespace

SchematicBindings::SchematicBindings(QELDesignContext* context) : m_pContext(context) {
    if (context) context->SetViews(this);
}

SchematicBindings::~SchematicBindings() {
    // The context's pointer is cleared only while it still points here, so a bindings object
    // registered later is not cut off.
    if (m_pContext && m_pContext->GetViews() == this) m_pContext->SetViews(nullptr);
    SetBlockSchematic(nullptr);
    for (View& v : m_views)
        v.view->SetBindings(nullptr);
}

void SchematicBindings::SetBlockSchematic(QELSchematic* schematic) {
    if (m_pBlock && m_pBlock != schematic) m_pBlock->SetBindings(nullptr);
    m_pBlock = schematic;
    if (schematic) schematic->SetBindings(this);
}

void SchematicBindings::AddView(PlotSchematic* view) {
    if (!view) return;
    for (View& v : m_views) {
        if (v.view->resultPath != view->resultPath) continue;
        // A second view of the same result path replaces the first. The old view is unbound, and
        // the new one starts at kNeverBound so that BindNewDrawings binds it.
        if (v.view != view) {
            v.view->SetBindings(nullptr);
            v = View{view, kNeverBound};
        }
        view->SetBindings(this);
        return;
    }
    m_views.push_back({view, kNeverBound});
    view->SetBindings(this);
}

PlotSchematic* SchematicBindings::FindView(const std::string& resultPath) const {
    for (const View& v : m_views)
        if (v.view->resultPath == resultPath) return v.view;
    return nullptr;
}

void SchematicBindings::Apply(NQSchematicLabels& drawing, const ELLabelRow& row) {
    // Rows in kLabelLeftAlone mode leave the drawing's component untouched.
    if (row.mode == kLabelLeftAlone) return;
    ELStringView* label = drawing.LinkComponent(row.component.c_str(), row.mode);
    if (label && row.text) row.text->AttachView(label);
}

void SchematicBindings::BindDrawing(View& v) {
    const NQStringResult* result = v.view->GetResult();
    if (!result || !m_pContext) return;
    for (const ELObject* object : m_pContext->GetObjects()) {
        if (!object) continue;
        for (const ELLabelRow& row : object->GetLabelRows())
            if (row.drawing == result) Apply(*v.view->GetSubSchematic(), row);
    }
    // This is recorded only after the rows are applied. BindNewDrawings compares it with the
    // view's reload count to skip views already bound. The early return above records nothing, so
    // the view is tried again on the next pass.
    v.boundReload = v.view->GetReloadCount();
    v.view->Invalidate();
}

void SchematicBindings::BindNewDrawings() {
    if (!m_pContext) return;
    // A row is applied when its schematicPart shares a bit with the pending parts. Example: with
    // parts 0b0110, a row with bit 0b0010 is applied and one with 0b1000 is not. The handled bits
    // are then cleared, so each part is bound once per fetch.
    if (const int parts = m_pBlock ? m_pBlock->GetPartBits() : 0) {
        for (const ELObject* object : m_pContext->GetObjects()) {
            if (!object) continue;
            for (const ELLabelRow& row : object->GetLabelRows())
                if (row.schematicPart & parts)
                    if (NQSubSchematic* part = m_pBlock->PartOfBit(row.schematicPart)) Apply(*part, row);
        }
        m_pBlock->ClearPartBits(parts);
    }
    for (View& v : m_views)
        if (v.view->GetResult() && v.boundReload != v.view->GetReloadCount()) BindDrawing(v);
}

void SchematicBindings::UpdateFromSettings(const DesignSettings& settings) {
    if (m_pBlock) m_pBlock->UpdateFromSettings(settings);
}

void SchematicBindings::OnLabelsChanged(const ELObject& object) {
    // A result that names another drawing: the view fetches it now, and its
    // labels wait for the objects' tables of the pass that follows.
    for (View& v : m_views) {
        const NQStringResult* result = v.view->GetResult();
        if (result && v.view->shownName != result->m_text) v.view->Reload();
    }
    std::vector<PlotSchematic*> changed;
    for (const ELLabelRow& row : object.GetLabelRows()) {
        if (row.schematicPart) {
            // A part fetched again is bound whole by BindNewDrawings.
            if (m_pBlock && !(m_pBlock->GetPartBits() & row.schematicPart))
                if (NQSubSchematic* part = m_pBlock->PartOfBit(row.schematicPart)) Apply(*part, row);
            continue;
        }
        for (View& v : m_views) {
            // Views that were reloaded since their last bind are skipped here; BindNewDrawings
            // binds them whole.
            if (v.view->GetResult() != row.drawing || v.boundReload != v.view->GetReloadCount()) continue;
            Apply(*v.view->GetSubSchematic(), row);
            // A view that several rows touch is listed once, so it is invalidated once, after all
            // rows are applied.
            if (std::find(changed.begin(), changed.end(), v.view) == changed.end()) changed.push_back(v.view);
        }
    }
    for (PlotSchematic* view : changed)
        view->Invalidate();
}

void SchematicBindings::Forget(QELSchematic* schematic) {
    if (schematic && schematic == m_pBlock) m_pBlock = nullptr;
}

void SchematicBindings::Forget(PlotSchematic* view) {
    // Every entry holding this view is removed.
    std::erase_if(m_views, [view](const View& v) { return v.view == view; });
}
