#include "views/drawing/shape.h"
