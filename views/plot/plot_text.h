#pragma once
// What a plot needs of the worksheet's text function: fonts sized in
// worksheet units, their metrics and the width of a line without a device,
// and drawing one line upright (or turned a quarter to read from bottom to
// top) at a worksheet point. The drawing objects supply it; the plot only
// describes its fonts.

#include "views/plot/clipped_dc.h"

#include <QFont>

#include <map>
#include <string>
#include <tuple>

class QPainter;
class SheetMapping;

struct PlotFont {
    std::string face = "Arial";
    int height = 30; // worksheet units
    int weight = 400;
    bool rotated = false; // a quarter turn: reads from bottom to top
};

struct PlotFontMetrics {
    int height = 0;          // h
    int ascent = 0;          // a
    int averageWidth = 0;    // cw
    int externalLeading = 0; // line height = h + external leading
};

class IPlotText {
public:
    virtual ~IPlotText() = default;
    virtual PlotFontMetrics Metrics(const PlotFont& font) = 0;
    // Width of one line of text in worksheet units.
    virtual int TextWidth(const PlotFont& font, const std::string& text) = 0;
    // One line with its top-left corner (before any turn) at (x, y); y grows upward.
    virtual void DrawText(QPainter& painter, const PlotFont& font, int x, int y, const std::string& text,
                          PlotColour colour) = 0;
};

// The plot's text through the worksheet's text function: fonts sized in
// worksheet units, measured without a device; drawing needs the mapping of
// the device the plot is painted on.
class SheetPlotText : public IPlotText {
public:
    void SetMapping(const SheetMapping* map) { m_map = map; }

    PlotFontMetrics Metrics(const PlotFont& font) override;
    int TextWidth(const PlotFont& font, const std::string& text) override;
    // Nothing without a mapping.
    void DrawText(QPainter& painter, const PlotFont& font, int x, int y, const std::string& text,
                  PlotColour colour) override;

private:
    const QFont& FontOf(const PlotFont& font);

    const SheetMapping* m_map = nullptr;
    std::map<std::tuple<std::string, int, int>, QFont> m_fonts;
};
