/*
 * Holds short descriptions of PLL chips and their VCOs, reads and writes them as versioned
 * records, and opens their web addresses through an opener installed with SetWebPageOpener.
 * PLLChipShortform::MeetsRequirements screens a chip against a PLLContext. It checks the
 * fractional-N setting and the band limits, then calls VCOShortform::MatchBand repeatedly to find
 * each VCO divider (and external inductance) that brings the band into the VCO's range. Finally
 * MatchPrescaler keeps only the matches where a prescaler row reaches the band's top at an
 * attainable phase-detector frequency. MatchBand passes each result back through the VCO's
 * foundInductance and matchFlags; the chip keeps its results in matches and matchCount.
 */
#include "chipdata/chip_shortform.h"

#include "chipdata/pll_context.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// Null until SetWebPageOpener is called; while it is null, no link opens.
IWebPageOpener* g_webPageOpener = nullptr;

// The band to be covered: first and last channel centre, divided by the
// requirement's divider when it asks for that.
void BandOf(const PLLContext& req, double& lower, double& upper) {
    lower = req.lowerFrequency;
    upper = req.upperFrequency;
    if (req.flags & PLLREQ_DIVIDE_BAND) {
        // For example, 2400 to 2500 MHz with divider 2 becomes 1200 to 1250 MHz.
        lower /= req.divider;
        upper /= req.divider;
    }
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Each char is cast to unsigned char because std::tolower is undefined for negative
               // values other than EOF.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool OpenAddress(const std::string& address) {
    // Fails without an address or without an installed opener.
    if (address.empty() || !g_webPageOpener) return false;
    return g_webPageOpener->OpenWebPage(address);
}

// One loop serves both directions; v must hold n values.
void SerializeDoubles(Archive& ar, double* v, int n) {
    for (int i = 0; i < n; ++i) {
        if (ar.IsStoring())
            ar << v[i];
        else
            ar >> v[i];
    }
}

// Count of a raw row table; checked against the bytes left before anything is allocated.
int ReadRowCount(Archive& ar, std::size_t rowBytes) {
    std::int32_t n = 0;
    ar >> n;
    // A negative count would turn into a huge size_t in the byte check, so it is refused first.
    if (n < 0) ar.ThrowCorrupt("negative row count");
    ar.CheckAvailable(static_cast<std::size_t>(n), rowBytes);
    return n;
}

// Equal x0 and x1 give y0 instead of a division by zero. For example, x = 1.5 between (1, 10) and
// (2, 20) gives 15.
double Interpolate(double x, double x0, double x1, double y0, double y1) {
    if (x1 == x0) return y0;
    return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

} // namespace

IWebPageOpener* GetWebPageOpener() {
    return g_webPageOpener;
}

void SetWebPageOpener(IWebPageOpener* opener) {
    g_webPageOpener = opener;
}

// ---------------------------------------------------------------- VCOShortform

const std::string* VCOShortform::LinkOf(int column) const {
    // Column 0 links only to webPage; any other column can link only to texts[1].
    if (column == 0) return webPage.empty() ? nullptr : &webPage;
    if (texts[1].empty()) return nullptr;
    // texts[1] appears either at secondLinkColumn when showSecondLink is set, or at nameLinkColumn
    // when name equals nameLinkText ignoring case.
    if (showSecondLink && column == secondLinkColumn) return &texts[1];
    if (column == nameLinkColumn && EqualNoCase(name, nameLinkText)) return &texts[1];
    return nullptr;
}

bool VCOShortform::HasLink(int column) {
    return LinkOf(column) != nullptr;
}

std::string VCOShortform::GetLinkText(int column) {
    const std::string* link = LinkOf(column);
    return link ? "http://" + *link : std::string();
}

bool VCOShortform::OpenLink(int column) {
    const std::string* link = LinkOf(column);
    return link && OpenAddress(*link);
}

