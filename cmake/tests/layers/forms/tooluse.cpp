#include "testsupport/t.h"
