/*
 * Holds the settings of the external lock-detect circuit and its transient model. A "Type" edit
 * goes through OnUpdate and ApplyType, which pass the kind to the design context; ApplyDesign
 * later reads the kind back into m_kind and the list. Recalculate marks the parameters the kind
 * does not use and, for an open-drain type with a valid PD frequency, sizes R20, C20 and R21.
 * During a transient, StepFilter advances C20's voltage with StepCapacitorVoltage from the
 * record's step length, lock-detect output and pump state. m_kind is written to the archive ahead
 * of the parameters.
 */
#include "synth/lock_detect.h"

#include "chipdata/design_context.h"
#include "synth/integration_context.h"

#include <cmath>

namespace {

// NaN, infinities, zero and negatives all fail, so one check rejects a missing PD frequency and an
// unusable resistor alike.
bool PositiveFinite(double x) {
    return std::isfinite(x) && x > 0.0;
}

} // namespace

ELO_LockDetect::ELO_LockDetect(QELDesignContext& context) : ELObject(context, "LOCK_DETECT") {
    // A new type changes the design, not this object (ApplyType).
    AddParameter(m_type, "Type", kType, 0);
    AddParameter(m_r20, "R20", kR20, 1);
    AddParameter(m_r21, "R21", kR21, 1);
    AddParameter(m_c20, "C20", kC20, 1);
    AddParameter(m_vcc, "Vcc", kVcc, 1);
    AddParameter(m_vd, "Vd", kVd, 1);
    SetTemplateVariableChangeFlag(1);
    // Only the open-drain drawing shows the sized parts.
    AddLabel(kSchematicLockDetectPart, "R20", &m_r20, kLabelLeftAlone);
    AddLabel(kSchematicLockDetectPart, "R21", &m_r21, kLabelLeftAlone);
    AddLabel(kSchematicLockDetectPart, "C20", &m_c20, kLabelLeftAlone);
}

void ELO_LockDetect::ConfigureParameters() {
    // ModifyFlags clears its first argument's flags and sets its second's, so this marks all three
    // sized parts linkable; only linkable parts count as computed in Recalculate.
    for (ELDouble* p : {&m_c20, &m_r20, &m_r21}) {
        p->ModifyFlags(0, ELD_LINKABLE);
        p->UpdateIcon();
    }
}

int ELO_LockDetect::OnUpdate(int itemId) {
    // The design context runs the pass a new type needs.
    if (itemId == kType)
        ApplyType();
    else
        ELObject::OnUpdate(itemId);
    // Every edit is taken, also one that recomputes nothing.
    return 1;
}

void ELO_LockDetect::ApplyType() {
    // An id outside these three leaves m_kind as it was, and the unchanged kind is still handed to
    // the design.
    switch (m_type.GetSelectedId()) {
    case kTypeNone:
        m_kind = LOCK_DETECT_NONE;
        break;
    case kTypeOpenDrain:
        m_kind = LOCK_DETECT_OPEN_DRAIN;
        break;
    case kTypeDigital:
        m_kind = LOCK_DETECT_DIGITAL;
        break;
    default:
        break;
    }
    GetContext().SetLockDetectKind(m_kind);
}

void ELO_LockDetect::ApplyDesign() {
    const DesignSettings& s = GetContext().GetSettings();
    if (const ChipData* chip = s.chipData.get())
        m_type.LoadOptions(static_cast<unsigned>(chip->lockDetectKinds));
    m_kind = s.lockDetectKind;
    // LOCK_DETECT_ANALOGUE has no option id, so for that kind the list keeps whatever it showed
    // before.
    switch (m_kind) {
    case LOCK_DETECT_NONE:
        m_type.SelectId(kTypeNone);
        break;
    case LOCK_DETECT_OPEN_DRAIN:
        m_type.SelectId(kTypeOpenDrain);
        break;
    case LOCK_DETECT_DIGITAL:
        m_type.SelectId(kTypeDigital);
        break;
    default:
        break;
    }
    // Every label row gets the same mode: the part labels are shown only for open drain.
    const int mode = m_kind == LOCK_DETECT_OPEN_DRAIN ? kLabelShown : kLabelLeftAlone;
    SetLabelModes([mode](const ELLabelRow&) { return mode; });
}

