#include "linksim/packet_format.h"

#include "chipdata/design_context.h"
#include "core/exceptions.h"
#include "core/numbers/eng_numbers.h"
#include "linksim/link_common.h"
#include "linksim/link_seams.h"
#include "linksim/sync.h"
#include "platform/format.h"
#include "synth/channel_frequency.h"
#include "synth/crystal_osc.h"

namespace {
const char* const kDiagramPath = "PACKET_FORMAT.Schematic";
} // namespace

double PacketDuration(double bits, double dataRate) {
    return bits / dataRate;
}

std::string SyncDetectionLine(double probability) {
    return probability > 0.999 ? Format("  Probability of Sync Detection      %.5f", probability)
                               : Format("  Probability of Sync Detection      %.4f", probability);
}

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
}

void ELOPacketFormat::ConfigureParameters() {
    m_freqOffset.ModifyFlags(0, ELD_LINKABLE);
    m_freqOffset.SetIconFlags(m_freqOffset.GetIconFlags() | ELD_ICON_LINK);
    m_freqOffset.UpdateIcon();
}

double ELOPacketFormat::TotalBits() const {
    return m_preambleLen.Value() + m_payloadBits.Value() + m_checksumBits.Value() + m_syncBits;
}

void ELOPacketFormat::BindLabels() {
    IResultDiagram* diagram = m_pDiagrams ? m_pDiagrams->FindResultDiagram(kDiagramPath) : nullptr;
    if (!diagram) return;
    // A diagram on another worksheet counts as a reload of its own.
    if (diagram == m_pBoundDiagram && diagram->GetReloadCount() == m_reloadCount) return;
    const std::pair<const char*, NQStringSource*> labels[] = {{"Preamble", &m_preambleLabel},
                                                              {"Sync Word", &m_syncLabel},
                                                              {"Payload", &m_payloadLabel},
                                                              {"CRC", &m_crcLabel}};
    for (const auto& [name, source] : labels)
        if (ELStringView* view = diagram->LinkComponent(name, 1)) source->AttachView(view);
    m_pBoundDiagram = diagram;
    m_reloadCount = diagram->GetReloadCount();
}

void ELOPacketFormat::Recalculate(NQRecalcManager*, int) {
    QELDesignContext& c = GetContext();
    if (DesignChanged()) {
        const bool txOnly = c.GetSettings().IsTransmitterOnly();
        m_flags = txOnly ? (m_flags | kDisabled) : (m_flags & ~kDisabled);
        ShowObjectRow(m_dataFormat, !txOnly);
    }
    if (IsDisabled()) {
        // The power budget reads the sync bits of a design that sends no sync word to a receiver.
        m_syncBits = 0;
        return;
    }
    BindLabels();

    if (!m_freqOffset.HasFlag(ELD_USER_VALUE))
        m_freqOffset.SetCalculatedValue(
            CrystalFrequencyOffset(m_channel.Get().GetFrequency(), m_crystal.Get().GetStability()));

    const ELOSync& sync = m_sync.Get();
    m_syncBits = sync.DetectionOn() ? sync.WordLength() : 0;
    m_preambleLabel.SetText(Format("%d bits", TruncatedInt(m_preambleLen.Value())).c_str());
    m_payloadLabel.SetText(Format("%d bits", TruncatedInt(m_payloadBits.Value())).c_str());
    m_crcLabel.SetText(Format("%d bits", TruncatedInt(m_checksumBits.Value())).c_str());
    m_syncLabel.SetText(Format("%d bits", m_syncBits).c_str());

    if (!(c.GetSettings().dataRate > 0)) throw XRecalc(0, "\"Data Rate\" must be greater than 0");
}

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

int ELOPacketFormat::WriteErrorAnalysis() {
    NQFormattedTextResult& t = m_errorAnalysis;
    t.m_lines.dimension(kTextLines);
    for (NQTextLine& line : t.m_lines)
        line.text.clear();
    const double rate = GetContext().GetSettings().dataRate;
    if (!(rate > 0)) return 0;
    const double p = m_analysisBER.Value();

    std::string duration;
    FormatEngineering(duration, "s", FE_SI_PREFIX, PacketDuration(TotalBits(), rate), 3);
    t.SetBoldLine(0, Format("Total Packet Duration = %s", duration.c_str()).c_str(), 0.5);
    t.SetBoldLine(
        1, Format("Error Analysis at BER = %s", m_analysisBER.NQStringSource::GetText().c_str()).c_str(), 0);
    int line = 2;
    double detection = 1.0;
    const bool withSync = m_syncBits > 0;
    if (withSync) {
        detection = m_sync.Get().DetectionProbability(p);
        t.SetLine(line++, SyncDetectionLine(detection).c_str(), 0);
    }
    const int n = TruncatedInt(m_checksumBits.Value()) + TruncatedInt(m_payloadBits.Value());
    const double ok = ErrorFreeProbability(p, n);
    t.SetLine(line++, Format("  Probability of Error Free payload and CRC      %.4f", ok).c_str(), 0);
    if (withSync) {
        t.SetLine(line++, "  Probability of Sync Detection,", 0);
        t.SetLine(line, Format("    Error Free Payload and CRC      %.4f", ok * detection).c_str(), 0);
    }
    return 1;
}

int ELOPacketFormat::WriteAFCNote() {
    NQFormattedTextResult& t = m_afcResults;
    t.m_lines.dimension(kTextLines);
    for (NQTextLine& line : t.m_lines)
        line.text.clear();
    t.SetBoldLine(0, "AFC Analysis", 0);
    t.SetLine(
        1,
        Format("  Total Frequency Offset from Tx and Rx:  %s", m_freqOffset.NQStringSource::GetText().c_str())
            .c_str(),
        0);
    t.SetLine(2, "  Some form of AFC IS / ISN'T recommended TBA", 0);
    t.SetLine(3, "  To use internal AFC you need a preamble length of TBA bits", 0);
    t.SetLine(4, "", 0);
    t.SetBoldLine(5, "Clock recovery Synchronisation", 0);
    t.SetLine(6, "  The minimum recommended preamble length is TBA bits", 0);
    return 1;
}

void ELOPacketFormat::SerializeLeadingFields(Archive& ar, WORD) {
    if (ar.IsStoring())
        ar << m_flags;
    else
        ar >> m_flags;
}