void VCOShortform::Serialize(Archive& ar) {
    // Storing always writes version 4. Loading overwrites this with the stored version, which
    // decides which fields follow.
    WORD version = 4;
    if (ar.IsStoring()) {
        ar << version << flags << name << texts[0] << texts[1] << webPage;
        ar << minFrequency << maxFrequency << minVoltage << maxVoltage << sensitivity;
        SerializeDoubles(ar, values, 9);
        ar << text << value << inductorMode;
        ar << internalInductance << nominalInductance << minExtInductance << maxExtInductance;
        ar << kind;
        // Resonator values are present only when the kind bit is set, so kind must be read before
        // them.
        if (kind & VSF_RESONATOR) SerializeDoubles(ar, resonator, 6);
        dividers.Serialize(ar);
        for (auto& column : lextTable)
            column.Serialize(ar);
        ar << static_cast<std::int32_t>(tuningRanges.count);
        for (const TuningRange& r : tuningRanges)
            ar << r.lower << r.upper;
        return;
    }
    ar >> version >> flags >> name >> texts[0] >> texts[1] >> webPage;
    ar >> minFrequency >> maxFrequency >> minVoltage >> maxVoltage >> sensitivity;
    SerializeDoubles(ar, values, 9);
    ar >> text >> value;
    // A version 1 record has no inductor data, divider list, table or tuning ranges, so those
    // members keep whatever they held.
    if (version >= 2) {
        ar >> inductorMode;
        ar >> internalInductance >> nominalInductance >> minExtInductance >> maxExtInductance;
    }
    if (version >= 4) {
        ar >> kind;
        if (kind & VSF_RESONATOR) SerializeDoubles(ar, resonator, 6);
    }
    if (version >= 2) {
        dividers.Serialize(ar);
        for (auto& column : lextTable)
            column.Serialize(ar);
    }
    if (version >= 3) {
        // Each tuning range is two doubles, 16 bytes, which bounds the count.
        const int n = ReadRowCount(ar, 16);
        tuningRanges.dimension(n);
        for (TuningRange& r : tuningRanges)
            ar >> r.lower >> r.upper;
    }
    // Match results from an earlier use are reset so that they do not survive the load.
    if (version >= 2) {
        foundInductance = -1.0;
        matchFlags = VSF_MATCH_NO_LIST;
    }
}

// Finds the first way, from divider index start onward, that the VCO covers the band multiplied by
// a divider: directly, or with an external inductor. foundInductance then holds the inductor, or
// -1 if none is needed. When a divider list exists, matchFlags' low byte holds the divider index;
// otherwise it stays VSF_MATCH_NO_LIST.
bool VCOShortform::MatchBand(int start, const PLLContext& req) {
    foundInductance = -1.0;
    matchFlags = VSF_MATCH_NO_LIST;
    const double lower = req.lowerFrequency;
    const double upper = req.upperFrequency;
    // The negated comparisons also reject NaN.
    if (!(lower > 0) || !(upper > 0)) return false;
    const int listCount = dividers.count;
    // A start past the end of the list means every divider has been tried.
    if (listCount > 0 && start >= listCount) return false;

    if (kind & VSF_RESONATOR) {
        if (kind & VSF_PULLABLE) {
            double f = lower;
            if (!(req.flags & PLLREQ_SINGLE_CHANNEL)) {
                // Half the band's width relative to its centre, in ppm, against the pulling range.
                if ((upper - lower) * 1000000.0 / (lower + upper) > resonator[2]) return false;
                f = (lower + upper) / 2;
            }
            if (f < minFrequency || f > maxFrequency) return false;
            // The record itself is changed: resonator[0] and resonator[1] take the tuned frequency
            // and f × sensitivity / 1e6.
            resonator[0] = f;
            resonator[1] = f * sensitivity * 0.000001;
            return true;
        }
        return upper <= maxFrequency && lower >= minFrequency;
    }

    // The low byte selects the inductor mode; higher bits such as VSF_LEXT_OPTIONAL are flags.
    const int mode = inductorMode & 0xff;
    // Without a divider list the loop runs once with divider 1. With a list it stops at the end of
    // the list or at the first entry below 1.
    for (int i = start;; ++i) {
        int d = 1;
        if (listCount == 0) {
            if (i > start) break;
        } else {
            if (i >= listCount || dividers[i] < 1) break;
            d = dividers[i];
        }
        const double L = d * lower;
        const double U = d * upper;
        // With no inductor mode, or an optional one, the band is tried first without an inductor.
        if (mode == 0 || (inductorMode & VSF_LEXT_OPTIONAL)) {
            bool fits = false;
            if (tuningRanges.count > 0) {
                // Any single tuning range that holds the whole scaled band is enough; without
                // ranges, the VCO's minimum and maximum frequency are used.
                for (const TuningRange& r : tuningRanges)
                    if (L >= r.lower && U <= r.upper) fits = true;
            } else {
                fits = L >= minFrequency && U <= maxFrequency;
            }
            if (fits) {
                foundInductance = -1.0;
                if (listCount > 0)
                    matchFlags = i | ((inductorMode & VSF_LEXT_OPTIONAL) ? VSF_MATCH_OPTIONAL : 0);
                return true;
            }
        }
        // L × max ≥ U × min means the band's ratio U/L is no wider than the VCO's max/min ratio,
        // without which no inductance can work. For example, a 1 to 2 GHz VCO can never cover 1 to
        // 2.5 GHz.
        if ((mode == VSF_LEXT_FORMULA && L * maxFrequency >= U * minFrequency) || mode == VSF_LEXT_TABLE) {
            const double x = FindLext(d, upper, lower);
            if (x > 0) {
                foundInductance = x;
                if (listCount > 0) matchFlags = i;
                return true;
            }
        }
    }
    return false;
}

