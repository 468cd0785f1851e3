#pragma once
// A design for the link objects: the shipped templates and chips, and
// stand-ins for the transmitter and the receiver that answer set figures.

#include "chipdata/wiz_data.h"
#include "linksim/link_seams.h"
#include "platform/format.h"
#include "synth/channel_frequency.h"
#include "synth/crystal_osc.h"
#include "tests/common/design_fixture.h"

#include <map>
#include <memory>
#include <string>

// The transmitter's figures as the link objects read them.
class StubTransmitter : public ELObject, public ITransmitterLink {
public:
    explicit StubTransmitter(QELDesignContext& c) : ELObject(c, "TRANSMITTER") {}
    double GetRadiatedLevel() const override { return level; }
    double GetAntennaGain() const override { return antennaGain; }
    double GetTxCurrent() const override { return current; }
    TransmitterLinkTexts GetLinkTexts() const override { return {"tx gain", "tx loss"}; }

    double level = 9;       // dBm
    double antennaGain = 0; // dB
    double current = 25e-3; // A
};

class StubReceiver : public ELObject, public IReceiverLink {
public:
    explicit StubReceiver(QELDesignContext& c) : ELObject(c, "RECEIVER") {}
    double GetAntennaGain() const override { return antennaGain; }
    double GetSensitivity() const override { return sensitivity; }
    double GetFilterLoss() const override { return filterLoss; }
    double GetRxCurrent() const override { return current; }
    ReceiverLinkTexts GetLinkTexts() const override {
        return {"rx gain", "rx mode", "rx sensitivity", "rx loss"};
    }

    double antennaGain = 0;
    double sensitivity = -112;
    double filterLoss = 1;
    double current = 15e-3;
};

// The design with the objects the link objects read.
struct LinkDesign {
    LinkDesign() {
        tx = Stub<StubTransmitter>(kSlotTransmitter);
        rx = Stub<StubReceiver>(kSlotReceiver);
    }
    template <class T> T* Stub(int slot) {
        auto* object = new T(*f.context);
        f.doc.AddChild(object);
        f.Place(*object, slot);
        return object;
    }
    // The text lines of a formatted result.
    static std::vector<std::string> Lines(const NQFormattedTextResult& r) {
        std::vector<std::string> out;
        for (const NQTextLine& line : r.m_lines)
            out.push_back(line.text);
        return out;
    }

    DesignFixture f;
    StubTransmitter* tx = nullptr;
    StubReceiver* rx = nullptr;
};

// The label an object declared for a component of the drawing its result
// names; fails the test when there is none.
inline const ELLabelRow& DiagramLabel(const ELObject& object, const NQStringResult& drawing,
                                      const std::string& component) {
    static const ELLabelRow none{0, nullptr, "", -99, nullptr};
    const ELLabelRow* label = object.FindLabel(component);
    EXPECT_NE(label, nullptr) << component;
    if (!label) return none;
    EXPECT_EQ(label->drawing, &drawing) << component;
    return *label;
}
