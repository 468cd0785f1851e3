// Stored records of the drawing objects and the worksheet.

#include "views/drawing/draw_group.h"
#include "views/drawing/draw_line.h"
#include "views/drawing/draw_rectangle.h"
#include "views/drawing/draw_text.h"
#include "views/drawing/worksheet.h"
#include "views/workbook/worksheet_fuzz_entry.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

// Little-endian bytes written field by field, as a reader of the format would.
struct Bytes {
    // Each helper appends and returns *this so calls chain. i16 and i32 copy the value's bytes as
    // they sit in memory.
    std::vector<BYTE> b;
    Bytes& i16(std::int16_t v) { return raw(&v, 2); }
    Bytes& i32(std::int32_t v) { return raw(&v, 4); }
    Bytes& str(const std::string& s) {
        // The length byte is the string size cast to BYTE.
        b.push_back(static_cast<BYTE>(s.size())); // short texts: one length byte
        return raw(s.data(), s.size());
    }
    Bytes& raw(const void* p, std::size_t n) {
        const auto* c = static_cast<const BYTE*>(p);
        b.insert(b.end(), c, c + n);
        return *this;
    }
};

// Serializes into an empty archive and returns what was written, so records can be compared byte
// for byte.
std::vector<BYTE> Store(DrawObject& o) {
    Archive ar;
    o.Serialize(ar);
    return ar.Bytes();
}

std::vector<BYTE> Store(CNQDoc& sheet) {
    Archive ar;
    sheet.Serialize(ar);
    return ar.Bytes();
}

// Reads a record back through the factory, as a container does.
std::unique_ptr<DrawObject> Reload(const std::vector<BYTE>& bytes) {
    // AtEnd is checked after the read, so a reader that stops early or reads on fails the test.
    Archive ar(bytes);
    std::unique_ptr<DrawObject> o(ReadDrawObject(ar));
    EXPECT_TRUE(ar.AtEnd());
    return o;
}

// Builds a line that is not added to any sheet; the caller or a container takes it.
DrawLine* MakeLine(POINT a, POINT b, std::int32_t flags, std::int32_t style, std::uint32_t colour) {
    auto* l = new DrawLine(a, b);
    l->flags = flags;
    l->penStyle = style;
    l->colour = colour;
    return l;
}

} // namespace

// The expected records are written field by field. The line record is its code, both points,
// flags, pen style and colour: 2 + 7 × 4 = 30 bytes. The text record carries its string as one
// length byte and the characters.
TEST(DrawingRecords, EachTypeMatchesItsFieldsWrittenByHandAndRoundTrips) {
    DrawLine line(POINT{10, -20}, POINT{300, -40});
    line.flags = 0x30002;
    line.penStyle = 1;
    line.colour = 0x0000FF;

    DrawPolyLine poly;
    poly.points.dimension(3);
    poly.count = 3;
    poly.points[0] = {0, 0};
    poly.points[1] = {50, -60};
    poly.points[2] = {90, 5};
    poly.penWidth = 3;
    poly.penStyle = 2;
    poly.colour = 0x123456;
    poly.RecalcBounds();

    NQDrawText text;
    text.anchor = {7, -9};
    text.text = "Gain\r\nLoss";
    text.flags = 0x21;
    text.textColour = 0xFF0000;
    text.fontId = 3;

    NQDrawRectangle rect;
    rect.SetBounds(RECT{100, -100, 301, -401});
    rect.penWidth = 2;
    rect.penStyle = 0;
    rect.colour = 0x00FF00;

    NQDrawOptions options;
    options.dotRadius = 4;
    options.lineColour = 0xABCDEF;
    DrawDot dot(options);
    dot.centre = {-5, 6};
    dot.RecalcBounds();

    struct Case {
        DrawObject* object;
        std::vector<BYTE> expected;
    };
    const Case cases[] = {
        {&line, Bytes().i16(1).i32(10).i32(-20).i32(300).i32(-40).i32(0x30002).i32(1).i32(0xFF).b},
        {&poly,
         Bytes().i16(2).i32(3).i32(0).i32(0).i32(50).i32(-60).i32(90).i32(5).i32(3).i32(2).i32(0x123456).b},
        {&text, Bytes().i16(3).i32(7).i32(-9).str("Gain\r\nLoss").i32(0x21).i32(0xFF0000).i32(3).b},
        {&rect, Bytes().i16(4).i32(100).i32(-100).i32(301).i32(-401).i32(2).i32(0).i32(0x00FF00).b},
        {&dot, Bytes().i16(10).i32(-5).i32(6).i32(4).i32(0xABCDEF).b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object->GetTypeCode());
        const std::vector<BYTE> stored = Store(*c.object);
        EXPECT_EQ(stored, c.expected);
        std::unique_ptr<DrawObject> back = Reload(stored);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->GetTypeCode(), c.object->GetTypeCode());
        // A loaded text keeps its measure-again flag, which a later store writes.
        if (c.object == &text) continue;
        EXPECT_EQ(Store(*back), stored);
        EXPECT_EQ(back->GetBounds(), c.object->GetBounds());
    }
    EXPECT_EQ(cases[0].expected.size(), 30u);
    // Loading a text asks for a new layout and drops its old bounds.
    auto* loaded = static_cast<NQDrawText*>(Reload(Store(text)).release());
    EXPECT_EQ(loaded->flags, 0x21 | kTextMeasure);
    EXPECT_EQ(loaded->GetBounds(), RECT{});
    EXPECT_EQ(loaded->text, text.text);
    EXPECT_EQ(loaded->anchor, text.anchor);
    EXPECT_EQ(loaded->textColour, text.textColour);
    EXPECT_EQ(loaded->fontId, 3);
    delete loaded;
}

