// Editing through the selection: working copies, handles, apply, cancel,
// grouping and placing new objects.

#include "sheet_host_helpers.h"

#include "views/drawing/draw_group.h"
#include "views/drawing/draw_line.h"
#include "views/drawing/draw_rectangle.h"
#include "views/drawing/draw_text.h"

#include <gtest/gtest.h>

namespace {

// Stores an object's record so its whole state can be compared before and after an edit.
std::vector<BYTE> Record(DrawObject& o) {
    Archive ar;
    o.Serialize(ar);
    return ar.Bytes();
}

// Adds a rectangle placed through SetBounds to the host's sheet and returns it.
NQDrawRectangle* AddRectangle(SheetHost& host, RECT r) {
    auto* rect = new NQDrawRectangle;
    rect->SetBounds(r);
    host.sheet.AddObject(rect);
    return rect;
}

// Drags whatever handle lies under `from` by `step`.
void DragHandle(NQSelection& s, POINT from, POINT step) {
    // ASSERT_TRUE only returns from this helper, so a missing handle fails the test without
    // stopping the caller.
    SelectHandle* h = s.HandleAt(from);
    ASSERT_TRUE(h) << from.x << "," << from.y;
    s.PressHandle(h, from);
    // The drag goes halfway first and the release covers the full step, so both DragActive and
    // ReleaseActive move the handle. The halving truncates toward zero.
    const POINT half{from.x + step.x / 2, from.y + step.y / 2};
    s.DragActive(half);
    s.ReleaseActive(POINT{from.x + step.x, from.y + step.y});
}

} // namespace

// While a handle is dragged, only the working copy changes. Cancelling restores the original's
// record byte for byte, clears its selected mark, empties the copies, leaves the sheet unmodified
// and asks for a repaint.
TEST(Selection, CancelAfterAHandleMoveLeavesTheObjectAsItWas) {
    SheetHost host;
    NQDrawRectangle* r = AddRectangle(host, RECT{100, -100, 400, -300});
    const std::vector<BYTE> before = Record(*r);
    host.sheet.SetModifiedFlag(false);
    host.selection.Select({r});
    EXPECT_EQ(host.selection.mode, 1);
    EXPECT_TRUE(r->selected);
    DragHandle(host.selection, POINT{400, -300}, POINT{60, -40});
    // Dragging the corner (400,-300) by (60,-40) puts the copy's far corner at (460,-340).
    EXPECT_EQ(static_cast<NQDrawRectangle*>(host.selection.copies.head)->rect, (RECT{100, -100, 460, -340}));
    host.repainted.clear();
    host.selection.End(NQSelection::kCancel);
    EXPECT_EQ(Record(*r), before);
    EXPECT_FALSE(r->selected);
    EXPECT_FALSE(host.sheet.IsModified());
    EXPECT_EQ(host.selection.mode, 0);
    EXPECT_EQ(host.selection.copies.count, 0);
    EXPECT_FALSE(host.repainted.empty()); // the object is drawn again
}

TEST(Selection, RectangleTakesOnlyTheDirectionsOfItsSideHandles) {
    struct Case {
        POINT handle;
        POINT step;
        RECT result;
    };
    // A right-middle handle keeps only the x of the step, a top-middle handle keeps only the y,
    // and a corner handle keeps both.
    const Case cases[] = {
        // Right-middle: a vertical drag changes nothing, a horizontal one the right side.
        {{400, -200}, {0, -50}, {100, -100, 400, -300}},
        {{400, -200}, {30, -50}, {100, -100, 430, -300}},
        // Top-middle (first corner's y): only y.
        {{250, -100}, {30, 20}, {100, -80, 400, -300}},
        // A corner moves both.
        {{100, -100}, {-10, 10}, {90, -90, 400, -300}},
    };
    for (const Case& c : cases) {
        SheetHost host;
        NQDrawRectangle* r = AddRectangle(host, RECT{100, -100, 400, -300});
        // modifiedCount is reset after the add, so the check counts only the apply. An apply that
        // leaves the rectangle unchanged adds nothing.
        host.sheet.modifiedCount = 0;
        host.selection.Select({r});
        DragHandle(host.selection, c.handle, c.step);
        host.selection.End(NQSelection::kApply);
        EXPECT_EQ(r->rect, c.result) << c.handle.x << "," << c.handle.y;
        EXPECT_EQ(host.sheet.modifiedCount, (r->rect == RECT{100, -100, 400, -300}) ? 0 : 1);
    }
}

