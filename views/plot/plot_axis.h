#pragma once
// One axis of a rectangular plot: its scale (linear, or whole decades), its
// ticks, the mapping between values and worksheet coordinates, and the texts
// of its title and tick labels with engineering prefixes. AxisScale is the
// settings record through which an axis is read and set as a whole (the
// plot's "last scale" and the axis dialog's page each hold one).
//
// Nothing here draws or measures text: the plot layout gives the axis its
// coordinate span, the plot's drawing walks the ticks and asks for labels.

#include "core/containers.h"

#include <string>
#include <vector>

// Answers of RectPlotAxis::SetLogScale and RectPlotAxis::SetLinearScale.
enum AxisScaleRefusal : int {
    kAxisScaleDone = 0,
    kAxisLogStartNotPositive = 1,
    kAxisLogStopNotPositive = 2,
    kAxisLogStopNotAboveStart = 3,
    kAxisLogMinorTicsInvalid = 4, // minor tics per decade other than 0, 3 or 9
    kAxisZeroSpan = 5,            // centre mode
    kAxisStartEqualsStop = 6,
    kAxisTooManyDivisions = 7, // more than 50
    kAxisTooManyMinorTics = 8, // more than 10
};

struct AxisScale {
    int m_titleShown = 0;
    int m_autoscale = 1;
    int m_logarithmic = 0;
    int m_divisionsByCount = 0; // the page's "Number of Divisions" choice
    double m_multiplier = 1.0;  // tick values are divided by it for their labels
    int m_divisions = 10;
    int m_minorTics = 0;
    int m_minorPerDecade = 0; // what the logarithmic setter takes
    double m_step = 1.0;
    int m_centreMode = 0;
    double m_start = 1.0; // the centre in centre mode
    double m_stop = 10.0; // the span in centre mode
    int m_engMultipliers = 1;
    std::string m_unit;

    // Repairs a record so that the axis page can start from it; false when
    // anything had to change.
    bool Normalize();
};

class RectPlotAxis {
public:
    static constexpr int kMaxDivisions = 50;
    static constexpr int kMaxMinorTics = 10;
    // Coordinates are kept inside this band so that the 64-bit clipping
    // products cannot overflow and a huge value cannot wrap an int.
    static constexpr int kCoordinateLimit = 1 << 28;
    // No tick walk visits more values than this (a scale of many decades, or
    // a step lost against a large start, must not hang the drawing).
    static constexpr int kMaxTicks = 1000;

    RectPlotAxis() = default;
    virtual ~RectPlotAxis() = default;

    // Value to worksheet coordinate and back.
    int ToPixel(double x) const;
    // On decades: the coordinate of the value whose natural logarithm is given
    // (a sweep's points are start·ratio^i, whose logarithms need no log call).
    int ToPixelFromLn(double lnX) const;
    double FromPixel(int p) const;

    // The plot layout places the axis and recomputes its scale.
    void SetPixelRange(int start, int end);
    void UpdateScale();

    // Round bounds around min..max (and the given step when it is larger than
    // the round one); sets the autoscale flag. Always true.
    bool AutoScale(double min, double max, double step);
    // A result asks for decades; nothing when the axis already has them.
    bool SetLogarithmic();
    // Answer kAxisScaleDone, or a refusal code that leaves the bounds as they are.
    int SetLogScale(double start, double stop, int minorTics);
    int SetLinearScale(int divisions, double startOrCentre, double stopOrSpan, int centreMode, int minorTics);

    void GetScale(AxisScale& record) const;
    // A refused record leaves the bounds as they were.
    void SetScale(const AxisScale& record);

    // The tick label (no unit) and the value with unit for the marker read-out.
    std::string FormatTick(double x) const;
    std::string FormatValue(int extraDigits, double x) const;

    // The values of the major ticks from start to the end bound, and of the
    // minor grid lines (decades only), in increasing order.
    std::vector<double> MajorTicks() const;
    const Vector<double>& MinorTicks() const { return m_minorTicks; }

    // Fields, in the order the plot reads them.
    std::string m_title;
    int m_titleX = 0;
    int m_titleY = 0;
    std::string m_unit;
    std::string m_axisText; // title with prefix and unit, as drawn
    int m_titleShown = 1;
    int m_autoscale = 1;
    int m_logarithmic = 0;
    int m_divisionsByCount = 0;
    int m_engMultipliers = 1;
    double m_multiplier = 1.0;
    int m_divisions = 9;
    int m_minorTics = 0;
    double m_start = 1.0;
    double m_stop = 10.0;
    double m_endBound = 10.001;
    int m_firstDecade = 0;
    int m_lastDecade = 0;
    int m_labelFlags = 0;
    int m_labelDigits = 3;
    int m_centreMode = 0;
    double m_centre = 5.5;
    double m_span = 9.0;
    int m_pixelStart = 100;
    int m_pixelEnd = 200;
    double m_scale = 0.0; // coordinate units per value unit (per natural-log unit on decades)
    double m_step = 1.0;
    double m_logOffset = 0.0; // coordinate of ln(value) = 0

private:
    void BuildMinorTicks();
    void UpdateLogLabels();
    void UpdateLinearLabels();
    // Decades from lo to hi with the minor count that suits them.
    void SetDecades(int lo, int hi);

    Vector<double> m_minorTicks;
};
