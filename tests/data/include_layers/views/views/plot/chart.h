#pragma once
#include "chipdata/chip.h"
#include "views/drawing/line.h"
