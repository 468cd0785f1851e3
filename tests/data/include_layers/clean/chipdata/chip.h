#pragma once
#include "core/language/parser.h"
