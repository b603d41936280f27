#include "stepeditor/stepwriter.h"

#include <gtest/gtest.h>

#include "stepeditor/steptypes.h"

namespace zv {
namespace {

TEST(StepTypes, PagesOfTheTypes) {
    EXPECT_TRUE(StepTypeHasPage(0));
    EXPECT_FALSE(StepTypeHasPage(2));
    EXPECT_FALSE(StepTypeHasPage(73));
}

} // namespace
} // namespace zv