// The factor by which the VCO's frequencies scale when lext is fitted. For example, with the
// formula, 10 nH nominal and internal inductance and 30 nH lext give sqrt(20 / 40) ≈ 0.707.
double VCOShortform::LextFrequencyFactor(double lext) const {
    switch (inductorMode & 0xff) {
    case VSF_LEXT_FORMULA:
        return std::sqrt((nominalInductance + internalInductance) / (internalInductance + lext));
    case VSF_LEXT_TABLE:
        return std::sqrt(internalInductance / (internalInductance + lext));
    default:
        return 1.0;
    }
}

double VCOShortform::FindLext(int divider, double upper, double lower) const {
    const double dL = divider * lower;
    const double dU = divider * upper;
    const int mode = inductorMode & 0xff;
    if (mode == VSF_LEXT_FORMULA) {
        // f = f0 sqrt((L0 + Lint) / (Lint + Lext)): a brings the lowest
        // frequency down to dL, b is the most that keeps the highest at dU.
        const double tank = nominalInductance + internalInductance;
        // A larger Lext lowers every frequency, so a is the smallest Lext that brings the lowest
        // frequency to dL and b the largest that keeps the highest at dU. For example, tank 20,
        // internal 10, minimum 1 GHz and dL 0.5 GHz give a = 20 × 4 − 10 = 70. The result is the
        // middle of [a, b] when that interval is not empty and meets the allowed external range.
        const double a = tank * minFrequency * minFrequency / (dL * dL) - internalInductance;
        const double b = tank * maxFrequency * maxFrequency / (dU * dU) - internalInductance;
        if (a <= b && a <= maxExtInductance && b >= minExtInductance) return (a + b) / 2;
        return -1.0;
    }
    if (mode != VSF_LEXT_TABLE) return -1.0;

    const Vector<double>& ind = lextTable[0];
    const Vector<double>& fmin = lextTable[1];
    const Vector<double>& fmax = lextTable[2];
    // Only rows present in all three columns count; fewer than two leave nothing to interpolate
    // between.
    const int n = std::min({ind.count, fmin.count, fmax.count});
    if (n < 2) return -1.0;
    // The checks treat inductance as rising down the table with both frequencies falling, so the
    // last row has the lowest minimum and the first row the highest maximum.
    if (dL < fmin[n - 1] || dU > fmax[0]) return -1.0;

    // Largest inductance whose highest frequency still reaches dU.
    double lMax = ind[0];
    // If even the largest inductance keeps the highest frequency above dU, that inductance is the
    // bound.
    if (dU < fmax[n - 1]) {
        lMax = ind[n - 1];
    } else {
        // Otherwise the bound is interpolated between the last row whose maximum reaches dU and
        // the next row.
        for (int i = 0; i + 1 < n; ++i) {
            if (fmax[i + 1] < dU) {
                lMax = Interpolate(dU, fmax[i], fmax[i + 1], ind[i], ind[i + 1]);
                break;
            }
        }
    }
    // Smallest inductance whose lowest frequency comes down to dL.
    double lMin = ind[n - 1];
    // If even the smallest inductance brings the lowest frequency below dL, any inductance does.
    if (dL > fmin[0]) {
        lMin = ind[0];
    } else {
        // Searches from the top for the last row whose minimum is still above dL and interpolates
        // toward the next row.
        for (int i = n - 2; i >= 0; --i) {
            if (fmin[i] > dL) {
                lMin = Interpolate(dL, fmin[i], fmin[i + 1], ind[i], ind[i + 1]);
                break;
            }
        }
    }
    // Returns the middle of the workable inductances; an empty range gives -1.
    if (lMin < lMax) return (lMin + lMax) / 2;
    return -1.0;
}

