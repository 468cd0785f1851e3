#pragma once
#include "chipdata/chip.h"
#include "design/design_table.h"
#include "views/drawing/shape.h"
