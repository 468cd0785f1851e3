// Symbols painted offscreen: the inductor's loops and the VCO's wave are arcs
// drawn counter-clockwise in sheet coordinates (y up), so an inductor's loops
// rise to +y. Set QEL_SCHEMATIC_GRABS to a folder to keep the pictures
// (schematic_<name>.png).

#include "../drawing/sheet_host_helpers.h"

#include "views/drawing/font_manager.h"
#include "views/schematic/schematic_component.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

void Save(const QImage& image, const char* name) {
    const char* dir = std::getenv("QEL_SCHEMATIC_GRABS");
    if (dir && *dir) image.save(QString("%1/schematic_%2.png").arg(dir, name));
}

bool Dark(QRgb c) {
    return qGray(c) < 160;
}

// Dark pixels in the device square round a sheet point.
int DarkNear(const SheetHost& host, const QImage& image, const POINT& p, int radius = 2) {
    const QPoint d = host.map.ToDevice(p);
    int n = 0;
    for (int y = d.y() - radius; y <= d.y() + radius; ++y)
        for (int x = d.x() - radius; x <= d.x() + radius; ++x)
            if (image.valid(x, y) && Dark(image.pixel(x, y))) ++n;
    return n;
}

SchematicComponent* Place(SheetHost& host, std::int32_t kind, POINT at, int orientation, const char* ref,
                          const char* value, double scale = 1.0) {
    auto* c = new SchematicComponent(kind);
    c->symbol->SetOrientation(orientation);
    c->DragHandle(1, at);
    if (kind == kSchChipPin) c->PlacePinLabels();
    c->refDes.text = ref;
    c->value.text = value;
    c->scale = scale;
    c->AttachView(&host);
    host.sheet.AddObject(c);
    return c;
}

} // namespace

TEST(SchematicGrabsTest, InductorLoopsRiseAndTheVcoWaves) {
    NQFontManager fonts;
    SheetHost host(400);
    Place(host, kSchInductor, {50, -150}, 0, "L31", "12n");
    Place(host, kSchInductor, {250, -250}, 1, "L32", "8.2n");
    Place(host, kSchVCO, {350, -150}, 0, "VCO", "868M");
    Place(host, kSchResistor, {50, -350}, 0, "R1", "4.7k");
    Place(host, kSchCapacitor, {250, -400}, 0, "C1", "100p");
    Place(host, kSchGround, {450, -330}, 0, "", "");
    Place(host, kSchChipPin, {450, -400}, 0, "CPOUT", "12");
    const QImage image = host.Render();
    Save(image.copy(host.map.ToDevice(RECT{0, -480, 620, 0})), "symbols");

    // Each loop of the horizontal inductor peaks 10 units above the axis
    // (the top of its box) and leaves the space below the axis open.
    for (int cx : {35, 50, 64}) {
        SCOPED_TRACE(cx);
        EXPECT_GT(DarkNear(host, image, {50 + cx, -150 + 10}), 0);
        EXPECT_EQ(DarkNear(host, image, {50 + cx, -150 - 9}, 1), 0);
    }
    // The vertical inductor's loops lie on the -x side of its axis.
    EXPECT_GT(DarkNear(host, image, {250 - 10, -250 + 50}), 0);
    EXPECT_EQ(DarkNear(host, image, {250 + 9, -250 + 50}, 1), 0);
    // The VCO's wave: the first half dips to -y, the second rises to +y.
    EXPECT_GT(DarkNear(host, image, {350 + 85, -150 - 15}), 0);
    EXPECT_EQ(DarkNear(host, image, {350 + 85, -150 + 14}, 1), 0);
    EXPECT_GT(DarkNear(host, image, {350 + 115, -150 + 15}), 0);
    EXPECT_EQ(DarkNear(host, image, {350 + 115, -150 - 14}, 1), 0);
}
