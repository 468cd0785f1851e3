/*
 * Builds the filled records the chip tests compare. SetList sizes a Vector and copies values into
 * it, and ListValue uses it to make a list parameter. FillChip fills a ChipData and gives it a new
 * VCO filled by FillVCO, which fills that VCO's phase-noise model through FillPhaseNoise.
 */
#pragma once
// Records with every field set away from its default, so that a field that a
// record forgets to store or load shows up as a difference.

#include "chipdata/chip_data.h"
#include "chipdata/vco_context.h"

#include <initializer_list>
#include <utility>

// Resizes v to the number of values first, so any old entries are replaced, then copies them in
// order.
inline void SetList(Vector<double>& v, std::initializer_list<double> values) {
    v.dimension(static_cast<int>(values.size()));
    int i = 0;
    for (double x : values)
        v[i++] = x;
}

// A list parameter: CP_LIST is added to the given flags, and the single value is set apart from
// the list entries.
inline ChipParam ListValue(std::initializer_list<double> values, double value, int flags) {
    ChipParam p(value, flags | CP_LIST);
    SetList(p.list, values);
    return p;
}

inline void FillPhaseNoise(VCOPhaseNoiseModel& pn) {
    pn.kind = VCOPhaseNoiseModel::Table;
    pn.floor = ChipParam(-158, 0);
    pn.corner = ChipParam(2e6, CP_FIXED);
    pn.flickerCorner = ChipParam(5e3, 0);
    pn.level = ChipParam(-95, 0);
    pn.levelOffset = ChipParam(1e5, 0);
    pn.resonatorPower = ChipParam(-3, 0);
    pn.loadedQ = ListValue({10, 15}, 15, CP_HAS_SELECTION);
    pn.noiseFigure = ChipParam(6, 0);
    pn.carrierFrequency = ChipParam(433.92e6, 0);
    SetList(pn.table, {1e3, -70, -72, 1e4, -90, -93, 1e5, -115, -118});
    pn.adjustment = 1.5;
    SetList(pn.columnKeys, {315e6, 868e6});
}

inline void FillVCO(VCOContext& v) {
    v.name = "VCO-A";
    v.description = "on-chip VCO";
    v.setting = 3;
    v.tuningLaw = VCO_LAW_TABLE;
    v.thirdText = "third";
    v.vcoFlags = 0x1234;
    v.shortformTexts[0] = "s1";
    v.shortformTexts[1] = "www.example.com/vco";
    v.shortformTexts[2] = "s3";
    // Shortform values 1.25, 2.5 and so on up to 7.5.
    for (int i = 0; i < 6; ++i)
        v.shortformValues[i] = 1.25 * (i + 1);
    v.shortformText = "sf";
    v.shortformCount = 9;
    v.spareValue = -4.5;
    // Mode 2 combined with the two-band-sets bit.
    v.inductorMode = 2 | VCO_INDUCTOR_TWO_BAND_SETS;
    v.internalInductance = 2.2e-9;
    v.minExtInductance = 1e-9;
    v.maxExtInductance = 5e-8;
    v.bandOption = 7;
    v.bandValues[0] = 1;
    v.bandValues[1] = 2;
    v.bandValues[2] = 3;
    v.spareCount = 11;
    v.sensitivity = ListValue({8e6, 9e6}, 8e6, CP_FIXED);
    v.nominalFrequency = ChipParam(8.68e8, 0);
    v.V1 = ChipParam(0.3, 0);
    v.V2 = ChipParam(2.7, 0);
    v.F1 = ChipParam(8e8, 0);
    v.F2 = ChipParam(9.5e8, 0);
    v.inputCapacitance = ChipParam(5e-12, 0);
    SetList(v.tuningTable, {0.5, 8e8, 1.5, 8.5e8, 2.5, 9e8});
    FillPhaseNoise(v.phaseNoise);
    SetList(v.multibandTable, {1, 2, 3, 4, 5, 6});
    v.lowerFreqLimit = ListValue({7e8, 7.5e8}, 7e8, 0);
    v.upperFreqLimit = ChipParam(1e9, 0);
    v.outputDivider = ListValue({1, 2, 4}, 2, CP_FIXED | CP_HAS_SELECTION);
    v.nominalExtInductance = ChipParam(3.3e-9, 0);
    // Two bands; the second gets only a name and a table, so its limits stay at their defaults.
    v.bands.dimension(2);
    v.bands[0].name = "low";
    v.bands[0].lowerLimit = 8e8;
    v.bands[0].upperLimit = 8.7e8;
    SetList(v.bands[0].table, {0, 8e8, 3, 8.7e8});
    v.bands[1].name = "high";
    SetList(v.bands[1].table, {0, 8.6e8, 3, 9.6e8});
    // Values 100 to 104, each with its loop index as flags, so the flag bits differ from entry to
    // entry.
    for (int i = 0; i < 5; ++i)
        v.furtherValues[i] = ChipParam(100.0 + i, i);
}

