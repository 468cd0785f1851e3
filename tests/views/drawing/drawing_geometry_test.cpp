// Geometry of the drawing objects: bounds, hits, arrow heads, text layout,
// the sheet mapping, the factory and the font table.

#include "views/drawing/draw_group.h"
#include "views/drawing/draw_line.h"
#include "views/drawing/draw_rectangle.h"
#include "views/drawing/draw_text.h"
#include "views/drawing/font_manager.h"
#include "views/drawing/worksheet.h"

#include <gtest/gtest.h>

#include <memory>

using Triangle = std::array<POINT, 3>;

// A horizontal line from (0,0) to (100,0) gets bounds padded by 5 above and below, and no padding
// at the ends. With tolerance 0, y from -4 to 4 hits and ±5 misses. At x = 100 the point misses,
// so the right edge is excluded as well, and x = -1 lies outside the bounds.
TEST(DrawLineGeometry, HorizontalLineBoundsAndHits) {
    DrawLine line(POINT{0, 0}, POINT{100, 0});
    EXPECT_EQ(line.GetBounds(), (RECT{0, -5, 100, 5}));
    struct Case {
        POINT p;
        bool hit;
    };
    // Tolerance 0: the band is 5 units; the bounds' bottom edge is excluded.
    for (const Case& c :
         {Case{{50, 3}, true}, Case{{50, 4}, true}, Case{{50, 5}, false}, Case{{50, -4}, true},
          Case{{50, -5}, false}, Case{{100, 0}, false}, Case{{-1, 0}, false}})
        EXPECT_EQ(line.HitTest(c.p, 0), c.hit) << c.p.x << "," << c.p.y;
}

// Each expected triangle lists its tip first and then the two base corners. A normal head is 25
// units long and 7 either side: the end head tips at (100,0) with its base at x = 75. A large head
// is 40 long and 11 either side, so its base is at x = 60. The vertical case shows that the same
// shape turns with the line, with its base at y = 75 and its corners at x = ±7.
TEST(DrawLineGeometry, ArrowHeadsFollowTheOrderOfTheEndsNotOfThePoints) {
    struct Case {
        POINT first, second;
        std::int32_t flags;
        std::vector<Triangle> heads;
    };
    const Case cases[] = {
        {{0, 0}, {100, 0}, kArrowEnd, {{POINT{100, 0}, POINT{75, -7}, POINT{75, 7}}}},
        // "Start" is the left end, whichever point was put down first.
        {{100, 0}, {0, 0}, kArrowStart, {{POINT{0, 0}, POINT{25, 7}, POINT{25, -7}}}},
        {{0, 0}, {100, 0}, kArrowEnd | kArrowLarge, {{POINT{100, 0}, POINT{60, -11}, POINT{60, 11}}}},
        // Middle heads are centred on the midpoint, 12.5 units either side.
        {{0, 0}, {100, 0}, kArrowMiddle, {{POINT{63, 0}, POINT{38, -7}, POINT{38, 7}}}},
        {{0, 0}, {100, 0}, kArrowMiddleBack, {{POINT{38, 0}, POINT{63, 7}, POINT{63, -7}}}},
        {{0, 0}, {0, 100}, kArrowEnd, {{POINT{0, 100}, POINT{7, 75}, POINT{-7, 75}}}},
        {{0, 0}, {100, 0}, kArrowLarge, {}},
        // Zero length: no direction, so no heads rather than a division by zero.
        {{5, 5}, {5, 5}, kArrowStart | kArrowEnd | kArrowMiddle, {}},
    };
    for (const Case& c : cases) {
        DrawLine line(c.first, c.second);
        // The arrow bits are put over a low value of 1. The expected triangles depend only on
        // which arrow bits are set, and kArrowLarge alone asks for no head.
        line.flags = 1 | c.flags;
        EXPECT_EQ(line.ArrowHeads(), c.heads) << std::hex << c.flags;
    }
    // With all four position bits and nothing else set, one head comes back per bit, giving 4.
    DrawLine all(POINT{0, 0}, POINT{100, 0});
    all.flags = kArrowStart | kArrowEnd | kArrowMiddle | kArrowMiddleBack;
    EXPECT_EQ(all.ArrowHeads().size(), 4u);
}

