#pragma once
#include "views/drawing/line.h"
