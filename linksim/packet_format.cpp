/*
 * Sets up the packet-format object: its parameters, its child results and the four labels of its
 * packet diagram. Recalculate marks the object disabled or enabled when the design changes. It
 * then figures Freq Offset from the channel frequency and the crystal (or a tolerance run's board
 * crystal errors), takes the sync length from the Sync input and writes the label texts.
 * ComputeFigures then derives the packet's duration and probabilities into m_figures, and
 * ComputeResult hands the diagram and the two texts to their writers. The flags are read and
 * written ahead of the parameters.
 */
#include "linksim/packet_format.h"

#include "chipdata/design_context.h"
#include "core/exceptions.h"
#include "linksim/link_common.h"
#include "linksim/sync.h"
#include "platform/format.h"
#include "synth/channel_frequency.h"
#include "synth/crystal_osc.h"

#include <cmath>

double PacketDuration(double bits, double dataRate) {
    return bits / dataRate;
}

// Example: p = 0.01 and n = 5 (binary 101) give 0.99 from the low bit, then the base squared twice
// to 0.96059601 for the high bit, so the result is about 0.951; n = 0 gives 1.
double ErrorFreeProbability(double p, int n) {
    double base = 1.0 - p;
    // The magnitude as unsigned: -INT_MIN does not fit an int.
    unsigned m = n < 0 ? 0U - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    double result = 1.0;
    while (m) {
        if (m & 1U) result *= base;
        base *= base;
        m >>= 1;
    }
    return n < 0 ? 1.0 / result : result;
}

ELOPacketFormat::ELOPacketFormat(QELDesignContext& context)
    : ELObject(context, "PACKET_FORMAT"), m_schematic(this, "Schematic", kSchematic),
      m_errorAnalysis("ErrorAnalysis", this, kErrorAnalysis), m_afcResults("AFCResults", this, kAFCResults) {
    AddParameter(m_dataFormat, "Data Format", kDataFormat, 0, kNotStored);
    AddParameter(m_freqOffset, "Freq Offset", kFreqOffset, 1);
    AddParameter(m_preambleLen, "Preamble Len", kPreambleLen, 1);
    AddParameter(m_payloadBits, "Payload Bits", kPayloadBits, 1);
    AddParameter(m_checksumBits, "Checksum Bits", kChecksumBits, 1);
    AddParameter(m_analysisBER, "Analysis BER", kAnalysisBER, 1);
    SetTemplateVariableChangeFlag(1);
    AddChildReference(&m_schematic);
    AddChildReference(&m_errorAnalysis);
    AddChildReference(&m_afcResults);
    m_schematic.m_text = "PacketFormat";
    AddLabel(m_schematic, "Preamble", &m_preambleLabel, kLabelLeftAlone);
    AddLabel(m_schematic, "Sync Word", &m_syncLabel, kLabelLeftAlone);
    AddLabel(m_schematic, "Payload", &m_payloadLabel, kLabelLeftAlone);
    AddLabel(m_schematic, "CRC", &m_crcLabel, kLabelLeftAlone);
}

void ELOPacketFormat::ConfigureParameters() {
    // Freq Offset can be linked, and its icon is refreshed so the link mark shows at once.
    m_freqOffset.ModifyFlags(0, ELD_LINKABLE);
    m_freqOffset.SetIconFlags(m_freqOffset.GetIconFlags() | ELD_ICON_LINK);
    m_freqOffset.UpdateIcon();
}

double ELOPacketFormat::TotalBits() const {
    // m_syncBits holds the value from the last Recalculate, so a caller gets the sync length as of
    // that pass.
    return m_preambleLen.Value() + m_payloadBits.Value() + m_checksumBits.Value() + m_syncBits;
}

