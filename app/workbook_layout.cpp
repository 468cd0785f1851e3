#include "app/workbook_layout.h"

#include "app/design_document.h"
#include "views/drawing/worksheet.h"
#include "views/plot/plot_doc_context.h"

namespace {

using K = SheetObjectKind;

SheetObjectLayout Plot(const char* path, const char* title, int help, RECT bounds) {
    return {K::Plot, path, title, help, bounds, {}};
}
SheetObjectLayout Text(const char* path, RECT bounds, std::vector<int> tabs = {}) {
    return {K::ResultText, path, nullptr, 0, bounds, std::move(tabs)};
}
SheetObjectLayout Drawing(const char* path, RECT bounds) {
    return {K::ResultSchematic, path, nullptr, 0, bounds, {}};
}

} // namespace

const std::vector<SheetLayout>& DesignSheetLayouts() {
    static const std::vector<SheetLayout> sheets = {
        {"Schematic", 0, {{K::BlockSchematic, nullptr, nullptr, 0, {}, {}}}},
        {"Link",
         1,
         {Drawing("RADIO_LINK.LinkSchematic", {0, 0, 2000, -700}),
          Text("RADIO_LINK.LinkCalc", {50, -700, 800, -1200}, {0, 400}),
          Text("RADIO_LINK.LinkComments", {850, -700, 1700, -1200})}},
        {"PLL",
         0,
         {Plot("FREQ_DOMAIN.LoopGain", "Open Loop Gain and Phase", 20717, {0, 0, 1000, -600}),
          Plot("FREQ_DOMAIN.OutputPhaseNoise", "Output Phase Noise", 20706, {0, -600, 1100, -1300}),
          Plot("TIME_DOMAIN.TransientResponse", "Frequency", 20709, {1100, 0, 1900, -600}),
          Plot("TIME_DOMAIN.FrequencyError", "|Freq Error|", 20710, {1100, -600, 1900, -1300})}},
        {"Tx Spec",
         0,
         {Plot("SPEC_ANALYSER.Spectrum", "Spectrum Analyzer", 20720, {0, 0, 800, -700}),
          Text("SPEC_ANALYSER.TextResults", {50, -700, 800, -1100}),
          Drawing("SPEC_ANALYSER.ConfigDiag", {800, -700, 1950, -1300}),
          Plot("SPEC_ANALYSER.TxDataEye", "Modulation Domain Analyzer", 20721, {900, 0, 1600, -700})}},
        {"Packet",
         1,
         {Drawing("PACKET_FORMAT.Schematic", {0, 0, 1400, -400}),
          Text("PACKET_FORMAT.ErrorAnalysis", {50, -400, 1500, -700})}},
        {"Sync",
         1,
         {Plot("SYNC.AutoCorrelation", "AutoCorrelation", 20718, {0, -50, 800, -750}),
          Plot("SYNC.ProbabilityMiss", "Probability of Sync Miss", 20719, {850, -50, 1850, -750}),
          Text("SYNC.ProbResults", {850, -750, 1850, -1000})}},
        {"Pwr Cons",
         0,
         {Drawing("POWER_CONS.Schematic", {100, 0, 1800, -700}),
          Text("POWER_CONS.Results", {50, -700, 1500, -1200}, {0, 400, 600, 800})}},
    };
    return sheets;
}

DrawObject* MakeSheetObject(QELStudioDoc&, CNQDoc* sheet, const SheetObjectLayout& layout) {
    NQDrawOptions options;
    options.sheet = sheet;
    DrawObject* object = nullptr;
    switch (layout.kind) {
    case K::Plot:
        object = new PlotDocContext(options, layout.resultPath, layout.title, layout.helpContext);
        break;
    case K::BlockSchematic:
    case K::ResultText:
    case K::ResultSchematic:
        // The block schematic and the result views are not part of the program yet.
        return nullptr;
    }
    object->SetBounds(layout.bounds);
    return object;
}
