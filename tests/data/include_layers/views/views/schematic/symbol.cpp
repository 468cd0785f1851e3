// Views show results; they never run the synthesizer models.
#include "synth/loop.h"
