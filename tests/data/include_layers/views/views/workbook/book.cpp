// The views show the design's results; they neither make nor wire the design.
#include "design/design_table.h"
#include "linksim/link_seams.h"
