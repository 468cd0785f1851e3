#pragma once
// The external lock-detect circuit ("LOCK_DETECT"): its kind (none, analogue,
// analogue open-drain, digital) and the RC network behind the chip's
// lock-detect output: R20 from the output to C20, R21 from Vcc to C20 and the
// diode drop Vd. The open-drain network is sized from the PD frequency.

#include "chipdata/design_object.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"

class IntegrationContext;

class ELO_LockDetect : public ELObject {
public:
    enum Item : int { kType = 0, kR20 = 1, kR21 = 2, kC20 = 3, kVd = 4, kVcc = 5 };
    // "Type" option ids.
    static constexpr int kTypeNone = 0;
    static constexpr int kTypeOpenDrain = 2;
    static constexpr int kTypeDigital = 4;
    // The series resistor the open-drain network is sized around, ohms.
    static constexpr double kDefaultR20 = 1000.0;

    explicit ELO_LockDetect(QELDesignContext& context);

    void ConfigureParameters() override;
    int OnUpdate(int itemId) override;
    void Recalculate(NQRecalcManager* manager, int force) override;

    // The kind of the selected "Type", handed to the design (which recalculates everything).
    void ApplyType();
    // Options allowed by the chip, the design's kind, and the modes of the schematic labels.
    void ApplyDesign();
    // One backward-Euler step of C20's voltage: from vOld over dt with the
    // chip's lock-detect output vDrive (pumpOn: a charge-pump pulse is on).
    // Kind 0 has no state and answers vOld.
    double StepCapacitorVoltage(double vOld, double dt, double vDrive, int pumpOn) const;
    // The transient step of the output: C20's voltage over the record's step,
    // driven by the record's lock-detect output while its pump is on, written
    // at the state index of the new state (not written without a network).
    // Always accepts the step.
    int StepFilter(const IntegrationContext& record, double* state, const double* oldState) const;
    // The output at the start of a transient, with the loop settled: C20
    // pulled up to Vcc for the analogue kinds, the record's lock level for
    // the digital one, 0 without a lock detect.
    double InitialOutput(const IntegrationContext& record) const;

    std::int32_t m_kind = 0;       // LOCK_DETECT_NONE .. LOCK_DETECT_DIGITAL
    std::int32_t m_stateIndex = 0; // C20's voltage in the transient state vector
    ELModel m_type;
    ELDouble m_r20; // ohm
    ELDouble m_r21; // ohm
    ELDouble m_c20; // F
    ELDouble m_vd;  // V
    ELDouble m_vcc; // V

protected:
    // The lock-detect kind, before the parameters.
    void SerializeLeadingFields(Archive& ar, WORD version) override;
};
