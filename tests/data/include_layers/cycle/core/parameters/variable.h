#pragma once
#include "core/network/node.h"
