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
    std::string Sender = {};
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
        EXPECT_FALSE(q.queue.Add({"second", true}));
        q.queue.Pump();
        EXPECT_FALSE(q.queue.Add({"third", true}));
        q.queue.Pump();
        EXPECT_EQ(q.handled.size(), 1u);
    };
    EXPECT_FALSE(q.queue.Add({"first", true}));
    q.queue.Pump();
    EXPECT_EQ(q.handled, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(q.deepest, 1);
    EXPECT_EQ(q.queue.Waiting(), 0u);
}

TEST(NoticeQueue, EachNoticeWaitsOnlyItsOwnLimitAndAReadyOneIsNotHeldBehindWaitingOnes) {
    Queue q;
    for (int i = 0; i < 30; ++i) {
        EXPECT_FALSE(q.queue.Add({"never " + std::to_string(i), false, 10s}));
        q.now += 100ms;
        q.queue.Pump();
    }
    EXPECT_TRUE(q.handled.empty());
    // A real push behind thirty notices whose packages never come is handled as soon as its
    // package is there.
    EXPECT_FALSE(q.queue.Add({"real", true}));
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

TEST(NoticeQueue, AFloodFillsOnlyItsSendersShareAndNeverPushesOutTheNoticeOfASenderWithFewer) {
    std::vector<std::string> handled;
    push::TNoticeQueue<Notice> queue{[](Notice& n, std::chrono::milliseconds) { return n.PackageCame; },
                                     [&](Notice& n) { handled.push_back(n.Name); },
                                     {},
                                     [](const Notice& n) { return n.Sender; },
                                     6,
                                     3};
    // The name of the notice that had to go, if one had.
    const auto add = [&](const std::string& sender, const std::string& name, bool packageCame = false) {
        auto gone = queue.Add({name, packageCame, 120s, false, sender});
        return gone ? gone->Name : std::string();
    };
    struct Step {
        const char* Sender;
        const char* Name;
        const char* Gone;
    } steps[] = {
        {"mallory", "m1", ""}, {"mallory", "m2", ""}, {"mallory", "m3", ""},
        {"mallory", "m4", "m4"}, // its share is full
        {"eve", "e1", ""},     {"eve", "e2", ""},     {"eve", "e3", ""},
        {"boss", "b1", "e1"},    // full: the oldest of a sender with the most goes
        {"boss", "b2", "m1"},
        {"boss", "b3", "b3"},    // full and shared out: the newcomer goes
        {"mallory", "m5", "m5"},
    };
    for (const Step& s : steps)
        EXPECT_EQ(add(s.Sender, s.Name, std::string(s.Sender) == "boss"), s.Gone) << s.Name;
    EXPECT_EQ(queue.Waiting(), 6u);
    queue.Pump();
    EXPECT_EQ(handled, (std::vector<std::string>{"b1", "b2"}));
}

TEST(NoticeQueue, APassHandlesReadyNoticesOnlyWhileItMayAndKeepsTheRestInOrder) {
    // The service's pass may handle while no wait for the server runs and its budget lasts: a pass
    // that may not only looks, and the notices it leaves are handled by the next, in order.
    Queue q;
    for (const char* name : {"a", "b", "c"})
        EXPECT_FALSE(q.queue.Add({name, true}));
    q.queue.Pump([] { return false; });
    EXPECT_TRUE(q.handled.empty());
    EXPECT_EQ(q.queue.ReadyWaiting(), 3u);
    int budget = 1;
    q.queue.Pump([&] { return budget-- > 0; });
    EXPECT_EQ(q.handled, (std::vector<std::string>{"a"}));
    q.queue.Pump();
    EXPECT_EQ(q.handled, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(q.queue.Waiting(), 0u);
}
