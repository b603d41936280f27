#include "enterprise/entmessages.h"
