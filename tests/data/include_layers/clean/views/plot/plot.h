#pragma once
#include "views/drawing/shape.h"
