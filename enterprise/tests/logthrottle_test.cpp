/*
 * Checks that the throttle lets each kind write its first lines within a period, holds back and
 * counts the rest, and reports them in one summary line once the period, counted from that kind's
 * first line, has passed.
 */
#include "enterprise/logthrottle.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using namespace std::chrono_literals;

TEST(LogThrottle, AFloodWritesItsFirstLinesThenOneLineWithTheCountOfTheRest) {
    // The period is 10 s with room for 10 lines per kind, so lines sent at 1000 to 2999 ms write
    // 10 and hold 1990.
    TLogThrottle throttle(10s, 10);
    size_t written = 0;
    for (int i = 0; i < 2000; ++i)
        written += throttle.Note("reply", "Dropped IDMESSAGE=" + std::to_string(i), std::chrono::milliseconds(1000 + i))
                       .size();
    EXPECT_EQ(written, 10u);
    EXPECT_TRUE(throttle.Holding());
    // Not before the period is over.
    EXPECT_TRUE(throttle.Flush(10'999ms).empty());
    // The first line came at 1000 ms, so the period ends at 11000 ms; the summary quotes the last
    // held line.
    EXPECT_EQ(throttle.Flush(11'000ms),
              std::vector<std::string>{
                  "Left out of the log in the last 10 s: 1990 more lines like \"Dropped IDMESSAGE=1999\""});
    EXPECT_FALSE(throttle.Holding());
    EXPECT_TRUE(throttle.Flush(60'000ms).empty());
}

TEST(LogThrottle, EachKindHasItsOwnRoomAndALineAfterThePeriodComesAfterTheSummary) {
    TLogThrottle throttle(10s, 2);
    EXPECT_EQ(throttle.Note("a", "a1", 0ms).size(), 1u);
    EXPECT_EQ(throttle.Note("a", "a2", 1ms).size(), 1u);
    EXPECT_TRUE(throttle.Note("a", "a3", 2ms).empty());
    // Another kind is not held back by the first one's flood.
    EXPECT_EQ(throttle.Note("b", "b1", 3ms), std::vector<std::string>{"b1"});
    // The kind's first line was at 0 ms, so at 12000 ms the summary spans 12 s and a4 opens a new
    // period.
    EXPECT_EQ(throttle.Note("a", "a4", 12'000ms),
              (std::vector<std::string>{"Left out of the log in the last 12 s: 1 more line like \"a3\"", "a4"}));
    EXPECT_FALSE(throttle.Holding());
}

} // namespace
} // namespace zv
