/*
 * Checks the worksheet plot object on a sheet whose workbook holds a LOOP design object. It covers
 * how the object's record is stored and read back, how a cancelled copy-drag repaints, when the
 * object can be hit, and how the marker commands add and remove the marker's handle. AddPlot gives
 * every plot the same pen and help id 77 so a reload can be compared field by field. The sheet
 * host records repainted rectangles and keeps the selection that the commands rebuild.
 */
#include "views/plot/plot_doc_context.h"

#include "tests/views/plot/plot_fixtures.h"
#include "views/plot/plot_document.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// The default bounds have top −150 above bottom −1500. The pen settings and help id here are what
// the reload test expects back.
PlotDocContext* AddPlot(PlotSheetHost& host, const char* path, const char* title = "",
                        RECT r = RECT{200, -150, 2400, -1500}) {
    NQDrawOptions options;
    options.sheet = &host.sheet;
    options.lineWidthAndArrows = 3;
    options.lineColour = 0x123456;
    options.lineStyle = 2;
    auto* plot = new PlotDocContext(options, path, title, 77);
    plot->SetBounds(r);
    host.sheet.AddObject(plot);
    return plot;
}

// Ids in list order from the head, so the tests check order as well as membership.
std::vector<int> HandleIds(const NQSelection& selection) {
    std::vector<int> ids;
    for (const SelectHandle* h = selection.handles.head; h; h = h->m_pNext)
        ids.push_back(h->id);
    return ids;
}

// The whole sheet record, as Serialize writes it into a fresh Archive.
std::vector<BYTE> StoreSheet(CNQDoc& sheet) {
    Archive ar;
    sheet.Serialize(ar);
    return ar.Bytes();
}

} // namespace

TEST(PlotObject, ARecordReloadsRectanglePenPathAndTitleWithoutTheHelpId) {
    TestWorkbook wb;
    wb.AddLoop(11, {});
    PlotSheetHost host(&wb);
    PlotDocContext* stored = AddPlot(host, "LOOP.LoopGain", "Loop");
    ASSERT_EQ(stored->Plot()->m_helpContextId, 77);
    const std::vector<BYTE> bytes = StoreSheet(host.sheet);
    // WORD version, int32 count, then the object: two type codes 5, the
    // rectangle, pen width, style, colour, version 1, spare 0, path, title,
    // the pen again and a zero plot-record flag.
    std::int16_t first = 0, second = 0;
    // The header is six bytes (a WORD and an int32), so the two type codes sit at offsets 6 and 8.
    std::memcpy(&first, &bytes[6], 2);
    std::memcpy(&second, &bytes[8], 2);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(second, 5);
    // The sum is 79 bytes. Each string carries a length byte before its 13 (LOOP.LoopGain) or 4
    // (Loop) characters; the rectangle is four 4-byte values and each pen is three.
    EXPECT_EQ(bytes.size(), 6u + 2 + 2 + 16 + 12 + 2 + 4 + (1 + 13) + (1 + 4) + 12 + 4);

    // Read into a sheet of the same workbook: the reader hands the sheet to
    // the plot, which binds its path at once.
    PlotSheetHost other(&wb);
    Archive ar(bytes);
    // Reading builds a new PlotDocContext. Because this sheet has the same workbook, the path
    // binds and one trace attaches.
    other.sheet.Serialize(ar);
    ASSERT_EQ(other.sheet.objects.count, 1);
    auto* loaded = dynamic_cast<PlotDocContext*>(other.sheet.objects.head);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->rect == stored->rect);
    EXPECT_EQ(loaded->penWidth, 3);
    EXPECT_EQ(loaded->penStyle, 2);
    EXPECT_EQ(loaded->colour, 0x123456u);
    EXPECT_EQ(loaded->ResultPath(), "LOOP.LoopGain");
    EXPECT_EQ(loaded->PlotTitle(), "Loop");
    EXPECT_EQ(loaded->Sheet(), &other.sheet);
    ASSERT_NE(loaded->Plot(), nullptr);
    // The stored plot-record flag is zero, so no plot record follows and the help id 77 is not
    // restored.
    EXPECT_EQ(loaded->Plot()->m_helpContextId, 0);
    EXPECT_EQ(loaded->Plot()->Traces().size(), 1u);

    // A record that says the plot's own record follows gives the help id.
    std::vector<BYTE> withPlot = bytes;
    const std::int32_t one = 1;
    // The last four bytes are that flag. Setting it to 1 and appending six bytes gives a record
    // whose plot part carries 42.
    std::memcpy(&withPlot[withPlot.size() - 4], &one, 4);
    const BYTE tail[] = {1, 0, 42, 0, 0, 0};
    withPlot.insert(withPlot.end(), tail, tail + sizeof tail);
    CNQDoc plain;
    Archive ar2(withPlot);
    // A bare CNQDoc has no workbook, so the path cannot bind. AtEnd shows that the reader consumed
    // the appended bytes exactly.
    plain.Serialize(ar2);
    EXPECT_TRUE(ar2.AtEnd());
    auto* withHelp = dynamic_cast<PlotDocContext*>(plain.objects.head);
    ASSERT_NE(withHelp, nullptr);
    EXPECT_EQ(withHelp->Plot()->m_helpContextId, 42);
    EXPECT_TRUE(withHelp->Plot()->Traces().empty()); // no workbook: no traces
}

