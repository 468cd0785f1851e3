#pragma once
// The new-design wizard's answers in the edit list ("WIZ_DATA"): chip, band,
// channel spacing, data rate, modulation with its depth or deviation, the
// deviation the chip can make and the modulation index. Edits of the
// modulation, depth and deviation go to the design context; links lead back
// into the wizard, the frequency worksheet and the chip's web page.

#include "chipdata/design_object.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"

class ELOWizData : public ELObject {
public:
    enum Item : int {
        kFrequency = 2,
        kMinFreq = 3,
        kMaxFreq = 4,
        kChannelSpacing = 5,
        kDataRate = 6,
        kModulation = 7,
        kActualDepth = 8,
        kDesiredDepth = 9,
        kActualDeviation = 10,
        kDesiredDeviation = 11,
        kBT = 12,
        kAlpha = 13,
        kBasebandCoding = 14,
        kModulationIndex = 15,
        kChip = 16,
    };
    // "Baseband Coding" option whose symbols are twice the data bits (Manchester).
    static constexpr int kCodingDoublesRate = 2;
    // The two raised-cosine roll-offs the chips' RCFSK shapers offer.
    static constexpr double kAlphaChoices[2] = {0.5, 1.0};

    explicit ELOWizData(QELDesignContext& context);

    void ConfigureParameters() override;
    int OnUpdate(int itemId) override;
    int OnItemEvent(int itemId, int kind, int key) override;
    void Recalculate(NQRecalcManager* manager, int force) override;
    // "Phy": "BaudRate", the symbol rate the coding gives.
    void WriteProgrammingKeys(SimpleIniFile& ini) override;

    int GetCodingFactor() const;
    // "Data Rate" as the frequency worksheet planned it, shown at once.
    void SetDataRate(double bitsPerSecond) { m_dataRate.SetValue(bitsPerSecond, true); }
    std::string GetDataRateText() const { return m_dataRate.NQStringSource::GetText(); }
    // What the transmitter, receiver and analyser read of the modulation:
    // "Desired Depth" (%), "Modulation Index", "Actual Dev." (Hz), "BT", "alpha".
    double GetDesiredDepth() const { return m_desiredDepth.Value(); }
    double GetModulationIndex() const { return m_modulationIndex.Value(); }
    double GetActualDeviation() const { return m_actualDeviation.Value(); }
    double GetBT() const { return m_bt.Value(); }
    double GetAlpha() const { return m_alpha.Value(); }
    // "Actual Depth" (%) as the transmitter's two PA levels give it, shown at once.
    void SetActualDepth(double percent) { m_actualDepth.SetValue(percent, true); }
    static std::string GetModulationName(QELDesignContext& context);

    ELModel m_chip;
    ELModel m_frequency;
    ELDouble m_minFreq;
    ELDouble m_maxFreq;
    ELDouble m_channelSpacing;
    ELDouble m_dataRate;
    ELModel m_modulation;
    ELDouble m_actualDepth;
    ELDouble m_desiredDepth;
    ELDouble m_actualDeviation;
    ELDouble m_modulationIndex;
    ELDouble m_desiredDeviation;
    ELDouble m_bt;
    ELDouble m_alpha;
    ELModel m_basebandCoding;
};
