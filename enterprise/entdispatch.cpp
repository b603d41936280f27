#include "enterprise/entdispatch.h"