void ELOPacketFormat::Recalculate(NQRecalcManager*, int) {
    QELDesignContext& c = GetContext();
    if (DesignChanged()) {
        // kDisabled is set or cleared only on a design change, and the Data Format row is hidden
        // while the object is disabled.
        const bool txOnly = IsLeftOutOfDesign();
        m_flags = txOnly ? (m_flags | kDisabled) : (m_flags & ~kDisabled);
        m_dataFormat.ShowRow(!txOnly);
    }
    // A packet format that is off (a transmitter-only design) leaves its drawing alone.
    const int mode = IsDisabled() ? kLabelLeftAlone : kLabelShown;
    SetLabelModes([mode](const ELLabelRow&) { return mode; });
    if (IsDisabled()) {
        // The power budget reads the sync bits of a design that sends no sync word to a receiver.
        m_syncBits = 0;
        m_figures = ComputeFigures();
        return;
    }

    // A Freq Offset the user typed is kept; otherwise it is calculated. Example at 433.92 MHz: a
    // 20 ppm rating gives 433.92e6 · 2 · 20 / 1e6 = 17356.8 Hz, while board errors of +5 and -3
    // ppm give |433.92e6 · 8 / 1e6| = 3471.36 Hz.
    if (!m_freqOffset.HasFlag(ELD_USER_VALUE)) {
        const double f = m_channel.Get().GetFrequency();
        m_freqOffset.SetCalculatedValue(
            m_boardCrystals ? std::fabs(f * (m_boardCrystals->first - m_boardCrystals->second) / 1e6)
                            : CrystalFrequencyOffset(f, m_crystal.Get().GetStability()));
    }

    const ELOSync& sync = m_sync.Get();
    // With detection off, no sync bits count toward the packet or its figures.
    m_syncBits = sync.DetectionOn() ? sync.WordLength() : 0;
    // Lengths are truncated for the labels: 16.7 shows as "16 bits", and a value outside int shows
    // as 0.
    m_preambleLabel.SetText(Format("%d bits", TruncatedInt(m_preambleLen.Value())).c_str());
    m_payloadLabel.SetText(Format("%d bits", TruncatedInt(m_payloadBits.Value())).c_str());
    m_crcLabel.SetText(Format("%d bits", TruncatedInt(m_checksumBits.Value())).c_str());
    m_syncLabel.SetText(Format("%d bits", m_syncBits).c_str());

    // The figures are stored before the data-rate check throws, so a non-positive rate leaves the
    // duration empty and the error analysis writes nothing.
    m_figures = ComputeFigures();
    if (!(c.GetSettings().dataRate > 0)) throw XRecalc(0, "\"Data Rate\" must be greater than 0");
}

PacketFigures ELOPacketFormat::ComputeFigures() const {
    PacketFigures f;
    const double rate = GetContext().GetSettings().dataRate;
    if (rate > 0) f.duration = PacketDuration(TotalBits(), rate);
    const double p = m_analysisBER.Value();
    // The bits at risk are the truncated checksum and payload lengths. Example: 16 + 32 = 48 bits
    // at a BER of 0.001 give 0.999^48, about 0.9531.
    f.errorFree =
        ErrorFreeProbability(p, TruncatedInt(m_checksumBits.Value()) + TruncatedInt(m_payloadBits.Value()));
    // With no sync bits, which includes a disabled object, both sync figures stay empty.
    if (m_syncBits > 0) {
        f.syncDetection = m_sync.Get().DetectionProbability(p);
        f.syncAndErrorFree = f.errorFree * *f.syncDetection;
    }
    return f;
}

// Returns 1 when the requested result was produced, and 0 for an index the object does not have.
int ELOPacketFormat::ComputeResult(NQResult* result, int) {
    switch (result->m_index) {
    case kSchematic:
        m_schematic.m_text = "PacketFormat";
        return 1;
    case kErrorAnalysis:
        return WriteErrorAnalysis();
    case kAFCResults:
        return WriteAFCNote();
    default:
        return 0;
    }
}

// The version is not used; the flags are carried so the disabled state survives storing and
// loading.
void ELOPacketFormat::SerializeLeadingFields(Archive& ar, WORD) {
    if (ar.IsStoring())
        ar << m_flags;
    else
        ar >> m_flags;
}
