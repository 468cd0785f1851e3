#pragma once
// The packet format ("PACKET_FORMAT"): preamble, sync word, payload and
// checksum lengths shown on the packet diagram; the packet's duration, the
// chances that its sync word is detected and its payload and checksum arrive
// without error at a channel bit error rate, the frequency offset between
// transmitter and receiver from the crystals' stability, and an AFC note.

#include "chipdata/design_object.h"
#include "core/network/results.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"
#include "core/parameters/string_source.h"
#include "linksim/sync.h"
#include "synth/channel_frequency.h"
#include "synth/crystal_osc.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

// Seconds on air for a packet of that many bits at the data rate (bit/s).
double PacketDuration(double bits, double dataRate);
// (1 - p)^n by repeated squaring; a negative n gives the reciprocal.
double ErrorFreeProbability(double p, int n);
// The error-analysis line of a sync detection probability: five decimals
// above 0.999, where four would round it to 1.0000, else four.
std::string SyncDetectionLine(double probability);
// Total offset of transmitter and receiver, Hz: each crystal may be off by
// its stability (ppm) at the carrier f (Hz).
inline double CrystalFrequencyOffset(double f, double ppm) {
    return f * 2 * ppm / 1e6;
}

// The figures of one packet at the analysis bit error rate, as the error
// analysis shows them.
struct PacketFigures {
    std::optional<double> duration;         // s on air; none without a data rate
    std::optional<double> syncDetection;    // the sync word found; none while none is sent
    double errorFree = 0.0;                 // payload and checksum without a bit error
    std::optional<double> syncAndErrorFree; // both; none while no sync word is sent
};

class ELOPacketFormat : public ELObject {
public:
    enum Item : int {
        kFreqOffset = 1,
        kPreambleLen = 2,
        kPayloadBits = 3,
        kChecksumBits = 4,
        kAnalysisBER = 5,
        kDataFormat = 6
    };
    enum Option : int { kSchematic = 1, kErrorAnalysis = 2, kAFCResults = 3 };
    static constexpr std::int32_t kDisabled = 0x10000000;
    static constexpr int kTextLines = 12;

    explicit ELOPacketFormat(QELDesignContext& context);

    void ConfigureParameters() override;
    int ComputeResult(NQResult* result, int arg) override;
    void Recalculate(NQRecalcManager* manager, int force) override;

    bool IsDisabled() const { return (m_flags & kDisabled) != 0; }
    // The sync-word length while the receiver detects one, else 0 (also 0
    // while the object is disabled).
    int GetSyncBits() const { return m_syncBits; }
    // Preamble, sync, payload and checksum bits.
    double TotalBits() const;
    // The packet's figures as the last recalculation left them.
    const PacketFigures& GetFigures() const { return m_figures; }
    // A tolerance run's board: the signed errors (ppm) of the transmitting
    // and the receiving board's crystals, from which a Freq Offset the user
    // has not typed is figured (|f (e_tx - e_rx)|) in place of the two
    // ends at their Stability rating; none: the rating. Never stored.
    void SetBoardCrystalErrors(std::optional<std::pair<double, double>> ppm) { m_boardCrystals = ppm; }

    ELModel m_dataFormat;
    ELDouble m_freqOffset;
    ELDouble m_preambleLen;
    ELDouble m_payloadBits;
    ELDouble m_checksumBits;
    ELDouble m_analysisBER;
    NQStringResult m_schematic;
    NQFormattedTextResult m_errorAnalysis;
    NQFormattedTextResult m_afcResults;
    NQStringSource m_preambleLabel;
    NQStringSource m_syncLabel;
    NQStringSource m_payloadLabel;
    NQStringSource m_crcLabel;

protected:
    // The object's flags, before the parameters.
    void SerializeLeadingFields(Archive& ar, WORD version) override;

private:
    // The crystal and channel the AFC offset is figured from, and the sync
    // word the packet starts with.
    DesignInput<ELOCrystalOsc> m_crystal{*this, "Crystal"};
    DesignInput<IChannelFrequencyDesign> m_channel{*this, "Channel Frequency"};
    DesignInput<ELOSync> m_sync{*this, "Sync"};
    std::optional<std::pair<double, double>> m_boardCrystals;

    // The figures of the lengths, sync bits and bit error rate as they stand.
    PacketFigures ComputeFigures() const;
    // The "ErrorAnalysis" and "AFCResults" texts (packet_format_text.cpp).
    int WriteErrorAnalysis();
    int WriteAFCNote();

    std::int32_t m_flags = 0;
    int m_syncBits = 0;
    PacketFigures m_figures;
};
