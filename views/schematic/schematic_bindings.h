#pragma once
// How the design objects reach the schematics on the design's worksheets:
// the design context holds the block schematic, the link objects look the
// worksheet schematic views up by result path. The design document owns one
// of these. A schematic or view that goes with its worksheet leaves here, so
// nobody holds a pointer to it afterwards: the design context's block
// schematic is cleared, and the diagram a link object holds stays a valid
// object that answers "no view" until another view shows the path.

#include "linksim/link_seams.h"

#include <memory>
#include <string>
#include <vector>

class PlotSchematic;
class QELDesignContext;
class QELSchematic;

class SchematicBindings : public IResultDiagrams {
public:
    explicit SchematicBindings(QELDesignContext* context = nullptr);
    // The schematic and the views still registered forget these bindings.
    ~SchematicBindings() override;
    SchematicBindings(const SchematicBindings&) = delete;
    SchematicBindings& operator=(const SchematicBindings&) = delete;

    // The design's block schematic (null to clear); the design context gets it.
    void SetBlockSchematic(QELSchematic* schematic);
    QELSchematic* GetBlockSchematic() const { return m_pBlock; }
    // A worksheet schematic view, found by its result path from now on; a
    // later view of the same path takes its place.
    void AddView(PlotSchematic* view);

    // IResultDiagrams: the diagram of the path while a view shows it, else null.
    IResultDiagram* FindResultDiagram(const std::string& resultPath) override;

    // Called by the schematic and the views as they are destroyed.
    void Forget(QELSchematic* schematic);
    void Forget(PlotSchematic* view);

private:
    // One result path's diagram, kept for the life of the bindings so that a
    // link object's pointer never dangles. Its reload count goes on rising
    // across views, so a new view at a reused address is never taken for the
    // one whose labels were bound.
    class Diagram : public IResultDiagram {
    public:
        explicit Diagram(std::string path) : path(std::move(path)) {}
        ELStringView* LinkComponent(const char* name, int mode) override;
        int GetReloadCount() const override;
        void Reload() override;
        void Repaint() override;
        void SetView(PlotSchematic* v);

        std::string path;
        PlotSchematic* view = nullptr;
        int offset = 0;
    };

    Diagram* DiagramOf(const std::string& path);

    QELDesignContext* m_pContext;
    QELSchematic* m_pBlock = nullptr;
    std::vector<std::unique_ptr<Diagram>> m_diagrams;
};
