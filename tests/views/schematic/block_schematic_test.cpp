// The block diagram over small libraries of rectangles and terminals, whose
// layout can be worked out by hand: the chip's feedback input goes to
// x = 400 with the chip's upper edge at y = -200, and the other parts hang
// on its terminals.

#include "../drawing/sheet_host_helpers.h"
#include "schematic_bytes.h"

#include "views/drawing/draw_line.h"
#include "views/drawing/draw_rectangle.h"
#include "views/drawing/worksheet.h"
#include "views/schematic/block_schematic.h"
#include "views/schematic/schematic_bindings.h"
#include "views/schematic/schematic_lib.h"
#include "views/workbook/canvas_view.h"

#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "chipdata/design_settings.h"
#include "core/network/workbook_doc.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

struct Term {
    std::int32_t id, x, y;
};

// A rectangle drawn from (l, t) to (r, b); its bounds take one unit more on
// the right and below, as a placed rectangle does.
NQSubSchematic* Drawing(const char* name, RECT r, std::vector<Term> terms) {
    auto* s = new NQSubSchematic();
    s->name = name;
    auto* rect = new NQDrawRectangle();
    rect->SetBounds(r);
    s->objects.PushHead(rect);
    for (const Term& t : terms) {
        auto* term = new NQSchTerminal();
        term->point = POINT{t.x, t.y};
        term->terminalId = t.id;
        term->RecalcBounds();
        s->objects.PushHead(term);
    }
    s->RecalcBounds();
    return s;
}

// Chip: a box 200 wide and 300 high below y = 0 with the feedback input at
// (0, -50), crystal (100, -300), filter output (200, -50), lock detect
// (200, -250), antenna (200, -150). After placing it moves by (400, -200).
class BlockLibraries {
public:
    BlockLibraries() : symbols(""), chips(""), scope(&libs) {
        libs.symbols = &symbols;
        libs.chips = &chips;
        Chip("LXQ3643");
        chips.entries.Insert(
            Drawing("WIDE", RECT{-397, 0, 199, -299},
                    {{1, 0, -50}, {2, 100, -300}, {11, 200, -50}, {15, 200, -250}, {20, 200, -150}}));
        chips.entries.Insert(Drawing("NOANT", RECT{0, 0, 199, -299},
                                     {{1, 0, -50}, {2, 100, -300}, {11, 200, -50}, {15, 200, -250}}));
        Filter("CPP_3C", 100);
        Filter("TALL", 200);
        for (const char* name : {"CrystalOsc", "QELTxAntenna", "QELTxRxAntenna", "AnLockDetect",
                                 "AnLockDetectOD", "DigLockDetect"})
            symbols.entries.Insert(Drawing(name, RECT{0, 20, 99, -19}, {{1, 0, 0}}));
    }
    void Chip(const char* name) {
        chips.entries.Insert(
            Drawing(name, RECT{0, 0, 199, -299},
                    {{1, 0, -50}, {2, 100, -300}, {11, 200, -50}, {15, 200, -250}, {20, 200, -150}}));
    }
    // A loop filter 300 wide from its input (0, 0) to its output (300, 0),
    // reaching `above` units above them.
    void Filter(const char* name, std::int32_t above) {
        symbols.entries.Insert(Drawing(name, RECT{0, above, 299, -100}, {{1, 0, 0}, {11, 300, 0}}));
    }

    NQSchematicLib symbols, chips;
    SchematicLibraries libs;
    ScopedSchematicLibraries scope;
};

POINT Terminal(const QELSchematic& s, int part, int id) {
    POINT p{-99999, -99999};
    EXPECT_TRUE(s.GetPart(part)->FindTerminal(id, p)) << "part " << part << " terminal " << id;
    return p;
}

std::set<std::pair<std::pair<int, int>, std::pair<int, int>>> Lines(const QELSchematic& s) {
    std::set<std::pair<std::pair<int, int>, std::pair<int, int>>> out;
    for (DrawObject* o = s.lines.head; o; o = o->m_pNext) {
        auto* l = static_cast<DrawLine*>(o);
        EXPECT_EQ(l->flags, 1);
        EXPECT_EQ(l->colour, 0u);
        EXPECT_EQ(l->penStyle, 0);
        out.insert({{l->first.x, l->first.y}, {l->second.x, l->second.y}});
    }
    return out;
}

std::unique_ptr<DesignSettings> Settings(const char* chip, int lockDetect, bool txOnly) {
    auto s = std::make_unique<DesignSettings>();
    s->chipName = chip;
    s->lockDetectKind = lockDetect;
    if (txOnly) s->flags |= DS_TRANSMITTER_ONLY;
    return s;
}

