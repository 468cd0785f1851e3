#pragma once
// The synthesizer report of one design ("Report"): the phase-noise table at
// fixed offsets and the figures that the frequency-domain analysis computes
// (residual FM, FM signal-to-noise ratio, phase jitter, carrier-recovery
// error, adjacent-channel power, leakage spurs, fractional-spur offset), and
// the lock times of the transient simulation. After every recalculation of
// either it writes a rich-text report into the workbook's "Report" page. It
// is not stored with the design.
//
// Modes: 0 and 1 keep each figure in its own value with a valid switch; 2
// appends each figure to its sample result at the sample index (a sweep
// driver's use; nothing in the program selects it yet).

#include "chipdata/design_object.h"
#include "chipdata/design_seams.h"
#include "core/containers.h"
#include "synth/freq_domain.h"

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class IMessageBox;
class IRichTextControl;
class RichTextReport;
class NQResult;

// One figure of the report: a value with its valid switch, and the sample
// result it is appended to in mode 2 (null when there is none).
struct ReportFigure {
    std::int32_t valid = 0;
    double value = 0.0;
    NQResult* sample = nullptr;
};

class PLLReport : public ELObject {
public:
    // Ids of the figures, for their sample results and labels. Ids below the
    // number of table rows are the rows of the phase-noise table.
    enum FigureId : int {
        kBrickWallJitterId = 1000,
        kCarrierRecoveryId = 1001,
        kResidualFMId = 1002,
        kFMSNRId = 1003,
        kACPChannel1Id = 1004,
        kACPChannel2Id = 1005,
        kFreqLock1Id = 1006,
        kFreqLock2Id = 1007,
        kPhaseLock1Id = 1008,
        kPhaseLock2Id = 1009,
        kLockDetectId = 1010,
        kSpur1Id = 1011,
        kSpur2Id = 1012,
        kSpur3Id = 1013,
    };
    // Units of the phase error: degrees, seconds, or the factor 100.
    enum PhaseErrorUnit : int { kDegrees = 0, kSeconds = 1, kFactor100 = 2 };
    static constexpr int kTableRows = 5;

    explicit PLLReport(QELDesignContext& context);
    ~PLLReport() override;

    // A data user of the frequency-domain analysis (flag 2), of the
    // transient simulation (flag 4) and of every object whose parameter rows
    // it prints: the report follows each of them.

    // The report takes every pending change flag as its change mask.
    void UpdateChangeMask() override;
    // Writes the report when anything it prints changed (WriteChangedReport).
    void Recalculate(NQRecalcManager* manager, int force) override;
    // A pass stopped with an error before the report: the report names the
    // error where the analyses' figures stand, until a pass reaches it.
    void OnPassFailed(const std::string& failure) override;
    // Builds the RTF report and streams it into the "Report" page, which
    // keeps its first visible line; nothing when the page has no control.
    void WriteReport();
    // As WriteReport, but only when the report, its date aside, differs from
    // the one last written: a pass that changes nothing the report prints
    // leaves the page (and its date) as it is.
    void WriteChangedReport();
    // The same into the given control; a failed stream shows its message
    // through the message box (when one is given).
    void WriteReportTo(IRichTextControl* control, IMessageBox* messageBox);
    // The RTF text WriteReport streams, without streaming it.
    std::string BuildReportText() const;
    // How often the report's text has been made, for any purpose (tests).
    int Fills() const { return m_fills; }

    // --- Lock times of the transient simulation, in seconds. Modes 0 and 1
    // store the time and set its valid switch; mode 2 appends it to its
    // sample result at the sample index when the report has sample results.
    void SetFreqLockTime1(double seconds);
    void SetFreqLockTime2(double seconds);
    void SetPhaseLockTime1(double seconds);
    void SetPhaseLockTime2(double seconds);
    void SetLockDetectTime(double seconds);
    // The run the lock times belong to: start and target frequencies (Hz),
    // stop time (s) and the transient kind (1 power-on, 2 channel change).
    void SetTransientRun(double startFrequency, double targetFrequency, double stopTime, int kind);
    // Modes 0 and 1: a lock time (by its id, kFreqLock1Id to kLockDetectId)
    // the run reached with less than its settling span after it: printed with
    // its time as not confirmed, never a figure (its valid switch stays 0).
    void SetUnconfirmedLockTime(int id, double seconds);
    // Modes 0 and 1: clears the five lock times' valid switches (and their
    // unconfirmed times, and the run's want of a frequency step) before a run.
    void ClearLockTimes();

    // Stores a figure as the mode asks (see the class comment); answers true
    // when the value was taken.
    bool StoreFigure(ReportFigure& figure, double value);
    // The label of a figure by id; empty for an unknown id.
    std::string FigureLabel(int id) const;

    // Where the report's date comes from; the system clock unless a test
    // sets another. A clock answering nothing prints no date.
    void SetClock(std::function<std::optional<std::time_t>()> clock) { m_clock = std::move(clock); }
    // The title the report opens with (the design document's).
    void SetDocumentTitle(std::string title) { m_documentTitle = std::move(title); }
    // Where the "Summary of Settings" comes from: the lines of the rows the
    // design's parameter list shows ("%%t" marks a group's caption, "%%b" a
    // bold one). None: the summary is empty.
    void SetSettingsLines(std::function<std::vector<std::string>()> lines) {
        m_settingsLines = std::move(lines);
    }