TEST(Selection, RectangleShowsEightSquaresAndIsMovedOnlyByItsFrame) {
    SheetHost host;
    NQDrawRectangle* r = AddRectangle(host, RECT{100, -100, 400, -300});
    host.selection.Select({r});
    // A selected rectangle has nine handles: eight squares and one with id 9. Only the squares are
    // drawn grey at their drag points.
    EXPECT_EQ(host.selection.handles.count, 9);
    const QImage image = host.Render();
    int grey = 0;
    for (SelectHandle* h = host.selection.handles.head; h; h = h->m_pNext)
        if (host.PixelAt(image, h->dragPoint) == QColor(0x80, 0x80, 0x80).rgb() && h->id != 9) ++grey;
    EXPECT_EQ(grey, 8);
    // Inside, away from the frame and the squares: nothing to press.
    EXPECT_EQ(host.selection.HandleAt(POINT{250, -200}), nullptr);
    // (102,-130) is 2 units inside the left side, on the frame away from any square, so it finds
    // handle 9. Dragging it moves the whole rectangle by (50,-20).
    SelectHandle* ring = host.selection.HandleAt(POINT{102, -130});
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->id, 9);
    DragHandle(host.selection, POINT{102, -130}, POINT{50, -20});
    host.selection.End(NQSelection::kApply);
    EXPECT_EQ(r->rect, (RECT{150, -120, 450, -320}));
}

TEST(Selection, HandleSquaresFollowTheCurrentZoom) {
    SheetHost host;
    NQDrawRectangle* r = AddRectangle(host, RECT{100, -100, 400, -300});
    host.selection.Select({r});
    // 5 units from a corner: 2 pixels at 100 %, 4 pixels at 200 %.
    const POINT near{405, -300};
    // Handle 3 is the corner at (400,-300). The point 5 units to its right still lies on that
    // corner's square at 100 %.
    ASSERT_TRUE(host.selection.HandleAt(near));
    EXPECT_EQ(host.selection.HandleAt(near)->id, 3);
    host.SetZoom(200);
    SelectHandle* h = host.selection.HandleAt(near);
    // At 200 %, the same 5 units cover more pixels than the square reaches, so the point finds
    // either nothing or the frame handle.
    EXPECT_TRUE(h == nullptr || h->id == 9);
}

TEST(Selection, ThreeObjectsShareOneFrameAndMoveTogether) {
    SheetHost host;
    auto* line = new DrawLine(POINT{0, 0}, POINT{100, -50});
    host.sheet.AddObject(line);
    NQDrawRectangle* r = AddRectangle(host, RECT{200, -10, 300, -90});
    NQDrawOptions options;
    auto* dot = new DrawDot(options);
    dot->centre = {150, -200};
    dot->RecalcBounds();
    host.sheet.AddObject(dot);
    host.selection.Select({line, r, dot});
    // More than one object selected gives mode 2 with a single handle. The group frame is the
    // union of the objects' bounds: the dot's bounds reach -203 and the rectangle's reach 301.
    EXPECT_EQ(host.selection.mode, 2);
    ASSERT_EQ(host.selection.handles.count, 1);
    const RECT frame = host.selection.groupFrame;
    EXPECT_EQ(frame, (RECT{0, -203, 301, 0})); // line, rectangle and dot bounds
    // The red dotted frame is on screen.
    const QImage image = host.Render();
    // Pure red pixels are counted along the frame's bottom device row, one row either side to
    // allow for rounding.
    int red = 0;
    const QRect device = host.map.ToDevice(frame);
    for (int x = device.left(); x <= device.right(); ++x)
        for (int y = device.bottom() - 1; y <= device.bottom() + 1; ++y)
            if (image.pixel(x, y) == qRgb(255, 0, 0)) ++red;
    EXPECT_GT(red, 10);

    // Dragging from inside the frame moves the frame at once. Applying offsets each object by
    // (50,-20).
    DragHandle(host.selection, POINT{120, -100}, POINT{50, -20});
    EXPECT_EQ(host.selection.groupFrame, OffsetRect(frame, 50, -20));
    host.selection.End(NQSelection::kApply);
    EXPECT_EQ(line->first, (POINT{50, -20}));
    EXPECT_EQ(r->rect, (RECT{250, -30, 350, -110}));
    EXPECT_EQ(dot->centre, (POINT{200, -220}));
}

