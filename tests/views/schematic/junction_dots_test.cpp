// A part the design leaves out takes the junction dot on its lead with it:
// the transceiver's antenna network at 868 MHz hides C34 and C36 (and their
// grounds), and the wire runs through where they joined it. Set
// QEL_SCHEMATIC_GRABS to a folder to keep the picture.

#include "../drawing/sheet_host_helpers.h"

#include "platform/file_io.h"
#include "views/drawing/font_manager.h"
#include "views/schematic/schematic_lib.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

bool DarkAround(const SheetHost& host, const QImage& image, const POINT& p) {
    const QPoint d = host.map.ToDevice(p);
    for (int y = d.y() - 1; y <= d.y() + 1; ++y)
        for (int x = d.x() - 1; x <= d.x() + 1; ++x)
            if (image.valid(x, y) && qGray(image.pixel(x, y)) < 160) return true;
    return false;
}

} // namespace

TEST(JunctionDots, APartLeftOutTakesTheDotOnItsLeadWithIt) {
    NQFontManager fonts;
    NQSchematicLib symbols(InstallFolder() + "res/" + NQSchematicLib::kSymbolLibraryFile);
    const NQSubSchematic* antenna = symbols.Find("QELTxRxAntenna");
    ASSERT_NE(antenna, nullptr);
    SheetHost host(400);
    auto* drawing = new NQSubSchematic;
    drawing->CopyObjectsFrom(*antenna);
    const POINT shift{100, -300};
    drawing->Offset(shift);
    host.sheet.AddObject(drawing);
    // A point inside a dot, clear of the wire and of the capacitor's lead.
    auto beside = [shift](int x) { return POINT{x + shift.x + 2, shift.y + 2}; };

    const QImage all = host.Render();
    for (int x : {130, 290, 450, 610, 770})
        EXPECT_TRUE(DarkAround(host, all, beside(x))) << "no dot at " << x;

    // As the matching network leaves a part of value 0 out.
    for (const char* name : {"C34", "C34 ground", "C36", "C36 ground"})
        ASSERT_NE(drawing->LinkComponent(name, 0), nullptr) << name;
    const QImage without = host.Render();
    if (const char* dir = std::getenv("QEL_SCHEMATIC_GRABS"); dir && *dir)
        without.save(QString("%1/antenna_without_C34_C36.png").arg(dir));
    for (int x : {610, 770})
        EXPECT_FALSE(DarkAround(host, without, beside(x))) << "a dot left at " << x;
    for (int x : {130, 290, 450})
        EXPECT_TRUE(DarkAround(host, without, beside(x))) << "the dot at " << x << " went too";

    // Shown again (another band), the dots come back.
    for (const char* name : {"C34", "C36"})
        drawing->LinkComponent(name, 1);
    const QImage again = host.Render();
    for (int x : {610, 770})
        EXPECT_TRUE(DarkAround(host, again, beside(x))) << "no dot at " << x;
}