    // --- Run data and figures (written by the analyses).
    double m_designFrequency = 0.0;
    double m_startFrequency = 0.0;
    double m_targetFrequency = 0.0;
    double m_stopTime = 0.0;
    std::int32_t m_transientKind = 0;

    std::int32_t m_mode = 0;
    std::int32_t m_hasSampleResults = 0;
    std::int32_t m_sampleIndex = 0;

    // Phase-noise table.
    std::int32_t m_tableEnabled = 1;
    std::string m_offsetsText = "100, 1k, 10k, 100k, 1M";
    std::int32_t m_tableSwitches[4] = {1, 1, 1, 1};
    std::int32_t m_tableValid = 0;
    Vector<PhaseNoiseEntry> m_table;
    Vector<NQResult*> m_tableSamples; // mode 2: one per row

    // Carrier recovery and phase jitter.
    std::int32_t m_carrierRecoveryEnabled = 0;
    double m_carrierRecoveryCutoff = 32000.0;
    std::int32_t m_carrierRecoveryOrder = 3;
    double m_carrierRecoveryBandwidth = 6400.0;
    double m_carrierRecoveryDamping = 0.7071;
    std::int32_t m_phaseErrorUnit = kDegrees;
    std::int32_t m_jitterEnabled = 1;
    double m_jitterUpper = 100000.0;
    double m_jitterLower = 10000.0;
    ReportFigure m_jitter;
    ReportFigure m_carrierRecovery;

    // Residual FM and the FM signal-to-noise ratio.
    std::int32_t m_residualFMEnabled = 0;
    std::int32_t m_fmSNREnabled = 0;
    double m_residualFMUpper = 5000.0;
    double m_residualFMLower = 300.0;
    double m_peakDeviation = 10000.0;
    ReportFigure m_residualFM;
    ReportFigure m_fmSNR;

    // Adjacent channels: centre offset from the carrier and width, Hz.
    std::int32_t m_channelEnabled[2] = {1, 0};
    double m_channelCentre[2] = {25000.0, 50000.0};
    double m_channelBandwidth[2] = {15000.0, 15000.0};
    ReportFigure m_channelPower[2]; // dB

    // Leakage spurs at Fpd, 2 Fpd and 3 Fpd (dBc) and the fractional spur.
    std::int32_t m_spursEnabled = 1;
    double m_spurLevel[3] = {0.0, 0.0, 0.0};
    std::int32_t m_spursValid = 0;
    // The spurs come from a leakage current; without one the model gives
    // none (its levels stay at -300 dBc) and the report says so.
    std::int32_t m_spursFromLeakage = 0;
    std::int32_t m_fractionalSpurEnabled = 1;
    double m_fractionalSpurOffset = 0.0;
    std::int32_t m_fractionalSpurValid = 0;

    // Lock-time tracking of the transient simulation.
    double m_freqLockTolerance[2] = {1000.0, 10.0}; // Hz
    double m_phaseLockTolerance[2] = {10.0, 1.0};   // degrees
    double m_lockDetectThreshold = 2.5;             // V
    std::int32_t m_freqLockEnabled = 1;
    std::int32_t m_phaseLockEnabled = 1;
    std::int32_t m_lockDetectEnabled = 1;
    ReportFigure m_freqLock[2];
    ReportFigure m_phaseLock[2];
    ReportFigure m_lockDetect;
    // The lock times of the last run that are not confirmed, by id - kFreqLock1Id.
    std::optional<double> m_unconfirmedLockTime[5];
    // The last run stepped a lock-detect circuit; without one there is no
    // lock-detect time to find.
    std::int32_t m_lockDetectCircuit = 0;
    // Its output stayed above the threshold through the whole run.
    std::int32_t m_lockDetectNeverLow = 0;
    // The last run was a channel change from a frequency to itself (Old =
    // New Frequency once on the grid and in the band): it stepped nothing,
    // and its frequency and phase lock times have no value.
    std::int32_t m_noFrequencyStep = 0;

protected:
    // Mode 2 only: one sample result for a figure id; none otherwise.
    NQResult* CreateResultOnDemand(int index, const NQRange* arg) override;

private:
    // The report dated with the given text; datedEnd (when given) receives
    // where the line that holds the date ends in the text.
    void Fill(RichTextReport& report, const std::string& date, std::size_t* datedEnd = nullptr) const;
    std::string BuildText(const std::string& date) const;
    // Fills the report once without its date and, unless onlyChanged and it
    // is the one last written, streams it into the control with the date put
    // in; keeps it, undated, as the one last written.
    void Write(IRichTextControl* control, IMessageBox* messageBox, bool onlyChanged);
    // The report's lines of lock times and of the other figures, each a
    // label, a tab and the value; none in the sample mode.
    std::vector<std::string> LockTimeLines() const;
    std::vector<std::string> FigureLines() const;
    std::string Date() const;

    // The synthesizer the report quotes: the VCO's sensitivity at the PLL's
    // design frequency and at the channel analysed.
    DesignInput<IVCODesign> m_vco{*this, "VCO"};
    DesignInput<IPLLDesign> m_pll{*this, "PLL"};
    DesignInput<IChannelFrequencyDesign> m_channel{*this, "Channel Frequency"};

    std::function<std::optional<std::time_t>()> m_clock;
    std::function<std::vector<std::string>()> m_settingsLines;
    std::string m_documentTitle;
    // The error that stopped the last pass before the report; empty when
    // the last pass reached it.
    std::string m_failure;
    // The report last written, without its date.
    std::string m_writtenUndated;
    bool m_written = false;
    mutable int m_fills = 0;
};