TEST(PlotObject, CancellingADraggedCopyRepaintsBothRectangles) {
    TestWorkbook wb;
    wb.AddLoop(11, {});
    PlotSheetHost host(&wb);
    PlotDocContext* plot = AddPlot(host, "LOOP.LoopGain");
    const RECT before = plot->rect;
    // Bounds are normalised so that comparisons with the repaint list don't depend on the order of
    // top and bottom.
    const RECT oldBounds = NormalizeRect(plot->bounds);
    host.selection.Select({plot});
    SelectHandle* corner = nullptr;
    for (SelectHandle* h = host.selection.handles.head; h; h = h->m_pNext)
        if (h->id == 3) corner = h;
    ASSERT_NE(corner, nullptr);
    // Pressing, dragging and releasing corner handle 3 leaves a resized copy in selection.copies.
    // That copy's bounds must be repainted on cancel.
    host.selection.PressHandle(corner, corner->point);
    host.selection.DragActive(POINT{corner->point.x + 300, corner->point.y - 200});
    host.selection.ReleaseActive(POINT{corner->point.x + 300, corner->point.y - 200});
    const RECT copyBounds = NormalizeRect(host.selection.copies.head->GetBounds());
    EXPECT_FALSE(copyBounds == oldBounds);

    host.repainted.clear();
    // Cancelling must repaint the copy's area as well as the original's, since both changed on
    // screen.
    host.selection.End(NQSelection::kCancel);
    EXPECT_TRUE(plot->rect == before);
    auto repainted = [&](const RECT& r) {
        for (const RECT& a : host.repainted)
            if (a == r) return true;
        return false;
    };
    EXPECT_TRUE(repainted(oldBounds));
    EXPECT_TRUE(repainted(copyBounds));
}

TEST(PlotObject, AHiddenPlotIsNotHit) {
    TestWorkbook wb;
    LoopOwner* loop = wb.AddLoop(11, {});
    PlotSheetHost host(&wb);
    PlotDocContext* plot = AddPlot(host, "LOOP.LoopGain");
    // This point lies inside the bounds {200, −150, 2400, −1500}, so only visibility decides the
    // hit.
    const POINT inside{1000, -800};
    EXPECT_EQ(host.sheet.FindObjectAt(inside, 2), plot);
    loop->gain->m_displayFlags |= kPlotHidden;
    // MarkChanged recomputes the loop. The plot follows the hidden flag by clearing m_plotShown,
    // which FindObjectAt then honours.
    loop->MarkChanged(1);
    EXPECT_EQ(plot->Plot()->m_plotShown, 0);
    EXPECT_EQ(host.sheet.FindObjectAt(inside, 2), nullptr);
}

TEST(PlotObject, TheMarkerHandleComesFirstAndReadsTheStopPastTheEnd) {
    TestWorkbook wb;
    wb.AddLoop(51, {{"Phase", "Phase", 1}});
    PlotSheetHost host(&wb);
    PlotDocContext* object = AddPlot(host, "LOOP.LoopGain");
    PlotDocument* plot = object->Plot();
    host.selection.Select({object});
    // Nine handles, in this fixed order, while the marker is off.
    EXPECT_EQ(HandleIds(host.selection), (std::vector<int>{6, 3, 2, 1, 4, 7, 8, 5, 9}));

    std::unique_ptr<NQContextMenuHandler> menu(object->CreateContextMenuHandler(&host));
    menu->OnMenuCommand(PlotDocument::kCmdMarkerEnable, kMenuRun, nullptr, nullptr);
    EXPECT_EQ(plot->m_markerEnabled, 1);
    // Enabling adds handle 21 at the head of the list, ahead of the nine.
    EXPECT_EQ(HandleIds(host.selection), (std::vector<int>{21, 6, 3, 2, 1, 4, 7, 8, 5, 9}));
    // Enabled in the middle of the decades: 10^4.5.
    EXPECT_NEAR(plot->Marker().m_position, std::sqrt(100 * 1e7), 1e-6);

    // Dragged sideways past the right end: the stop, and the read-out
    // ends with six spaces after the second trace's value.
    SelectHandle* handle = host.selection.handles.head;
    ASSERT_EQ(handle->id, 21);
    ASSERT_NE(handle->HitTest(handle->point), 0);
    const POINT start = handle->point;
    host.selection.PressHandle(handle, start);
    // The drag goes 5000 right and 300 up. The position clamps to the range stop 1e7 and the
    // handle to the plot's right edge m_x1, while the upward part is dropped.
    host.selection.DragActive(POINT{start.x + 5000, start.y + 300});
    host.selection.ReleaseActive(POINT{start.x + 5000, start.y + 300});
    EXPECT_DOUBLE_EQ(plot->Marker().m_position, 1e7);
    EXPECT_EQ(plot->Marker().m_handleX, plot->m_x1);
    EXPECT_EQ(plot->Marker().m_handleY, plot->m_yb); // it moves only sideways
    const std::string& text = plot->Marker().m_text;
    ASSERT_GE(text.size(), 6u);
    // With the phase companion as a second trace, the text still ends in six spaces, after the
    // phase value.
    EXPECT_EQ(text.substr(text.size() - 6), "      ");

    menu.reset(); // the selection is made afresh by the commands
    std::unique_ptr<NQContextMenuHandler> again(object->CreateContextMenuHandler(&host));
    again->OnMenuCommand(PlotDocument::kCmdMarkerDisable, kMenuRun, nullptr, nullptr);
    EXPECT_EQ(plot->m_markerEnabled, 0);
    // Disabling removes handle 21 and leaves the nine in their former order.
    EXPECT_EQ(HandleIds(host.selection), (std::vector<int>{6, 3, 2, 1, 4, 7, 8, 5, 9}));
}
