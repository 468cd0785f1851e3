#pragma once
// What the link objects (radio link, packet format, sync, power budget) need
// of their neighbours, which are built elsewhere: the transmitter's and the
// receiver's figures, read through the declared inputs.

#include <string>

// The transmitter's parameters the link drawing shows, as displayed.
struct TransmitterLinkTexts {
    std::string antennaGain; // "Antenna Gain"
    std::string filterLoss;  // "Filter Loss"
};

// The receiver's parameters the link drawing shows, as displayed.
struct ReceiverLinkTexts {
    std::string antennaGain; // "Antenna Gain"
    std::string rxMode;      // "Rx Mode"
    std::string sensitivity; // "Sensitivity"
    std::string filterLoss;  // "Filter Loss"
};

// The transmitter as the link budget and the power budget read it.
class ITransmitterLink {
public:
    virtual ~ITransmitterLink() = default;
    // Radiated level after filter and matching losses, dBm.
    virtual double GetRadiatedLevel() const = 0;
    // "Antenna Gain", dB.
    virtual double GetAntennaGain() const = 0;
    // Supply current while transmitting at the chosen PA level, A.
    virtual double GetTxCurrent() const = 0;
    virtual TransmitterLinkTexts GetLinkTexts() const = 0;
};

// The receiver as the link budget and the power budget read it.
class IReceiverLink {
public:
    virtual ~IReceiverLink() = default;
    virtual double GetAntennaGain() const = 0; // dB
    virtual double GetSensitivity() const = 0; // dBm
    virtual double GetFilterLoss() const = 0;  // dB
    virtual double GetRxCurrent() const = 0;   // A
    virtual ReceiverLinkTexts GetLinkTexts() const = 0;
};