TEST(DrawingRecords, GroupIsWrittenWithItsMembersAndReadBackByTheGroupReader) {
    DrawGroupObject group;
    group.AddMember(MakeLine({0, 0}, {100, 0}, 1, 0, 0));
    auto* r = new NQDrawRectangle;
    r->SetBounds(RECT{10, -10, 50, -60});
    group.AddMember(r);
    const std::vector<BYTE> stored = Store(group);

    Bytes expected;
    // The group record is code 9, four 32-bit fields, the member count 2, and then the members as
    // full records. The rectangle comes first: it was added last and sits at the head.
    expected.i16(9).i32(0).i32(1).i32(0).i32(0).i32(2);
    expected.raw(Store(*r).data(), 30);
    expected.raw(Store(*group.members.tail).data(), 30);
    EXPECT_EQ(stored, expected.b);

    // The factory builds no group: its record is read by a group that exists.
    EXPECT_EQ(DrawObject::CreateFromTypeCode(9), nullptr);
    DrawGroupObject back;
    // The 2-byte type code is skipped, because a group reads its record into an existing object
    // rather than through the factory.
    Archive ar(std::vector<BYTE>(stored.begin() + 2, stored.end()));
    back.Serialize(ar);
    ASSERT_EQ(back.members.count, 2);
    EXPECT_EQ(back.members.head->GetTypeCode(), kDrawRectangle); // list order kept
    EXPECT_EQ(back.GetBounds(), group.GetBounds());
    EXPECT_EQ(Store(back), stored);
}

// The sheet writes a 2-byte version, a 4-byte count and the records. Reading back reverses the
// list, so head-first 1, 2, 3 returns as 3, 2, 1. Storing clears the modified flag, and loading
// clears a flag that was already set.
TEST(DrawingRecords, SheetTurnsItsOrderRoundAndClearsModified) {
    CNQDoc sheet;
    // A, B, C from the head: added in the order C, B, A.
    for (int x : {3, 2, 1})
        sheet.AddObject(MakeLine({x, 0}, {x, -100}, 1, 0, 0));
    EXPECT_TRUE(sheet.IsModified());
    const std::vector<BYTE> stored = Store(sheet);
    EXPECT_FALSE(sheet.IsModified());
    EXPECT_EQ(stored[0], 1); // version
    EXPECT_EQ(stored.size(), 2u + 4 + 3 * 30);

    CNQDoc back;
    back.SetModifiedFlag();
    Archive ar(stored);
    back.Serialize(ar);
    EXPECT_FALSE(back.IsModified());
    std::vector<int> order;
    for (DrawObject* o = back.objects.head; o; o = o->m_pNext)
        order.push_back(static_cast<DrawLine*>(o)->first.x);
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
}

TEST(DrawingRecords, EmptySheetIsSixBytesAndReadsBackUnmodified) {
    CNQDoc sheet;
    const std::vector<BYTE> stored = Store(sheet);
    // The empty sheet is version 1 as a 16-bit value and a count of 0 as a 32-bit value.
    EXPECT_EQ(stored, (std::vector<BYTE>{1, 0, 0, 0, 0, 0}));
    CNQDoc back;
    Archive ar(stored);
    back.Serialize(ar);
    EXPECT_EQ(back.objects.count, 0);
    EXPECT_FALSE(back.IsModified());
}

