#pragma once
// Chip and VCO short forms: the summary of a chip that the new-design wizard
// lists, links to and matches against a wanted band without loading the
// chip's full data, and the matching itself.

#include "core/containers.h"
#include "platform/archive.h"
#include "platform/service_scope.h"

#include <cstdint>
#include <memory>
#include <string>

class PLLContext;

// Opens a web page ("http://" and the address) in the user's browser; the
// views install one. Returns whether a page was opened.
class IWebPageOpener {
public:
    virtual ~IWebPageOpener() = default;
    virtual bool OpenWebPage(const std::string& address) = 0;
};
// The process's opener (none until the views install one with ScopedWebPageOpener).
IWebPageOpener* GetWebPageOpener();
void SetWebPageOpener(IWebPageOpener* opener);
using ScopedWebPageOpener = ServiceScope<IWebPageOpener, &GetWebPageOpener, &SetWebPageOpener>;

// The link-column interface of a row of the wizard's chip lists.
class ListCtrlRowExtras {
public:
    virtual ~ListCtrlRowExtras() = default;
    virtual bool IsLinkCell(int column) { return HasLink(column); }
    virtual std::string GetLinkText(int) { return {}; }
    virtual bool HasLink(int) { return false; }
    virtual bool OpenLink(int) { return false; }
};

// One prescaler of a chip with the N range it allows; stored raw, 24 bytes.
struct PrescalerConfig {
    std::int32_t prescaler = 1;
    std::int32_t minNA = 1;
    std::int32_t minNB = 1;
    std::int32_t maxN = 0;
    double extra = 0.0; // prescaler frequency limit, Hz; not used by the matching

    std::int32_t MinN() const { return minNA > minNB ? minNA : minNB; }
};

// ShortformMatch flags.
constexpr std::int32_t SFM_SINGLE = 0x1;          // no divider choice
constexpr std::int32_t SFM_DIVIDER_IN_LOOP = 0x2; // the PLL runs at divider x RF
constexpr std::int32_t SFM_PRESCALER_FOUND = 0x4;
constexpr std::int32_t SFM_OPTIONAL_MODE = 0x20; // found with the VCO's optional-mode bit

// One way in which a chip covers the wanted band.
struct ShortformMatch {
    std::int32_t flags = 0;
    std::int32_t vcoDivider = 1;
    std::int32_t result = 0;
    std::int32_t prescaler = 0;
    std::int32_t spare1 = 0;
    double pdFrequency = 0.0; // Hz
    double spare2 = 0.0;
    double extInductance = -1.0; // H; -1 when none is needed
    std::int32_t spare3[2] = {};
};

// PLLChipShortform flags.
constexpr std::int32_t SF_MIN_RF_GIVEN = 0x1;
constexpr std::int32_t SF_MAX_RF_GIVEN = 0x2;
constexpr std::int32_t SF_MAX_REF_GIVEN = 0x4;
constexpr std::int32_t SF_PRESCALER_LIMIT_GIVEN = 0x8;
constexpr std::int32_t SF_MAX_PD_GIVEN = 0x10;
constexpr std::int32_t SF_FOM_GIVEN = 0x20;
constexpr std::int32_t SF_N_BITS_GIVEN = 0x40;
constexpr std::int32_t SF_MAX_R_GIVEN = 0x80;
constexpr std::int32_t SF_PRESCALER_GIVEN = 0x100;
constexpr std::int32_t SF_MIN_NB_GIVEN = 0x200;
constexpr std::int32_t SF_MIN_NA_GIVEN = 0x400;
constexpr std::int32_t SF_MIN_R_GIVEN = 0x20000;
constexpr std::int32_t SF_REFERENCE_DOUBLER = 0x40000;
// The VCO output divider may stay outside the loop / may sit inside it.
constexpr std::int32_t SF_DIVIDER_OUTSIDE_LOOP = 0x200000;
constexpr std::int32_t SF_DIVIDER_INSIDE_LOOP = 0x400000;

// VCOShortform external-inductor mode: low byte 1 formula, 2 table; and the
// bit that says the VCO also works without the inductor.
constexpr std::int32_t VSF_LEXT_FORMULA = 1;
constexpr std::int32_t VSF_LEXT_TABLE = 2;
constexpr std::int32_t VSF_LEXT_OPTIONAL = 0x100;
// VCOShortform kind bits.
constexpr std::int32_t VSF_RESONATOR = 0x2;
constexpr std::int32_t VSF_PULLABLE = 0x100;
// Match flags of the last band match: low byte the divider index.
constexpr std::int32_t VSF_MATCH_NO_LIST = 0x100;
constexpr std::int32_t VSF_MATCH_OPTIONAL = 0x200;