void ELO_LockDetect::Recalculate(NQRecalcManager*, int) {
    // The design's kind is applied first, because everything below reads m_kind.
    if (DesignChanged()) ApplyDesign();
    // Only an analogue lock detect drives its capacitor through the diode.
    m_vd.SetIgnoredBecause(m_kind == LOCK_DETECT_ANALOGUE
                               ? ""
                               : "Used only by an analogue (diode) lock detect, which the Lock Detect "
                                 "list does not offer.");
    // The open-drain output's parts; a digital output drives its pin itself.
    const bool drained = m_kind == LOCK_DETECT_OPEN_DRAIN || m_kind == LOCK_DETECT_ANALOGUE;
    for (ELDouble* p : {&m_r20, &m_r21, &m_c20, &m_vcc})
        p->SetIgnoredBecause(drained ? "" : "Used only when Lock Detect is \"Open Drain\".");
    // Sizing follows the selected option and not m_kind, so an analogue kind is never sized here.
    if (m_type.GetSelectedId() != kTypeOpenDrain) return;
    const double fpd = GetContext().GetChipConfig().pdFrequency;
    // Without a PD frequency (or with a failed plan) nothing is sized.
    if (!PositiveFinite(fpd)) return;
    // A part is overwritten only when it is linkable and carries no user value; user entries stay.
    auto computed = [](const ELDouble& p) { return p.HasFlag(ELD_LINKABLE) && !p.HasFlag(ELD_USER_VALUE); };
    if (computed(m_r20)) m_r20.SetCalculatedValue(kDefaultR20);
    const double r20 = m_r20.Value();
    // A user R20 that is no resistance sizes nothing rather than an infinite capacitor.
    if (!PositiveFinite(r20)) return;
    // C20 charges through R20 within a quarter PD period; R21 holds it 40 periods.
    const double c = 1.0 / (4.0 * fpd * r20);
    if (computed(m_c20)) m_c20.SetCalculatedValue(c);
    if (computed(m_r21)) m_r21.SetCalculatedValue(40.0 / (c * fpd));
}

// Solves C20 dv/dt = (Vcc - v)/R21 + (vDrive - v)/R20 implicitly for the new v, which keeps the
// step stable for any dt. With the pump off, or in the analogue case when the diode is
// reverse-biased, R20 drops out and only R21 pulls v toward Vcc.
double ELO_LockDetect::StepCapacitorVoltage(double vOld, double dt, double vDrive, int pumpOn) const {
    const double c20 = m_c20.Value();
    const double a20 = dt / (m_r20.Value() * c20);
    const double a21 = dt / (m_r21.Value() * c20);
    const double vcc = m_vcc.Value();
    switch (m_kind) {
    case LOCK_DETECT_ANALOGUE: {
        const double through = vDrive + m_vd.Value();
        if (through < vOld) return (vOld + a21 * vcc + a20 * through) / (1 + a21 + a20);
        return (vOld + a21 * vcc) / (1 + a21);
    }
    case LOCK_DETECT_OPEN_DRAIN:
        if (pumpOn) return (vOld + a21 * vcc + a20 * vDrive) / (1 + a21 + a20);
        return (vOld + a21 * vcc) / (1 + a21);
    case LOCK_DETECT_DIGITAL:
        return vDrive;
    default:
        return vOld;
    }
}

int ELO_LockDetect::StepFilter(const IntegrationContext& record, double* state,
                               const double* oldState) const {
    if (m_kind == LOCK_DETECT_NONE) return 1;
    // The chip output is taken as driving C20 through R20 only while a pump pulse is on, meaning
    // pumpState is not 0.
    state[m_stateIndex] = StepCapacitorVoltage(oldState[m_stateIndex], record.dt, record.lockDetectOutput,
                                               record.pumpState != 0 ? 1 : 0);
    return 1;
}

double ELO_LockDetect::InitialOutput(const IntegrationContext& record) const {
    switch (m_kind) {
    case LOCK_DETECT_ANALOGUE:
    case LOCK_DETECT_OPEN_DRAIN:
        return m_vcc.Value();
    case LOCK_DETECT_DIGITAL:
        return record.lockLevel;
    default:
        return 0.0;
    }
}

// Only the raw kind is stored here; the parameters follow it in the archive.
void ELO_LockDetect::SerializeLeadingFields(Archive& ar, WORD) {
    if (ar.IsStoring())
        ar << m_kind;
    else
        ar >> m_kind;
}
