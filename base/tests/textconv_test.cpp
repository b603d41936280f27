/*
 * Checks integer parsing and the splitting, joining and flattening of lines.
 */
#include <gtest/gtest.h>

#include "base/textconv.h"

using namespace zv;

// Leading blanks and one sign are allowed, but a trailing blank or a letter is not; the range is
// exactly that of int, so 2147483648 is refused while -2147483648 is accepted.
TEST(TextConv, StrToIntAcceptsSignedDecimalOnly) {
    struct Case {
        const char* text;
        std::optional<int> value;
    } cases[] = {
        {"0", 0},          {"-12", -12},    {"+7", 7}, {"  42", 42}, {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1}, {"2147483648", std::nullopt}, {"", std::nullopt},
        {"-", std::nullopt}, {"12a", std::nullopt}, {"1 ", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToIntOpt(c.text), c.value) << c.text;
}

// CR LF, LF and CR each end one line, and a final line end adds no empty line; a vertical tab is
// ordinary text.
TEST(TextConv, SplitLinesTakesEveryLineEnd) {
    EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (TStrings{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLines("a\r\n"), (TStrings{"a"}));
    EXPECT_EQ(SplitLines("a\r\n\r\n"), (TStrings{"a", ""}));
    EXPECT_EQ(SplitLines(""), TStrings{});
    EXPECT_EQ(SplitLines(std::string("x\x0By", 3)), (TStrings{std::string("x\x0By", 3)}));
}

TEST(TextConv, JoinLinesEndsEachLineWithCrLf) {
    EXPECT_EQ(JoinLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
    EXPECT_EQ(JoinLines({}), "");
}

// Each CR and each LF becomes a blank, so CR LF turns into two blanks.
TEST(TextConv, OneLineReplacesLineBreaks) { EXPECT_EQ(OneLine("a\r\nb\nc"), "a  b c"); }
