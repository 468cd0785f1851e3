#pragma once
// The design's views as the design context sees them: the block schematic
// on the "Schematic" worksheet and the worksheet views that show the drawing
// a string result names. The design document owns one. The labels the design
// objects declare are bound here, never by the objects: a drawing that was
// fetched or reloaded binds its labels once the pass that follows has
// brought the objects' tables up to date (BindNewDrawings, which the
// document calls after every pass and when its workbook is built); a mode an
// object changes later reaches a drawing that shows it at once. A schematic
// or view that goes with its worksheet leaves here, so that nobody holds a
// pointer to it afterwards.

#include "chipdata/design_seams.h"

#include <cstdint>
#include <string>
#include <vector>

class NQSchematicLabels;
class PlotSchematic;
class QELDesignContext;
class QELSchematic;
struct ELLabelRow;

class SchematicBindings : public IDesignViews {
public:
    // Becomes the views of the design context.
    explicit SchematicBindings(QELDesignContext* context = nullptr);
    // The context, the schematic and the views still registered forget these bindings.
    ~SchematicBindings() override;
    SchematicBindings(const SchematicBindings&) = delete;
    SchematicBindings& operator=(const SchematicBindings&) = delete;

    // The design's block schematic (null to clear).
    void SetBlockSchematic(QELSchematic* schematic);
    QELSchematic* GetBlockSchematic() const { return m_pBlock; }
    // A worksheet schematic view; a later view of the same result path
    // takes its place.
    void AddView(PlotSchematic* view);
    // The registered view of a result path, or null.
    PlotSchematic* FindView(const std::string& resultPath) const;

    // Binds the declared labels of each drawing fetched or reloaded since its
    // labels were last bound (a part of the block schematic, a view's
    // drawing), in the modes the objects' tables give now.
    void BindNewDrawings();

    // IDesignViews: the block schematic follows the settings; a view whose
    // result names another drawing reloads it, and the object's labels in
    // the drawings already bound take their modes.
    void UpdateFromSettings(const DesignSettings& settings) override;
    void OnLabelsChanged(const ELObject& object) override;

    // Called by the schematic and the views as they are destroyed.
    void Forget(QELSchematic* schematic);
    void Forget(PlotSchematic* view);

private:
    struct View {
        PlotSchematic* view;
        // The view's reload count when its labels were bound.
        std::int32_t boundReload;
    };
    // Shows the label's component in its mode and its text in the label.
    static void Apply(NQSchematicLabels& drawing, const ELLabelRow& row);
    // The labels of the objects that fall into the drawing.
    void BindDrawing(View& view);

    QELDesignContext* m_pContext;
    QELSchematic* m_pBlock = nullptr;
    std::vector<View> m_views;
};
