// Result views on worksheets: the schematic view follows the drawing name of
// a string result, the text view lays out formatted lines at tab stops; both
// bind only results of their kind, store their records, and the schematic
// view shows the labels the design objects declare for its drawing.

#include "../drawing/sheet_host_helpers.h"
#include "schematic_bytes.h"

#include "views/drawing/draw_rectangle.h"
#include "views/schematic/result_views.h"
#include "views/schematic/schematic_bindings.h"
#include "views/schematic/schematic_lib.h"

#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "core/network/results.h"
#include "core/network/workbook_doc.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class Source : public NQResultsSource {
public:
    explicit Source(NQWorkbookDocObject* member) : NQResultsSource(member, "SRC") {
        name = new NQStringResult(this, "Schematic", 0, 0);
        AddChild(name);
        text = new NQFormattedTextResult("Text", this, 1);
        AddChild(text);
        real = new NQRealResult(2, "Real", this, 0);
        AddChild(real);
    }
    int ComputeResult(NQResult*, int) override { return 1; }
    void Lines(std::initializer_list<const char*> lines) {
        text->m_lines.dimension(static_cast<int>(lines.size()));
        int i = 0;
        for (const char* l : lines) {
            NQTextLine& line = text->m_lines[i++];
            line.text = l;
            line.font = &text->m_normalFont;
            line.height = NQFormattedTextResult::kLineHeight;
            line.gap = NQFormattedTextResult::kLineGap;
        }
    }

    NQStringResult* name;
    NQFormattedTextResult* text;
    NQRealResult* real;
};

class Book : public ISheetWorkbook {
public:
    Book() : source(new Source(&doc)) { doc.AddChild(source); }
    bool IsDeferredInitPending() const override { return pending; }
    NQResult* FindResultPath(const std::string& path) override {
        return doc.FindResultPath(path.c_str(), nullptr);
    }

    CNQWorkbookDoc doc;
    Source* source;
    bool pending = false;
};

// A drawing of one rectangle from (0, 20) to (100, -20): bounds (0, -21) to
// (101, 20), centre (50, 0) with the halves truncated.
NQSubSchematic* Drawing(const char* name, std::int32_t width = 100) {
    auto* s = new NQSubSchematic();
    s->name = name;
    auto* r = new NQDrawRectangle();
    r->SetBounds(RECT{0, 20, width, -20});
    s->objects.PushHead(r);
    s->RecalcBounds();
    return s;
}

struct ViewFixture : ::testing::Test {
    ViewFixture() : symbols(""), scope(&libs) {
        libs.symbols = &symbols;
        symbols.entries.Insert(Drawing("D1"));
        symbols.entries.Insert(Drawing("D2", 300));
        host.sheet.SetWorkbook(&book);
        options.sheet = &host.sheet;
        book.source->name->m_text = "D1";
    }
    NQSchematicLib symbols;
    SchematicLibraries libs;
    ScopedSchematicLibraries scope;
    Book book;
    SheetHost host;
    NQDrawOptions options;
};

std::vector<std::uint8_t> Store(DrawObject& o) {
    Archive ar;
    o.Serialize(ar);
    return ar.Bytes();
}

} // namespace

