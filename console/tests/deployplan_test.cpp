#include "console/deployplan.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(ChosenMachines, SortsWithoutRegardToCaseAndIgnoresDuplicates) {
    ChosenMachines chosen;
    EXPECT_TRUE(chosen.Add(MakeClientEntry("b", "", "beta", "1.2.3.4")));
    EXPECT_TRUE(chosen.Add(MakeClientEntry("a", "", "Alpha", "")));
    EXPECT_FALSE(chosen.Add(MakeClientEntry("b2", "", "BETA", "")));
    ASSERT_EQ(chosen.Size(), 2u);
    EXPECT_EQ(FieldText(chosen[0].Id), "Alpha");
    EXPECT_EQ(FieldText(chosen[1].Name), "b");
    EXPECT_EQ(FieldText(chosen[1].Address), " ");
}

} // namespace
} // namespace zv
