/*
 * Writes the pass's false-detection figures into the "ProbResults" text: a bold heading, then one
 * line for each number of errors allowed, zero to three.
 */
#include "linksim/sync.h"

#include "platform/format.h"

int ELOSync::WriteFalseDetection() {
    NQFormattedTextResult& t = m_probResults;
    // The sixth line stays blank; clearing every line first drops the text of an earlier pass.
    t.m_lines.dimension(6);
    for (NQTextLine& line : t.m_lines)
        line.text.clear();
    t.SetBoldLine(0, "Probability of False Positive (Random data)", 0);
    const char* formats[] = {"  P(false) no errors allowed = %.2e", "  P(false)  1 error allowed =  %.2e",
                             "  P(false)  2 errors allowed = %.2e", "  P(false)  3 errors allowed = %.2e"};
    for (int e = 0; e <= kMaxSyncErrors; ++e)
        t.SetLine(1 + e, Format(formats[e], m_figures.falseDetection[e]).c_str(), 0);
    return 1;
}