TEST_F(ViewFixture, BindsOnlyResultsOfItsKind) {
    PlotSchematic schematic(options, "SRC.Schematic");
    EXPECT_EQ(schematic.GetResult(), book.source->name);
    EXPECT_EQ(schematic.shownName, "D1");
    EXPECT_EQ(schematic.GetReloadCount(), 0);
    EXPECT_EQ(schematic.drawing.name, "D1");
    EXPECT_EQ(schematic.drawing.objects.count, 1);

    struct Case {
        const char* path;
        bool schematicBinds, textBinds;
    };
    for (const Case& c : {Case{"SRC.Schematic", true, false}, Case{"SRC.Text", false, true},
                          Case{"SRC.Real", false, false}, Case{"SRC.None", false, false}}) {
        SCOPED_TRACE(c.path);
        PlotSchematic s(options, c.path);
        PlotFormattedText t(options, c.path);
        EXPECT_EQ(s.GetResult() != nullptr, c.schematicBinds);
        EXPECT_EQ(t.GetResult() != nullptr, c.textBinds);
        EXPECT_EQ(s.m_inputCount, c.schematicBinds ? 1 : 0);
        EXPECT_EQ(t.m_inputCount, c.textBinds ? 1 : 0);
        // Unbound views show nothing.
        if (!c.schematicBinds) {
            EXPECT_EQ(s.drawing.objects.count, 0);
        }
        if (!c.textBinds) {
            EXPECT_TRUE(t.LayoutText().empty());
        }
    }

    // While the workbook still initialises the views wait for the sheet.
    book.pending = true;
    PlotSchematic waiting(options, "SRC.Schematic");
    PlotFormattedText waitingText(options, "SRC.Text");
    EXPECT_EQ(waiting.GetResult(), nullptr);
    EXPECT_EQ(waiting.pendingWorkbook, &book);
    book.pending = false;
    waiting.OnSheetReady(&host.sheet);
    waitingText.OnSheetReady(&host.sheet);
    EXPECT_EQ(waiting.GetResult(), book.source->name);
    EXPECT_EQ(waitingText.GetResult(), book.source->text);
    EXPECT_EQ(waiting.pendingWorkbook, nullptr);

    // A result that goes leaves the view unbound, not dangling.
    PlotFormattedText orphan(options, "SRC.Text");
    book.doc.ReleaseChildren();
    EXPECT_EQ(orphan.GetResult(), nullptr);
    EXPECT_EQ(schematic.GetResult(), nullptr);
    EXPECT_TRUE(orphan.LayoutText().empty());
}

TEST_F(ViewFixture, SchematicViewReloadsWhenTheNameChanges) {
    PlotSchematic view(options, "SRC.Schematic");
    view.SetBounds(RECT{101, -100, 302, -301});
    // The drawing's centre goes to ((101 + 302) / 2, (-301 - 100) / 2) =
    // (201, -200), the halves truncated towards zero.
    EXPECT_EQ(view.drawing.GetBounds(), (RECT{151, -221, 252, -180}));

    // The same name again: no reload.
    view.Recalculate(nullptr, 0);
    EXPECT_EQ(view.GetReloadCount(), 0);
    host.repainted.clear();
    book.source->name->m_text = "D2";
    view.Recalculate(nullptr, 0);
    EXPECT_EQ(view.GetReloadCount(), 1);
    EXPECT_EQ(view.drawing.name, "D2");
    // 301 wide: (0, -21) to (301, 20), centre (150, 0), moved by (51, -200).
    EXPECT_EQ(view.drawing.GetBounds(), (RECT{51, -221, 352, -180}));
    ASSERT_FALSE(host.repainted.empty());
    EXPECT_EQ(host.repainted.back(), (RECT{101, -301, 302, -100}));

    // A name missing from the library keeps the drawing but counts.
    book.source->name->m_text = "GONE";
    view.Recalculate(nullptr, 0);
    EXPECT_EQ(view.GetReloadCount(), 2);
    EXPECT_EQ(view.shownName, "GONE");
    EXPECT_EQ(view.drawing.name, "D2");
    // The comparison is case-sensitive.
    book.source->name->m_text = "d2";
    view.Recalculate(nullptr, 0);
    EXPECT_EQ(view.GetReloadCount(), 3);
}