// The point (5,5) padded by 5 on every side gives (0,0,10,10). (9,0) lies on the included top edge
// and hits. (10,5) lies on the excluded right edge and misses.
TEST(DrawLineGeometry, ZeroLengthLineIsHitAnywhereInItsBounds) {
    DrawLine dot(POINT{5, 5}, POINT{5, 5});
    EXPECT_EQ(dot.GetBounds(), (RECT{0, 0, 10, 10}));
    EXPECT_TRUE(dot.HitTest(POINT{9, 0}, 0));
    EXPECT_FALSE(dot.HitTest(POINT{10, 5}, 0));
}

// Bounds reach one unit past the dot on the near edges and two on the far edges. Radius 0 around
// (0,0) gives (-1,-1,2,2). The tiny dot gets no centre and no RecalcBounds call, yet its
// constructor has already set these bounds.
TEST(DrawDotGeometry, BoundsTakeInTheEdgePixels) {
    NQDrawOptions options;
    DrawDot dot(options);
    dot.centre = {10, 10};
    dot.RecalcBounds();
    EXPECT_EQ(dot.GetBounds(), (RECT{7, 7, 14, 14}));
    options.dotRadius = 0;
    DrawDot tiny(options);
    EXPECT_EQ(tiny.GetBounds(), (RECT{-1, -1, 2, 2}));
}

// Handle 6 places the first corner as given. Handle 3 stores the opposite corner one unit further
// out on both axes, so (300,-400) becomes (301,-401). RecalcBounds then puts the smaller y first
// and adds one more unit beyond the far corner, giving (100,-402,302,-100).
TEST(DrawRectangleGeometry, PlacedCornersAndBounds) {
    NQDrawOptions options;
    NQDrawRectangle r(options);
    r.PlaceHandle(6, POINT{100, -100});
    r.PlaceHandle(3, POINT{300, -400});
    EXPECT_EQ(r.rect, (RECT{100, -100, 301, -401}));
    r.RecalcBounds();
    EXPECT_EQ(r.GetBounds(), (RECT{100, -402, 302, -100}));
}

// With tolerance 5, a point 2 inside the left edge or 5 outside it hits, a point 6 outside misses,
// and the centre misses. With tolerance 0, the bounds' top and right edges still count as frame.
TEST(DrawRectangleGeometry, OnlyTheFrameIsHit) {
    NQDrawRectangle r;
    r.SetBounds(RECT{0, 0, 200, -300}); // 200 x 300
    struct Case {
        POINT p;
        int tolerance;
        bool hit;
    };
    const RECT b = r.GetBounds();
    for (const Case& c :
         {Case{{b.left + 2, -150}, 5, true}, Case{{100, -150}, 5, false}, Case{{b.left - 5, -150}, 5, true},
          Case{{b.left - 6, -150}, 5, false}, Case{{100, b.top}, 0, true}, Case{{b.right, -150}, 0, true}})
        EXPECT_EQ(r.HitTest(c.p, c.tolerance), c.hit) << c.p.x << "," << c.p.y;
}

// A run of CR and LF characters in any mix ends one line, so "A\r\n\r\nB" gives 2 lines, not 3. A
// leading break still starts an empty first line, so "\nA" gives 2.
TEST(DrawTextLayout, LinesBreakAtRunsOfCrAndLf) {
    struct Case {
        const char* text;
        std::size_t lines;
    };
    for (const Case& c :
         {Case{"A\r\nB", 2}, Case{"A\r\n\r\nB", 2}, Case{"A\n\rB\rC", 3}, Case{"\nA", 2}, Case{"A", 1}})
        EXPECT_EQ(SplitTextLines(c.text).size(), c.lines) << c.text;
}

