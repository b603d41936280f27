#include "enterprise/errorlist.h"
