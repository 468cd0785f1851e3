#include "chipdata/vco_context.h"

VCOPhaseNoiseModel::VCOPhaseNoiseModel()
    : floor(-160.0, CP_NOT_GIVEN), corner(1e8, CP_NOT_GIVEN), flickerCorner(1000.0, CP_NOT_GIVEN),
      level(-100.0, CP_NOT_GIVEN), levelOffset(10000.0, CP_NOT_GIVEN), resonatorPower(0.0, CP_NOT_GIVEN),
      loadedQ(20.0, CP_NOT_GIVEN), noiseFigure(3.0, CP_NOT_GIVEN), carrierFrequency(1e8, CP_NOT_GIVEN) {}

void VCOPhaseNoiseModel::Serialize(Archive& ar) {
    WORD version = 3;
    if (ar.IsStoring()) {
        ar << version << kind << adjustment;
    } else {
        ar >> version >> kind;
        if (version >= 2)
            ar >> adjustment;
        else
            adjustment = 0.0;
    }
    floor.Serialize(ar);
    corner.Serialize(ar);
    flickerCorner.Serialize(ar);
    level.Serialize(ar);
    levelOffset.Serialize(ar);
    resonatorPower.Serialize(ar);
    loadedQ.Serialize(ar);
    noiseFigure.Serialize(ar);
    carrierFrequency.Serialize(ar);
    table.Serialize(ar);
    if (ar.IsStoring() || version >= 3)
        columnKeys.Serialize(ar);
    else
        columnKeys.dimension(0);
}
