#pragma once
#include "core/parameters/variable.h"
