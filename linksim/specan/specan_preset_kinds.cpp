/*
 * Looks up a preset's kind by its "Type" and turns the analyser's last measurement into that
 * kind's text-result lines. FindSpecAnPresetKind scans the fixed table. SpecAnPresetLines then
 * emits the name line if the row asks for it, followed by either the row's failure text or its
 * measured text, whose "%s" slots SpecAnFill fills with values formatted by SpecAnEng.
 */
#include "linksim/specan/specan_preset_kinds.h"

#include "core/numbers/eng_numbers.h"

#include <initializer_list>

namespace {

using Span = PresetSpanRule;
using Line = PresetResultLine;

// Every kind the analyser knows, by "Type". Each opens the text results with
// the preset's shown name.
constexpr SpecAnPresetKind kKinds[] = {
    {1, Span::kModulationBand, true, Line::kBandwidth, "Modulation Bandwidth = %s",
     "Modulation Bandwidth: Measurement Error"},
    {2, Span::kTwiceBandwidth, true, Line::kBandwidth, "Occupied Bandwidth = %s",
     "Occupied Bandwidth: Measurement Error"},
    {3, Span::kThreeChannels, true, Line::kAdjacentChannel, "ACP: %s Below,  %s Above",
     "Adjacent Channel Power: Meas Error"},
    {4, Span::kBandRbw, false, Line::kBandwidth, "FCC 15.231  -20dB BW = %s",
     "-20dB Bandwidth: Measurement Error"},
    {5, Span::kBandwidthRbw, false, Line::kBandwidth, "FCC 15.247  -20dB BW = %s",
     "-20dB Bandwidth: Measurement Error"},
    {6, Span::kBandwidthRbw, false, Line::kBandwidth, "FCC 15.247  -6dB BW = %s",
     "-6dB Bandwidth: Measurement Error"},
    {7, Span::kTwiceBandwidth, false, Line::kPeakDensity, "Peak PSD in 3kHz: %s ",
     "Peak PSD: Measurement Error"},
    {9, Span::kBandwidthRbw, false, Line::kBandwidth, "FCC 15.249  -20dB BW = %s",
     "-20dB Bandwidth: Measurement Error"},
    {10, Span::kTwiceBand, true, Line::kNone, nullptr, nullptr},
    {11, Span::kTwiceBand, true, Line::kNone, nullptr, nullptr},
    {12, Span::kAsGiven, true, Line::kNone, nullptr, nullptr},
    {20, Span::kAsGiven, true, Line::kBandwidth, "Occupied Bandwidth = %s",
     "Occupied Bandwidth: Measurement Error"},
    {21, Span::kAsGiven, true, Line::kBandwidth, "Occupied Bandwidth = %s",
     "Occupied Bandwidth: Measurement Error"},
};

} // namespace

std::string SpecAnEng(const char* unit, int flags, double x, int digits) {
    std::string out;
    FormatEngineering(out, unit, flags, x, digits);
    return out;
}

std::string SpecAnFill(const std::string& format, std::initializer_list<std::string> values) {
    std::string out = format;
    std::string::size_type at = 0;
    for (const std::string& value : values) {
        // The search resumes after the last inserted value, so a "%s" inside a value is never
        // replaced; for "ACP: %s Below,  %s Above" with "-30 dBm" first, the second search starts
        // at index 5 + 7 = 12.
        at = out.find("%s", at);
        // Values beyond the format's slots are dropped, and slots beyond the values stay as "%s".
        if (at == std::string::npos) break;
        out.replace(at, 2, value);
        at += value.size();
    }
    return out;
}

// Linear scan returning the first row whose type matches; a type absent from the table, such as 8,
// gives null.
const SpecAnPresetKind* FindSpecAnPresetKind(int type) {
    for (const SpecAnPresetKind& kind : kKinds)
        if (kind.type == type) return &kind;
    return nullptr;
}

std::vector<std::string> SpecAnPresetLines(const SpecAnPresetKind& kind, const std::string& name,
                                           const SpecAnMeasurement& m, bool fieldStrength) {
    std::vector<std::string> lines;
    if (kind.nameLine) lines.push_back(name);
    // Types 10, 11 and 12 stop here, having added at most the name line.
    if (kind.result == Line::kNone) return lines;
    // A failed measurement shows the row's fixed failure text, not the measurement's own message.
    if (!m.valid) {
        lines.emplace_back(kind.failed);
        return lines;
    }
    switch (kind.result) {
    case Line::kBandwidth:
        lines.push_back(SpecAnFill(kind.measured, {SpecAnEng("Hz", 1, m.results[0], 3)}));
        break;
    case Line::kAdjacentChannel:
        lines.push_back(SpecAnFill(
            kind.measured, {SpecAnEng("dBm", 0, m.results[0], 3), SpecAnEng("dBm", 0, m.results[2], 3)}));
        break;
    case Line::kPeakDensity:
        lines.push_back(SpecAnFill(kind.measured, {fieldStrength ? SpecAnEng("V/m", 1, m.results[0], 3)
                                                                 : SpecAnEng("dBm", 0, m.results[0], 3)}));
        break;
    case Line::kNone:
        break;
    }
    return lines;
}