int VisibleMarkers(const NQSubSchematic& s) {
    int n = 0;
    for (DrawObject* o = s.objects.head; o; o = o->m_pNext)
        if (o->GetTypeCode() == kSchTerminal && static_cast<NQSchTerminal*>(o)->markerShown) ++n;
    return n;
}

} // namespace

TEST(BlockSchematicTest, LaysThePartsOutAtTheirTerminals) {
    BlockLibraries libs;
    QELSchematic s(nullptr);
    EXPECT_EQ(s.names[QELSchematic::kChip], "LXQ3643");
    EXPECT_EQ(s.GetPartBits(), 1 | 2 | 8 | 32);

    s.UpdateFromSettings(*Settings("LXQ3643", LOCK_DETECT_ANALOGUE, false));
    EXPECT_EQ(s.GetPartBits(), 1 | 2 | 4 | 8 | 32);
    EXPECT_EQ(s.GetPart(QELSchematic::kAntenna)->name, "QELTxRxAntenna");
    EXPECT_EQ(s.GetPart(QELSchematic::kLockDetect)->name, "AnLockDetect");

    // Chip moved by (400, -200).
    EXPECT_EQ(Terminal(s, QELSchematic::kChip, 1), (POINT{400, -250}));
    EXPECT_EQ(Terminal(s, QELSchematic::kChip, 20), (POINT{600, -350}));
    EXPECT_EQ(s.GetPart(QELSchematic::kChip)->GetBounds(), (RECT{385, -515, 615, -200}));
    EXPECT_EQ(Terminal(s, QELSchematic::kCrystal, 1), (POINT{500, -500}));
    EXPECT_EQ(Terminal(s, QELSchematic::kLoopFilter, 1), (POINT{650, -250}));
    EXPECT_EQ(Terminal(s, QELSchematic::kLoopFilter, 11), (POINT{950, -250}));
    EXPECT_EQ(Terminal(s, QELSchematic::kLockDetect, 1), (POINT{650, -550}));
    EXPECT_EQ(Terminal(s, QELSchematic::kAntenna, 1), (POINT{600, -350}));
    // Feedback height: max(chip top -200 + 100, filter top -150 + 50) = -100.
    const decltype(Lines(s)) expected = {{{600, -250}, {650, -250}}, {{600, -450}, {600, -550}},
                                         {{600, -550}, {650, -550}}, {{400, -250}, {400, -100}},
                                         {{950, -100}, {400, -100}}, {{950, -100}, {950, -250}}};
    EXPECT_EQ(Lines(s), expected);
    // The chip's left terminal (385), the lock detect's lower edge (-570),
    // the filter's right terminal (965) and the feedback line's band (-95).
    EXPECT_EQ(s.GetBounds(), (RECT{385, -570, 965, -95}));
    // The terminal markers are gone.
    for (int i = 0; i < QELSchematic::kPartCount; ++i)
        EXPECT_EQ(VisibleMarkers(*s.GetPart(i)), 0) << i;

    // Changing only the lock-detect kind fetches only that part again.
    s.ClearPartBits(0xFF);
    s.UpdateFromSettings(*Settings("LXQ3643", LOCK_DETECT_DIGITAL, false));
    EXPECT_EQ(s.GetPartBits(), 4);
    EXPECT_EQ(s.GetPart(QELSchematic::kLockDetect)->name, "DigLockDetect");
    s.ClearPartBits(0xFF);
    s.UpdateFromSettings(*Settings("LXQ3643", LOCK_DETECT_DIGITAL, true));
    EXPECT_EQ(s.GetPartBits(), 32);
    EXPECT_EQ(s.GetPart(QELSchematic::kAntenna)->name, "QELTxAntenna");
}

TEST(BlockSchematicTest, WithoutLockDetectThePartIsLeftOut) {
    BlockLibraries libs;
    QELSchematic s(nullptr);
    s.UpdateFromSettings(*Settings("LXQ3643", LOCK_DETECT_DIGITAL, false));
    const RECT withDetect = s.GetBounds();
    s.ClearPartBits(0xFF);
    s.UpdateFromSettings(*Settings("LXQ3643", LOCK_DETECT_NONE, false));
    // The empty name is never looked up: the old drawing stays, unused.
    EXPECT_EQ(s.GetPartBits(), 0);
    EXPECT_EQ(s.names[QELSchematic::kLockDetect], "");
    EXPECT_EQ(s.lines.count, 4);
    // The crystal's lower edge is now the lowest.
    EXPECT_EQ(s.GetBounds(), (RECT{385, -520, 965, -95}));
    EXPECT_NE(s.GetBounds(), withDetect);
    // An unknown kind keeps the previous name.
    s.UpdateFromSettings(*Settings("LXQ3643", 7, false));
    EXPECT_EQ(s.names[QELSchematic::kLockDetect], "");
}

