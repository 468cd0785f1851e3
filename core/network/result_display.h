#pragma once
// The display bits of a result (NQResult::m_displayFlags): how a plot shows
// it. The owner of a result sets them when it makes or fills the result; the
// plot and its traces read them at every recalculation.

enum ResultDisplayFlags : int {
    // Axes and scaling (the plot reads these).
    kPlotAutoscaleOnAttach = 0x1,
    kPlotAutoscaleAlways = 0x2,  // again after every recalculation, on axes that autoscale
    kPlotXRangeFromResult = 0x4, // the result's own x minimum and maximum, not the data's
    kPlotYRangeFromResult = 0x8,
    kPlotXLogarithmic = 0x20,
    kPlotYLogarithmic = 0x40, // Y or Y2, the axis the trace is on
    kPlotLegendShown = 0x20000,
    kPlotXNoMultipliers = 0x100000, // tick labels without engineering multipliers
    kPlotYNoMultipliers = 0x200000,
    kPlotY2NoMultipliers = 0x400000,
    // Set on the PLL report's sample results with the others; no plot reads it.
    kPlotSampleResult = 0x800000,

    // Drawing (the trace reads these).
    kPlotNoLines = 0x1000,
    kPlotPointMarkers = 0x2000,
    kPlotStems = 0x4000,
    kPlotStaircase = 0x8000, // sample and hold
    kPlotBars = 0x10000,
    kPlotSegments = 0x40000,       // several curves of equal length, stride in the display parameter
    kPlotSpecialDisplay = 0x80000, // kind in the display parameter (a mask, measurement markers)
    kPlotTitleFromResult = 0x1000000,
    kPlotHidden = 0x2000000, // re-evaluated at every recalculation
    kPlotTraceHidden = 0x4000000,
    kPlotReattach = 0x8000000, // titles, units and scales again at the next recalculation
};
