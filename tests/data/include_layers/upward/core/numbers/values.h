#pragma once
// Model code below the chip data must not know the chip.
#include "chipdata/chip.h"
