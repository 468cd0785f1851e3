#pragma once
// A design with the simulated spectrum analyser: wizard data, transmitter, a
// carrier frequency the test sets, a loop analysis that has not run, and the
// analyser, which reads them.

#include "chipdata/wiz_data.h"
#include "design/design_table.h"
#include "linksim/specan/spectrum_analyser.h"
#include "linksim/transmitter.h"
#include "synth/freq_domain.h"
#include "tests/common/design_fixture.h"

#include <string>
#include <vector>

// The channel-frequency object as the analyser reads it: its "Frequency".
class CarrierStub : public ELObject, public IChannelFrequencyDesign {
public:
    explicit CarrierStub(QELDesignContext& c) : ELObject(c, "CARRIER_STUB") {
        AddParameter(frequency, "Frequency", 1, 1);
        frequency.SetValue(868.3e6, false);
    }
    double GetFrequency() const override { return frequency.Value(); }
    double GetIntWord() const override { return 0; }
    double GetFracWord() const override { return 0; }
    bool ComputeIntFrac(double, int*, int*) override { return false; }
    std::string GetFrequencyText() override { return frequency.NQStringSource::GetText(); }
    ELDouble frequency;
};

// The loop analysis before it has run: it passes the modulation whole and
// adds no phase noise, so the analyser shows the ideal carrier.
class IdealLoop : public ELOFreqDomain {
public:
    using ELOFreqDomain::ELOFreqDomain;
    void Recalculate(NQRecalcManager*, int) override {}
};

struct AnalyserDesign {
    // on: "Spect. Analyzer" on from the first recalculation (the worker starts).
    explicit AnalyserDesign(bool on, DesignSpec spec = Spec()) {
        ConnectDesignInputs(*f.context, kSlotSpectrumAnalyser);
        if (!on) sa.m_spectAnalyzer.SelectId(0);
        auto settings = SettingsFor(spec);
        settings->modulationIndex = spec.modulation;
        f.NewDesign(std::move(settings));
    }
    static DesignSpec Spec() {
        DesignSpec spec;
        spec.modulation = MOD_FSK;
        spec.dataRate = 9600;
        spec.deviation = 4800;
        return spec;
    }
    static std::vector<std::string> Lines(const NQFormattedTextResult& r) {
        std::vector<std::string> out;
        for (const NQTextLine& line : r.m_lines)
            out.push_back(line.text);
        return out;
    }
    // An edit as the edit list commits it: the parameter tells the analyser.
    void Edit(ELDouble& p, double value) { p.ApplyUserValue(value, true, true); }
    void Choose(ELModel& m, int id) {
        m.SelectId(id);
        sa.OnUpdate(m.GetItemId());
    }

    DesignFixture f;
    ELOWizData& wiz = f.Add<ELOWizData>(kSlotWizData);
    ELOTransmitter& tx = f.Add<ELOTransmitter>(kSlotTransmitter);
    CarrierStub& carrier = f.Add<CarrierStub>(kSlotFrequency);
    IdealLoop& loop = f.Add<IdealLoop>(kSlotFreqDomain, false);
    ELOSpectrumAnalyser& sa = f.Add<ELOSpectrumAnalyser>(kSlotSpectrumAnalyser);
};
