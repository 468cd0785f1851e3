// The drawing base must not know the plots built on it.
#include "views/plot/chart.h"
