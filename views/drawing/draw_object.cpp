#include "views/drawing/draw_object.h"

#include "views/drawing/draw_line.h"
#include "views/drawing/draw_rectangle.h"
#include "views/drawing/draw_text.h"

#include <array>
#include <atomic>
#include <memory>

bool DrawObject::IsInside(const RECT& area) const {
    return PtInRect(area, POINT{bounds.left, bounds.top}) &&
           PtInRect(area, POINT{bounds.right, bounds.bottom});
}

bool DrawObject::HitTest(const POINT& point, int) const {
    return PtInRect(bounds, point);
}

namespace {

// The stored type codes are small numbers (below 64); one slot per code.
constexpr std::size_t kTypeSlots = 64;

// The drawing's own objects are there from the start; the plot and schematic
// objects arrive through RegisterDrawObjectType. Slots are atomic so that a
// reader on a worker thread never sees half a registration.
struct MakerTable {
    MakerTable() {
        makers[kDrawLine] = &MakeDrawObject<DrawLine>;
        makers[kDrawPolyLine] = &MakeDrawObject<DrawPolyLine>;
        makers[kDrawText] = &MakeDrawObject<NQDrawText>;
        makers[kDrawRectangle] = &MakeDrawObject<NQDrawRectangle>;
        makers[kDrawDot] = &MakeDrawObject<DrawDot>;
    }
    std::array<std::atomic<DrawObjectMaker>, kTypeSlots> makers{};
};

std::array<std::atomic<DrawObjectMaker>, kTypeSlots>& Makers() {
    static MakerTable table;
    return table.makers;
}

} // namespace

void RegisterDrawObjectType(std::int16_t code, DrawObjectMaker make) {
    if (code < 0 || static_cast<std::size_t>(code) >= kTypeSlots) return;
    Makers()[static_cast<std::size_t>(code)].store(make);
}

DrawObject* DrawObject::CreateFromTypeCode(std::int16_t code) {
    if (code < 0 || static_cast<std::size_t>(code) >= kTypeSlots) return nullptr;
    const DrawObjectMaker make = Makers()[static_cast<std::size_t>(code)].load();
    return make ? make() : nullptr;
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