// "abc" measures 30 by 20. Centring on x puts the text 15 either side of 1000, giving 985 to 1015.
// The y choices put it at -520..-500 for top, -510..-490 for centre and -500..-480 for bottom.
TEST(DrawTextLayout, NineAnchoringsAroundTheAnchor) {
    // Injected extents: 10 units a character, 20 high.
    const TextMeasurer measure = [](const std::string& s) {
        return TextExtent{static_cast<std::int32_t>(10 * s.size()), 20};
    };
    const POINT anchor{1000, -500};
    struct Case {
        std::int32_t flags;
        RECT bounds;
    };
    const Case cases[] = {
        {kTextLeft | kTextTop, {1000, -520, 1030, -500}},
        {kTextCentreX | kTextTop, {985, -520, 1015, -500}},
        {kTextRight | kTextTop, {970, -520, 1000, -500}},
        {kTextLeft | kTextCentreY, {1000, -510, 1030, -490}},
        {kTextCentreX | kTextCentreY, {985, -510, 1015, -490}},
        {kTextRight | kTextCentreY, {970, -510, 1000, -490}},
        {kTextLeft | kTextBottom, {1000, -500, 1030, -480}},
        {kTextCentreX | kTextBottom, {985, -500, 1015, -480}},
        {kTextRight | kTextBottom, {970, -500, 1000, -480}},
        // None of the three: left and top.
        {0, {1000, -520, 1030, -500}},
        // The left and top bits win over the others.
        {kTextLeft | kTextRight | kTextTop | kTextBottom, {1000, -520, 1030, -500}},
    };
    for (const Case& c : cases) {
        std::int32_t lineHeight = 0;
        // kTextSingleLine is added to every case; lineHeight is only an output here.
        EXPECT_EQ(LayoutText(c.flags | kTextSingleLine, anchor, "abc", measure, lineHeight), c.bounds)
            << std::hex << c.flags;
    }
    // Two lines: the widest line and twice the tallest.
    std::int32_t lineHeight = 0;
    // The blank line between "ab" and "abcd" joins the break run, so there are two lines. The
    // width is that of "abcd", 40. The height is 2 × 20, so bottom-anchored text runs from -500 to
    // -460. lineHeight returns the tallest single line.
    EXPECT_EQ(LayoutText(kTextLeft | kTextBottom, anchor, "ab\r\n\r\nabcd", measure, lineHeight),
              (RECT{1000, -500, 1040, -460}));
    EXPECT_EQ(lineHeight, 20);
}

// EnsureLayout clears kTextMeasure. Applying a clone that differs only in text colour marks the
// sheet modified and raises kTextMeasure again on the original.
TEST(DrawTextLayout, ApplyingOnlyAColourMeasuresAgain) {
    NQDrawText text;
    text.text = "Level";
    text.EnsureLayout();
    ASSERT_FALSE(text.flags & kTextMeasure);
    std::unique_ptr<DrawObject> copy(text.Clone(1));
    static_cast<NQDrawText*>(copy.get())->textColour = 0xFF;
    CNQDoc sheet;
    EXPECT_TRUE(text.ApplyEdit(copy.get(), &sheet));
    EXPECT_TRUE(sheet.IsModified());
    EXPECT_TRUE(text.flags & kTextMeasure);
}

// At 110 pixels per inch and 100 %, 254 sheet units make 110 pixels. The extent is 254 × 100 /
// zoom, rounded: 75 % gives 338.67, which rounds to 339, and 400 % gives 63.5, which rounds to 64.
// Sheet y is negated on the way to the device, so -254 maps to 110.
TEST(SheetMappingTest, ExtentAndDevicePoints) {
    struct Case {
        int zoom;
        int extent;
    };
    for (const Case& c : {Case{100, 254}, Case{200, 127}, Case{75, 339}, Case{33, 770}, Case{400, 64}})
        EXPECT_EQ(SheetMapping(110, c.zoom).Extent(), c.extent) << c.zoom;
    // At 200 %, 127 units make 110 pixels. The scroll offset (20,10) is then subtracted, so
    // (127,-127) maps to (90,100).
    const SheetMapping map(96, 100); // raised to 110 pixels per inch
    EXPECT_EQ(map.PixelsPerInch(), 110);
    EXPECT_EQ(map.ToDevice(POINT{254, -254}), QPoint(110, 110));
    EXPECT_EQ(map.ToSheet(QPoint(110, 110)), (POINT{254, -254}));
    const SheetMapping scrolled(110, 200, QPoint(20, 10));
    EXPECT_EQ(scrolled.ToDevice(POINT{127, -127}), QPoint(90, 100));
    EXPECT_EQ(MulDivRound(-5, 1, 2), -3); // halves round away from zero
}

