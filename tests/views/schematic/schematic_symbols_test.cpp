// Symbols, labels and the binding of labels to parameter texts.

#include "views/drawing/font_manager.h"
#include "views/schematic/sub_schematic.h"

#include "core/parameters/string_source.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct RecordingCanvas : NQDrawCanvas {
    const SheetMapping& Mapping() const override { return map; }
    CNQDoc* Sheet() override { return nullptr; }
    void RepaintArea(const RECT& r) override { areas.push_back(r); }
    void RepaintAll() override {}
    QWidget* DialogParent() override { return nullptr; }
    SheetMapping map;
    std::vector<RECT> areas;
};

SchematicComponent* Component(NQSubSchematic& s, std::int32_t kind, const char* ref, const char* link = "") {
    auto* c = new SchematicComponent(kind);
    c->refDes.text = ref;
    c->linkLabel = link;
    if (*link) c->flags |= SchematicComponent::kFlagHasLinkLabel;
    s.objects.Append(c);
    return c;
}

} // namespace

TEST(SchematicSymbolsTest, BoundsAndLabelAnchorsPerKind) {
    struct Case {
        std::int32_t kind;
        int orientation;
        RECT bounds; // at position (100, 200)
        POINT ref, value;
    };
    // h = 35: resistor (x+25, y-55), (x+25, y-90); inductor x+26; capacitor
    // (x+45, y-69), (x+45, y-104); VCO (x+30, y-140), (x+30, y-175) = (130, 60), (130, 25).
    const Case cases[] = {
        {kSchResistor, 0, {100, 190, 200, 210}, {125, 145}, {125, 110}},
        {kSchResistor, 1, {90, 200, 110, 300}, {125, 145}, {125, 110}},
        {kSchInductor, 0, {100, 190, 200, 210}, {126, 145}, {126, 110}},
        {kSchInductor, 1, {90, 200, 110, 300}, {126, 145}, {126, 110}},
        {kSchCapacitor, 0, {100, 183, 200, 217}, {145, 131}, {145, 96}},
        {kSchCapacitor, 1, {83, 200, 117, 300}, {145, 131}, {145, 96}},
        {kSchGround, 0, {83, 160, 117, 200}, {100, 200}, {100, 200}},
        {kSchGround, 1, {100, 183, 140, 217}, {100, 200}, {100, 200}},
        {kSchGround, 2, {83, 200, 117, 240}, {100, 200}, {100, 200}},
        {kSchGroundBar, 3, {80, 183, 100, 217}, {100, 200}, {100, 200}},
        {kSchVCO, 0, {100, 130, 300, 270}, {130, 60}, {130, 25}},
        {kSchVCONoInput, 0, {130, 130, 300, 270}, {130, 60}, {130, 25}},
        {kSchChipPin, 0, {100, 195, 150, 205}, {100, 200}, {100, 200}},
        {kSchChipPin, 3, {95, 150, 105, 200}, {100, 200}, {100, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " orientation " << c.orientation);
        SchematicComponent comp(c.kind);
        comp.symbol->SetOrientation(c.orientation);
        comp.DragHandle(1, POINT{100, 200});
        EXPECT_EQ(comp.symbol->GetBounds(), c.bounds);
        EXPECT_EQ(comp.symbol->GetRefDesAnchor(kLabelAnchorTextHeight), c.ref);
        EXPECT_EQ(comp.symbol->GetValueAnchor(kLabelAnchorTextHeight), c.value);
        if (c.kind != kSchChipPin && c.kind != kSchGround && c.kind != kSchGroundBar) {
            EXPECT_EQ(comp.refDes.anchor, c.ref); // the labels went with the symbol
        }
    }
    // The VCO scales with the scale it is drawn at: t(200 x 1.5) = 300, t(70 x 1.5) = 105.
    NQVCOGraphic vco;
    vco.scale = 1.5;
    vco.Rebuild();
    EXPECT_EQ(vco.GetBounds(), (RECT{0, -105, 300, 105}));
    vco.scale = 0.33; // t(200 x 0.33) = 66, t(70 x 0.33) = 23 (23.1 truncated)
    vco.noInput = 1;  // t(30 x 0.33) = 9
    vco.Rebuild();
    EXPECT_EQ(vco.GetBounds(), (RECT{9, -23, 66, 23}));
}

TEST(SchematicSymbolsTest, RotationAndPinLabels) {
    SchematicComponent r(kSchResistor);
    r.OnSpaceKey();
    EXPECT_EQ(r.symbol->orientation, 1);
    r.OnSpaceKey();
    EXPECT_EQ(r.symbol->orientation, 0);
    SchematicComponent vco(kSchVCO);
    vco.OnSpaceKey();
    EXPECT_EQ(vco.symbol->orientation, 0);

    NQFontManager fonts; // the pin name is centred on the pin by half its font's height
    SchematicComponent pin(kSchChipPin);
    pin.DragHandle(1, POINT{500, -100});
    pin.PlacePinLabels();
    const int half = fonts.Find(7)->info.height / 2;
    struct Expect {
        POINT name;
        std::int32_t nameAlign;
        POINT number;
        std::int32_t numberAlign;
    };
    const Expect e[] = {
        {{490, -100 + half}, kLabelAlignRight, {510, -100}, kLabelAlignBottom},
        {{500, -110}, kLabelAlignCenter, {510, -100}, kLabelAlignBottom},
        {{510, -100 + half}, kLabelAlignLeft, {490, -100}, kLabelAlignRight | kLabelAlignBottom},
        {{500, -90}, kLabelAlignCenter | kLabelAlignBottom, {510, -100}, kLabelAlignLeft}};
    for (int step = 0; step <= 4; ++step) {
        SCOPED_TRACE(step);
        const Expect& x = e[step % 4];
        EXPECT_EQ(pin.symbol->orientation, step % 4);
        EXPECT_EQ(pin.refDes.anchor, x.name);
        EXPECT_EQ(pin.refDes.alignment, x.nameAlign);
        EXPECT_EQ(pin.value.anchor, x.number);
        EXPECT_EQ(pin.value.alignment, x.numberAlign);
        pin.OnSpaceKey();
    }
    // A right-aligned name of width w ends at its anchor.
    pin.refDes.text = "CPOUT";
    pin.refDes.SetAnchor(POINT{490, -100}, 2 | 8);
    pin.refDes.Measure();
    EXPECT_EQ(pin.refDes.box.right, 490);
    EXPECT_GT(pin.refDes.box.right - pin.refDes.box.left, 0);
    EXPECT_EQ(pin.refDes.box.top, -100);
}

TEST(SchematicSymbolsTest, LinkComponentModes) {
    NQSubSchematic s;
    SchematicComponent* byRef = Component(s, kSchResistor, "R1");
    SchematicComponent* byLink = Component(s, kSchInductor, "L7", "L31");
    EXPECT_EQ(s.LinkComponent("R1", 1), &byRef->value);
    EXPECT_EQ(s.LinkComponent("r1", 1), nullptr);
    EXPECT_EQ(s.LinkComponent("L7", 1), nullptr); // a link label replaces the reference
    EXPECT_EQ(s.LinkComponent("L31", 0), &byLink->value);
    EXPECT_TRUE(byLink->IsHidden());
    EXPECT_EQ(s.LinkComponent("L31", 1), &byLink->value);
    EXPECT_FALSE(byLink->IsHidden());
    s.LinkComponent("L31", 11); // value label hidden, reference shown
    EXPECT_EQ(byLink->value.visible, 0);
    EXPECT_EQ(byLink->refDes.visible, 1);
    s.LinkComponent("L31", 9); // both shown
    EXPECT_EQ(byLink->value.visible, 1);
    EXPECT_EQ(byLink->refDes.visible, 1);
    s.LinkComponent("L31", 1 | 8 | 4); // reference hidden
    EXPECT_EQ(byLink->refDes.visible, 0);
    byLink->flags |= SchematicComponent::kFlagHidden;
    s.LinkComponent("L31", 2); // even: no change
    EXPECT_TRUE(byLink->IsHidden());
    EXPECT_EQ(byLink->refDes.visible, 0);
    EXPECT_EQ(NQSubSchematic::LinkComponent(nullptr, "L31", 1), nullptr);
}

TEST(SchematicSymbolsTest, BoundLabelsFollowTheTextAndSurviveARecopy) {
    NQSubSchematic library;
    Component(library, kSchResistor, "R1");
    NQSubSchematic part;
    part.CopyObjectsFrom(library);
    RecordingCanvas canvas;
    part.AttachView(&canvas);

    NQStringSource source;
    source.SetText("10k");
    ELStringView* label = part.LinkComponent("R1", 1);
    ASSERT_NE(label, nullptr);
    source.AttachView(label);
    EXPECT_EQ(label->GetText(), "10k"); // at once
    source.SetText("22k");
    EXPECT_EQ(label->GetText(), "22k");
    ASSERT_FALSE(canvas.areas.empty()); // the label asked for its new box to be repainted
    const RECT box = static_cast<ComponentText*>(label)->box;
    EXPECT_EQ(canvas.areas.back(), box);

    // Copying the part again deletes the bound label, which leaves its source.
    part.CopyObjectsFrom(library);
    EXPECT_EQ(source.ViewCount(), 0);
    source.SetText("47k"); // nothing left to tell: no use of a deleted label
    ELStringView* fresh = part.LinkComponent("R1", 1);
    source.AttachView(fresh);
    EXPECT_EQ(fresh->GetText(), "47k");

    // A label without a canvas repaints nothing.
    NQSubSchematic loose;
    Component(loose, kSchResistor, "R9");
    canvas.areas.clear();
    source.AttachView(loose.LinkComponent("R9", 1));
    source.SetText("1k");
    EXPECT_TRUE(canvas.areas.empty());
}

TEST(SchematicSymbolsTest, BoundsFollowLabelsAndNotifications) {
    NQFontManager fonts;
    SchematicComponent c(kSchResistor);
    c.refDes.text = "R20";
    c.value.text = "4.7k";
    c.refDes.boxValid = c.value.boxValid = 0;
    c.RecalcBounds();
    // The labels lie below the symbol: the bounds reach down to the value label.
    EXPECT_EQ(c.bounds.top, c.value.box.top);
    EXPECT_LT(c.bounds.top, -10);
    c.OnNotify(100, 0);
    c.RecalcBounds();
    EXPECT_EQ(c.bounds, c.symbol->GetBounds());
    // A hidden component draws nothing but is still hit by its last boxes.
    c.OnNotify(100, 1);
    c.flags |= SchematicComponent::kFlagHidden;
    EXPECT_TRUE(c.HitTest(POINT{c.value.box.left + 1, c.value.box.top + 1}, 0));

    // Applying an unchanged copy changes nothing.
    std::unique_ptr<DrawObject> copy(c.Clone(1));
    EXPECT_FALSE(c.ApplyEdit(copy.get(), nullptr));
    static_cast<SchematicComponent*>(copy.get())->symbol->SetPosition(POINT{50, 0});
    EXPECT_TRUE(c.ApplyEdit(copy.get(), nullptr));
    EXPECT_EQ(c.symbol->position, (POINT{50, 0}));

    // Two terminals of one id: the one nearer the head answers.
    NQSubSchematic s;
    auto* a = new NQSchTerminal;
    a->terminalId = 1;
    a->point = POINT{5, 5};
    auto* b = new NQSchTerminal;
    b->terminalId = 1;
    b->point = POINT{9, 9};
    s.objects.Append(a);
    s.objects.Append(b);
    POINT p;
    ASSERT_TRUE(s.FindTerminal(1, p));
    EXPECT_EQ(p, (POINT{5, 5}));
    EXPECT_FALSE(s.FindTerminal(2, p));
    s.OnNotify(101, 0);
    EXPECT_EQ(a->markerShown, 0);
}
