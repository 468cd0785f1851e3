#pragma once
// Stand-ins for what a design meets outside the model, for running a design
// without a window (benchmarks, fuzz targets, tests): a value label that
// keeps its text, views that show every declared label, dialogs that are
// cancelled, and the settings the new-design wizard leaves for a band.

#include "chipdata/chip_data.h"
#include "chipdata/chip_param.h"
#include "chipdata/design_object.h"
#include "chipdata/design_seams.h"
#include "chipdata/design_settings.h"
#include "core/parameters/string_source.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A value label of a drawing: keeps the text its parameter shows.
class KeptTextLabel : public ELStringView {
public:
    void SetText(const char* text) override { m_text = text ? text : ""; }
    std::string GetText() override { return m_text; }
    void MessageBox(const char*) override {}
    bool CommitEdit(const char*) override { return false; }
    void Redraw() override {}

private:
    std::string m_text;
};

// The views of a design without windows, showing every label the objects
// declare: each bound label goes to a label of its own (one per component
// name) that keeps its text, as a window's labels would show it.
class KeptLabelViews : public IDesignViews {
public:
    void UpdateFromSettings(const DesignSettings&) override {}
    void OnLabelsChanged(const ELObject& object) override { Bind(object); }
    // Binds the object's labels in the modes its table gives now.
    void Bind(const ELObject& object) {
        for (const ELLabelRow& row : object.GetLabelRows()) {
            if (row.mode == kLabelLeftAlone || !row.text) continue;
            auto& label = m_labels[row.component];
            if (!label) label = std::make_unique<KeptTextLabel>();
            row.text->AttachView(label.get());
        }
    }
    // Binds the labels of every object (after the design's first pass).
    void BindAll(const std::vector<ELObject*>& objects) {
        for (const ELObject* object : objects)
            if (object) Bind(*object);
    }
    // The label of a component name; null when none was bound.
    KeptTextLabel* Label(const std::string& component) const {
        auto it = m_labels.find(component);
        return it == m_labels.end() ? nullptr : it->second.get();
    }

private:
    std::map<std::string, std::unique_ptr<KeptTextLabel>> m_labels;
};

// The options dialog and the frequency worksheet, both cancelled.
class CancelledDesignDialogs : public IDesignDialogs {
public:
    bool RunOptionsDialog(int&) override { return false; }
    bool RunFrequencyWizard(ChipConfig&) override { return false; }
};

// What the new-design wizard is asked for. The defaults are the shared test
// design: 868 MHz FSK, 20 channels of 100 kHz, 9600 bit/s, 20 kHz
// deviation, a given 10 MHz crystal and a 1 MHz phase-detector target.
struct WizardChoice {
    double firstCentre = 868.05e6; // Hz, centre of the first channel
    double lastCentre = 868.05e6 + 19 * 100e3;
    double spacing = 100e3; // Hz, channel width and spacing
    int vcoDivider = 1;
    int modulation = MOD_FSK;
    double dataRate = 9600.0;       // bit/s
    double deviation = 20e3;        // Hz
    double modulationDepth = 100.0; // %
    double crystal = 10e6;          // Hz, given (DS_CRYSTAL_GIVEN); 0 for none
    double setupFrequency = 1e6;    // Hz, phase-detector target
    int lockDetectKind = LOCK_DETECT_NONE;
    std::int32_t extraFlags = 0;
};

// A fresh settings record for a chip, as the wizard leaves it for a choice:
// band edges half a channel outside the outer channels.
inline std::unique_ptr<DesignSettings> WizardDesignSettings(const ChipData& chip, const std::string& model,
                                                            const WizardChoice& choice = {}) {
    auto s = std::make_unique<DesignSettings>();
    s->chipData = chip.Clone();
    s->SetChip(model.c_str());
    s->channelWidth = choice.spacing;
    s->channelSpacing = choice.spacing;
    s->firstChannelCentre = choice.firstCentre;
    s->lastChannelCentre = choice.lastCentre;
    s->lowerBandEdge = choice.firstCentre - choice.spacing / 2;
    s->upperBandEdge = choice.lastCentre + choice.spacing / 2;
    s->vcoDivider = choice.vcoDivider;
    s->fractionalModulus = TruncateToInt32(chip.fracModulus.value);
    s->setupFrequency = choice.setupFrequency;
    s->dataRate = choice.dataRate;
    s->SetModulation(ModulationName(choice.modulation));
    s->modulationDepth = choice.modulationDepth;
    s->deviation = choice.deviation;
    s->lockDetectKind = choice.lockDetectKind;
    if (choice.crystal > 0) {
        s->crystalFrequency = choice.crystal;
        s->flags |= DS_CRYSTAL_GIVEN;
    }
    s->flags |= choice.extraFlags;
    return s;
}
