#pragma once
// Small helpers the link objects share.

#include "core/parameters/edit_list_model.h"
#include "core/parameters/el_variable.h"

#include <cmath>
#include <string>

// Truncates toward zero into an int; values outside int (or not finite) give 0.
inline int TruncatedInt(double x) {
    if (!std::isfinite(x) || x >= 2147483648.0 || x <= -2147483649.0) return 0;
    return static_cast<int>(x);
}