class VCOShortform : public ListCtrlRowExtras {
public:
    struct TuningRange {
        double lower = 0.0; // Hz
        double upper = 0.0; // Hz
    };
    struct LextRange {
        double sensitivity = 0.0;
        double minFrequency = 0.0;
        double maxFrequency = 0.0;
        double inductance = -1.0;
    };

    bool HasLink(int column) override;
    std::string GetLinkText(int column) override;
    bool OpenLink(int column) override;

    void Serialize(Archive& ar);

    // Whether the VCO covers the requirement's band, trying the dividers from
    // index start on; records the found inductance and match flags.
    bool MatchBand(int start, const PLLContext& req);
    double LextFrequencyFactor(double lext) const;
    // The external inductance that lets the VCO cover divider x lower to
    // divider x upper, or -1.
    double FindLext(int divider, double upper, double lower) const;
    LextRange RangeWithLext(double lext) const;

    std::int32_t flags = 0;
    std::string name;
    std::string texts[2];      // the second is the VCO's second link
    std::string webPage;       // without "http://"
    double minFrequency = 0.0; // Hz
    double maxFrequency = 0.0; // Hz
    double minVoltage = 0.0;   // V
    double maxVoltage = 0.0;   // V
    double sensitivity = 0.0;  // Hz/V
    double values[9] = {};
    std::string text;
    std::int32_t value = 0;
    std::int32_t inductorMode = 0;
    double internalInductance = 0.0; // H
    double nominalInductance = 0.0;  // H
    double minExtInductance = 0.0;   // H
    double maxExtInductance = 0.0;   // H
    std::int32_t kind = 0;
    // Resonator values (kind bit 0x2): centre frequency and tuning per volt
    // found by the band match, then the pulling range in ppm, then carried values.
    double resonator[6] = {};
    Vector<int> dividers;
    // Inductor table: external inductances (H, rising), then the minimum and
    // maximum frequency (Hz, falling) and the sensitivity at each.
    Vector<double> lextTable[4];
    Vector<TuningRange> tuningRanges;

    double foundInductance = -1.0;
    std::int32_t matchFlags = VSF_MATCH_NO_LIST;

    // Link columns, set by the list that shows the row.
    std::int32_t showSecondLink = 0;
    std::int32_t secondLinkColumn = -1;
    std::int32_t nameLinkColumn = -1;
    std::string nameLinkText;

private:
    const std::string* LinkOf(int column) const;
};

class PLLChipShortform : public ListCtrlRowExtras {
public:
    static constexpr int kMaxMatches = 12;

    PLLChipShortform() = default;
    PLLChipShortform(const PLLChipShortform&) = delete;
    PLLChipShortform& operator=(const PLLChipShortform&) = delete;

    bool HasLink(int column) override;
    std::string GetLinkText(int column) override;
    bool OpenLink(int column) override;

    void Serialize(Archive& ar);

    const std::string& ChipName() const { return texts[1]; }

    // Whether the chip can serve the requirement; fills the matches.
    bool MeetsRequirements(const PLLContext& req);
    int MatchPrescaler(const PLLContext& req, ShortformMatch& match) const;
    // Highest PD frequency up to limit reachable from crystal c through the R
    // divider (and the doubler when the chip has one); 0 when none.
    double ReachablePDFrequency(double crystal, double limit) const;

    std::int32_t flags = 0;
    std::int32_t shortformWord = 0;
    // Short-form text 1, the chip name, short-form text 2 (the second link).
    std::string texts[3];
    std::int32_t secondLinkFlag = 0;
    std::string webPage; // without "http://"
    std::string furtherText;
    std::int32_t fractionalN = 0;
    std::int32_t hasVCO = 0;
    double minRFFrequency = 0.0;     // Hz
    double maxRFFrequency = 0.0;     // Hz
    double maxRefFrequency = 0.0;    // Hz
    double prescalerFreqLimit = 0.0; // Hz
    double maxPDFrequency = 0.0;     // Hz
    double phaseNoiseFOM = 0.0;      // dBc/Hz
    std::int32_t nCounterBits = 0;
    std::int32_t minR = 1;
    std::int32_t maxR = 2147483647;
    std::int32_t fractionalValue = 0;
    std::int32_t fracModulus = 0;
    Vector<PrescalerConfig> prescalers;
    Vector<int> fixedChannels;
    double shortformValues[4] = {};
    std::unique_ptr<VCOShortform> vco;

    ShortformMatch matches[kMaxMatches];
    int matchCount = 0;
};