TEST_F(ViewFixture, BoundsHandlesAndErasing) {
    PlotFormattedText text(options, "SRC.Text");
    PlotSchematic schematic(options, "SRC.Schematic");
    for (ResultViewBase* v : std::initializer_list<ResultViewBase*>{&text, &schematic}) {
        SCOPED_TRACE(v->GetTypeCode());
        // A view of no width still has bounds 2 units wide (and high).
        v->SetBounds(RECT{50, -50, 50, -50});
        EXPECT_EQ(v->GetBounds(), (RECT{49, -52, 52, -49}));
        // The rectangle is kept normalised.
        v->SetBounds(RECT{100, -100, 300, -400});
        EXPECT_EQ(v->rect, (RECT{100, -400, 300, -100}));
        EXPECT_EQ(v->GetBounds(), (RECT{100, -401, 301, -100}));

        // Handle ids from 20 up change nothing and answer nothing.
        const RECT before = v->rect;
        v->BeginHandleDrag(20, POINT{0, 0});
        v->DragHandle(20, POINT{0, 0});
        v->EndHandleDrag(25, POINT{0, 0});
        EXPECT_EQ(v->rect, before);
        POINT p{7, 7};
        RECT r{1, 2, 3, 4};
        v->GetHandlePosition(20, &p, &r, 1);
        EXPECT_EQ(p, (POINT{7, 7}));
        EXPECT_EQ(r, (RECT{1, 2, 3, 4}));
        // A real handle moves the corner and repaints old and new rectangles.
        host.repainted.clear();
        v->BeginHandleDrag(5, POINT{0, 0});
        v->EndHandleDrag(5, POINT{350, -250});
        EXPECT_EQ(v->rect, (RECT{100, -400, 350, -100}));
        EXPECT_EQ(host.repainted.size(), 2u);

        // Erasing repaints the rectangle on the sheet's canvas, and does
        // nothing without one.
        QImage image(10, 10, QImage::Format_RGB32);
        QPainter painter(&image);
        DrawDC dc{painter, host.map};
        host.repainted.clear();
        v->Draw(dc, true);
        ASSERT_EQ(host.repainted.size(), 1u);
        EXPECT_EQ(host.repainted[0], v->rect);
        host.sheet.SetView(nullptr);
        v->Draw(dc, true);
        v->Invalidate();
        EXPECT_EQ(host.repainted.size(), 1u);
        host.sheet.SetView(&host);

        // Applying an unchanged copy answers false and leaves the sheet alone.
        std::unique_ptr<DrawObject> copy(v->Clone(1));
        EXPECT_EQ(static_cast<ResultViewBase*>(copy.get())->m_inputCount, 0);
        host.sheet.SetModifiedFlag(false);
        EXPECT_FALSE(v->ApplyEdit(copy.get(), &host.sheet));
        copy->Offset(POINT{10, 0});
        EXPECT_TRUE(v->ApplyEdit(copy.get(), &host.sheet));
        EXPECT_FALSE(host.sheet.IsModified());
    }
}

