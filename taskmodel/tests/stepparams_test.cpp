#include "taskmodel/stepparams.h"

#include <gtest/gtest.h>

#include <vector>

namespace zv {
namespace {

std::vector<std::string> CutAll(std::string rest, size_t count) {
    std::vector<std::string> values;
    for (size_t i = 0; i < count; ++i)
        values.push_back(CutNextParam(rest));
    values.push_back("rest:" + rest);
    return values;
}

TEST(StepParams, CutNextParamTakesQuotedAndBareParameters) {
    struct Case {
        const char* Params;
        size_t Count;
        std::vector<std::string> Values; // then what is left
    } cases[] = {
        {"\"a,b\",1,\"c\"", 3, {"a,b", "1", "c", "rest:"}},
        {"\"last, with comma\"", 1, {"last, with comma", "rest:"}}, // a quoted last field keeps its comma
        {"\"\",x,\"y\"", 2, {"", "x", "rest:\"y\""}},
        {"\"a\"junk,b", 2, {"a", "b", "rest:"}}, // text after a closing quote is skipped
        {"\"open, never closed", 1, {"open, never closed", "rest:"}},
        {"a,,b", 3, {"a", "", "b", "rest:"}},
        {"1,0", 3, {"1", "0", "0", "rest:0"}}, // a missing parameter reads as "0"
        {"", 2, {"0", "0", "rest:"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CutAll(c.Params, c.Count), c.Values) << c.Params;
}

} // namespace
} // namespace zv