TEST(DrawingRecords, CodeTheFactoryCannotBuildStopsTheSheetKeepingEarlierObjects) {
    // The sheet claims 3 objects. The first is an 18-byte dot record (code, centre, radius,
    // colour). The second carries a code the factory returns null for, followed by 20 zero bytes.
    // Reading throws at the second object, and the dot already read stays in the list.
    for (std::int16_t bad : {9, 6}) {
        Bytes b;
        b.raw("\x01\x00", 2).i32(3);
        DrawDot dot;
        b.raw(Store(dot).data(), 18);
        b.i16(bad).i32(0).i32(0).i32(0).i32(0).i32(0);
        b.raw(Store(dot).data(), 18);
        CNQDoc sheet;
        Archive ar(b.b);
        EXPECT_THROW(sheet.Serialize(ar), ArchiveException) << bad;
        EXPECT_EQ(sheet.objects.count, 1);
    }
}

TEST(DrawingRecords, CountsNotBackedByTheBytesAreDamage) {
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        bool group;
    };
    // Counts of zero, negative counts and counts larger than the remaining bytes could hold all
    // throw. A group inside a group throws too.
    const Case cases[] = {
        {"polyline without points", Bytes().i16(2).i32(0).i32(1).i32(0).i32(0).b, false},
        {"negative polyline count", Bytes().i16(2).i32(-4).i32(1).i32(0).i32(0).b, false},
        {"polyline count beyond the bytes", Bytes().i16(2).i32(1000000).i32(1).i32(0).i32(0).b, false},
        {"group count beyond the bytes", Bytes().i32(0).i32(1).i32(0).i32(0).i32(0x7FFFFFFF).b, true},
        {"group holding a group", Bytes().i32(0).i32(1).i32(0).i32(0).i32(1).i16(9).i32(0).b, true},
        {"sheet count beyond the bytes", Bytes().raw("\x01\x00", 2).i32(0x10000000).b, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Archive ar(c.bytes);
        // Group cases hold no type code and go straight to a group's Serialize. The sheet case is
        // recognised by its version byte 1 and its 6 bytes. Every other case is read through the
        // factory, whose result is deleted in case it returns an object.
        if (c.group) {
            DrawGroupObject g;
            EXPECT_THROW(g.Serialize(ar), ArchiveException);
        } else if (c.bytes[0] == 1 && c.bytes.size() == 6) {
            CNQDoc sheet;
            EXPECT_THROW(sheet.Serialize(ar), ArchiveException);
        } else {
            EXPECT_THROW(delete ReadDrawObject(ar), ArchiveException);
        }
    }
}

// Truncated and bit-flipped sheets of every kind end in an archive error or a
// sheet, never in a crash (the test build runs with AddressSanitizer).
TEST(DrawingRecords, TruncatedAndBitFlippedSheetsNeverCrash) {
    // The sheet holds one object of each storable kind, including a 300-character text, so damage
    // can land in every kind of field.
    CNQDoc sheet;
    sheet.AddObject(MakeLine({0, 0}, {100, 50}, 0x70001, 2, 0xFF));
    auto* poly = new DrawPolyLine;
    poly->points.dimension(4);
    poly->count = 4;
    sheet.AddObject(poly);
    auto* text = new NQDrawText;
    text->text = std::string(300, 'x');
    sheet.AddObject(text);
    auto* r = new NQDrawRectangle;
    r->SetBounds(RECT{0, 0, 10, -10});
    sheet.AddObject(r);
    sheet.AddObject(new DrawDot);
    const std::vector<BYTE> good = Store(sheet);

    // Every prefix of the good record, from 0 bytes up to one short of the whole, is fed in.
    for (std::size_t n = 0; n < good.size(); ++n)
        FuzzWorksheetRecord(good.data(), n);
    // The fixed seed makes the 3000 damaged copies the same on every run. Each copy gets 1 to 4
    // single-bit flips at random offsets.
    std::mt19937 rng(1);
    for (int i = 0; i < 3000; ++i) {
        std::vector<BYTE> bad = good;
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int f = 0; f < flips; ++f)
            bad[rng() % bad.size()] ^= static_cast<BYTE>(1u << (rng() % 8));
        FuzzWorksheetRecord(bad.data(), bad.size());
    }
}
