#include "chipdata/chip.h"
#include "views/drawing/shape.h"
