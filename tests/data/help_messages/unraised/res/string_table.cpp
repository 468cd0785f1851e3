// Pairs four message ids with their texts; ids 210 to 212 have enum names in string_table.h.
constexpr Entry kStrings[] = {
    {210, "Error 201: Loop Filter Error - "},
    {211, "Error 202: Zero Loop Gain"},
    {212, "Error 112: Internal Error"},
    {219, "Warning: Frequency range too small for phase jitter calculation"},
};
