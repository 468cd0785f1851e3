#pragma once
// The hub of one design document: references to its design objects by slot
// (their stored order is the design table's, design/design_table.h), the
// current and pending design settings, the chip configuration, the design
// preferences and the relay node through which the changes of the design and
// of the neighbours routed through it reach the loop filter; and the
// design-wide helpers the objects share, which take what they read of an
// object as arguments. Every object that reads the design's settings depends
// on it, so that a full pass reaches them all from one node.

#include "chipdata/chip_config.h"
#include "chipdata/design_seams.h"
#include "chipdata/design_settings.h"
#include "core/network/data_flow.h"
#include "core/network/recalc_manager.h"

#include <complex>
#include <memory>
#include <string>
#include <vector>

class Archive;
class CNQWorkbookDoc;
class ELObject;
class ELOWizData;

// Bit 0 of the options word.
constexpr int kOptionSimulatePullingInASK = 0x1;

// The plain node that relays design changes to the loop filter.
class DesignChangedSource : public NQDataSource {
public:
    using NQDataSource::NQDataSource;
    void Recalculate(NQRecalcManager*, int) override {}
};

class QELDesignContext : public NQDataSource, public NQWorkbookDocObject {
public:
    // The workbook document whose recalculation manager and view serve the design.
    explicit QELDesignContext(CNQWorkbookDoc* document);
    ~QELDesignContext() override;

    void Recalculate(NQRecalcManager* manager, int force) override;

    // --- Document and seams.
    CNQWorkbookDoc* GetWorkbook() const { return m_pWorkbook; }
    // The views that show the design; null for none.
    void SetViews(IDesignViews* views) { m_pViews = views; }
    IDesignViews* GetViews() const { return m_pViews; }
    // Tells the views that the object changed a label's mode or a drawing's name.
    void LabelsChanged(const ELObject& object) const {
        if (m_pViews) m_pViews->OnLabelsChanged(object);
    }
    void SetDialogs(IDesignDialogs* dialogs) { m_pDialogs = dialogs; }
    IDesignDialogs* GetDialogs() const { return m_pDialogs; }
    // While the design opens (its file is read, then its first pass runs)
    // the messages its objects raise wait for the message window rather than
    // show boxes (ELObject::ShowMessage): a refused file then says only that
    // it was refused, and an opened one says the rest where it stays readable.
    void SetOpening(bool opening) { m_opening = opening; }
    bool IsOpening() const { return m_opening; }

    // --- Slots (not owned), numbered by the design that fills them. Setting
    // a slot finds again, among the objects, the few that the operations
    // reaching the whole design use by their type (wizard data, PLL, channel
    // frequency, crystal); the first in slot order serves. An unfilled slot
    // holds null. A design object never reads a neighbour through these: it
    // reads its own inputs and hands their figures to the helpers below.
    ELObject* GetObject(int slot) const;
    void SetObject(int slot, ELObject* object);
    // Every slot, in slot order.
    const std::vector<ELObject*>& GetObjects() const { return m_objects; }
    IChannelFrequencyDesign* GetChannelFrequency() const { return m_pChannel; }
    const ELOWizData* GetWizData() const { return m_pWizData; }

    // --- Settings, configuration, preferences.
    DesignSettings& GetSettings() const { return *m_pSettings; }
    DesignSettings* GetPendingSettings() const { return m_pPending.get(); }
    // The record the wizard edits; ApplyDesign takes it over or drops it.
    void SetPendingSettings(std::unique_ptr<DesignSettings> pending) { m_pPending = std::move(pending); }
    ChipConfig& GetChipConfig() const { return *m_pConfig; }
    NQDataSource& GetDesignChangedSource() const { return *m_pDesignChanged; }
    int GetOptions() const { return m_options; }
    int GetResistorSeries() const { return m_resistorSeries; }
    int GetCapacitorSeries() const { return m_capacitorSeries; }
    int GetSparePreference() const { return m_sparePreference; }

    // The preferences record.
    void SerializeOptions(Archive& ar);

