/*
 * Registers the plot, result-view and schematic objects and the drawing and schematic dialogs. The
 * static initializer runs its lambda once, so later calls do nothing.
 */
#include "views/workbook/view_types.h"

#include "views/drawing/drawing_dialogs.h"
#include "views/plot/plot_doc_context.h"
#include "views/schematic/result_views.h"
#include "views/schematic/schematic_dialogs.h"
#include "views/schematic/sub_schematic.h"

void RegisterViewTypes() {
    static const bool registered = [] {
        RegisterPlotDrawObjects();
        RegisterResultViewDrawObjects();
        RegisterSchematicDrawObjects();
        InstallDrawingDialogs();
        InstallSchematicDialogs();
        return true;
    }();
    (void)registered;
}
