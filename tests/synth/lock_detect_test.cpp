/*
 * Exercises the lock-detect design object on a design fixture: how it sizes the open-drain
 * network, what choosing a type does to the design, which schematic labels it shows, how it steps
 * the capacitor voltage, and how it saves and reloads its record. The fixture adds the object
 * once. OpenDrainAt must run before any sized part is read, since it sets the PD frequency,
 * selects open drain and recalculates.
 */
#include "synth/lock_detect.h"

#include "tests/common/design_fixture.h"
#include "tests/common/record_round_trip.h"

#include <cmath>

namespace {

// A design object that records the settings flags each time it recomputes.
class PassProbe : public ELObject {
public:
    explicit PassProbe(QELDesignContext& context) : ELObject(context, "PROBE") {}
    // Each recalculation appends the settings flags, so the vector's size counts passes and each
    // entry shows whether DS_EDITING was set during that pass.
    void Recalculate(NQRecalcManager*, int) override { flags.push_back(GetContext().GetSettings().flags); }
    std::vector<int> flags;
};

struct LockDetectDesign : ::testing::Test {
    DesignFixture f;
    ELO_LockDetect& lock = f.Add<ELO_LockDetect>(kSlotLockDetect);

    void OpenDrainAt(double fpd) {
        f.context->GetChipConfig().pdFrequency = fpd;
        ASSERT_EQ(lock.m_type.SelectId(ELO_LockDetect::kTypeOpenDrain), 1);
        lock.Recalculate(nullptr, 0);
    }
};

TEST_F(LockDetectDesign, OpenDrainNetworkIsSizedFromThePDFrequency) {
    OpenDrainAt(1e6);
    // At 1 MHz the expected parts give R20·C20 = 1 kΩ × 250 pF = 250 ns and R21 = 160 × R20;
    // typing 2 kΩ keeps both, halving C20 and doubling R21.
    EXPECT_DOUBLE_EQ(lock.m_r20.Value(), 1000.0);
    EXPECT_NEAR(lock.m_c20.Value(), 250e-12, 1e-21);
    EXPECT_NEAR(lock.m_r21.Value(), 160e3, 1e-6);

    ASSERT_EQ(lock.m_r20.ApplyUserValue(2000, false, false), 1);
    lock.Recalculate(nullptr, 0);
    EXPECT_DOUBLE_EQ(lock.m_r20.Value(), 2000.0);
    EXPECT_NEAR(lock.m_c20.Value(), 125e-12, 1e-21);
    EXPECT_NEAR(lock.m_r21.Value(), 320e3, 1e-6);
}

TEST_F(LockDetectDesign, NothingIsSizedWithoutAPDFrequencyOrResistance) {
    OpenDrainAt(1e6);
    const double c20 = lock.m_c20.Value();
    // With a zero PD frequency the recalculation leaves the earlier C20 in place rather than
    // resizing it.
    f.context->GetChipConfig().pdFrequency = 0;
    lock.Recalculate(nullptr, 0);
    EXPECT_EQ(lock.m_c20.Value(), c20);
    f.context->GetChipConfig().pdFrequency = 1e6;
    // Marking R20 as user-typed before zeroing it keeps the zero through the recalculation, so
    // sizing must then avoid producing an infinite or NaN C20 or R21.
    lock.m_r20.ModifyFlags(0, ELD_USER_VALUE);
    lock.m_r20.SetValueRaw(0);
    lock.Recalculate(nullptr, 0);
    EXPECT_TRUE(std::isfinite(lock.m_c20.Value()));
    EXPECT_TRUE(std::isfinite(lock.m_r21.Value()));
}

TEST_F(LockDetectDesign, TypeChoiceSetsTheDesignKindAndRecalculatesEverything) {
    auto& probe = f.Add<PassProbe>(kSlotTimeDomain);
    f.NewDesign(DesignSpec{});
    probe.flags.clear();
    const int updates = f.views.Updates();
    ASSERT_EQ(lock.m_type.SelectId(ELO_LockDetect::kTypeDigital), 1);
    // Choosing a type writes the kind to both the settings and the object, updates the views once
    // and runs exactly one full pass with DS_EDITING set, which is cleared afterwards.
    EXPECT_EQ(lock.OnUpdate(ELO_LockDetect::kType), 1);
    EXPECT_EQ(f.context->GetSettings().lockDetectKind, LOCK_DETECT_DIGITAL);
    EXPECT_EQ(lock.m_kind, LOCK_DETECT_DIGITAL);
    EXPECT_EQ(f.views.Updates(), updates + 1);
    EXPECT_EQ(f.views.LastLockDetectKind(), LOCK_DETECT_DIGITAL);
    ASSERT_EQ(probe.flags.size(), 1u); // one full pass
    EXPECT_TRUE(probe.flags[0] & DS_EDITING);
    EXPECT_FALSE(f.context->GetSettings().flags & DS_EDITING);
    EXPECT_TRUE(f.doc.IsModified());
}

TEST_F(LockDetectDesign, DesignKindSelectsTheTypeAndShowsOnlyTheOpenDrainLabels) {
    const struct {
        int kind;
        int typeId;
        int labelMode;
    } cases[] = {
        {LOCK_DETECT_OPEN_DRAIN, ELO_LockDetect::kTypeOpenDrain, kLabelShown},
        {LOCK_DETECT_NONE, ELO_LockDetect::kTypeNone, kLabelLeftAlone},
        {LOCK_DETECT_DIGITAL, ELO_LockDetect::kTypeDigital, kLabelLeftAlone},
        // No type offers it; its drawing has an R20 and a C20 of its own, which keep their texts.
        {LOCK_DETECT_ANALOGUE, -1, kLabelLeftAlone},
    };
    for (const auto& c : cases) {
        DesignSpec spec;
        spec.lockDetectKind = c.kind;
        f.NewDesign(spec);
        if (c.typeId >= 0) {
            EXPECT_EQ(lock.m_type.GetSelectedId(), c.typeId);
        }
        // The option list holds three types whatever kind the design starts with.
        EXPECT_EQ(lock.m_type.GetOptionsVector().count, 3); // every kind of the chip's 0xff mask
        for (const auto& [name, part] : {std::pair<const char*, ELDouble*>{"R20", &lock.m_r20},
                                         {"R21", &lock.m_r21},
                                         {"C20", &lock.m_c20}}) {
            const ELLabelRow* label = lock.FindLabel(name);
            ASSERT_NE(label, nullptr) << name;
            EXPECT_EQ(label->schematicPart, kSchematicLockDetectPart);
            EXPECT_EQ(label->text, part);
            // Only the open-drain kind shows these three labels; every other kind leaves them as
            // they were.
            EXPECT_EQ(label->mode, c.labelMode) << name << " kind " << c.kind;
        }
    }
}

TEST_F(LockDetectDesign, CapacitorVoltageStep) {
    lock.m_r20.SetValue(1000, false);
    lock.m_r21.SetValue(160e3, false);
    lock.m_c20.SetValue(250e-12, false);
    lock.m_vcc.SetValue(3.0, false);
    lock.m_vd.SetValue(0.6, false);
    const double dt = 1e-9;
    // With these parts a20 = 1 ns / 250 ns = 0.004 and a21 = 1 ns / 40 µs = 2.5e-5.
    const double a20 = dt / (1000 * 250e-12);
    const double a21 = dt / (160e3 * 250e-12);
    lock.m_kind = LOCK_DETECT_DIGITAL;
    // The digital kind has no capacitor to step and returns the third argument unchanged.
    EXPECT_EQ(lock.StepCapacitorVoltage(1.0, dt, 2.5, 0), 2.5);
    lock.m_kind = LOCK_DETECT_OPEN_DRAIN;
    // With the last argument 1 the R20 path to 0 V adds a20 to the denominator; with 0 only the
    // pull-up through R21 to Vcc acts.
    EXPECT_DOUBLE_EQ(lock.StepCapacitorVoltage(1.0, dt, 0.0, 1), (1.0 + a21 * 3.0) / (1 + a21 + a20));
    EXPECT_DOUBLE_EQ(lock.StepCapacitorVoltage(1.0, dt, 0.0, 0), (1.0 + a21 * 3.0) / (1 + a21));
    lock.m_kind = LOCK_DETECT_ANALOGUE;
    // The analogue kind adds the R20 path to Vd only while the voltage, here 2.0 V, is above Vd
    // (0.6 V); at 0.5 V it drops out.
    EXPECT_DOUBLE_EQ(lock.StepCapacitorVoltage(2.0, dt, 0.0, 0),
                     (2.0 + a21 * 3.0 + a20 * 0.6) / (1 + a21 + a20));
    EXPECT_DOUBLE_EQ(lock.StepCapacitorVoltage(0.5, dt, 0.0, 0), (0.5 + a21 * 3.0) / (1 + a21));
}

TEST_F(LockDetectDesign, RecordRoundTripsAndRefusesTruncation) {
    OpenDrainAt(1e6);
    // The factory supplies a fresh object on the same context to read the saved record back into.
    ExpectRecordRoundTrips(lock, [&] { return std::make_unique<ELO_LockDetect>(*f.context); });
}

} // namespace
