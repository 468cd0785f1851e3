#pragma once
#include "chipdata/chip.h"
#include "design/design_table.h"
