#pragma once
#include "chipdata/chip.h"