TEST_F(ViewFixture, FormattedTextAtTabStops) {
    PlotFormattedText view(options, "SRC.Text");
    view.SetBounds(RECT{100, -100, 900, -600});
    struct Piece {
        const char* text;
        std::int32_t x, y;
    };
    auto expect = [&](std::vector<Piece> want) {
        const std::vector<FormattedTextPiece> got = view.LayoutText();
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].text, want[i].text);
            EXPECT_EQ(got[i].at, (POINT{want[i].x, want[i].y}));
            EXPECT_EQ(got[i].font, &book.source->text->m_normalFont);
        }
    };
    // The first line's bottom lies one line height (40) below the upper edge
    // -100, the next 45 further down.
    book.source->Lines({"a\tb\tc", "x\t\ty"});
    view.SetTabStops({0, 400});
    expect({{"a", 100, -140}, {"b", 500, -140}, {"x", 100, -185}});
    view.SetTabStops({0, 100, 200});
    expect({{"a", 100, -140}, {"b", 200, -140}, {"c", 300, -140}, {"x", 100, -185}, {"y", 300, -185}});
    // Without tab stops the tabs are part of the text.
    view.SetTabStops({});
    expect({{"a\tb\tc", 100, -140}, {"x\t\ty", 100, -185}});

    // At most ten tab stops are kept.
    view.SetTabStops({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    EXPECT_EQ(view.tabCount, 10);
    EXPECT_EQ(view.tabPositions[9], 9);

    // A result its owner is rebuilding is not drawn, nor erased.
    book.source->text->m_state |= ResultViewBase::kResultStateHidden;
    EXPECT_TRUE(view.LayoutText().empty());
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    DrawDC dc{painter, host.map};
    host.repainted.clear();
    view.Draw(dc, true);
    EXPECT_TRUE(host.repainted.empty());
}

TEST_F(ViewFixture, RecordsOfBothViews) {
    // code, rectangle part (code again, rectangle, width, style, colour),
    // version 1, 0, path, second text, width, style, colour again; the text
    // view adds its help id. The second triple wins on loading.
    auto record = [](std::int16_t code, std::int32_t width, std::int32_t style, std::int32_t colour,
                     std::int32_t width2, std::int32_t style2, std::int32_t colour2) {
        Bytes b;
        b.i16(code).i16(code).i32(10).i32(-400).i32(300).i32(-20).i32(width).i32(style).i32(colour);
        b.i16(1).i32(0).str("SRC.Text").str("").i32(width2).i32(style2).i32(colour2);
        if (code == 12) b.i32(4711);
        return b;
    };
    {
        const Bytes in = record(12, 1, 0, 0, 3, 2, 0xFF);
        const Bytes out = record(12, 3, 2, 0xFF, 3, 2, 0xFF);
        Archive ar(in.b);
        std::unique_ptr<DrawObject> o(ReadDrawObject(ar));
        EXPECT_TRUE(ar.AtEnd());
        ASSERT_EQ(o->GetTypeCode(), 12);
        auto* t = static_cast<PlotFormattedText*>(o.get());
        EXPECT_EQ(t->resultPath, "SRC.Text");
        EXPECT_EQ(t->penWidth, 3);
        EXPECT_EQ(t->colour, 0xFFu);
        EXPECT_EQ(t->GetHelpContext(), 4711);
        EXPECT_EQ(t->rect, (RECT{10, -400, 300, -20}));
        // Not bound: the record names no sheet.
        EXPECT_EQ(t->GetResult(), nullptr);
        EXPECT_EQ(Store(*o), out.b);
    }
    {
        // Code 11 is read by the view itself; the factory does not rebuild it.
        const Bytes in = record(11, 1, 0, 0, 1, 0, 0);
        Archive ar(in.b);
        std::int16_t code = 0;
        ar >> code;
        PlotSchematic s(options, "");
        s.Serialize(ar);
        EXPECT_TRUE(ar.AtEnd());
        EXPECT_EQ(s.resultPath, "SRC.Text");
        EXPECT_EQ(Store(s), in.b);
        Archive again(in.b);
        EXPECT_THROW(ReadDrawObject(again), ArchiveException);
    }
    {
        // A worksheet hands the loaded text view its sheet, which binds it.
        Bytes ws;
        ws.i16(1).i32(1).add(record(12, 1, 0, 0, 1, 0, 0));
        Archive ar(ws.b);
        host.sheet.Serialize(ar);
        ASSERT_EQ(host.sheet.objects.count, 1);
        auto* t = static_cast<PlotFormattedText*>(host.sheet.objects.head);
        EXPECT_EQ(t->GetSheet(), &host.sheet);
        EXPECT_EQ(t->GetResult(), book.source->text);
        // Code 11 inside a worksheet is a damaged file.
        Bytes bad;
        bad.i16(1).i32(1).add(record(11, 1, 0, 0, 1, 0, 0));
        Archive bar(bad.b);
        CNQDoc sheet;
        EXPECT_THROW(sheet.Serialize(bar), ArchiveException);
    }
}

namespace {

// A drawing with a resistor R1 whose value label reads "library".
NQSubSchematic* DrawingWithResistor(const char* name) {
    NQSubSchematic* s = Drawing(name);
    auto* c = new SchematicComponent(kSchResistor);
    c->refDes.text = "R1";
    c->value.text = "library";
    s->objects.PushHead(c);
    s->RecalcBounds();
    return s;
}

SchematicComponent* Resistor(const PlotSchematic& view) {
    for (DrawObject* o = view.drawing.objects.head; o; o = o->m_pNext)
        if (o->GetTypeCode() == kSchematicComponent) return static_cast<SchematicComponent*>(o);
    ADD_FAILURE() << "no resistor in " << view.drawing.name;
    return nullptr;
}

// A design object whose string result names a drawing with one label in it.
class LinkedObject : public ELObject {
public:
    explicit LinkedObject(QELDesignContext& context) : ELObject(context, "LINKED"), diagram(this, "Diagram") {
        AddChildReference(&diagram);
        diagram.m_text = "L1";
        AddLabel(diagram, "R1", &r1);
    }
    using ELObject::LabelsChanged;
    using ELObject::SetLabelMode;
    NQStringResult diagram;
    NQStringSource r1;
};

} // namespace

TEST_F(ViewFixture, DeclaredLabelsAreBoundInEachDrawingTheViewLoads) {
    symbols.entries.Insert(DrawingWithResistor("L1"));
    symbols.entries.Insert(DrawingWithResistor("L2"));
    QELDesignContext context(&book.doc);
    auto* object = new LinkedObject(context);
    book.doc.AddChild(object);
    context.SetObject(0, object);
    object->r1.SetText("10k");
    SchematicBindings bindings(&context);
    auto sheet = std::make_unique<CNQDoc>();
    sheet->SetWorkbook(&book);
    NQDrawOptions o;
    o.sheet = sheet.get();
    auto* view = new PlotSchematic(o, "LINKED.Diagram");
    sheet->AddObject(view);
    bindings.AddView(view);
    EXPECT_EQ(bindings.FindView("LINKED.Diagram"), view);

    // Bound once the objects' tables are up to date.
    EXPECT_EQ(Resistor(*view)->value.text, "library");
    bindings.BindNewDrawings();
    EXPECT_EQ(Resistor(*view)->value.text, "10k");
    object->SetLabelMode("R1", kLabelHidden);
    EXPECT_TRUE(Resistor(*view)->IsHidden()) << "a mode reaches a bound drawing at once";

    // The result names another drawing: the view fetches it when told, and
    // its labels follow the pass.
    object->diagram.m_text = "L2";
    object->LabelsChanged();
    EXPECT_EQ(view->drawing.name, "L2");
    EXPECT_EQ(Resistor(*view)->value.text, "library");
    object->SetLabelMode("R1", kLabelShown);
    EXPECT_EQ(Resistor(*view)->value.text, "library") << "a drawing waiting for its labels is left alone";
    bindings.BindNewDrawings();
    EXPECT_EQ(Resistor(*view)->value.text, "10k");
    EXPECT_FALSE(Resistor(*view)->IsHidden());

    // The sheet goes: the bindings forget its view.
    sheet.reset();
    EXPECT_EQ(bindings.FindView("LINKED.Diagram"), nullptr);
    object->SetLabelMode("R1", kLabelHidden);
    bindings.BindNewDrawings();

    // A new view of the path is bound anew.
    auto sheet2 = std::make_unique<CNQDoc>();
    sheet2->SetWorkbook(&book);
    o.sheet = sheet2.get();
    auto* again = new PlotSchematic(o, "LINKED.Diagram");
    sheet2->AddObject(again);
    bindings.AddView(again);
    bindings.BindNewDrawings();
    EXPECT_EQ(Resistor(*again)->value.text, "10k");
    EXPECT_TRUE(Resistor(*again)->IsHidden());
}
