#pragma once
// The drawing tools of a canvas: the posted command that chooses each one,
// and the new object each tool puts on the sheet.

#include "views/drawing/draw_object.h"

#include <cstdint>

// Posted commands of the canvas; no menu, toolbar or accelerator carries them.
enum CanvasCommand : int {
    ID_TOOL_SELECT = 32773,
    ID_TOOL_LINE = 32771,
    ID_TOOL_POLYLINE = 32774,
    ID_TOOL_TEXT = 32772,
    ID_TOOL_RECTANGLE = 32775,
    ID_TOOL_PLOT = 32777, // accepted, does nothing: the plot tool is never chosen
    ID_TOOL_RESISTOR = 32788,
    ID_TOOL_INDUCTOR = 33019,
    ID_TOOL_CAPACITOR = 32789,
    ID_TOOL_GROUND = 32791,
    ID_TOOL_VCO = 32792,
    ID_TOOL_VCO_NO_INPUT = 32793,
    ID_TOOL_LABELS = 32790,
    ID_TOOL_TERMINAL = 32794,
    ID_TOOL_CHIP_PIN = 32810,
    ID_TOOL_GROUND_BAR = 32811,
    ID_TOOL_LABELS_ONLY = 32836,
    ID_TOOL_DOT = 33022,
    ID_GROUP = 32800,
};

class DrawTool {
public:
    enum Type : std::int32_t {
        kSelect = 0,
        kLine,
        kPolyLine,
        kText,
        kRectangle,
        kPlot,
        kResistor,
        kInductor,
        kCapacitor,
        kGround,
        kVCO,
        kVCONoInput,
        kLabels,
        kTerminal,
        kChipPin,
        kGroundBar,
        kLabelsOnly,
        kDot,
    };

    explicit DrawTool(NQDrawOptions* defaults = nullptr, std::int32_t type = kSelect)
        : type(type), defaults(defaults) {}
    virtual ~DrawTool() = default;

    // The new object of the tool, made from the drawing defaults; null for
    // the selection tool and for types no tool makes. Owned by the caller.
    DrawObject* CreateObject() const;

    // The tool type a command chooses, or -1 when it is not a tool command.
    static int TypeOfCommand(int id);
    // Commands the canvas accepts and does nothing with.
    static bool IsIgnoredCommand(int id);

    std::int32_t type;
    NQDrawOptions* defaults;
};
