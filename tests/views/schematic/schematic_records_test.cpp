// Stored records of components, terminals and drawings against bytes written
// by hand from the field lists; damaged records end in an archive failure.

#include "schematic_bytes.h"

#include "views/drawing/worksheet.h"
#include "views/schematic/sub_schematic.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

std::unique_ptr<DrawObject> Read(const std::vector<std::uint8_t>& bytes) {
    Archive ar(bytes, "test");
    std::unique_ptr<DrawObject> o(ReadDrawObject(ar));
    EXPECT_TRUE(ar.AtEnd());
    return o;
}

std::vector<std::uint8_t> Store(DrawObject& o) {
    Archive ar;
    o.Serialize(ar);
    return ar.Bytes();
}

struct ComponentCase {
    const char* what;
    Bytes stored;  // as found in a file
    Bytes written; // what storing it again writes
    std::int32_t kind, flags;
    std::uint32_t colour;
    double scale;
    const char* link;
};

std::vector<ComponentCase> ComponentCases() {
    std::vector<ComponentCase> cases;
    // Version 3: marker, kind, position and orientation, flags, link, colour, scale, labels.
    {
        Bytes b;
        b.i16(51)
            .i32(0x01000003)
            .i32(9)
            .i32(100)
            .i32(-200)
            .i32(1)
            .i32(2)
            .str("Lext")
            .i32(0x0000FF)
            .f64(2.5)
            .label("L1", 126, -275, 1, 8)
            .label("10n", 126, -310, 0, 2);
        cases.push_back({"v3 inductor", b, b, 9, 2, 0xFF, 2.5, "Lext"});
    }
    // Version 1: the kind alone leads; no flags, link, colour or scale.
    {
        Bytes in, out;
        in.i16(51).i32(9).i32(5).i32(6).i32(0).label("L2", 1, 2, 1, 8).label("", 3, 4, 1, 8);
        out.i16(51)
            .i32(0x01000003)
            .i32(9)
            .i32(5)
            .i32(6)
            .i32(0)
            .i32(0)
            .str("")
            .i32(0)
            .f64(1.0)
            .label("L2", 1, 2, 1, 8)
            .label("", 3, 4, 1, 8);
        cases.push_back({"v1 inductor", in, out, 9, 0, 0, 1.0, ""});
    }
    // Version 2: flags and link, colour 0 and scale 1.
    {
        Bytes in, out;
        in.i16(51)
            .i32(0x01000002)
            .i32(1)
            .i32(0)
            .i32(0)
            .i32(0)
            .i32(2)
            .str("R1")
            .label("R", 0, 0, 1, 8)
            .label("1k", 0, 0, 1, 8);
        out.i16(51)
            .i32(0x01000003)
            .i32(1)
            .i32(0)
            .i32(0)
            .i32(0)
            .i32(2)
            .str("R1")
            .i32(0)
            .f64(1.0)
            .label("R", 0, 0, 1, 8)
            .label("1k", 0, 0, 1, 8);
        cases.push_back({"v2 resistor", in, out, 1, 2, 0, 1.0, "R1"});
    }
    // A later version reads like version 3 and is written back as 3.
    {
        Bytes in, out;
        auto tail = [](Bytes& b) {
            b.i32(2)
                .i32(7)
                .i32(8)
                .i32(1)
                .i32(0)
                .str("")
                .i32(5)
                .f64(1.0)
                .label("C", 0, 0, 1, 8)
                .label("", 0, 0, 1, 8);
        };
        in.i16(51).i32(0x01000007);
        tail(in);
        out.i16(51).i32(0x01000003);
        tail(out);
        cases.push_back({"v7 capacitor", in, out, 2, 0, 5, 1.0, ""});
    }
    // Kinds without a symbol carry no position or orientation.
    for (std::int32_t kind : {0, 4}) {
        Bytes b;
        b.i16(51)
            .i32(0x01000003)
            .i32(kind)
            .i32(2)
            .str("Tx Data")
            .i32(0)
            .f64(1.0)
            .label("Data rate", 80, -250, 1, 8)
            .label("", 80, -285, 1, 8);
        cases.push_back({kind ? "kind 4" : "kind 0", b, b, kind, 2, 0, 1.0, "Tx Data"});
    }
    // A pin: its labels are placed anew from the pin on loading (no fonts
    // here, so the name is not raised by half a font height).
    {
        Bytes in, out;
        in.i16(51)
            .i32(0x01000003)
            .i32(7)
            .i32(500)
            .i32(-100)
            .i32(0)
            .i32(0)
            .str("")
            .i32(0)
            .f64(1.0)
            .label("CPOUT", 1, 1, 1, 8)
            .label("12", 1, 1, 1, 8);
        out.i16(51)
            .i32(0x01000003)
            .i32(7)
            .i32(500)
            .i32(-100)
            .i32(0)
            .i32(0)
            .str("")
            .i32(0)
            .f64(1.0)
            .label("CPOUT", 490, -100, 1, 2)
            .label("12", 510, -100, 1, 8);
        cases.push_back({"pin", in, out, 7, 0, 0, 1.0, ""});
    }
    return cases;
}

} // namespace