TEST(BlockSchematicTest, EdgeMovesAndAMissingTerminal) {
    BlockLibraries libs;
    {
        // A filter reaching 200 above its terminals: its upper edge ends at
        // -50, the feedback line at 0; everything moves down by 10.
        QELSchematic s(nullptr);
        s.names[QELSchematic::kLoopFilter] = "TALL";
        s.FetchParts();
        EXPECT_EQ(s.Layout(), 1);
        EXPECT_EQ(Terminal(s, QELSchematic::kChip, 1), (POINT{400, -260}));
        EXPECT_EQ(Terminal(s, QELSchematic::kLoopFilter, 11), (POINT{950, -260}));
        EXPECT_TRUE(Lines(s).count({{950, -10}, {400, -10}}));
        EXPECT_EQ(s.GetBounds().bottom, -5); // the line's band
    }
    {
        // A chip reaching 397 left of its feedback input ends at x = 3 and
        // the whole diagram moves right by 7.
        QELSchematic s(nullptr);
        s.names[QELSchematic::kChip] = "WIDE";
        s.FetchParts();
        EXPECT_EQ(s.Layout(), 1);
        EXPECT_EQ(Terminal(s, QELSchematic::kChip, 1), (POINT{407, -250}));
        EXPECT_EQ(s.GetBounds().left, 10);
        EXPECT_EQ(Terminal(s, QELSchematic::kAntenna, 1), (POINT{607, -350}));
    }
    {
        // Without an antenna terminal the layout stops before the antenna:
        // the markers stay and the antenna keeps its place.
        QELSchematic s(nullptr);
        const POINT antennaBefore = Terminal(s, QELSchematic::kAntenna, 1);
        s.names[QELSchematic::kChip] = "NOANT";
        s.FetchParts();
        EXPECT_EQ(s.Layout(), 0);
        EXPECT_EQ(Terminal(s, QELSchematic::kAntenna, 1), antennaBefore);
        EXPECT_EQ(Terminal(s, QELSchematic::kLoopFilter, 1), (POINT{650, -250}));
        EXPECT_GT(VisibleMarkers(*s.GetPart(QELSchematic::kChip)), 0);
        // A chip missing from the library keeps the drawing it has.
        s.names[QELSchematic::kChip] = "LXQ9999";
        s.ClearPartBits(0xFF);
        s.FetchParts();
        EXPECT_EQ(s.GetPartBits(), 0);
        EXPECT_EQ(s.GetPart(QELSchematic::kChip)->name, "NOANT");
    }
    {
        // Without libraries every part stays empty and nothing is joined.
        ScopedSchematicLibraries none(nullptr);
        QELSchematic s(nullptr);
        EXPECT_EQ(s.Layout(), 0);
        EXPECT_EQ(s.GetPartBits(), 0);
        EXPECT_EQ(s.GetBounds(), RECT{});
    }
}

TEST(BlockSchematicTest, ADamagedLibraryWithTerminalsAtTheEndsOfIntLaysOutWithoutOverflow) {
    BlockLibraries libs;
    constexpr std::int32_t lo = INT32_MIN, hi = INT32_MAX;
    libs.chips.entries.Insert(
        Drawing("FAR", RECT{lo, hi, hi, lo},
                {{1, lo + 100, lo}, {2, hi, hi}, {11, hi, lo}, {15, lo, hi}, {20, hi, 0}}));
    QELSchematic s(nullptr);
    s.UpdateFromSettings(*Settings("FAR", LOCK_DETECT_ANALOGUE, false));
    EXPECT_EQ(s.GetPart(QELSchematic::kChip)->name, "FAR");
    // Every move is held to the int32 range, so the parts still join.
    EXPECT_EQ(Terminal(s, QELSchematic::kCrystal, 1), Terminal(s, QELSchematic::kChip, 2));
    EXPECT_EQ(Terminal(s, QELSchematic::kAntenna, 1), Terminal(s, QELSchematic::kChip, 20));
    const RECT b = s.GetBounds();
    EXPECT_LE(b.left, b.right);
    EXPECT_LE(b.top, b.bottom);
}

