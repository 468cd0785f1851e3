#pragma once
#include "views/plots/plot.h"
