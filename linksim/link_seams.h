#pragma once
// What the link objects (radio link, packet format, sync, power budget) need
// of their neighbours, which are built elsewhere: the transmitter's and the
// receiver's figures, read through the design context's slots, and the
// result diagrams on the worksheets, which the document hands out by the
// result path they show.

#include <string>

class ELStringView;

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

// A schematic on a worksheet that shows a result naming its sub-schematic.
class IResultDiagram {
public:
    virtual ~IResultDiagram() = default;
    // The value label of the component linked under name (mode 1 shows it,
    // 0 hides it); null when the drawing has no such component.
    virtual ELStringView* LinkComponent(const char* name, int mode) = 0;
    // Counts the reloads of the drawing: its labels are new after each.
    virtual int GetReloadCount() const = 0;
    // Fetches the sub-schematic the result names again.
    virtual void Reload() = 0;
    virtual void Repaint() = 0;
};

// The design document's diagrams. Objects look a diagram up at each use: a
// worksheet may have been deleted since the last one.
class IResultDiagrams {
public:
    virtual ~IResultDiagrams() = default;
    // The diagram showing the result path ("RADIO_LINK.LinkSchematic"), or null.
    virtual IResultDiagram* FindResultDiagram(const std::string& resultPath) = 0;
};
