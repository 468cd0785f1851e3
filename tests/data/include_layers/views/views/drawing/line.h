#pragma once
// A record must not reach its dialog.
#include "views/drawing/line_dialog.h"
