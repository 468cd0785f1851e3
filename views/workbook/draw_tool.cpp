/*
 * Maps posted tool commands to drawing-tool types through the kTools table, flags the commands the
 * canvas ignores through kIgnored, and builds the new object a tool places. TypeOfCommand and
 * IsIgnoredCommand are independent lookups, so ID_TOOL_PLOT, which is listed in both, is reported
 * as kPlot by one and as ignored by the other. CreateObject then turns the chosen type into an
 * object that the caller owns.
 */
#include "views/workbook/draw_tool.h"

#include "views/drawing/draw_line.h"
#include "views/drawing/draw_rectangle.h"
#include "views/drawing/draw_text.h"
#include "views/plot/plot_doc_context.h"
#include "views/schematic/schematic_component.h"
#include "views/schematic/sub_schematic.h"

#include <algorithm>
#include <iterator>

namespace {

// One row of the command-to-tool table; type holds a DrawTool::Type value.
struct ToolRow {
    int command;
    std::int32_t type;
};

constexpr ToolRow kTools[] = {
    {ID_TOOL_SELECT, DrawTool::kSelect},
    {ID_TOOL_LINE, DrawTool::kLine},
    {ID_TOOL_POLYLINE, DrawTool::kPolyLine},
    {ID_TOOL_TEXT, DrawTool::kText},
    {ID_TOOL_RECTANGLE, DrawTool::kRectangle},
    {ID_TOOL_PLOT, DrawTool::kPlot},
    {ID_TOOL_RESISTOR, DrawTool::kResistor},
    {ID_TOOL_INDUCTOR, DrawTool::kInductor},
    {ID_TOOL_CAPACITOR, DrawTool::kCapacitor},
    {ID_TOOL_GROUND, DrawTool::kGround},
    {ID_TOOL_VCO, DrawTool::kVCO},
    {ID_TOOL_VCO_NO_INPUT, DrawTool::kVCONoInput},
    {ID_TOOL_LABELS, DrawTool::kLabels},
    {ID_TOOL_TERMINAL, DrawTool::kTerminal},
    {ID_TOOL_CHIP_PIN, DrawTool::kChipPin},
    {ID_TOOL_GROUND_BAR, DrawTool::kGroundBar},
    {ID_TOOL_LABELS_ONLY, DrawTool::kLabelsOnly},
    {ID_TOOL_DOT, DrawTool::kDot},
};

constexpr int kIgnored[] = {ID_TOOL_PLOT, 32795, 32796, 32797, 32799, 32801,
                            32830,        32831, 32832, 32833, 32834, 32835};

} // namespace

// A linear scan where the first match wins. ID_TOOL_SELECT gives kSelect, which is 0, so callers
// must test against -1 rather than for zero to tell a non-tool command apart.
int DrawTool::TypeOfCommand(int id) {
    for (const ToolRow& row : kTools)
        if (row.command == id) return row.type;
    return -1;
}

bool DrawTool::IsIgnoredCommand(int id) {
    return std::find(std::begin(kIgnored), std::end(kIgnored), id) != std::end(kIgnored);
}

// Shapes, text, plot and dot are built from the tool's defaults, or, when defaults is null, from
// one default-constructed NQDrawOptions shared by every call. Schematic parts and the terminal
// take no options. kSelect has no case and falls to default, which returns null.
DrawObject* DrawTool::CreateObject() const {
    static const NQDrawOptions kPlain;
    const NQDrawOptions& o = defaults ? *defaults : kPlain;
    switch (type) {
    case kLine:
        return new DrawLine(o);
    case kPolyLine:
        return new DrawPolyLine(o);
    case kText:
        return new NQDrawText(o);
    case kRectangle:
        return new NQDrawRectangle(o);
    case kPlot:
        return new PlotDocContext(o, nullptr, nullptr, 0);
    case kResistor:
        return new SchematicComponent(kSchResistor);
    case kInductor:
        return new SchematicComponent(kSchInductor);
    case kCapacitor:
        return new SchematicComponent(kSchCapacitor);
    case kGround:
        return new SchematicComponent(kSchGround);
    case kVCO:
        return new SchematicComponent(kSchVCO);
    case kVCONoInput:
        return new SchematicComponent(kSchVCONoInput);
    case kLabels:
        return new SchematicComponent(kSchLabelsOnlyTool);
    case kTerminal:
        return new NQSchTerminal;
    case kChipPin:
        return new SchematicComponent(kSchChipPin);
    case kGroundBar:
        return new SchematicComponent(kSchGroundBar);
    case kLabelsOnly:
        return new SchematicComponent(kSchLabelsOnly);
    case kDot:
        return new DrawDot(o);
    default:
        return nullptr;
    }
}
