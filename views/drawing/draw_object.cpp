#include "views/drawing/draw_object.h"

#include "views/drawing/draw_line.h"
#include "views/drawing/draw_rectangle.h"
#include "views/drawing/draw_text.h"
#include "views/plot/plot_doc_context.h"
#include "views/schematic/result_views.h"
#include "views/schematic/schematic_component.h"
#include "views/schematic/sub_schematic.h"

#include <memory>

bool DrawObject::IsInside(const RECT& area) const {
    return PtInRect(area, POINT{bounds.left, bounds.top}) &&
           PtInRect(area, POINT{bounds.right, bounds.bottom});
}

bool DrawObject::HitTest(const POINT& point, int) const {
    return PtInRect(bounds, point);
}

DrawObject* DrawObject::CreateFromTypeCode(std::int16_t code) {
    switch (code) {
    case kDrawLine:
        return new DrawLine();
    case kDrawPolyLine:
        return new DrawPolyLine();
    case kDrawText:
        return new NQDrawText();
    case kDrawRectangle:
        return new NQDrawRectangle();
    case kPlotDocContext:
        return new PlotDocContext();
    case kDrawDot:
        return new DrawDot();
    case kPlotFormattedText:
        return new PlotFormattedText();
    case kSchematicComponent:
        return new SchematicComponent();
    case kSchTerminal:
        return new NQSchTerminal();
    default:
        return nullptr;
    }
}

DrawObject* ReadDrawObject(Archive& ar, bool (*accepts)(std::int16_t code)) {
    std::int16_t code = 0;
    ar >> code;
    if (accepts && !accepts(code))
        ar.ThrowCorrupt("drawing object of type " + std::to_string(code) + " where it does not belong");
    std::unique_ptr<DrawObject> object(DrawObject::CreateFromTypeCode(code));
    // Records carry no length, so an object the factory cannot build cannot
    // be skipped: the rest of the stream is unreadable.
    if (!object) ar.ThrowCorrupt("drawing object of unknown type " + std::to_string(code));
    object->Serialize(ar);
    return object.release();
}
