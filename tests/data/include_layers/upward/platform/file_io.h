#pragma once
#include "tests/common/fake_file.h"