TEST(Selection, GroupingReplacesTheObjectsAndTheGroupMovesItsMembers) {
    SheetHost host;
    auto* a = new DrawLine(POINT{0, 0}, POINT{100, -50});
    host.sheet.AddObject(a);
    NQDrawRectangle* b = AddRectangle(host, RECT{200, -10, 300, -90});
    auto* c = new DrawLine(POINT{10, -300}, POINT{60, -300});
    host.sheet.AddObject(c);

    host.selection.Select({a});
    // Grouping a single object leaves the sheet as it was, and the selection stays open, so kApply
    // is needed to end it.
    host.selection.End(NQSelection::kGroup); // one object: no group
    EXPECT_EQ(host.sheet.objects.count, 3);
    host.selection.End(NQSelection::kApply);

    host.selection.Select({a, b, c});
    host.selection.End(NQSelection::kGroup);
    // The three objects leave the sheet and one group takes their place at the head. Grouping also
    // ends the selection.
    ASSERT_EQ(host.sheet.objects.count, 1);
    auto* group = static_cast<DrawGroupObject*>(host.sheet.objects.head);
    ASSERT_EQ(group->GetTypeCode(), kDrawGroup);
    EXPECT_EQ(group->members.count, 3);
    EXPECT_EQ(host.selection.mode, 0);

    host.sheet.modifiedCount = 0;
    host.selection.Select({group});
    const RECT gb = group->GetBounds();
    // The drag starts one unit inside the group's first corner and moves the whole group. Applying
    // moves every member, shifts the group's bounds, and counts as one modification.
    DragHandle(host.selection, POINT{gb.left + 1, gb.top + 1}, POINT{50, -20});
    host.selection.End(NQSelection::kApply);
    EXPECT_EQ(a->first, (POINT{50, -20}));
    EXPECT_EQ(b->rect, (RECT{250, -30, 350, -110}));
    EXPECT_EQ(c->second, (POINT{110, -320}));
    EXPECT_EQ(group->GetBounds(), OffsetRect(gb, 50, -20));
    EXPECT_EQ(host.sheet.modifiedCount, 1);
}

TEST(Selection, SpaceTogglesTheCopysColour) {
    SheetHost host;
    NQDrawRectangle* r = AddRectangle(host, RECT{0, 0, 100, -100});
    host.selection.Select({r});
    // SpaceKey toggles the copy's colour: 0 becomes 0xFF00FF on the first round and goes back to 0
    // on the second.
    host.selection.SpaceKey();
    host.selection.End(NQSelection::kApply);
    EXPECT_EQ(r->colour, 0xFF00FFu);
    host.selection.Select({r});
    host.selection.SpaceKey();
    host.selection.End(NQSelection::kApply);
    EXPECT_EQ(r->colour, 0u);
}

TEST(Selection, EndingTwiceDoesNothingTheSecondTime) {
    SheetHost host;
    NQDrawRectangle* r = AddRectangle(host, RECT{0, 0, 100, -100});
    host.selection.Select({r});
    // Delete removes the selected object from the sheet. After that, further End calls find no
    // selection, request no repaint and leave mode at 0.
    host.selection.End(NQSelection::kDelete);
    EXPECT_EQ(host.sheet.objects.count, 0);
    host.repainted.clear();
    host.selection.End(NQSelection::kDelete);
    host.selection.End(NQSelection::kApply);
    EXPECT_TRUE(host.repainted.empty());
    EXPECT_EQ(host.selection.mode, 0);
}

