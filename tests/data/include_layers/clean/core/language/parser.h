#pragma once
#include "core/numbers/values.h"
#include "tokens.h"
