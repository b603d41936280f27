#pragma once
#include "base/b.h"
#include <vector>