// Gives the VCO's range and sensitivity with lext fitted. Without an inductor mode, or with lext
// outside the table, it returns a default LextRange.
VCOShortform::LextRange VCOShortform::RangeWithLext(double lext) const {
    LextRange r;
    const int mode = inductorMode & 0xff;
    if (mode == VSF_LEXT_FORMULA) {
        const double k = LextFrequencyFactor(lext);
        r.sensitivity = k * sensitivity;
        r.minFrequency = k * minFrequency;
        r.maxFrequency = k * maxFrequency;
        r.inductance = lext;
        return r;
    }
    if (mode != VSF_LEXT_TABLE) return r;
    const Vector<double>& ind = lextTable[0];
    const int n = std::min({ind.count, lextTable[1].count, lextTable[2].count});
    // lext must lie in [ind[0], ind[n−1]); the top end is excluded.
    if (n < 2 || !(lext >= ind[0] && lext < ind[n - 1])) return r;
    int i = 0;
    // Picks the segment that holds lext; i stops at n − 2, so i + 1 stays a valid row.
    while (i + 2 < n && lext >= ind[i + 1])
        ++i;
    r.minFrequency = Interpolate(lext, ind[i], ind[i + 1], lextTable[1][i], lextTable[1][i + 1]);
    r.maxFrequency = Interpolate(lext, ind[i], ind[i + 1], lextTable[2][i], lextTable[2][i + 1]);
    // The sensitivity column is used only when it has enough rows.
    if (lextTable[3].count >= n)
        r.sensitivity = Interpolate(lext, ind[i], ind[i + 1], lextTable[3][i], lextTable[3][i + 1]);
    r.inductance = lext;
    return r;
}

// ------------------------------------------------------------ PLLChipShortform

bool PLLChipShortform::HasLink(int column) {
    // Column 0 links to webPage, and column 1 links to texts[2] when secondLinkFlag is set.
    if (column == 0) return !webPage.empty();
    if (column == 1) return secondLinkFlag && !texts[2].empty();
    return false;
}

std::string PLLChipShortform::GetLinkText(int column) {
    if (!HasLink(column)) return {};
    return "http://" + (column == 0 ? webPage : texts[2]);
}

bool PLLChipShortform::OpenLink(int column) {
    if (!HasLink(column)) return false;
    return OpenAddress(column == 0 ? webPage : texts[2]);
}

