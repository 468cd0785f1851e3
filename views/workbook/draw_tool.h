#pragma once
// The drawing tools of a canvas: the posted command that chooses each one,
// and the new object each tool puts on the sheet.

#include "res/command_ids.h"
#include "views/drawing/draw_object.h"

#include <cstdint>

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
