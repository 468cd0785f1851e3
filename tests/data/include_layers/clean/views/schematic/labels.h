#pragma once
// The schematics bind the design's labels: they alone of the views see chipdata.
#include "chipdata/chip.h"
#include "views/drawing/shape.h"
