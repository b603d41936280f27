#include <gtest/gtest.h>

#include "stepeditor/sortednames.h"

namespace zv {
namespace {

TEST(SortedNames, AlphabeticalWithLetterCaseIgnoredAndEachNameOnce) {
    struct Case {
        TStrings in, out;
    };
    const Case cases[] = {
        {{}, {}},
        {{"Zeta", "alpha", "Beta"}, {"alpha", "Beta", "Zeta"}},
        // Of names equal but for letter case the first given stays.
        {{"notepad", "Calc", "NOTEPAD", "calc", "notepad"}, {"Calc", "notepad"}},
        {{"a b", "a", "ab", "A"}, {"a", "a b", "ab"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SortedNames(c.in), c.out);
}

} // namespace
} // namespace zv
