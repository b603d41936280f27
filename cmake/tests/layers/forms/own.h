#pragma once
#include "forms/downward.h"