void PLLChipShortform::Serialize(Archive& ar) {
    WORD version = 4;
    if (ar.IsStoring()) {
        ar << version << flags << shortformWord << texts[0] << texts[1] << texts[2];
        ar << webPage << furtherText << fractionalN << hasVCO;
        ar << minRFFrequency << maxRFFrequency << phaseNoiseFOM << maxRefFrequency << prescalerFreqLimit
           << maxPDFrequency;
        ar << nCounterBits << minR << maxR << fractionalValue << fracModulus;
        SerializeDoubles(ar, shortformValues, 4);
        ar << static_cast<std::int32_t>(prescalers.count);
        for (const PrescalerConfig& p : prescalers)
            ar << p.prescaler << p.minNA << p.minNB << p.maxN << p.extra;
        // A VCO record follows only when hasVCO is exactly 1; the object is created when needed.
        if (hasVCO == 1) {
            if (!vco) vco = std::make_unique<VCOShortform>();
            vco->Serialize(ar);
        }
        fixedChannels.Serialize(ar);
        return;
    }
    ar >> version >> flags >> shortformWord >> texts[0] >> texts[1] >> texts[2];
    ar >> webPage >> furtherText >> fractionalN >> hasVCO;
    ar >> minRFFrequency >> maxRFFrequency >> phaseNoiseFOM >> maxRefFrequency >> prescalerFreqLimit >>
        maxPDFrequency;
    ar >> nCounterBits >> minR;
    // Records before version 3 lack these three fields, which keep their current values.
    if (version >= 3) ar >> maxR >> fractionalValue >> fracModulus;
    SerializeDoubles(ar, shortformValues, 4);
    // Each prescaler row takes 24 bytes, which bounds the row count.
    const int rows = ReadRowCount(ar, 24);
    prescalers.dimension(rows);
    for (PrescalerConfig& p : prescalers)
        ar >> p.prescaler >> p.minNA >> p.minNB >> p.maxN >> p.extra;
    // A version 1 record holds no VCO even when hasVCO is 1.
    if (version >= 2 && hasVCO == 1) {
        if (!vco) vco = std::make_unique<VCOShortform>();
        vco->Serialize(ar);
    }
    if (version >= 4) fixedChannels.Serialize(ar);
}

// Returns the highest phase-detector frequency not above limit, reached by dividing the crystal
// (or twice the crystal, with a doubler) by an R from minR to maxR, or 0 if there is none. For
// example, a 10 MHz crystal with a 3 MHz limit gives R = 4, which is 2.5 MHz; with a doubler R = 7
// gives 20/7 ≈ 2.86 MHz, which wins if 7 ≤ maxR.
double PLLChipShortform::ReachablePDFrequency(double crystal, double limit) const {
    if (crystal > maxRefFrequency) return 0.0;
    const double r = std::max(std::ceil(crystal / limit), static_cast<double>(minR));
    const bool directValid = r <= maxR;
    const double direct = crystal / r;
    if (flags & SF_REFERENCE_DOUBLER) {
        const double r2 = std::max(std::ceil(2 * crystal / limit), static_cast<double>(minR));
        if (r2 <= maxR && (!directValid || 2 * crystal / r2 > direct)) return 2 * crystal / r2;
    }
    return directValid ? direct : 0.0;
}

int PLLChipShortform::MatchPrescaler(const PLLContext& req, ShortformMatch& match) const {
    match.flags &= ~0x100;
    double lo = 0.0;
    double hi = 0.0;
    BandOf(req, lo, hi);
    // With the VCO divider in the loop, the counters see the band multiplied by the divider.
    if (match.flags & SFM_DIVIDER_IN_LOOP) {
        lo *= match.vcoDivider;
        hi *= match.vcoDivider;
    }
    for (const PrescalerConfig& row : prescalers) {
        // The first row in table order that fits wins. For example, lo = 400 MHz and MinN = 64
        // give q = 6.25 MHz (below maxPDFrequency); with maxN = 100 this reaches 625 MHz, which is
        // at least a top of 450 MHz.
        const double q = std::min(lo / row.MinN(), maxPDFrequency);
        const double g =
            (req.flags & PLLREQ_FIXED_REFERENCE) ? ReachablePDFrequency(req.referenceFrequency, q) : q;
        if (g * row.maxN >= hi) {
            match.flags |= SFM_PRESCALER_FOUND;
            match.pdFrequency = g;
            match.prescaler = row.prescaler;
            return 1;
        }
    }
    return 0;
}

