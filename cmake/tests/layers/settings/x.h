#pragma once
#include "base/b.h"
#include "forms/own.h"