    // --- Setters of the design.
    std::string GetChipName() const;
    // Stores the kind, updates the schematic and runs one full pass while the
    // settings carry DS_EDITING, so that every object reads the design again.
    void SetLockDetectKind(int kind);
    // The modulation and its depth and deviation are the design's settings
    // as Design Properties sets them: each runs the same full pass while the
    // settings carry DS_EDITING (the receiver's demodulators and base
    // sensitivity are read from them only then).
    void SetModulationDepth(double percent);
    void SetDeviation(double hz);
    void SetModulation(const char* name);
    // The options dialog on a copy of the options word: true when it was
    // confirmed with another word, which `word` then holds. The design keeps
    // its word: the design document stores the new one (SetOptions).
    bool RunOptionsDialog(int& word);
    // Stores the options word; nothing is computed or marked here.
    void SetOptions(int word) { m_options = word; }

    // --- Design-wide helpers.
    bool IsInChannelRange(double f) const;
    // Clamped into the band and rounded to the synthesizer's step, staying inside the band.
    double SnapToChannelGrid(double f) const;
    double DefaultLoopBandwidth() const;
    // The open-loop gain without the loop filter at f (Hz): Kpd Kvco / (N j f),
    // with Kpd the PLL's phase-detector gain (A/rad), Kvco the VCO's
    // sensitivity at the PLL's design frequency (Hz/V) and N the design
    // frequency over the PD frequency. Times the filter's transimpedance it is
    // the loop gain. 0 without a usable divider. The loop filter hands in the
    // PLL and VCO it reads.
    std::complex<double> LoopGainFactor(double f, IPLLDesign& pll, IVCODesign& vco) const;
    double DefaultChannelFrequency() const;
    double RoundDeviation(double deviation, int mode) const;
    double OccupiedBandwidth() const;
    // The narrowest IF bandwidth the modulation passes, Hz; codingFactor is
    // the wizard data's (2 for Manchester), which doubles the data rate of the
    // two-level and amplitude kinds.
    double MinimumIFBandwidth(int codingFactor) const;
    // The channel's frequency as its parameter shows it.
    static std::string GetChannelFrequencyText(IChannelFrequencyDesign& channel);
    // Throws XRecalc with the plan's status when the chip configuration holds
    // no usable reference and PD frequency; every object that reads the plan
    // calls it first.
    void CheckPlan() const;

    // --- Operations reaching every object.
    // The head of the design part of the document file, in both directions:
    // its version, preferences, current settings and chip configuration. The
    // objects' records follow it (design/design_table.h), as many as the
    // version holds. Storing writes `version`; loading reads the file's,
    // without a check, and answers it. Loading rebuilds the configuration's
    // chip-derived part, which the objects read as they load; a damaged head
    // is refused with an ArchiveException.
    WORD SerializeHead(Archive& ar, WORD version);
    // commit 0 drops the pending settings; 1 makes them current and plans the design.
    void ApplyDesign(int commit);
    // The frequency worksheet on the chip configuration, seeded with the
    // design's data rate, crystal frequency and PD frequency: true on OK,
    // when the configuration holds the plan; on Cancel the configuration is
    // put back as it was and false answered. The design takes a plan only
    // through the design document (ApplyFrequencyPlan).
    bool RunFrequencyWizard();
    // The configuration's plan becomes the design's: its data rate goes to
    // the settings and the wizard data, its reference to the crystal and its
    // dividers to the PLL. Nothing is computed or marked here.
    void ApplyFrequencyPlan();

private:
    // One full pass while the settings carry DS_EDITING; the design is then modified.
    void RecalcChangedDesign();
    // ELObject::OnSettingsChanged on every object, before the settings' pass.
    void TellObjectsSettingsChanged();

    // The configuration's chip-derived part from the current settings' chip,
    // band, VCO divider and modulation.
    void RebuildChipDerivedPart();
    void FindHelperObjects();

    CNQWorkbookDoc* m_pWorkbook;
    IDesignViews* m_pViews = nullptr;
    IDesignDialogs* m_pDialogs = nullptr;
    bool m_opening = false;
    std::vector<ELObject*> m_objects;
    ELOWizData* m_pWizData = nullptr;
    IPLLDesign* m_pPLL = nullptr;
    IChannelFrequencyDesign* m_pChannel = nullptr;
    ICrystalDesign* m_pCrystal = nullptr;
    std::unique_ptr<DesignSettings> m_pSettings;
    std::unique_ptr<DesignSettings> m_pPending;
    std::unique_ptr<ChipConfig> m_pConfig;
    std::int32_t m_options = 1;
    std::int32_t m_resistorSeries = 3;  // E24
    std::int32_t m_capacitorSeries = 2; // E12
    std::int32_t m_sparePreference = 2;
    std::unique_ptr<DesignChangedSource> m_pDesignChanged;
};
