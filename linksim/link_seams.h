#pragma once
// What the link objects (radio link, packet format, sync, power budget) need
// of their neighbours, which are built elsewhere: the transmitter's and the
// receiver's figures, read through the declared inputs.

#include <string>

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
    // Display text of a parameter by item id (1 "Antenna Gain", 2 "Filter Loss").
    virtual std::string GetParameterText(int itemId) const = 0;
};

// The receiver as the link budget and the power budget read it.
class IReceiverLink {
public:
    virtual ~IReceiverLink() = default;
    virtual double GetAntennaGain() const = 0; // dB
    virtual double GetSensitivity() const = 0; // dBm
    virtual double GetFilterLoss() const = 0;  // dB
    virtual double GetRxCurrent() const = 0;   // A
    // Display text of a parameter by item id (1 "Antenna Gain", 2 "Rx Mode",
    // 3 "Sensitivity", 4 "Filter Loss").
    virtual std::string GetParameterText(int itemId) const = 0;
};
