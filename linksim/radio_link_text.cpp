/*
 * Writes the "LinkCalc" text from the figures the last Recalculate cached. The level, path loss
 * and sensitivity are formatted here in engineering notation, while the antenna gains and the two
 * margins reuse texts already formatted elsewhere.
 */
#include "linksim/radio_link.h"

#include "core/numbers/eng_numbers.h"
#include "platform/format.h"

#include <string>

int ELORadioLink::WriteLinkBudget() {
    NQFormattedTextResult& t = m_linkCalc;
    t.m_lines.dimension(12);
    auto number = [](double x, const char* unit) {
        std::string s;
        FormatEngineering(s, unit, FE_KEEP_DIGITS, x, 1);
        return s;
    };
    t.SetBoldLine(0, "Link Budget", 0);
    t.SetLine(1, Format("Average Tx Power\t%s", number(m_txLevel, "dBm").c_str()).c_str(), 0);
    // The gain comes from the diagram label Recalculate filled, so it reads as the transmitter
    // formatted it.
    t.SetLine(2, Format("Tx Antenna Gain\t%s", m_txAntGainLabel.GetText().c_str()).c_str(), 0);
    t.SetLine(3, Format("Path Loss\t%s", number(m_pathLoss, "dB").c_str()).c_str(), 0);
    t.SetLine(4, Format("Rx Antenna Gain\t%s", m_rxAntGainLabel.GetText().c_str()).c_str(), 0);
    t.SetLine(5, Format("Rx Sensitivity\t%s", number(m_sensitivity, "dBm").c_str()).c_str(), 0);
    t.SetLine(6, Format("Fade margin\t%s", m_fadeMargin.NQStringSource::GetText().c_str()).c_str(), 0);
    t.SetBoldLine(7, Format("Link margin\t%s", m_linkMargin.NQStringSource::GetText().c_str()).c_str(), 0);
    return 1;
}
