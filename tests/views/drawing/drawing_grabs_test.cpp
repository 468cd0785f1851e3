// The test host painted at 100 % and 200 %: a sheet of every kind of object
// with the three kinds of selection. QEL_DRAWING_GRABS names a folder to save
// the pictures in for a person to look at.

#include "sheet_host_helpers.h"

#include "views/drawing/draw_group.h"
#include "views/drawing/draw_line.h"
#include "views/drawing/draw_rectangle.h"
#include "views/drawing/draw_text.h"
#include "views/drawing/font_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Builds a line with the given flags, pen style and colour. It hands the line to the host's sheet
// and returns it so the scene can keep it for selecting.
DrawLine* Line(SheetHost& host, POINT a, POINT b, std::int32_t flags, std::int32_t style = 0,
               std::uint32_t colour = 0) {
    auto* l = new DrawLine(a, b);
    l->flags = flags;
    l->penStyle = style;
    l->colour = colour;
    host.sheet.AddObject(l);
    return l;
}

// Places a rectangle through SetBounds with the given pen style, width and colour, adds it to the
// sheet and returns it.
NQDrawRectangle* Rect(SheetHost& host, RECT r, std::int32_t style, std::int32_t width, std::uint32_t colour) {
    auto* o = new NQDrawRectangle;
    o->SetBounds(r);
    o->penStyle = style;
    o->penWidth = width;
    o->colour = colour;
    host.sheet.AddObject(o);
    return o;
}

// A text without CR or LF also gets kTextSingleLine. kTextMeasure together with the EnsureLayout
// call gives the text real bounds before any paint, which the selection and the pixel checks rely
// on.
NQDrawText* Text(SheetHost& host, POINT anchor, const char* s, std::int32_t flags, int fontId,
                 std::uint32_t colour = 0) {
    auto* t = new NQDrawText;
    t->anchor = anchor;
    t->text = s;
    t->flags = flags | kTextMeasure |
               (std::string(s).find_first_of("\r\n") == std::string::npos ? kTextSingleLine : 0);
    t->textColour = colour;
    t->SetFontId(fontId);
    t->EnsureLayout(); // as after its first paint
    host.sheet.AddObject(t);
    return t;
}

// Keeps the objects the test later selects, so that each part of the test can pick its own
// selection from the same scene.
struct Scene {
    NQDrawRectangle* solid;
    NQDrawText* moving;
    DrawObject* several[3];
};

// Fills a fresh host's sheet with lines for each arrow placement, three rectangle pen styles,
// texts in several anchorings, fonts and colours, a group, and three objects meant to be selected
// together. Each call builds new objects, so every host gets its own set.
Scene BuildScene(SheetHost& host) {
    Scene s{};
    Line(host, {100, -100}, {600, -100}, 2 | kArrowStart);
    Line(host, {100, -200}, {600, -200}, 2 | kArrowEnd, 0, 0x0000C0);
    Line(host, {100, -300}, {600, -300}, 2 | kArrowMiddle | kArrowLarge, 0, 0x008000);
    Line(host, {100, -400}, {600, -550}, 1 | kArrowStart | kArrowEnd | kArrowMiddleBack, 1);
    s.solid = Rect(host, {800, -100, 1200, -400}, 0, 3, 0);
    Rect(host, {1300, -100, 1700, -400}, 2, 1, 0xC00000);
    Rect(host, {1800, -100, 2200, -400}, 1, 1, 0x008080);
    Text(host, {100, -700}, "Left, bottom (Text1)", kTextLeft | kTextBottom, 0);
    Text(host, {1000, -700}, "Centred (Text3)", kTextCentreX | kTextBottom, 2, 0x0000C0);
    Text(host, {2200, -700}, "Right, top (Text5)", kTextRight | kTextTop, 4);
    Text(host, {1000, -900}, "Two lines\r\ncentred on the anchor", kTextCentreX | kTextCentreY, 3, 0x800080);
    s.moving = Text(host, {1800, -1000}, "Moving text", kTextLeft | kTextBottom, 3);

    // A group: a dot on a polyline with a frame.
    auto* group = new DrawGroupObject(&host.sheet);
    // Storage is sized with dimension and the points in use are set with count. RecalcBounds comes
    // after the points are filled in, so the group sees the polyline's real bounds.
    auto* poly = new DrawPolyLine;
    poly->points.dimension(4);
    poly->count = 4;
    poly->points[0] = {100, -1200};
    poly->points[1] = {300, -1100};
    poly->points[2] = {500, -1300};
    poly->points[3] = {700, -1150};
    poly->penWidth = 3;
    poly->RecalcBounds();
    NQDrawOptions options;
    options.dotRadius = 15;
    auto* dot = new DrawDot(options);
    dot->centre = {300, -1100};
    dot->RecalcBounds();
    // Both members go into the group before the group is added to the sheet.
    group->AddMember(poly);
    group->AddMember(dot);
    group->border = 1;
    host.sheet.AddObject(group);

    s.several[0] = Line(host, {900, -1300}, {1300, -1500}, 1 | kArrowEnd);
    s.several[1] = Rect(host, {1000, -1550, 1400, -1750}, 0, 1, 0);
    s.several[2] = Text(host, {1450, -1650}, "Three selected", kTextLeft | kTextCentreY, 2);
    return s;
}