TEST(BlockSchematicTest, RecordMovesAndWorkingCopies) {
    BlockLibraries libs;
    QELSchematic s(nullptr);
    Bytes b;
    b.i16(57).i16(3).i32(2).str("LXQ3643").str("CPP_3C").str("AnLockDetectOD").str("QELTxRxAntenna");
    {
        Archive ar(b.b);
        std::int16_t code = 0;
        ar >> code;
        s.Serialize(ar);
        EXPECT_TRUE(ar.AtEnd());
    }
    EXPECT_EQ(s.lockDetectKind, 2);
    EXPECT_EQ(s.GetPart(QELSchematic::kLockDetect)->name, "AnLockDetectOD");
    EXPECT_EQ(Terminal(s, QELSchematic::kLockDetect, 1), (POINT{650, -550}));
    Archive out;
    s.Serialize(out);
    EXPECT_EQ(out.Bytes(), b.b);
    // Code 57 is not rebuilt from a record inside a worksheet.
    EXPECT_EQ(DrawObject::CreateFromTypeCode(57), nullptr);

    // A working copy shares the parts and moves only its own bounds; applying
    // it moves the parts and the lines.
    std::unique_ptr<DrawObject> copy(s.Clone(1));
    auto* c = static_cast<QELSchematic*>(copy.get());
    EXPECT_EQ(c->ownsParts, 0);
    EXPECT_EQ(c->GetPart(QELSchematic::kChip), s.GetPart(QELSchematic::kChip));
    EXPECT_EQ(c->lines.count, 0);
    EXPECT_EQ(c->Layout(), 0);
    c->DragHandle(1, POINT{s.GetBounds().left + 20, s.GetBounds().top - 30});
    EXPECT_EQ(Terminal(s, QELSchematic::kChip, 1), (POINT{400, -250}));
    CNQDoc sheet;
    EXPECT_TRUE(s.ApplyEdit(c, &sheet));
    EXPECT_TRUE(sheet.IsModified());
    EXPECT_EQ(Terminal(s, QELSchematic::kChip, 1), (POINT{420, -280}));
    EXPECT_TRUE(Lines(s).count({{420, -130}, {970, -130}}) || Lines(s).count({{970, -130}, {420, -130}}));
    EXPECT_FALSE(s.ApplyEdit(c, &sheet));
    copy.reset();
    // The parts outlive the copy.
    EXPECT_EQ(Terminal(s, QELSchematic::kChip, 1), (POINT{420, -280}));
}

// A design object with two labels on the loop filter's part, the second left alone.
class LabelledObject : public ELObject {
public:
    explicit LabelledObject(QELDesignContext& context) : ELObject(context, "LABELLED") {
        AddLabel(kSchematicLoopFilterPart, "R1", &r1);
        AddLabel(kSchematicLoopFilterPart, "R2", &r2, kLabelLeftAlone);
    }
    using ELObject::SetLabelMode;
    NQStringSource r1, r2;
};

SchematicComponent* AddResistor(NQSubSchematic* part, const char* ref) {
    auto* c = new SchematicComponent(kSchResistor);
    c->refDes.text = ref;
    c->value.text = "library";
    part->objects.PushHead(c);
    return c;
}

TEST(BlockSchematicTest, DeclaredLabelsAreBoundWhenTheirPartIsNewAndFollowTheirModes) {
    BlockLibraries libs;
    CNQWorkbookDoc doc;
    QELDesignContext context(&doc);
    LabelledObject object(context);
    context.SetObject(0, &object);
    object.r1.SetText("10k");
    object.r2.SetText("22k");
    auto sheet = std::make_unique<CNQDoc>();
    auto* block = new QELSchematic(nullptr);
    sheet->AddObject(block);
    SchematicBindings bindings(&context);
    EXPECT_EQ(context.GetViews(), &bindings);
    bindings.SetBlockSchematic(block);
    SchematicComponent* r1 = AddResistor(block->GetPart(QELSchematic::kLoopFilter), "R1");
    SchematicComponent* r2 = AddResistor(block->GetPart(QELSchematic::kLoopFilter), "R2");

    // The parts just fetched wait for the objects' tables of the pass.
    ASSERT_NE(block->GetPartBits() & kSchematicLoopFilterPart, 0);
    object.SetLabelMode("R1", kLabelShown);
    EXPECT_EQ(r1->value.text, "library");
    bindings.BindNewDrawings();
    EXPECT_EQ(block->GetPartBits(), 0);
    EXPECT_EQ(r1->value.text, "10k");
    EXPECT_EQ(r2->value.text, "library") << "a label left alone keeps the drawing's text";
    object.r1.SetText("12k");
    EXPECT_EQ(r1->value.text, "12k");

    // A mode changed later reaches the bound part at once.
    object.SetLabelMode("R1", kLabelHidden);
    EXPECT_TRUE(r1->flags & SchematicComponent::kFlagHidden);
    object.SetLabelMode("R2", kLabelShown);
    EXPECT_EQ(r2->value.text, "22k");

    // A part fetched again is bound whole by the next BindNewDrawings.
    block->foundBits |= kSchematicLoopFilterPart;
    object.SetLabelMode("R1", kLabelShown);
    EXPECT_TRUE(r1->flags & SchematicComponent::kFlagHidden);
    bindings.BindNewDrawings();
    EXPECT_FALSE(r1->flags & SchematicComponent::kFlagHidden);

    // The settings reach the block schematic through the design's views.
    context.GetViews()->UpdateFromSettings(*Settings("LXQ3643", LOCK_DETECT_OPEN_DRAIN, false));
    EXPECT_EQ(block->names[QELSchematic::kLockDetect], "AnLockDetectOD");
    EXPECT_NE(block->GetPartBits() & kSchematicLockDetectPart, 0);

    // Deleting the sheet takes the schematic out of the bindings.
    sheet.reset();
    EXPECT_EQ(bindings.GetBlockSchematic(), nullptr);
    object.SetLabelMode("R1", kLabelHidden);
    bindings.BindNewDrawings();
}

