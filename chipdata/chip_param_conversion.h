#pragma once
// A chip value into a numeric parameter and back. These belong to the numeric
// parameter's protocol, but the parameter lives below the chip records, so
// they live here, beside the record they read.

#include "chipdata/chip_param.h"

class ELDouble;

// Loads a chip value into a parameter: a value the chip dictates becomes a
// library value (a choice among its list, or read-only), any other an
// editable value; a parameter that may be unused takes CP_UNDEFINED as unused.
void LoadChipParam(ELDouble& param, const ChipParam& p);

// The library value of a chip-dictated property: a list becomes the choices
// with the selected (or first) entry as value; a plain value is read-only.
void SetFromChipParam(ELDouble& param, const ChipParam& p, bool notifyViews);
