#include <gtest/gtest.h>
#include "basic/engine.h"
TEST(Basic, Placeholder) {}