// Sets every chip field away from its default and creates the VCO here, so a filled chip always
// owns one.
inline void FillChip(ChipData& c) {
    c.schematicPartName = "LXQ3100_SYM";
    c.chipName = "LXQ3100";
    c.textA = "A";
    c.textB = "B";
    c.webPage = "www.example.com/lxq3100";
    c.textC = "C";
    c.textD = "D";
    c.textE = "E";
    for (int i = 0; i < 5; ++i)
        c.words1To5[i] = 10 + i;
    c.word6 = 16;
    c.fractionalN = 1;
    c.lockDetectKinds = 0x5;
    for (int i = 0; i < 4; ++i)
        c.words7To10[i] = 20 + i;
    c.shortformWord = 30;
    c.chipFlags = CHIP_REFERENCE_DOUBLER | 0x3;
    c.shortformTexts[0] = "t1";
    c.shortformTexts[1] = "www.example.com/second";
    c.shortformTexts[2] = "t3";
    for (int i = 0; i < 4; ++i)
        c.shortformValues[i] = 0.5 + i;
    c.extraTexts = {"x1", "", "x3"};
    c.textF = "F";
    c.word11 = 41;
    c.transceiver = 1;
    c.maxDataRate = 250000;
    c.words12To13[0] = 1;
    c.words12To13[1] = 2;

    c.prescaler = ListValue({4, 8}, 8, CP_FIXED | CP_HAS_SELECTION);
    SetList(c.list1, {1.5, 2.5});
    // Each of these gets a running value from 1000 with CP_FIXED, so no two share a value: minNA
    // 1000, nCounterBits 1001, maxN 1014, phaseNoiseFOM 1027.
    ChipParam* params[] = {&c.minNA,
                           &c.nCounterBits,
                           &c.minNB,
                           &c.maxRFFrequency,
                           &c.minRFFrequency,
                           &c.prescalerFreqLimit,
                           &c.value1,
                           &c.icpScale,
                           &c.icpResistanceOffset,
                           &c.value2,
                           &c.value3,
                           &c.setResistance,
                           &c.fractionalValue,
                           &c.fracModulus,
                           &c.maxN,
                           &c.value9,
                           &c.nModulus,
                           &c.value10,
                           &c.value11,
                           &c.value12,
                           &c.value13,
                           &c.maxR,
                           &c.rCounterBits,
                           &c.minR,
                           &c.maxRefFrequency,
                           &c.maxPDFrequency,
                           &c.value18,
                           &c.phaseNoiseFOM};
    double v = 1000;
    for (ChipParam* p : params)
        *p = ChipParam(v++, CP_FIXED);
    // Limits in order: the highest RF frequency above the lowest.
    std::swap(c.maxRFFrequency, c.minRFFrequency);
    // The value arrays continue the count from 1028, with flags 0.
    for (auto& p : c.values4To8)
        p = ChipParam(v++, 0);
    for (auto& p : c.values14To17)
        p = ChipParam(v++, 0);
    for (auto& p : c.values19To26)
        p = ChipParam(v++, 0);
    c.fixedChannels = ListValue({3, 5, 9}, 3, CP_FIXED);
    c.icp = ListValue({1e-4, 2e-4, 4e-4}, 2e-4, CP_FIXED | CP_HAS_SELECTION);
    SetList(c.list2, {7});
    SetList(c.list3, {8, 9});

    // Two modulation types, the second with its own attribute values; the round trip checks both
    // names.
    c.modTypes.dimension(2);
    c.modTypes[0].name = "FSK";
    c.modTypes[0].modulationIndex = 3;
    c.modTypes[0].maxDataRate = 250000;
    c.modTypes[0].minDataRate = 1000;
    c.modTypes[0].demodClockLimit = 1e6;
    c.modTypes[1].name = "4GFSK";
    c.modTypes[1].modulationIndex = 10;
    c.modTypes[1].attribute1 = 5;
    c.modTypes[1].attribute2 = 6;

    c.vco = std::make_unique<VCOContext>();
    FillVCO(*c.vco);
}
