/*
 * Builds the design's rich-text synthesizer report and keeps the figures it prints. Recalculate
 * and OnPassFailed set or clear the stored failure and go through WriteChangedReport to Write,
 * which calls Fill once with an empty date. Write compares that undated text with the last one
 * written, splices the date into the title line, streams the result and restores the page's scroll
 * position. Fill emits, in order: the title, the VCO sensitivities, any failure, the phase-noise
 * table, the lock-time and figure sections, and the settings summary. The analyses' setters go
 * through StoreFigure, whose behaviour depends on m_mode; in mode 2 CreateResultOnDemand supplies
 * the sample results.
 */
#include "synth/pll_report.h"

#include "chipdata/design_context.h"
#include "chipdata/design_seams.h"
#include "core/network/result_display.h"
#include "core/network/results.h"
#include "core/network/workbook_doc.h"
#include "core/numbers/eng_numbers.h"
#include "core/rich_text_report.h"
#include "platform/format.h"
#include "res/program_version.h"
#include "synth/vco.h"

#include <algorithm>
#include <string_view>

namespace {

// The value column of the summary, in twips: 2.5 inches, right of the
// longest caption of the parameter list in the report's 10-point Arial.
constexpr int kSummaryValueColumn = 3600;

// An empty unit gives the bare number with its SI prefix; digits sets the significant digits
// FormatEngineering keeps.
std::string Engineering(double x, const char* unit, int digits) {
    std::string text;
    FormatEngineering(text, unit, FE_SI_PREFIX, x, digits);
    return text;
}

std::string WithUnit(double x, const char* unit) {
    ValueWithUnit v(x);
    v.unit = unit;
    return v.Format();
}

// The line with its trailing line feed cut: each line is its own paragraph.
std::string Line(std::string text) {
    // Every trailing line feed is removed, so "a\n\n" becomes "a"; an empty string stays empty.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// The default clock; the optional return type lets a test clock answer nothing.
std::optional<std::time_t> SystemClock() {
    return std::time(nullptr);
}

// The local date and time in the locale's own format; empty when the time
// cannot be converted.
std::string LocalDateTime(const std::optional<std::time_t>& when) {
    // With no time the date is empty, so the title ends "analysed at " with nothing after it.
    if (!when) return {};
    std::tm local{};
    // localtime_r signals a failed conversion by returning null.
    if (!localtime_r(&*when, &local)) return {};
    char text[128];
    // strftime returns 0 when the text does not fit in 128 bytes, which also gives an empty date.
    const std::size_t n = std::strftime(text, sizeof text, "%c", &local);
    return std::string(text, n);
}

} // namespace

PLLReport::PLLReport(QELDesignContext& context)
    : ELObject(context, "Report"), m_table(kTableRows), m_clock(SystemClock) {
    // Decade offsets from 100 Hz to 1 MHz, one for each of the five rows.
    static const double kOffsets[kTableRows] = {100.0, 1000.0, 10000.0, 100000.0, 1000000.0};
    for (int i = 0; i < kTableRows; ++i)
        m_table[i].offset = kOffsets[i];
}

PLLReport::~PLLReport() = default;

void PLLReport::UpdateChangeMask() {
    // Bits are OR-ed in, so flags from earlier calls stay in the mask.
    m_changeMask |= m_changeFlags;
}

void PLLReport::Recalculate(NQRecalcManager*, int) {
    // A pass that reaches the report clears an earlier failure, so the error block disappears from
    // the next text.
    m_failure.clear();
    WriteChangedReport();
}

void PLLReport::OnPassFailed(const std::string& failure) {
    // The failure is printed until the next Recalculate clears it.
    m_failure = failure;
    WriteChangedReport();
}

std::string PLLReport::Date() const {
    // With no clock set, the date is empty.
    return LocalDateTime(m_clock ? m_clock() : std::nullopt);
}

std::string PLLReport::BuildText(const std::string& date) const {
    RichTextReport report;
    Fill(report, date);
    // Exactly Length bytes are copied, so the copy does not depend on a terminator.
    return std::string(report.Text(), static_cast<std::size_t>(report.Length()));
}

std::string PLLReport::BuildReportText() const {
    return BuildText(Date());
}

void PLLReport::Fill(RichTextReport& report, const std::string& date, std::size_t* datedEnd) const {
    // m_fills is mutable and counted even here in const code, so every build of the text is seen,
    // compared or not.
    ++m_fills;
    report.Begin();
    // RTF sizes are in half-points: 20 gives the report's 10-point text.
    report.m_sizeCode = Format("\\fs%d ", 20);

    report.m_boldCode = "\\b";
    report.AddLine((m_documentTitle + " analysed at " + date).c_str());
    // Write searches backwards from this point for " analysed at " to find where the date goes.
    if (datedEnd) *datedEnd = static_cast<std::size_t>(report.Length());
    report.AddLine("");
    report.m_boldCode = "\\b0";
    report.m_boldCode = "\\b";
    report.AddLine((std::string(kProgramName) + " Version " + kProgramVersion).c_str());
    report.m_boldCode = "\\b0";
    // The carrier the design is analysed at, also when the analysis did not
    // run: the channel's frequency, which a completed analysis takes.
    const double analysisFrequency = m_channel.Get().GetFrequency();
    report.AddLine(("  Analysis at Carrier frequency of " + WithUnit(analysisFrequency, "Hz")).c_str());
    report.AddLine("");

    report.m_boldCode = "\\b";
    report.AddLine("VCO Data");
    report.m_boldCode = "\\b0";
    IVCODesign& vco = m_vco.Get();
    const double designFrequency = m_pll.Get().DesignFrequency();
    // The two values differ whenever the channel frequency differs from the design frequency and
    // the VCO's sensitivity varies with frequency.
    const double kvDesign = vco.SensitivityAt(designFrequency);
    const double kvAnalysis = vco.SensitivityAt(analysisFrequency);
    report.AddLine(Line(Format("  Kv at Design Frequency of %s is %s (used to design Loop Filter)\n",
                               WithUnit(designFrequency, "Hz").c_str(), WithUnit(kvDesign, "Hz/V").c_str()))
                       .c_str());
    report.AddLine(
        Line(Format("  Kv at Analysis Frequency of %s is %s (used in Loop Analysis)\n",
                    WithUnit(analysisFrequency, "Hz").c_str(), WithUnit(kvAnalysis, "Hz/V").c_str()))
            .c_str());
    report.AddLine("");

    // Where the figures would stand: the error that stopped the pass.
    if (!m_failure.empty()) {
        report.m_boldCode = "\\b";
        report.AddLine("Not computed: the analysis stopped with an error");
        report.m_boldCode = "\\b0";
        report.AddLine(("  " + m_failure).c_str());
        report.AddLine("");
    }

    // The table is printed only when it is switched on and an analysis has marked it valid.
    if (m_tableEnabled && m_tableValid) {
        report.m_boldCode = "\\b";
        report.AddLine("Phase Noise Table ");
        report.AddTabStops();
        report.AddLine("Freq\tTotal\tVCO\tRef\tChip\tFilter");
        report.m_boldCode = "\\b0";
        for (const PhaseNoiseEntry& row : m_table) {
            // The offset is printed without a unit at 3 digits, and each source at 4 digits.
            std::string line = Engineering(row.offset, "", 3);
            for (double value : {row.total, row.vco, row.reference, row.chip, row.loopFilter}) {
                line += '\t';
                // A source that is absent has no value.
                line += value == 0.0 ? std::string("--") : Engineering(value, "", 4);
            }
            report.AddLine(line.c_str());
        }
        report.AddLine("");
    }

    // The figures, lock times first, each as label and value.
    report.SetSingleTabStop(kSummaryValueColumn);
    auto section = [&report](const char* title, const std::vector<std::string>& lines) {
        // An empty list prints nothing, not even the title, so in mode 2 neither section appears.
        if (lines.empty()) return;
        report.m_boldCode = "\\b";
        report.AddLine(title);
        report.m_boldCode = "\\b0";
        for (const std::string& line : lines)
            report.AddLine(line.c_str());
        report.AddLine("");
    };
    section("Lock Times", LockTimeLines());
    section("Synthesizer Figures", FigureLines());

    // The settings read as a table, whether or not the phase-noise table
    // set its columns above.
    report.SetSingleTabStop(kSummaryValueColumn);
    report.AddLine(Line("       ----    Summary of Settings   ----\n").c_str());
    report.AddLine("");
    if (m_settingsLines) {
        for (const std::string& text : m_settingsLines()) {
            // Lines without a "%%" prefix print as they are, and "%%" lines other than "%%b" and
            // "%%t" are dropped. For example, "%%tLoop Filter" prints a blank line and then "Loop
            // Filter" in bold.
            if (text.compare(0, 2, "%%") != 0) {
                report.AddLine(Line(text).c_str());
            } else if (text.compare(0, 3, "%%b") == 0 || text.compare(0, 3, "%%t") == 0) {
                if (text[2] == 't') report.AddLine("");
                report.m_boldCode = "\\b";
                report.AddLine(Line(text.substr(3)).c_str());
                report.m_boldCode = "\\b0";
            }
        }
    }
    report.Append("}\n");
}

void PLLReport::WriteReport() {
    CNQWorkbookDoc* doc = GetWorkbook();
    // With no workbook or no report control nothing is written, and the last-written text is left
    // as it was.
    IRichTextControl* control = doc ? doc->GetReportControl() : nullptr;
    if (control) WriteReportTo(control, doc->GetMessageBox());
}

void PLLReport::WriteChangedReport() {
    CNQWorkbookDoc* doc = GetWorkbook();
    IRichTextControl* control = doc ? doc->GetReportControl() : nullptr;
    if (control) Write(control, doc->GetMessageBox(), true);
}

void PLLReport::WriteReportTo(IRichTextControl* control, IMessageBox* messageBox) {
    // The text is always streamed here (onlyChanged false), yet it still becomes the last one
    // written for later comparisons.
    if (control) Write(control, messageBox, false);
}

void PLLReport::Write(IRichTextControl* control, IMessageBox* messageBox, bool onlyChanged) {
    // Filled once, without its date, which goes in after the comparison: the
    // clock is read only for a report that is written.
    RichTextReport undatedReport;
    std::size_t datedEnd = 0;
    Fill(undatedReport, {}, &datedEnd);
    std::string undated(undatedReport.Text(), static_cast<std::size_t>(undatedReport.Length()));
    // m_written makes sure the first write happens even when the undated text equals the initially
    // empty m_writtenUndated.
    if (onlyChanged && m_written && undated == m_writtenUndated) return;
    constexpr std::string_view kAt = " analysed at ";
    // Because the date is empty at this point, the last " analysed at " at or before datedEnd is
    // the one Fill appended, even if the title contains the same words. Its end is where the date
    // goes, e.g. "Design1 analysed at " followed by the escaped date.
    const std::size_t dateAt = undated.rfind(kAt, datedEnd) + kAt.size();
    RichTextReport report;
    report.Append(
        (undated.substr(0, dateAt) + EscapeRtfText(Date().c_str()) + undated.substr(dateAt)).c_str());
    // The page keeps its place: the line shown first before is shown first after.
    const int first = control->FirstVisibleLine();
    report.StreamTo(control, messageBox);
    control->ScrollToLine(first);
    // The text is kept undated, so the next comparison ignores the clock.
    m_writtenUndated = std::move(undated);
    m_written = true;
}

std::vector<std::string> PLLReport::LockTimeLines() const {
    std::vector<std::string> lines;
    // Only a run of modes 0 and 1 leaves its lock times in their values.
    if ((m_mode != 0 && m_mode != 1) || (m_transientKind != 1 && m_transientKind != 2)) return lines;
    const std::string stop = Engineering(m_stopTime, "s", 4);
    // The order of precedence is: no frequency step (except for lock detect), then a valid time,
    // then an unconfirmed time, then "not reached". With a 1 ms stop time and no valid or
    // unconfirmed time, the value reads "not reached within the Stop Time of" followed by the
    // formatted stop time.
    auto add = [&](int id, const ReportFigure& figure) {
        std::string value = "not reached within the Stop Time of " + stop;
        if (m_noFrequencyStep && id != kLockDetectId)
            value = "no frequency step (Old = New Frequency)";
        else if (figure.valid)
            value = Engineering(figure.value, "s", 4);
        else if (const std::optional<double>& time = m_unconfirmedLockTime[id - kFreqLock1Id])
            // Reached, but the run ended before the error had stayed inside
            // long enough to trust it: the time is no lock time to sign off.
            value = Engineering(*time, "s", 4) + ", not confirmed within the Stop Time of " + stop;
        lines.push_back(FigureLabel(id) + '\t' + value);
    };
    if (m_freqLockEnabled) {
        add(kFreqLock1Id, m_freqLock[0]);
        add(kFreqLock2Id, m_freqLock[1]);
    }
    if (m_phaseLockEnabled) {
        add(kPhaseLock1Id, m_phaseLock[0]);
        add(kPhaseLock2Id, m_phaseLock[1]);
    }
    if (m_lockDetectEnabled) {
        // A circuit whose output never dropped below the threshold, with no valid time, reports
        // that lock was never lost rather than "not reached".
        if (m_lockDetectCircuit && m_lockDetectNeverLow && !m_lockDetect.valid)
            lines.push_back(FigureLabel(kLockDetectId) + "\tabove " +
                            Engineering(m_lockDetectThreshold, "V", 2) +
                            " throughout the run (lock never lost)");
        else if (m_lockDetectCircuit)
            add(kLockDetectId, m_lockDetect);
        else
            lines.push_back(FigureLabel(kLockDetectId) + "\tnot available (no lock-detect circuit)");
    }
    return lines;
}

std::vector<std::string> PLLReport::FigureLines() const {
    std::vector<std::string> lines;
    if (m_mode != 0 && m_mode != 1) return lines;
    auto add = [&lines](const std::string& label, const std::string& value) {
        lines.push_back(label + '\t' + value);
    };
    // dB values use a fixed format with one decimal.
    auto decibels = [](double x, const char* unit) {
        std::string text;
        FormatEngineering(text, unit, FE_FIXED, x, 1);
        return text;
    };
    // The phase error's unit: degrees, seconds, or the factor 100 (no unit).
    const char* errorUnit = m_phaseErrorUnit == kSeconds ? "s" : m_phaseErrorUnit == kFactor100 ? "" : "deg";
    if (m_jitterEnabled && m_jitter.valid)
        add(FigureLabel(kBrickWallJitterId), Engineering(m_jitter.value, errorUnit, 3));
    if (m_carrierRecoveryEnabled && m_carrierRecovery.valid)
        add(FigureLabel(kCarrierRecoveryId), Engineering(m_carrierRecovery.value, errorUnit, 3));
    if (m_residualFMEnabled && m_residualFM.valid)
        add(FigureLabel(kResidualFMId), Engineering(m_residualFM.value, "Hz", 3));
    if (m_fmSNREnabled && m_fmSNR.valid) add(FigureLabel(kFMSNRId), decibels(m_fmSNR.value, "dB"));
    for (int ch = 0; ch < 2; ++ch)
        if (m_channelEnabled[ch] && m_channelPower[ch].valid)
            add(FigureLabel(kACPChannel1Id + ch), decibels(m_channelPower[ch].value, "dBc"));
    // When the spurs are valid all three lines appear; without a leakage current each line says it
    // is below the model instead of giving a level.
    if (m_spursEnabled && m_spursValid)
        for (int k = 0; k < 3; ++k)
            add(FigureLabel(kSpur1Id + k),
                m_spursFromLeakage ? decibels(m_spurLevel[k], "dBc")
                                   : "below the model (no leakage current; pump mismatch is not modelled)");
    if (m_fractionalSpurEnabled && m_fractionalSpurValid)
        add("Fractional Spur Offset", Engineering(m_fractionalSpurOffset, "Hz", 4));
    return lines;
}

bool PLLReport::StoreFigure(ReportFigure& figure, double value) {
    // Modes 0 and 1 overwrite the value and set its switch; the earlier value is lost.
    if (m_mode == 0 || m_mode == 1) {
        figure.valid = 1;
        figure.value = value;
        return true;
    }
    // Any other mode, and mode 2 without sample results or without a result for the figure,
    // rejects the value.
    if (m_mode != 2 || !m_hasSampleResults || !figure.sample) return false;
    // Appended at the sample index only where the result has room for it.
    if (auto* samples = dynamic_cast<NQSampleResult*>(figure.sample)) {
        // A sample result is rejected when its own count lies outside its sample array, and a real
        // result when the sample index lies outside its values. Other result types are written
        // without a check.
        if (samples->m_sampleCount < 0 || samples->m_sampleCount >= samples->m_samples.count) return false;
    } else if (auto* real = dynamic_cast<NQRealResult*>(figure.sample)) {
        if (m_sampleIndex < 0 || m_sampleIndex >= real->m_values.count) return false;
    }
    figure.sample->SetAt(value, m_sampleIndex);
    return true;
}

// The setters discard StoreFigure's answer, so a value that was not taken goes unnoticed.
void PLLReport::SetFreqLockTime1(double seconds) {
    StoreFigure(m_freqLock[0], seconds);
}
void PLLReport::SetFreqLockTime2(double seconds) {
    StoreFigure(m_freqLock[1], seconds);
}
void PLLReport::SetPhaseLockTime1(double seconds) {
    StoreFigure(m_phaseLock[0], seconds);
}
void PLLReport::SetPhaseLockTime2(double seconds) {
    StoreFigure(m_phaseLock[1], seconds);
}
void PLLReport::SetLockDetectTime(double seconds) {
    StoreFigure(m_lockDetect, seconds);
}

// Only the run's data is stored; the lock times are cleared separately by ClearLockTimes.
void PLLReport::SetTransientRun(double startFrequency, double targetFrequency, double stopTime, int kind) {
    m_startFrequency = startFrequency;
    m_targetFrequency = targetFrequency;
    m_stopTime = stopTime;
    m_transientKind = kind;
}

void PLLReport::SetUnconfirmedLockTime(int id, double seconds) {
    // Mode 2 calls and ids outside kFreqLock1Id to kLockDetectId are ignored.
    if ((m_mode != 0 && m_mode != 1) || id < kFreqLock1Id || id > kLockDetectId) return;
    m_unconfirmedLockTime[id - kFreqLock1Id] = seconds;
}

void PLLReport::ClearLockTimes() {
    if (m_mode != 0 && m_mode != 1) return;
    // Only the valid switches are reset, while the old values stay. The lock-detect circuit flags
    // are not reset here either.
    for (ReportFigure* f : {&m_freqLock[0], &m_freqLock[1], &m_phaseLock[0], &m_phaseLock[1], &m_lockDetect})
        f->valid = 0;
    for (std::optional<double>& time : m_unconfirmedLockTime)
        time.reset();
    m_noFrequencyStep = 0;
}

std::string PLLReport::FigureLabel(int id) const {
    // Ids 0 to 4 are table rows, so id 2 gives the label of the 10 kHz offset. These ids are
    // checked before the switch.
    if (id >= 0 && id < m_table.count) return "Phase Noise at " + Engineering(m_table[id].offset, "Hz", 2);
    switch (id) {
    case kBrickWallJitterId:
        return "Brick Wall Phase Jitter";
    case kCarrierRecoveryId:
        return "Carrier Recovery Phase Jitter";
    case kResidualFMId:
        return "Residual FM";
    case kFMSNRId:
        return "FM SNR";
    case kACPChannel1Id:
    case kACPChannel2Id:
        // id - kACPChannel1Id is 0 or 1 and picks the channel's centre offset.
        return "ACP at " + Engineering(m_channelCentre[id - kACPChannel1Id], "Hz", 3);
    case kFreqLock1Id:
    case kFreqLock2Id:
        return "Lock Time to " + Engineering(m_freqLockTolerance[id - kFreqLock1Id], "Hz", 2);
    case kPhaseLock1Id:
    case kPhaseLock2Id:
        return "Lock Time to " + Engineering(m_phaseLockTolerance[id - kPhaseLock1Id], "deg", 2);
    case kLockDetectId:
        return "Lock Detect Time";
    case kSpur1Id:
        return "1st Ref Spur";
    case kSpur2Id:
        return "2nd Ref Spur";
    case kSpur3Id:
        return "3rd Ref Spur";
    default:
        return {};
    }
}

NQResult* PLLReport::CreateResultOnDemand(int id, const NQRange*) {
    if (m_mode != 2) return nullptr;
    std::string name;
    const char* xLabel = "";
    const char* xUnit = "";
    // A histogram of the samples, scaled once when shown; its x ticks carry
    // engineering multipliers only for the lock times (seconds).
    constexpr int kHistogram =
        kPlotSampleResult | kPlotYNoMultipliers | kPlotBars | kPlotNoLines | kPlotAutoscaleOnAttach;
    // By default the x ticks carry no multipliers; only the lock-time cases below drop
    // kPlotXNoMultipliers.
    int flags = kHistogram | kPlotXNoMultipliers;
    if (id >= 0 && id < m_table.count) {
        name = "PhaseNoise" + Engineering(m_table[id].offset, "Hz", 3);
        // Dots in the formatted offset become underscores in the result name.
        std::replace(name.begin(), name.end(), '.', '_');
        xLabel = "Phase Noise";
        xUnit = "dBc/Hz";
    } else {
        switch (id) {
        case kBrickWallJitterId:
            name = "BrickWallPhaseJitter", xLabel = "Phase Jitter", xUnit = "deg";
            break;
        case kCarrierRecoveryId:
            name = "CarrierRecoveryPhaseJitter", xLabel = "Phase Jitter", xUnit = "deg";
            break;
        case kResidualFMId:
            name = "ResidualFM", xLabel = "Residual FM", xUnit = "Hz";
            break;
        case kFMSNRId:
            name = "FM_SNR", xLabel = "FM SNR", xUnit = "dB";
            break;
        case kACPChannel1Id:
        case kACPChannel2Id:
            // 1004 and 1005 give ACP_CH1 and ACP_CH2. In the same way, 1006 and 1007 less 1005
            // give FreqLock1 and FreqLock2, and 1008 and 1009 less 1007 give PhaseLock1 and
            // PhaseLock2.
            name = Format("ACP_CH%d", id - 1003), xLabel = "Adj. Channel Power", xUnit = "dBc";
            flags = kHistogram | kPlotXNoMultipliers;
            break;
        case kFreqLock1Id:
        case kFreqLock2Id:
            name = Format("FreqLock%d", id - 1005), xLabel = "Lock Time", xUnit = "s";
            flags = kHistogram;
            break;
        case kPhaseLock1Id:
        case kPhaseLock2Id:
            name = Format("PhaseLock%d", id - 1007), xLabel = "Lock Time", xUnit = "s";
            flags = kHistogram;
            break;
        case kLockDetectId:
            name = "LockDetect", xLabel = "Lock Detect Time", xUnit = "s";
            flags = kHistogram;
            break;
        // The spur ids and unknown ids get no sample result.
        default:
            return nullptr;
        }
    }
    auto* result = new NQSampleResult(id, name.c_str(), this);
    // Staircase and point markers are cleared before the histogram flags are added.
    result->m_displayFlags = (result->m_displayFlags & ~(kPlotStaircase | kPlotPointMarkers)) | flags;
    result->m_autoCompute = 0;
    result->m_label = FigureLabel(id);
    result->m_xLabel = xLabel;
    result->m_xUnit = xUnit;
    // The y axis is the percentage of samples that fall in each bar.
    result->m_yLabel = "Percentage";
    result->m_yUnit = "%";
    return result;
}
