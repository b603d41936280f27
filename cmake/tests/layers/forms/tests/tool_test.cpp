#include "testsupport/t.h"
#include "forms/own.h"
