#include "views/drawing/line.h"
// A tool links no widget.
#include "views/drawing/line_dialog.h"