TEST(Placement, PolylineGrowsKeepingItsPoints) {
    SheetHost host;
    auto* poly = new DrawPolyLine;
    // No dimension call precedes writing the first 9 points, so the polyline's constructor must
    // already provide room for them.
    poly->count = 9;
    for (int i = 0; i < 9; ++i)
        poly->points[i] = POINT{10 * i, -i};
    NQSelection s(&host);
    // Adding a placement handle doubles storage from 9 to 18 and adds one point, making 10. The
    // handle's id 9 is the new point's index, and the handle ends placement. The first 9 points
    // survive the growth.
    SelectHandle* h = poly->AddPlacementHandle(&s);
    EXPECT_EQ(poly->points.GetCount(), 18);
    EXPECT_EQ(poly->count, 10);
    EXPECT_EQ(h->id, 9);
    EXPECT_TRUE(h->endsPlacement);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(poly->points[i], (POINT{10 * i, -i}));
    // The polyline was never added to a sheet, so the test deletes it.
    delete poly;
}

TEST(Placement, PolylineNeedsTwoClicksToKeepASegment) {
    for (int clicks : {1, 2, 3}) {
        SheetHost host;
        NQDrawOptions options;
        auto* poly = new DrawPolyLine(options);
        host.sheet.AddObject(poly);
        host.selection.BeginPlacement(poly);
        for (int i = 0; i < clicks; ++i) {
            // Each click is preceded by a drag to the same point, as a pointer would move there
            // first.
            host.selection.DragActive(POINT{100 * i, -20 * i});
            EXPECT_TRUE(host.selection.PlaceClick(POINT{100 * i, -20 * i}));
        }
        // The point following the pointer is dropped on apply. The polyline keeps exactly as many
        // points as there were clicks, and one click leaves too few, so the object is removed from
        // the sheet.
        host.selection.DragActive(POINT{999, -999}); // the point following the pointer
        host.selection.End(NQSelection::kApply);
        EXPECT_FALSE(host.selection.placing);
        if (clicks == 1) {
            EXPECT_EQ(host.sheet.objects.count, 0);
            continue;
        }
        ASSERT_EQ(host.sheet.objects.count, 1);
        EXPECT_EQ(poly->count, clicks);
        EXPECT_EQ(poly->points[clicks - 1], (POINT{100 * (clicks - 1), -20 * (clicks - 1)}));
        EXPECT_FALSE(poly->selected);
    }
}

TEST(Placement, RectangleIsPutDownByTwoCorners) {
    SheetHost host;
    NQDrawOptions options;
    // lineWidthAndArrows becomes the rectangle's pen width.
    options.lineWidthAndArrows = 3;
    auto* r = new NQDrawRectangle(options);
    host.sheet.AddObject(r);
    host.selection.BeginPlacement(r);
    EXPECT_EQ(host.selection.handles.count, 2);
    EXPECT_TRUE(host.selection.PlaceClick(POINT{100, -100}));
    host.selection.DragActive(POINT{200, -300});
    // PlaceClick returns true while more corners are needed and false once the second corner ends
    // placement.
    EXPECT_FALSE(host.selection.PlaceClick(POINT{300, -400}));
    // The second corner follows the pointer and is dropped where it was clicked.
    EXPECT_EQ(r->rect, (RECT{100, -100, 300, -400}));
    // The placed corners are stored as clicked. The bounds reach one unit past the far corner,
    // with the smaller y first.
    EXPECT_EQ(r->GetBounds(), (RECT{100, -401, 301, -100}));
    EXPECT_EQ(r->penWidth, 3);
    EXPECT_EQ(host.sheet.objects.count, 1);
}

