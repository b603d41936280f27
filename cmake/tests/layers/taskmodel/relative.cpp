#include "../settings/x.h"
#include "../base/b.h"
