#pragma once
// The link budget ("RADIO_LINK"): from the transmitter's radiated level and
// antenna gain, the receiver's antenna gain, sensitivity and filter loss,
// the carrier and a propagation model over the required range, the path
// loss and the margin left after a fade margin; the longest range with no
// margin left, the margin against distance, the "Link Budget" text and the
// labels of the link diagram.

#include "chipdata/design_object.h"
#include "chipdata/design_seams.h"
#include "chipdata/wiz_data.h"
#include "core/network/results.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"
#include "core/parameters/string_source.h"
#include "linksim/link_seams.h"

#include <cstdint>

// Propagation models ("Prop. Model" option ids).
enum PropagationModel : int { kFreeSpace = 1, kTwoRay = 2, kPathLossExponent = 3 };

constexpr double kSpeedOfLight = 3e8; // m/s, as the link budget has always used it

// Path "loss" in dB as a gain (negative for a loss); d, heights in m, f in Hz.
// Free space 20 log10(lambda / (4 pi d)); two ray: free space up to the
// crossover distance 4 pi ht hr / lambda, beyond it the plane-earth law
// 20 log10(ht hr / d^2), which equals free space there (nearer, the direct
// and the ground-reflected waves do not yet cancel, and the plane-earth law
// would rise above free space and become a gain); exponent n:
// 20 log10(lambda / (4 pi)) - 10 n log10(d).
double FreeSpacePathLoss(double f, double d);
double TwoRayCrossover(double f, double ht, double hr);
double TwoRayPathLoss(double f, double ht, double hr, double d);
double ExponentPathLoss(double f, double d, double n);

// The distance (m) at which the model's path loss is `allowed` dB (a loss
// of `allowed`, so the gain is -allowed): where a link with that much to
// spend has no margin left. Free space: lambda/(4 pi) 10^(allowed/20); two
// ray: the free-space distance while it lies within the crossover, beyond it
// sqrt(ht hr) 10^(allowed/40); exponent n: (lambda/(4 pi))^(2/n)
// 10^(allowed/(10 n)). NaN for an unknown model.
double RangeAtPathLoss(int model, double f, double ht, double hr, double n, double allowed);
class ELORadioLink : public ELObject {
public:
    enum Item : int {
        kPropModel = 1,
        kTxHeight = 2,
        kRxHeight = 3,
        kRange = 4,
        kFadeMargin = 5,
        kLinkMargin = 6,
        kExponent = 7,
        kRadioLink = 8,
        kMaxRange = 9
    };
    enum Option : int { kLinkSchematic = 1, kLinkCalc = 2, kLinkComments = 3, kMarginPlot = 4 };
    // Points per decade of the margin-against-distance curve.
    static constexpr int kMarginPointsPerDecade = 20;
    static constexpr std::int32_t kDisabled = 0x10000000;

    explicit ELORadioLink(QELDesignContext& context);

    int OnUpdate(int itemId) override;
    int ComputeResult(NQResult* result, int arg) override;
    void Recalculate(NQRecalcManager* manager, int force) override;

    bool IsDisabled() const { return (m_flags & kDisabled) != 0; }
    double GetPathLoss() const { return m_pathLoss; }
    double GetEffectiveSensitivity() const { return m_sensitivity; }
    // The path loss (dB, negative) of the chosen model at d metres, as the
    // pass takes it at the required range; NaN where the model is unknown.
    double PathLossAt(double d) const;
    // The link margin (dB) the pass's budget leaves at d metres.
    double MarginAt(double d) const;

    ELModel m_radioLink;
    ELModel m_propModel;
    ELDouble m_txHeight;   // m
    ELDouble m_rxHeight;   // m
    ELDouble m_exponent;   // path-loss exponent n
    ELDouble m_range;      // m
    ELDouble m_fadeMargin; // dB
    ELDouble m_linkMargin; // dB
    ELDouble m_maxRange;   // m, where the link margin falls to 0
    NQStringResult m_linkSchematic;
    NQFormattedTextResult m_linkCalc;
    NQFormattedTextResult m_linkComments;
    // Label texts of the link diagram.
    NQStringSource m_txDataLabel;
    NQStringSource m_txFilterLabel;
    NQStringSource m_txAntGainLabel;
    NQStringSource m_rxFilterLabel;
    NQStringSource m_rxAntGainLabel;
    NQStringSource m_rxModeLabel;
    NQStringSource m_rxSensitivityLabel;

protected:
    NQResult* CreateResultOnDemand(int index, const NQRange* arg) override;
    // The object's flags, before the parameters.
    void SerializeLeadingFields(Archive& ar, WORD version) override;

private:
    DesignInput<ELOWizData> m_wizData{*this, "Wizard Data"};
    DesignInput<ITransmitterLink> m_transmitter{*this, "Transmitter"};
    DesignInput<IReceiverLink> m_receiver{*this, "Receiver"};
    DesignInput<IChannelFrequencyDesign> m_channel{*this, "Channel Frequency"};

    // The modes of the link diagram's labels: none bound while the link is
    // off, the antenna heights shown only for the two-ray model.
    void ShowLabels();
    // The "LinkCalc" text (radio_link_text.cpp).
    int WriteLinkBudget();
    // The "MarginVsDistance" curve: the margin over four decades of
    // distance up to past the farther of the required and the maximum range.
    int FillMarginCurve(NQRealResult& result) const;

    std::int32_t m_flags = 0;
    double m_txLevel = 0;     // dBm
    double m_txAntGain = 0;   // dB
    double m_pathLoss = 0;    // dB, negative
    double m_rxAntGain = 0;   // dB
    double m_sensitivity = 0; // dBm, with the receiver's filter loss
    double m_frequency = 0;   // Hz, the carrier the budget used
    NQResult m_marginPlaceholder;
};
