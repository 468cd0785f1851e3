/*
 * Fills the twelve-line text result from the current parameters, the last measurement and the
 * given trace counts. Every line is cleared first, so an analyser that is switched off shows a
 * blank page. Lines follow in a fixed order: the preset title for a known preset kind, centre
 * frequency, RBW and span, detector and trace progress, the measurement, then the preset kind's
 * own lines.
 */
#include "linksim/specan/spectrum_analyser.h"

#include "chipdata/design_context.h"
#include "platform/format.h"

#include <string>

namespace {

// The text a choice parameter shows: its second text when it shows one.
std::string DisplayText(ELModel& model) {
    std::string text;
    if (model.GetShortText(text)) return text;
    return model.NQStringSource::GetText();
}

} // namespace

// An unknown or zero preset type gives an empty title, so no bold line is written.
std::string ELOSpectrumAnalyser::GetPresetTitle() {
    if (!FindSpecAnPresetKind(m_presetType)) return {};
    return DisplayText(m_presetTest);
}

void ELOSpectrumAnalyser::UpdateTextResults() {
    // Reads the worker's traces as they stand, so a refresh during tracing shows a partial count.
    WriteTextResults(m_worker->GetTraces());
}

void ELOSpectrumAnalyser::WriteTextResults(const SpecAnWorker::Traces& traces) {
    NQFormattedTextResult& text = *m_textResults;
    text.m_lines.dimension(12);
    for (NQTextLine& line : text.m_lines)
        line = NQTextLine{};
    if (!IsOn()) return;
    int n = 0;
    const std::string title = GetPresetTitle();
    if (!title.empty()) text.SetBoldLine(n++, title.c_str(), 0.3);
    const std::string centre = QELDesignContext::GetChannelFrequencyText(m_channel.Get());
    text.SetLine(n++, Format("Centre Frequency: %s", centre.c_str()).c_str(), 0);
    text.SetLine(n++,
                 Format("RBW = %s    Span = %s", m_rbw.NQStringSource::GetText().c_str(),
                        m_span.NQStringSource::GetText().c_str())
                     .c_str(),
                 0);
    const int detector = m_detector.GetSelectedId();
    const int done = traces.done;
    const int target = traces.target;
    if (detector == kPeakDetector || detector == kSampleDetector) {
        text.SetLine(n++, detector == kPeakDetector ? "Detector: Peak" : "Detector: Sample", 0);
        const char* all = detector == kPeakDetector ? "Max Hold over %d traces" : "Average over %d traces";
        const char* part =
            detector == kPeakDetector ? "Max Hold over %d of %d traces" : "Average over %d of %d traces";
        // For a peak detector with 3 of 10 traces done this writes "Max Hold over 3 of 10 traces".
        // Once done reaches the target it writes "Max Hold over 10 traces".
        const std::string line = done >= target ? Format(all, target) : Format(part, done, target);
        text.SetLine(n++, line.c_str(), 0);
    }

    // When bit 1 of the preset's flags is set, no measurement line is written, though the preset's
    // lines below still are.
    if (!(m_presetFlags & 1)) {
        const double value = m_meas.results[0];
        const int config = m_configuration.GetSelectedId();
        switch (m_measurement.GetSelectedId()) {
        case kMeasRelativeBW:
        case kMeasAbsoluteBW:
        case kMeasOccupiedBW: {
            const int id = m_measurement.GetSelectedId();
            ELDouble& p = id == kMeasRelativeBW   ? m_relLevel
                          : id == kMeasAbsoluteBW ? m_signalLevel
                                                  : m_containing;
            const std::string name = p.NQStringSource::GetText();
            // A level row with no text writes no bandwidth line.
            if (name.empty()) break;
            const std::string line =
                m_meas.valid ? Format("%s Bandwidth = %s", name.c_str(), SpecAnEng("Hz", 1, value, 3).c_str())
                             : SpecAnFill(m_meas.message, {name + " Bandwidth"});
            // A reason and its remedy stand on lines of their own.
            for (std::string::size_type from = 0;;) {
                const std::string::size_type end = line.find('\n', from);
                text.SetLine(n++, line.substr(from, end - from).c_str(), 0);
                if (end == std::string::npos) break;
                from = end + 1;
            }
            break;
        }
        // In field strength the peak is shown in V/m, otherwise in dBm.
        case kMeasPeak: {
            std::string line;
            if (m_meas.valid)
                line = Format("Peak Value: %s ", config == kFieldStrength
                                                     ? SpecAnEng("V/m", 1, value, 3).c_str()
                                                     : SpecAnEng("dBm", 0x20, value, 2).c_str());
            else
                line = SpecAnFill(m_meas.message, {"Peak"});
            text.SetLine(n++, line.c_str(), 0);
            break;
        }
        case kMeasACP: {
            if (!m_meas.valid) {
                text.SetLine(n++, SpecAnFill(m_meas.message, {"ACP"}).c_str(), 0);
                break;
            }
            // results[0] is the power below the channel and results[2] the power above it.
            text.SetLine(n++,
                         Format("ACP: %s Below,  %s Above", SpecAnEng("dBm", 0, m_meas.results[0], 3).c_str(),
                                SpecAnEng("dBm", 0, m_meas.results[2], 3).c_str())
                             .c_str(),
                         0);
            // The dBc line appears only when both relative values exist.
            if (m_meas.lowerDbc && m_meas.upperDbc)
                text.SetLine(n++,
                             Format("ACP: %s Below,  %s Above",
                                    SpecAnEng("dBc", 0, *m_meas.lowerDbc, 3).c_str(),
                                    SpecAnEng("dBc", 0, *m_meas.upperDbc, 3).c_str())
                                 .c_str(),
                             0);
            break;
        }
        default:
            break;
        }
    }
    // The preset kind's lines are appended after the measurement, whatever measurement is chosen.
    if (const SpecAnPresetKind* kind = FindSpecAnPresetKind(m_presetType))
        for (const std::string& line :
             SpecAnPresetLines(*kind, m_presetTest.NQStringSource::GetText(), m_meas,
                               m_configuration.GetSelectedId() == kFieldStrength))
            text.SetLine(n++, line.c_str(), 0);
}
