#include "views/drawing/line.h"
// A tool links no widget.
#include "views/drawing/line_dialog.h"
// Nor a design object: the data tools compute no design.
#include "synth/loop.h"
