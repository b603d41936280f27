#pragma once
#include "settings/x.h"
