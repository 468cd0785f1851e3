#pragma once
// An object does not know the table that wires it.
#include "design/design_table.h"
