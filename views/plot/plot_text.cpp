/*
 * Supplies plot fonts, metrics, text widths and text drawing through the worksheet's font
 * functions, building each font once per face, height and weight and keeping it in a cache.
 */
#include "views/plot/plot_text.h"

#include "views/drawing/sheet_geometry.h"

#include <cmath>

// The key leaves out rotation, which DrawText passes separately. The returned reference stays
// valid because inserting into a std::map moves no element.
const QFont& SheetPlotText::FontOf(const PlotFont& font) {
    const auto key = std::make_tuple(font.face, font.height, font.weight);
    auto it = m_fonts.find(key);
    if (it == m_fonts.end())
        it = m_fonts.emplace(key, MakeSheetFont(font.face, font.height, font.weight)).first;
    return it->second;
}

PlotFontMetrics SheetPlotText::Metrics(const PlotFont& font) {
    const SheetFontMetrics m = MeasureSheetFont(FontOf(font));
    return PlotFontMetrics{m.height, m.ascent, m.averageWidth, m.externalLeading};
}

// The width is rounded to the nearest whole worksheet unit.
int SheetPlotText::TextWidth(const PlotFont& font, const std::string& text) {
    return static_cast<int>(std::lround(MeasureSheetText(FontOf(font), text).width()));
}

void SheetPlotText::DrawText(QPainter& painter, const PlotFont& font, int x, int y, const std::string& text,
                             PlotColour colour) {
    if (!m_map || text.empty()) return;
    DrawDC dc{painter, *m_map};
    DrawSheetText(dc, POINT{x, y}, text, FontOf(font), QColorFromPlotColour(colour), font.rotated);
}