// Writes drawing_<name>.png only when QEL_DRAWING_GRABS names a non-empty folder. Otherwise the
// render is just checked in memory.
void Save(const QImage& image, const char* name) {
    const char* dir = std::getenv("QEL_DRAWING_GRABS");
    if (dir && *dir) image.save(QString("%1/drawing_%2.png").arg(dir, name));
}

// Counts pixels whose grey level is below 128 inside r, clipped to the image. QRect's right and
// bottom are inclusive, hence the <= bounds.
int DarkPixels(const QImage& image, const QRect& r) {
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x)
            if (qGray(image.pixel(x, y)) < 128) ++n;
    return n;
}

} // namespace

// Each zoom builds three fresh hosts: one with three objects selected together, one with the solid
// rectangle showing handles, and one with a text part-way through a drag.
TEST(DrawingGrabs, SheetWithSelectionsAtTwoZooms) {
    NQFontManager fonts;
    for (int zoom : {100, 200}) {
        SCOPED_TRACE(zoom);
        const std::string z = std::to_string(zoom);
        {
            SheetHost host(zoom);
            Scene s = BuildScene(host);
            host.selection.Select({s.several[0], s.several[1], s.several[2]});
            const QImage image = host.Render();
            Save(image, ("several_" + z).c_str());
            // Even with other objects selected, the solid rectangle, with pen width 3, must leave
            // more than 100 dark pixels inside its mapped bounds.
            EXPECT_GT(DarkPixels(image, host.map.ToDevice(s.solid->GetBounds())), 100);
        }
        {
            SheetHost host(zoom);
            Scene s = BuildScene(host);
            host.selection.Select({s.solid});
            const QImage image = host.Render();
            Save(image, ("handles_" + z).c_str());
            // Selected objects are drawn as their copies' outlines.
            EXPECT_GT(DarkPixels(image, host.map.ToDevice(s.solid->GetBounds())), 100);
        }
        {
            SheetHost host(zoom);
            Scene s = BuildScene(host);
            host.selection.Select({s.moving});
            const POINT a = s.moving->anchor;
            // The point 20 units right of and 10 above the anchor lies inside a left-bottom text's
            // body, so it finds the handle that moves the text.
            SelectHandle* h = host.selection.HandleAt(POINT{a.x + 20, a.y + 10});
            ASSERT_TRUE(h);
            host.selection.PressHandle(h, a);
            // There is no release, so the render shows the drag in progress.
            host.selection.DragActive(POINT{a.x + 150, a.y - 120});
            const QImage image = host.Render();
            Save(image, ("text_move_" + z).c_str());
            // The grey text is where it would go; the original is taken off.
            RECT moved = s.moving->GetBounds();
            moved = OffsetRect(moved, 150, -120);
            const QRect d = host.map.ToDevice(moved);
            int grey = 0;
            for (int y = d.top(); y <= d.bottom(); ++y)
                for (int x = d.left(); x <= d.right(); ++x)
                    if (image.pixel(x, y) == QColor(0x80, 0x80, 0x80).rgb() || qGray(image.pixel(x, y)) < 200)
                        ++grey;
            EXPECT_GT(grey, 20);
            // Shrinking the original area by 2 pixels a side keeps out edge pixels from
            // neighbouring drawing. No dark pixel inside shows the original text is not painted
            // during the drag.
            EXPECT_EQ(DarkPixels(image, host.map.ToDevice(s.moving->GetBounds()).adjusted(2, 2, -2, -2)), 0);
        }
    }
}

// A single "T" in font 4 is rendered at 100, 200 and 50 %. Its bounds in sheet units must match
// the 100 % bounds at every zoom, since layout is measured independently of the zoom.
TEST(DrawingGrabs, TextIsUprightAndMeasuresTheSameAtEveryZoom) {
    NQFontManager fonts;
    RECT bounds100{};
    for (int zoom : {100, 200, 50}) {
        SheetHost host(zoom);
        NQDrawText* t = Text(host, {500, -500}, "T", kTextLeft | kTextBottom, 4);
        const QImage image = host.Render();
        const RECT b = t->GetBounds();
        if (zoom == 100) bounds100 = b;
        EXPECT_EQ(b, bounds100) << zoom;
        const QRect d = host.map.ToDevice(b);
        // Ink lies within the mapped bounds, and the T's bar is at the top:
        // the ink's weight lies above the middle of the rows it covers.
        // The weight is each pixel's darkness, not a count of pixels past
        // a threshold, so a small T smoothed by a font's hinting reads alike.
        EXPECT_EQ(DarkPixels(image, d.adjusted(-30, -30, 30, 30)),
                  DarkPixels(image, d.adjusted(-1, -1, 1, 1)));
        // For each row, the darkness (255 minus grey) is summed across the mapped bounds. weight
        // is the total and moment weights each row by its y. moment / weight is the ink's centre
        // row, which must lie above, meaning at a smaller image y than, the midpoint of the first
        // and last inked rows.
        double weight = 0, moment = 0;
        int first = -1, last = -1;
        for (int y = d.top(); y <= d.bottom(); ++y) {
            int row = 0;
            for (int x = d.left(); x <= d.right(); ++x)
                row += 255 - qGray(image.pixel(x, y));
            if (row == 0) continue;
            if (first < 0) first = y;
            last = y;
            weight += row;
            moment += double(row) * y;
        }
        ASSERT_GT(weight, 0) << zoom;
        EXPECT_LT(moment / weight, (first + last) / 2.0) << zoom;
    }
}