// Rebuilds matches for this requirement and reports whether any match is left.
bool PLLChipShortform::MeetsRequirements(const PLLContext& req) {
    matchCount = 0;
    // Only a fractionalRequired of exactly 1 asks for fractional-N, and the chip must agree either
    // way.
    const bool wantFractional = req.fractionalRequired == 1;
    if (wantFractional != (fractionalN != 0)) return false;
    if ((req.flags & PLLREQ_DIVIDE_BAND) && hasVCO) return false;
    if (!(req.flags & PLLREQ_SINGLE_CHANNEL) && fixedChannels.count > 0) return false;

    double lower = 0.0;
    double upper = 0.0;
    BandOf(req, lower, upper);
    if ((flags & SF_MAX_RF_GIVEN) && upper > maxRFFrequency) return false;
    if ((flags & SF_MIN_RF_GIVEN) && lower < minRFFrequency) return false;

    auto add = [this](std::int32_t matchFlags, int divider, double inductance) {
        ShortformMatch& m = matches[matchCount++];
        m = ShortformMatch();
        m.flags = matchFlags;
        m.vcoDivider = divider;
        m.extInductance = inductance;
    };

    if (!hasVCO || !vco) {
        add(SFM_SINGLE, 1, 0.0);
    } else {
        struct Candidate {
            int divider;
            double inductance;
            bool optional;
        };
        Candidate candidates[6];
        int found = 0;
        const bool hasList = vco->dividers.count > 0;
        // Calls MatchBand repeatedly, starting each time after the divider just found, and
        // collects at most 6 candidates; without a divider list there is only one attempt.
        for (int start = 0; found < 6 && vco->MatchBand(start, req);) {
            const int index = vco->matchFlags & 0xff;
            candidates[found++] = {hasList ? vco->dividers[index] : 1, vco->foundInductance,
                                   (vco->matchFlags & VSF_MATCH_OPTIONAL) != 0};
            if (!hasList) break;
            start = index + 1;
        }
        if (!hasList) {
            if (found > 0)
                add(SFM_SINGLE | (candidates[0].optional ? SFM_OPTIONAL_MODE : 0), 1,
                    candidates[0].inductance);
        } else {
            const bool outside = (flags & SF_DIVIDER_OUTSIDE_LOOP) != 0;
            const bool inside = (flags & SF_DIVIDER_INSIDE_LOOP) != 0;
            for (int i = 0; i < found; ++i) {
                const Candidate& c = candidates[i];
                const std::int32_t base = c.optional ? SFM_OPTIONAL_MODE : 0;
                // A divider only inside the loop gives an in-loop match. Both positions with a
                // divider above 1 give two matches. Otherwise the match has the divider outside
                // the loop.
                if (inside && !outside) {
                    add(base | SFM_DIVIDER_IN_LOOP, c.divider, c.inductance);
                } else if (inside && outside && c.divider > 1) {
                    add(base, c.divider, c.inductance);
                    add(base | SFM_DIVIDER_IN_LOOP, c.divider, c.inductance);
                } else {
                    add(base, c.divider, c.inductance);
                }
            }
        }
        if (matchCount == 0) return false;
    }

    if ((req.flags & PLLREQ_FIXED_REFERENCE) && (flags & SF_MAX_REF_GIVEN) &&
        req.referenceFrequency > maxRefFrequency) {
        matchCount = 0;
        return false;
    }

    // Compacts matches in place, keeping in their order only those that MatchPrescaler accepted.
    int kept = 0;
    for (int i = 0; i < matchCount; ++i) {
        matches[i].result = MatchPrescaler(req, matches[i]);
        if (matches[i].result) matches[kept++] = matches[i];
    }
    matchCount = kept;
    return matchCount > 0;
}
