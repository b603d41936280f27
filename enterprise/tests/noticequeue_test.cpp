#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "enterprise/noticequeue.h"

using namespace zv;
using namespace std::chrono_literals;

namespace {

// A notice waits for its package, or for its limit; a handled one may bring more notices in
// (as the messages handled under a question do).
struct Notice {
    std::string Name;
    bool PackageCame = false;
    std::chrono::milliseconds Limit = 120s;
    bool GaveUp = false;
};

struct Queue {
    std::chrono::milliseconds now{0};
    int depth = 0;
    int deepest = 0;
    std::vector<std::string> handled;
    std::function<void(Notice&)> whileHandling;
    push::TNoticeQueue<Notice> queue{[](Notice& n, std::chrono::milliseconds waited) {
                                         n.GaveUp = !n.PackageCame && waited >= n.Limit;
                                         return n.PackageCame || n.GaveUp;
                                     },
                                     [this](Notice& n) {
                                         ++depth;
                                         deepest = std::max(deepest, depth);
                                         handled.push_back(n.Name + (n.GaveUp ? " gave up" : ""));
                                         if (whileHandling)
                                             whileHandling(n);
                                         --depth;
                                     },
                                     [this] { return now; }};
};

} // namespace

TEST(NoticeQueue, NoticesThatArriveWhileOneIsHandledAreHandledAfterItNeverInsideIt) {
    Queue q;
    q.whileHandling = [&](Notice& n) {
        if (n.Name != "first")
            return;
        // Under the first one's question, two more notices arrive and the timer looks again.
        q.queue.Add({"second", true});
        q.queue.Pump();
        q.queue.Add({"third", true});
        q.queue.Pump();
        EXPECT_EQ(q.handled.size(), 1u);
    };
    q.queue.Add({"first", true});
    q.queue.Pump();
    EXPECT_EQ(q.handled, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(q.deepest, 1);
    EXPECT_EQ(q.queue.Waiting(), 0u);
}

TEST(NoticeQueue, EachNoticeWaitsOnlyItsOwnLimitAndAReadyOneIsNotHeldBehindWaitingOnes) {
    Queue q;
    for (int i = 0; i < 30; ++i) {
        q.queue.Add({"never " + std::to_string(i), false, 10s});
        q.now += 100ms;
        q.queue.Pump();
    }
    EXPECT_TRUE(q.handled.empty());
    // A real push behind thirty notices whose packages never come is handled as soon as its
    // package is there.
    q.queue.Add({"real", true});
    q.queue.Pump();
    EXPECT_EQ(q.handled, std::vector<std::string>{"real"});
    // Each of the thirty gives up when its own limit has passed, counted from its own arrival.
    q.now = 10s;
    q.queue.Pump();
    EXPECT_EQ(q.handled.size(), 2u);
    EXPECT_EQ(q.handled.back(), "never 0 gave up");
    q.now = 13s;
    q.queue.Pump();
    EXPECT_EQ(q.handled.size(), 31u);
    EXPECT_EQ(q.handled.back(), "never 29 gave up");
    EXPECT_EQ(q.deepest, 1);
}
