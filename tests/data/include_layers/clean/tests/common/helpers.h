#pragma once
#include "views/plot/plot.h"
