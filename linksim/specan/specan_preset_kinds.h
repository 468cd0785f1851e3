#pragma once
// The kinds of the analyser's measurement presets (a preset's "Type" in the
// measurement library): for each kind, the one row that says how the preset
// sizes its span and RBW from the design and which lines it adds to the text
// results. A kind the table does not hold adds nothing: no title, no
// defaults, no lines.

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

// The analyser's last measurement, taken from the engine at each refresh of
// the spectrum, as the text results show it.
struct SpecAnMeasurement {
    // The bandwidth (Hz), the peak, or the lower adjacent channel's power
    // (dBm); the main channel's power; the upper adjacent channel's power.
    double results[3] = {0, 0, 0};
    bool valid = false;
    // The engine's text for a measurement it could not make, with "%s" for its name.
    std::string message;
    // Adjacent-channel power measured in conducted power: the lower and
    // upper channels' powers relative to the radiated carrier level, dBc.
    std::optional<double> lowerDbc;
    std::optional<double> upperDbc;
};

// How a preset sizes the analyser from the design's occupied bandwidth B, its
// carrier f and the band W = 0.25 % of f (0.5 % above 900 MHz). S(x) is the
// smallest span choice of at least x, R(x) the smallest RBW choice.
enum class PresetSpanRule {
    kAsGiven,        // span and RBW as the preset gives them
    kModulationBand, // span S(2B); signal level -54 dBm inside the TV bands, else -36 dBm
    kTwiceBandwidth, // span S(2B)
    kThreeChannels,  // span S(3 spacing); channel spacing and width the design's spacing
    kBandRbw,        // RBW R(W/100), span S(2B + 4 RBW)
    kBandwidthRbw,   // RBW R(B/100), span S(2B + 4 RBW)
    kTwiceBand,      // span S(2W)
};

// The result line a preset adds.
enum class PresetResultLine {
    kNone,
    kBandwidth,       // the measured bandwidth, Hz
    kAdjacentChannel, // the lower and upper adjacent channels' powers, dBm
    kPeakDensity,     // the peak, V/m in field strength, else dBm
};

struct SpecAnPresetKind {
    int type;
    PresetSpanRule span;
    // The preset's name as a line of its own before the result line.
    bool nameLine;
    PresetResultLine result;
    // The result line of a measurement made, each "%s" taking a value in
    // turn; the line of a measurement that failed.
    const char* measured;
    const char* failed;
};

// The row of a preset's "Type"; null for a type no row describes.
const SpecAnPresetKind* FindSpecAnPresetKind(int type);

// The lines a preset of the kind adds to the text results: its name (the
// preset's model name) when the kind shows it, then its result line.
std::vector<std::string> SpecAnPresetLines(const SpecAnPresetKind& kind, const std::string& name,
                                           const SpecAnMeasurement& measurement, bool fieldStrength);

// x in engineering form with its unit, as the text results show values.
std::string SpecAnEng(const char* unit, int flags, double x, int digits);

// The format with each "%s" replaced by the next value in turn; the format is
// never handed to printf, so a "%" in it or in a value is kept as it stands.
std::string SpecAnFill(const std::string& format, std::initializer_list<std::string> values);
