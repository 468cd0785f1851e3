#pragma once
// The single-sideband phase noise of the VCO against the offset from the
// carrier, dBc/Hz ("PHASE_NOISE"): none, a floor with a corner, a floor with
// a level at an offset, a resonator (Leeson) model, or a measured table of
// straight segments in log offset, rolling off as 1/f^2 to the floor beyond
// its last point. A table may hold one level column per carrier frequency;
// the VCO interpolates it at the channel frequency. Held by the VCO, which
// receives its edits and errors.

#include "chipdata/design_object.h"
#include "core/containers.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"

#include <string>
#include <vector>

class NQRange;
class NQRealResult;
class VCOPhaseNoiseModel;

class ELO_OscPhaseNoise : public ELObject {
public:
    enum Item : int {
        kModel = 101,
        kFloor = 102,
        kCorner = 103,
        kFlickerCorner = 104,
        kLevel = 105,
        kLevelOffset = 106,
        kResonatorPower = 107,
        kLoadedQ = 108,
        kNoiseFigure = 109,
        kTestFrequency = 110,
    };
    // "Phase Noise" option ids.
    enum Model : int { kNone = 0, kFloorCorner = 1, kLevelAtOffset = 2, kResonator = 3, kTable = 4 };
    static constexpr double kUndefined = -300.0; // dBc/Hz

    explicit ELO_OscPhaseNoise(QELDesignContext& context);

    // The source marked changed with flag on an edit, and the message id its errors are reported with.
    void SetOwner(NQDataSource* owner, int flag, int messageId);

    // A taken edit marks the owner changed, not this object.
    int OnUpdate(int itemId) override;
    int Validate(int itemId) override;

    // dBc/Hz at the offset (Hz), less the divider offset (model 0: always -300).
    double PhaseNoiseAt(double offset) const;
    // The level at every point of an ascending range.
    void PhaseNoiseSweep(const NQRange& range, Vector<double>& out) const;
    // The curve over the result's range (offsets, Hz), all -300 when undefined.
    void FillPhaseNoiseResult(NQRealResult& result, int undefined) const;
    void LoadModel(const VCOPhaseNoiseModel& model);
    void BuildSegments();
    // Levels of a multi-frequency table interpolated linearly between the
    // carrier columns around carrier (Hz); the end column outside them.
    void InterpolateAtFrequency(double carrier);
    struct FailedCheck {
        const char* detail;
        int item;
    };
    // The validation checks the values fail, in check order.
    std::vector<FailedCheck> FailedChecks() const;
    // Why the values cannot give a phase noise, or empty: a failed check, a
    // level at or below the floor (model 2), table offsets not positive and
    // rising or carriers not rising (model 4).
    std::string ModelError() const;

    int Model() const { return const_cast<ELModel&>(m_model).GetSelectedId(); }

    std::string m_nameCopy = "PHASE_NOISE";
    NQDataSource* m_pOwner = nullptr;
    std::int32_t m_ownerFlag = 0;
    std::int32_t m_ownerMessage = 0;
    Vector<double> m_table;
    Vector<double> m_carriers;
    std::int32_t m_multiFrequency = 0;
    double m_firstCarrier = 0.0;
    std::int32_t m_segmentCount = 0;
    Vector<double> m_breakpoints;
    Vector<double> m_slopes;
    Vector<double> m_intercepts;
    double m_lastOffset = 0.0;
    double m_lastLevel = 0.0;     // power ratio
    double m_dividerOffset = 0.0; // dB
    ELModel m_model;
    ELDouble m_floor;
    ELDouble m_corner;
    ELDouble m_flickerCorner;
    ELDouble m_level;
    ELDouble m_levelOffset;
    ELDouble m_resonatorPower;
    ELDouble m_loadedQ;
    ELDouble m_noiseFigure;
    ELDouble m_testFrequency;
    SimpleList<NQSymbol> m_createdResults;

protected:
    // The divider offset (since version 2) before the parameters; the table
    // and its carrier frequencies (since version 3) after them.
    void SerializeLeadingFields(Archive& ar, WORD version) override;
    void SerializeTrailingFields(Archive& ar, WORD version) override;

private:
    // Floor (dBc/Hz) and corner (Hz) of models 1 to 3.
    void FloorAndCorner(int model, double& floor, double& corner) const;
    double RollOff(double f) const;
    // Sets segment i from (fa, la) to (fb, lb).
    void SetSegment(int i, double fa, double la, double fb, double lb);
    bool TableIsUsable(std::string* why) const;
};
