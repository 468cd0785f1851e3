/*
 * Writes the packet format's two text results from the figures of the last recalculation and the
 * parameters' displayed texts. Each writer sizes the result to kTextLines lines and blanks them
 * all first, so a shorter report leaves none of an earlier one behind. The error analysis lists
 * only the figures that are present; the AFC note shows the Freq Offset text among fixed lines.
 */
#include "linksim/packet_format.h"

#include "core/numbers/eng_numbers.h"
#include "platform/format.h"

#include <string>

std::string SyncDetectionLine(double probability) {
    // Example: 0.99995 prints as 0.99995, not as 1.0000; exactly 0.999 is not above the threshold
    // and prints as 0.9990.
    return probability > 0.999 ? Format("  Probability of Sync Detection      %.5f", probability)
                               : Format("  Probability of Sync Detection      %.4f", probability);
}

int ELOPacketFormat::WriteErrorAnalysis() {
    NQFormattedTextResult& t = m_errorAnalysis;
    t.m_lines.dimension(kTextLines);
    for (NQTextLine& line : t.m_lines)
        line.text.clear();
    const PacketFigures& f = m_figures;
    // Without a duration (no positive data rate) the result is left blank and 0 is returned.
    if (!f.duration) return 0;

    std::string duration;
    FormatEngineering(duration, "s", FE_SI_PREFIX, *f.duration, 3);
    t.SetBoldLine(0, Format("Total Packet Duration = %s", duration.c_str()).c_str(), 0.5);
    t.SetBoldLine(
        1, Format("Error Analysis at BER = %s", m_analysisBER.NQStringSource::GetText().c_str()).c_str(), 0);
    int line = 2;
    if (f.syncDetection) t.SetLine(line++, SyncDetectionLine(*f.syncDetection).c_str(), 0);
    t.SetLine(line++, Format("  Probability of Error Free payload and CRC      %.4f", f.errorFree).c_str(),
              0);
    if (f.syncAndErrorFree) {
        t.SetLine(line++, "  Probability of Sync Detection,", 0);
        t.SetLine(line, Format("    Error Free Payload and CRC      %.4f", *f.syncAndErrorFree).c_str(), 0);
    }
    return 1;
}

int ELOPacketFormat::WriteAFCNote() {
    NQFormattedTextResult& t = m_afcResults;
    t.m_lines.dimension(kTextLines);
    for (NQTextLine& line : t.m_lines)
        line.text.clear();
    t.SetBoldLine(0, "AFC Analysis", 0);
    // The offset appears as Freq Offset's displayed text, so it keeps the parameter's own units
    // and format.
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
