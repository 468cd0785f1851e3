#pragma once
#include "core/numbers/values.h"