// Code 9, the group, is among the codes the factory refuses. Every code it builds comes back from
// GetTypeCode unchanged and starts unselected.
TEST(DrawingFactory, RebuildsOnlyTheStoredKinds) {
    for (std::int16_t code : {0, 6, 9, 11, 55, 57, -1, 1000})
        EXPECT_EQ(DrawObject::CreateFromTypeCode(code), nullptr) << code;
    for (std::int16_t code : {1, 2, 3, 4, 5, 10, 12, 51, 54}) {
        std::unique_ptr<DrawObject> o(DrawObject::CreateFromTypeCode(code));
        ASSERT_TRUE(o) << code;
        EXPECT_EQ(o->GetTypeCode(), code);
        EXPECT_FALSE(o->selected);
    }
    EXPECT_EQ(DrawGroupObject().GetTypeCode(), 9);
}

// Constructing an NQFontManager makes it the instance. Find returns null for ids absent from its
// list, including 9 and -1. SetFontId with such an id leaves the text's font null.
TEST(FontTable, LooksFontsUpById) {
    NQFontManager fonts;
    EXPECT_EQ(NQFontManager::Instance(), &fonts);
    EXPECT_EQ(fonts.fonts.head->id, 8);
    const NQFontEntry* text3 = fonts.Find(2);
    ASSERT_TRUE(text3);
    EXPECT_EQ(text3->name, "Text3");
    EXPECT_EQ(text3->info.height, 30);
    EXPECT_EQ(text3->font.pixelSize(), 30);
    EXPECT_EQ(fonts.Find(9), nullptr);
    EXPECT_EQ(fonts.Find(-1), nullptr);
    NQDrawText text;
    text.SetFontId(9);
    EXPECT_EQ(text.font, nullptr);
}

// AddObject puts each new object at the head. The search starts after the object it is given and
// wraps round to the head. When the given object is the only hit, it comes back again, and a miss
// returns null even with a start object.
TEST(WorksheetSearch, FindObjectAtStepsPastTheGivenObjectAndWraps) {
    CNQDoc sheet;
    auto* a = new DrawLine(POINT{0, 0}, POINT{100, 0});
    auto* b = new DrawLine(POINT{50, -50}, POINT{50, 50});
    auto* far = new DrawLine(POINT{1000, 0}, POINT{1100, 0});
    sheet.AddObject(a);
    sheet.AddObject(far);
    sheet.AddObject(b); // list: b, far, a
    EXPECT_EQ(sheet.FindObjectAt(POINT{50, 0}, 0), b);
    EXPECT_EQ(sheet.FindObjectAt(POINT{50, 0}, 0, b), a);
    EXPECT_EQ(sheet.FindObjectAt(POINT{50, 0}, 0, a), b);
    EXPECT_EQ(sheet.FindObjectAt(POINT{1050, 0}, 0, far), far); // the only one under the point
    EXPECT_EQ(sheet.FindObjectAt(POINT{500, 500}, 0, a), nullptr);

    // Deleting through a sheet that does not hold the object reports false and leaves the owning
    // sheet's list at 3.
    CNQDoc other;
    EXPECT_FALSE(other.DeleteObject(a));
    EXPECT_EQ(sheet.objects.count, 3);
}

// The area's right of 99 leaves out the rectangle but keeps the dot. A bottom of 14 leaves out the
// dot, whose own bottom is 14, while 15 takes it in. The call reports true only when it picks at
// least one object.
TEST(WorksheetSearch, RubberBandTakesObjectsWhollyInsideWithExclusiveEdges) {
    CNQDoc sheet;
    auto* r = new NQDrawRectangle;
    r->SetBounds(RECT{0, 0, 99, -101}); // its placed corners decide
    sheet.AddObject(r);
    NQDrawOptions options;
    auto* dot = new DrawDot(options); // bounds (7, 7, 14, 14)
    dot->centre = {10, 10};
    dot->RecalcBounds();
    sheet.AddObject(dot);
    struct Case {
        RECT area;
        int count;
    };
    // The area's right and bottom edges are exclusive.
    for (const Case& c : {Case{{-10, -200, 100, 14}, 1}, Case{{-10, -200, 100, 15}, 2},
                          Case{{-10, -200, 99, 15}, 1}, Case{{500, 500, 600, 600}, 0}}) {
        Slist<DrawSelectContext> picked;
        EXPECT_EQ(sheet.CollectObjectsInRect(c.area, picked), c.count > 0);
        EXPECT_EQ(picked.count, c.count) << c.area.right << "," << c.area.bottom;
    }
}
