#include "views/schematic/schematic_bindings.h"

#include "views/schematic/block_schematic.h"
#include "views/schematic/result_views.h"

#include "chipdata/design_context.h"

SchematicBindings::SchematicBindings(QELDesignContext* context) : m_pContext(context) {}

SchematicBindings::~SchematicBindings() {
    SetBlockSchematic(nullptr);
    for (auto& d : m_diagrams)
        if (d->view) d->view->SetBindings(nullptr);
}

void SchematicBindings::SetBlockSchematic(QELSchematic* schematic) {
    if (m_pBlock && m_pBlock != schematic) m_pBlock->SetBindings(nullptr);
    m_pBlock = schematic;
    if (schematic) schematic->SetBindings(this);
    if (m_pContext) m_pContext->SetSchematic(schematic);
}

void SchematicBindings::AddView(PlotSchematic* view) {
    if (!view) return;
    Diagram* d = DiagramOf(view->resultPath);
    if (d->view && d->view != view) d->view->SetBindings(nullptr);
    d->SetView(view);
    view->SetBindings(this);
}

IResultDiagram* SchematicBindings::FindResultDiagram(const std::string& resultPath) {
    for (auto& d : m_diagrams)
        if (d->path == resultPath) return d->view ? d.get() : nullptr;
    return nullptr;
}

void SchematicBindings::Forget(QELSchematic* schematic) {
    if (!schematic || schematic != m_pBlock) return;
    m_pBlock = nullptr;
    if (m_pContext && m_pContext->GetSchematic() == schematic) m_pContext->SetSchematic(nullptr);
}

void SchematicBindings::Forget(PlotSchematic* view) {
    for (auto& d : m_diagrams)
        if (d->view == view) d->SetView(nullptr);
}

SchematicBindings::Diagram* SchematicBindings::DiagramOf(const std::string& path) {
    for (auto& d : m_diagrams)
        if (d->path == path) return d.get();
    m_diagrams.push_back(std::make_unique<Diagram>(path));
    return m_diagrams.back().get();
}

void SchematicBindings::Diagram::SetView(PlotSchematic* v) {
    if (v == view) return;
    // The next view starts counting at -1: lift the offset past every count
    // handed out so far.
    if (view) offset += view->GetReloadCount() + 2;
    view = v;
}

ELStringView* SchematicBindings::Diagram::LinkComponent(const char* name, int mode) {
    return view ? view->GetSubSchematic()->LinkComponent(name, mode) : nullptr;
}

int SchematicBindings::Diagram::GetReloadCount() const {
    return view ? offset + view->GetReloadCount() : offset - 1;
}

void SchematicBindings::Diagram::Reload() {
    if (view) view->Reload();
}

void SchematicBindings::Diagram::Repaint() {
    if (view) view->Invalidate();
}
