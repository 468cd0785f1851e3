#include "tests/common/helpers.h"