TEST(BlockSchematicTest, BindingsLetGoOfTheSchematicAndTheContext) {
    BlockLibraries libs;
    auto* sc = new QELSchematic(nullptr);
    // Parts without components give no labels; an unknown part bit neither.
    EXPECT_EQ(sc->LinkComponent(kSchematicChipPart, "Lext", 1), nullptr);
    EXPECT_EQ(sc->LinkComponent(0x10, "Lext", 1), nullptr);
    EXPECT_EQ(sc->PartOfBit(kSchematicAntennaPart), sc->GetPart(QELSchematic::kAntenna));

    CNQWorkbookDoc doc;
    QELDesignContext context(&doc);
    {
        SchematicBindings bindings(&context);
        auto sheet = std::make_unique<CNQDoc>();
        sheet->AddObject(sc);
        bindings.SetBlockSchematic(sc);
        EXPECT_EQ(bindings.GetBlockSchematic(), sc);
        // A schematic taken out of the bindings keeps nothing of them.
        auto* other = new QELSchematic(nullptr);
        bindings.SetBlockSchematic(other);
        auto sheet2 = std::make_unique<CNQDoc>();
        sheet2->AddObject(other);
        bindings.SetBlockSchematic(nullptr);
        sheet2.reset();
        sheet.reset();
        EXPECT_EQ(bindings.GetBlockSchematic(), nullptr);
    }
    // Gone bindings are no views of the design any more.
    EXPECT_EQ(context.GetViews(), nullptr);
}

TEST(BlockSchematicTest, EraseInvalidatesOnlyWithAView) {
    BlockLibraries libs;
    QELSchematic s(nullptr);
    SheetHost host;
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    DrawDC dc{painter, host.map};
    s.Draw(dc, true); // no view: nothing happens
    EXPECT_TRUE(host.repainted.empty());
    s.AttachView(&host);
    s.Draw(dc, true);
    ASSERT_EQ(host.repainted.size(), 1u);
    EXPECT_EQ(host.repainted[0], s.GetBounds());
    // A refresh repaints the whole canvas.
    s.UpdateFromSettings(*Settings("LXQ3643", LOCK_DETECT_NONE, true));
    EXPECT_EQ(host.repaintAllCount, 1);
}

TEST(BlockSchematicTest, LabelsForgetACanvasThatIsClosed) {
    BlockLibraries libs;
    CNQDoc sheet;
    auto* block = new QELSchematic(nullptr);
    auto* component = new SchematicComponent(kSchResistor);
    component->refDes.text = "R1";
    block->GetPart(QELSchematic::kLoopFilter)->objects.PushHead(component);
    sheet.AddObject(block);
    NQStringSource value;
    {
        CNQView canvas(&sheet);
        canvas.OnInitialUpdate();
        EXPECT_EQ(block->view, &canvas);
        value.AttachView(block->LinkComponent(kSchematicLoopFilterPart, "R1", 1));
        EXPECT_EQ(component->view, &canvas);
    }
    // The tab went, the sheet stays: a new value repaints nothing.
    EXPECT_EQ(block->view, nullptr);
    EXPECT_EQ(component->view, nullptr);
    value.SetText("4.7k");
    EXPECT_EQ(component->value.text, "4.7k");
}