TEST(SchematicRecordsTest, ComponentRecordsOfEveryVersionAndKind) {
    for (const ComponentCase& c : ComponentCases()) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<DrawObject> o = Read(c.stored.b);
        ASSERT_EQ(o->GetTypeCode(), 51);
        auto* sc = static_cast<SchematicComponent*>(o.get());
        EXPECT_EQ(sc->kind, c.kind);
        EXPECT_EQ(sc->flags, c.flags);
        EXPECT_EQ(sc->colour, c.colour);
        EXPECT_EQ(sc->scale, c.scale);
        EXPECT_EQ(sc->linkLabel, c.link);
        EXPECT_EQ(sc->symbol != nullptr, c.kind != 0 && c.kind != 4);
        EXPECT_EQ(sc->refDes.owner, sc);
        EXPECT_EQ(sc->boundsValid, 0);
        EXPECT_EQ(Store(*o), c.written.b);
        // The written form reads back to the same bytes.
        std::unique_ptr<DrawObject> again = Read(c.written.b);
        EXPECT_EQ(Store(*again), c.written.b);
    }
}

TEST(SchematicRecordsTest, TerminalAndDrawingRecords) {
    Bytes t;
    t.terminal(-50, 300, 11);
    std::unique_ptr<DrawObject> term = Read(t.b);
    auto* nt = static_cast<NQSchTerminal*>(term.get());
    EXPECT_EQ(nt->terminalId, 11);
    EXPECT_EQ(nt->bounds, (RECT{-65, 285, -35, 315}));
    EXPECT_EQ(nt->markerShown, 1);
    EXPECT_EQ(Store(*term), t.b);

    // A drawing: code, name, count, members from the head; reading turns the
    // order round, so a second cycle restores it.
    Bytes d;
    d.i16(55).str("X").i32(3).terminal(0, 0, 1).terminal(10, 0, 2).terminal(20, 0, 3);
    Archive ar(d.b);
    std::int16_t code = 0;
    ar >> code;
    NQSubSchematic s;
    s.Serialize(ar);
    EXPECT_TRUE(ar.AtEnd());
    EXPECT_EQ(s.name, "X");
    EXPECT_EQ(static_cast<NQSchTerminal*>(s.objects.head)->terminalId, 3);
    EXPECT_TRUE(s.flags & NQSubSchematic::kBoundsStale);
    Bytes reversed;
    reversed.i16(55).str("X").i32(3).terminal(20, 0, 3).terminal(10, 0, 2).terminal(0, 0, 1);
    EXPECT_EQ(Store(s), reversed.b);

    NQSubSchematic empty;
    empty.RecalcBounds();
    EXPECT_EQ(empty.bounds, RECT{});
    Bytes e;
    e.i16(55).str("").i32(0);
    EXPECT_EQ(Store(empty), e.b);
}

TEST(SchematicRecordsTest, MembersTheFactoryDoesNotRebuildAreDamage) {
    // Groups (9), result views (11), drawings (55), the block diagram (57),
    // unknown codes and a negative count cannot be read inside a drawing.
    for (std::int16_t code : {0, 9, 11, 55, 57, 99, -1}) {
        SCOPED_TRACE(code);
        Bytes d;
        d.str("X").i32(2).terminal(0, 0, 1).i16(code).i32(0).i32(0).i32(0).i32(0);
        Archive ar(d.b);
        NQSubSchematic s;
        EXPECT_THROW(s.Serialize(ar), ArchiveException);
    }
    Bytes neg;
    neg.str("X").i32(-1);
    Archive ar(neg.b);
    NQSubSchematic s;
    EXPECT_THROW(s.Serialize(ar), ArchiveException);
    // Inside a worksheet too.
    Bytes ws;
    ws.i16(1).i32(1).i16(55).str("X").i32(0);
    Archive war(ws.b);
    CNQDoc sheet;
    EXPECT_THROW(sheet.Serialize(war), ArchiveException);
    // A record cut short inside a component's position block.
    Bytes cut;
    cut.i16(51).i32(0x01000003).i32(1).i32(5);
    Archive car(cut.b);
    EXPECT_THROW(ReadDrawObject(car), ArchiveException);
}
