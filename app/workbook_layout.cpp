/*
 * Holds the fixed layout tables for a design's worksheets and rich-text pages, and turns one
 * object layout into a drawing object. DesignSheetLayouts and DesignPageLayouts each build their
 * table once, as a function-local static, and return a reference to it. DesignSheetHelpContext
 * searches those tables and then the study sheet's name. SheetNeedsReceiver classifies a sheet by
 * the object prefixes of its result paths. MakeSheetObject creates the object for a layout's kind
 * and registers block schematics and result drawings with the document's bindings.
 */
#include "app/workbook_layout.h"

#include "app/design_document.h"
#include "chipdata/design_object.h"
#include "views/drawing/worksheet.h"
#include "views/plot/plot_doc_context.h"
#include "views/schematic/block_schematic.h"
#include "views/schematic/result_views.h"
#include "views/schematic/schematic_bindings.h"

namespace {

using K = SheetObjectKind;

// A plot carries its own title and help topic but no tab stops.
SheetObjectLayout Plot(const char* path, const char* title, int help, RECT bounds) {
    return {K::Plot, path, title, help, bounds, {}};
}
// Result text has no title and no help topic; the tab stops are optional and stay empty by
// default.
SheetObjectLayout Text(const char* path, RECT bounds, std::vector<int> tabs = {}) {
    return {K::ResultText, path, nullptr, 0, bounds, std::move(tabs)};
}
SheetObjectLayout Drawing(const char* path, RECT bounds) {
    return {K::ResultSchematic, path, nullptr, 0, bounds, {}};
}

} // namespace

const std::vector<SheetLayout>& DesignSheetLayouts() {
    // Built on the first call and shared by every later one. Objects lower on a sheet have more
    // negative second and fourth bounds values: on Link, both texts start at -700, where the
    // drawing's bounds end.
    static const std::vector<SheetLayout> sheets = {
        {"Schematic", 20801, {{K::BlockSchematic, nullptr, nullptr, 0, {}, {}}}},
        {"Link",
         20802,
         {Drawing("RADIO_LINK.LinkSchematic", {0, 0, 2000, -700}),
          Text("RADIO_LINK.LinkCalc", {50, -700, 800, -1200}, {0, 400}),
          Text("RADIO_LINK.LinkComments", {850, -700, 1700, -1200}),
          Plot("RADIO_LINK.MarginVsDistance", "Link Margin vs Distance", 20723, {0, -1200, 1000, -1900})}},
        {"PLL",
         20803,
         {Plot("FREQ_DOMAIN.LoopGain", "Open Loop Gain and Phase", 20717, {0, 0, 1000, -600}),
          Plot("FREQ_DOMAIN.OutputPhaseNoise", "Output Phase Noise", 20706, {0, -600, 1100, -1300}),
          Plot("TIME_DOMAIN.TransientResponse", "Frequency", 20709, {1100, 0, 1900, -600}),
          Plot("TIME_DOMAIN.FrequencyError", "|Freq Error|", 20710, {1100, -600, 1900, -1300})}},
        {"Tx Spec",
         20804,
         {Plot("SPEC_ANALYSER.Spectrum", "Spectrum Analyzer", 20720, {0, 0, 800, -700}),
          // The analyser's messages ("Increase Span to measure -36.0dBm
          // Bandwidth") run past the spectrum plot's width: the set-up
          // drawing stands clear of them.
          Text("SPEC_ANALYSER.TextResults", {50, -700, 950, -1100}),
          Drawing("SPEC_ANALYSER.ConfigDiag", {950, -700, 2100, -1300}),
          Plot("SPEC_ANALYSER.TxDataEye", "Modulation Domain Analyzer", 20721, {900, 0, 1600, -700})}},
        {"Packet",
         20805,
         {Drawing("PACKET_FORMAT.Schematic", {0, 0, 1400, -400}),
          Text("PACKET_FORMAT.ErrorAnalysis", {50, -400, 1500, -700})}},
        {"Sync",
         20806,
         {Plot("SYNC.AutoCorrelation", "AutoCorrelation", 20718, {0, -50, 800, -750}),
          Plot("SYNC.ProbabilityMiss", "Probability of Sync Miss", 20719, {850, -50, 1850, -750}),
          Text("SYNC.ProbResults", {850, -750, 1850, -1000})}},
        {"Pwr Cons",
         20807,
         {Drawing("POWER_CONS.Schematic", {100, 0, 1800, -700}),
          Text("POWER_CONS.Results", {50, -700, 1500, -1200}, {0, 400, 600, 800})}},
    };
    return sheets;
}

bool SheetNeedsReceiver(const SheetLayout& sheet) {
    bool any = false;
    for (const SheetObjectLayout& object : sheet.objects) {
        // An object without a result path, such as the block schematic, keeps the whole sheet
        // visible, so the sheet does not need a receiver.
        if (!object.resultPath) return false;
        // A result path names its object before the dot.
        const std::string path = object.resultPath;
        // When the path has no dot, find returns npos and substr keeps the whole path.
        if (!IsReceivePathObject(path.substr(0, path.find('.')).c_str())) return false;
        any = true;
    }
    // A sheet with no objects returns false.
    return any;
}

const std::vector<PageLayout>& DesignPageLayouts() {
    static const std::vector<PageLayout> pages = {
        {"Tasks", 20810},
        {"Task Notes", 20811},
        {"Report", 20812},
    };
    return pages;
}

int DesignSheetHelpContext(const std::string& name) {
    // Sheets are searched before pages, and the first name that matches wins.
    for (const SheetLayout& sheet : DesignSheetLayouts())
        if (name == sheet.name) return sheet.helpContext;
    for (const PageLayout& page : DesignPageLayouts())
        if (name == page.name) return page.helpContext;
    if (name == kStudySheetName) return kStudySheetHelpContext;
    return 0;
}

DrawObject* MakeSheetObject(QELStudioDoc& document, CNQDoc* sheet, const SheetObjectLayout& layout) {
    NQDrawOptions options;
    options.sheet = sheet;
    DrawObject* object = nullptr;
    switch (layout.kind) {
    case K::Plot:
        object = new PlotDocContext(options, layout.resultPath, layout.title, layout.helpContext);
        break;
    // Returns early, so SetBounds is never called and the block diagram keeps the bounds it chose
    // for itself.
    case K::BlockSchematic: {
        // The block diagram lays itself out and keeps the bounds it gives itself.
        auto* block = new QELSchematic(&document);
        document.Bindings().SetBlockSchematic(block);
        return block;
    }
    case K::ResultText: {
        auto* text = new PlotFormattedText(options, layout.resultPath);
        // The tab stops are copied only when the layout lists some, so the text's own defaults are
        // left alone otherwise.
        if (!layout.tabStops.empty()) text->SetTabStops({layout.tabStops.begin(), layout.tabStops.end()});
        object = text;
        break;
    }
    case K::ResultSchematic: {
        auto* view = new PlotSchematic(options, layout.resultPath);
        // Registered with the document's bindings before its bounds are set.
        document.Bindings().AddView(view);
        object = view;
        break;
    }
    }
    // Every kind except the block schematic reaches this point and takes the bounds from its table
    // row.
    object->SetBounds(layout.bounds);
    return object;
}