TEST(Placement, EscapeDeletesTheNewObject) {
    SheetHost host;
    NQDrawOptions options;
    auto* line = new DrawLine(options);
    host.sheet.AddObject(line);
    host.selection.BeginPlacement(line);
    host.selection.PlaceClick(POINT{0, 0});
    // kDelete during placement removes the new object from the sheet and drops its handles.
    host.selection.End(NQSelection::kDelete);
    EXPECT_EQ(host.sheet.objects.count, 0);
    EXPECT_EQ(host.selection.handles.count, 0);
}

TEST(Placement, LineTakesItsStartAtTheFirstClickAndItsEndAtTheSecond) {
    SheetHost host;
    NQDrawOptions options;
    options.lineWidthAndArrows = 2 | kArrowEnd;
    auto* line = new DrawLine(options);
    host.sheet.AddObject(line);
    host.selection.BeginPlacement(line);
    // Placing a line shows only its two end handles.
    EXPECT_EQ(host.selection.handles.count, 2); // no whole-line handle while placing
    EXPECT_TRUE(host.selection.PlaceClick(POINT{10, -10}));
    host.selection.DragActive(POINT{200, -50});
    // Between clicks, the copy's end follows DragActive. The second click then sets the end and
    // finishes placement, leaving the line unselected with the option bits as its flags.
    EXPECT_EQ(static_cast<DrawLine*>(host.selection.copies.head)->second, (POINT{200, -50}));
    EXPECT_FALSE(host.selection.PlaceClick(POINT{250, -60}));
    EXPECT_EQ(line->first, (POINT{10, -10}));
    EXPECT_EQ(line->second, (POINT{250, -60}));
    EXPECT_EQ(line->flags, 2 | kArrowEnd);
    EXPECT_FALSE(line->selected);
}

// Feedback is state: a drag step repaints where the copy and its handles were
// and where they are now, and a dragged square hides the resting ones.
TEST(SelectionFeedback, DragRepaintsOldAndNewAreasAndHidesRestingSquares) {
    SheetHost host;
    NQDrawRectangle* r = AddRectangle(host, RECT{100, -100, 400, -300});
    host.selection.Select({r});
    SelectHandle* corner = host.selection.HandleAt(POINT{400, -300});
    ASSERT_TRUE(corner);
    host.selection.PressHandle(corner, POINT{400, -300});
    const QImage pressed = host.Render();
    const QRgb grey = QColor(0x80, 0x80, 0x80).rgb();
    // While a corner is pressed, no resting square is drawn grey at its drag point. Handle 9 has
    // no square and is skipped.
    for (SelectHandle* h = host.selection.handles.head; h; h = h->m_pNext) {
        if (h->id != 9) {
            EXPECT_NE(host.PixelAt(pressed, h->dragPoint), grey) << h->id;
        }
    }

    host.repainted.clear();
    host.selection.DragActive(POINT{700, -600});
    // One drag step requests exactly two repaints: the first covers where the corner was and the
    // second where it is now.
    ASSERT_EQ(host.repainted.size(), 2u);
    auto covers = [](const RECT& area, const POINT& p) { return PtInRect(area, p); };
    EXPECT_TRUE(covers(host.repainted[0], POINT{400, -300}));
    EXPECT_TRUE(covers(host.repainted[1], POINT{700, -600}));

    host.selection.ReleaseActive(POINT{700, -600});
    const QImage released = host.Render();
    int shown = 0;
    for (SelectHandle* h = host.selection.handles.head; h; h = h->m_pNext)
        if (h->id != 9 && host.PixelAt(released, h->dragPoint) == grey) ++shown;
    // After release, all eight squares are drawn again. The corner handle now at (700,-600) claims
    // that point and sets the diagonal resize cursor.
    EXPECT_EQ(shown, 8);
    Qt::CursorShape shape = Qt::ArrowCursor;
    EXPECT_TRUE(host.selection.HandleAt(POINT{700, -600})->SetCursorIfHit(POINT{700, -600}, &shape));
    EXPECT_EQ(shape, Qt::SizeFDiagCursor);
}
