#include "console/assembledeploy.h"
