#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "enterprise/namelookup.h"

using namespace zv;
using namespace std::chrono_literals;

namespace {

// A name server that answers only when the test lets it, counting the questions.
struct SlowNameServer {
    std::mutex lock;
    std::condition_variable changed;
    bool answer = false;
    std::atomic<int> asked{0};

    std::vector<std::string> Resolve(const std::string& name) {
        ++asked;
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return answer; });
        return {name == "server" ? "10.1.2.3" : "10.9.9.9"};
    }
    void Answer() {
        std::lock_guard<std::mutex> guard(lock);
        answer = true;
        changed.notify_all();
    }
};

// Asks until the lookup has its answer, for at most 10 s.
std::optional<std::vector<std::string>> AnswerOf(TNameLookup& lookup, const std::string& name) {
    for (int i = 0; i < 1000; ++i) {
        if (auto addresses = lookup.Addresses(name))
            return addresses;
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

} // namespace

TEST(NameLookup, TheAskerNeverWaitsForTheNameServerAndAnAnswerIsKeptForAWhile) {
    auto server = std::make_shared<SlowNameServer>();
    std::chrono::milliseconds now{0};
    TNameLookup lookup([server](const std::string& name) { return server->Resolve(name); }, [&] { return now; }, 60s);

    // The name server does not answer: every question comes back at once with nothing yet, and
    // only one lookup runs.
    EXPECT_FALSE(lookup.Addresses("server"));
    EXPECT_FALSE(lookup.Addresses("server"));
    EXPECT_FALSE(lookup.Addresses("other"));
    server->Answer();
    EXPECT_EQ(AnswerOf(lookup, "server"), std::vector<std::string>{"10.1.2.3"});
    EXPECT_EQ(server->asked, 1);

    now += 59s;
    EXPECT_EQ(lookup.Addresses("server"), std::vector<std::string>{"10.1.2.3"});
    EXPECT_EQ(server->asked, 1);
    // Once the answer is older than the keep time, or another name is asked, it is looked up anew.
    now += 1s;
    EXPECT_EQ(AnswerOf(lookup, "server"), std::vector<std::string>{"10.1.2.3"});
    EXPECT_EQ(AnswerOf(lookup, "other"), std::vector<std::string>{"10.9.9.9"});
    EXPECT_EQ(server->asked, 3);
}

TEST(NameLookup, ALookupThatOutlivesItsOwnerEndsWithoutTouchingIt) {
    auto server = std::make_shared<SlowNameServer>();
    {
        TNameLookup lookup([server](const std::string& name) { return server->Resolve(name); });
        EXPECT_FALSE(lookup.Addresses("server"));
    }
    server->Answer();
    for (int i = 0; i < 1000 && server.use_count() > 1; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(server.use_count(), 1) << "the lookup's thread never ended";
}
