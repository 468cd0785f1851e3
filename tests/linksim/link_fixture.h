#pragma once
// A design for the link objects: the shipped templates and chips, stand-ins
// for the transmitter and the receiver that answer set figures, and a
// recording set of result diagrams.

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
    std::string GetParameterText(int item) const override { return "tx" + std::to_string(item); }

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
    std::string GetParameterText(int item) const override { return "rx" + std::to_string(item); }

    double antennaGain = 0;
    double sensitivity = -112;
    double filterLoss = 1;
    double current = 15e-3;
};

// A schematic on a worksheet: one label per component, the last mode each
// was linked with, reloads and repaints.
class RecordingResultDiagram : public IResultDiagram {
public:
    ELStringView* LinkComponent(const char* name, int mode) override {
        auto it = labels.find(name);
        if (it == labels.end()) return nullptr;
        modes[name] = mode;
        return it->second.get();
    }
    int GetReloadCount() const override { return reloadCount; }
    void Reload() override {
        ++reloadCount;
        // A reload fetches the drawing again: its labels are new.
        for (auto& [name, label] : labels)
            label = std::make_unique<RecordingLabel>();
    }
    void Repaint() override { ++repaints; }

    RecordingLabel& Add(const std::string& name) {
        auto& label = labels[name];
        label = std::make_unique<RecordingLabel>();
        return *label;
    }
    std::string Text(const std::string& name) { return labels.at(name)->GetText(); }

    std::map<std::string, std::unique_ptr<RecordingLabel>> labels;
    std::map<std::string, int> modes;
    int reloadCount = 0;
    int repaints = 0;
};

class RecordingDiagrams : public IResultDiagrams {
public:
    IResultDiagram* FindResultDiagram(const std::string& path) override {
        ++lookups;
        auto it = diagrams.find(path);
        return it == diagrams.end() ? nullptr : it->second.get();
    }
    RecordingResultDiagram& Add(const std::string& path) {
        auto& d = diagrams[path];
        d = std::make_unique<RecordingResultDiagram>();
        return *d;
    }

    std::map<std::string, std::unique_ptr<RecordingResultDiagram>> diagrams;
    int lookups = 0;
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
    RecordingDiagrams diagrams;
};
