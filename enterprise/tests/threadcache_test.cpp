/*
 * Tests for TThreadCache check four things: work given with Run goes to a thread that is already
 * waiting, a new thread starts when none is idle, idle threads end after their time, and
 * destroying the cache lets given work finish. WaitFor polls a condition so the tests can wait on
 * it. Gate holds work on its thread until the test releases it.
 */
#include "enterprise/threadcache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace zv {
namespace {

using namespace std::chrono_literals;

// Polls every millisecond until the state holds. It returns false once the limit passes, so a
// broken expectation fails the test instead of hanging it.
bool WaitFor(const std::function<bool()>& state, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!state()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Work that holds its thread until let go.
class Gate {
public:
    void Open() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            open_ = true;
        }
        opened_.notify_all();
    }
    // False when it was not opened within the limit.
    bool Pass() {
        std::unique_lock<std::mutex> guard(lock_);
        // The predicate covers spurious wakeups, and an Open that came before Pass lets it return
        // true at once.
        return opened_.wait_for(guard, 10s, [this] { return open_; });
    }

private:
    std::mutex lock_;
    std::condition_variable opened_;
    bool open_ = false;
};

TEST(ThreadCache, WorkAfterWorkRunsOnTheThreadThatWaitsAndWorkThatThrowsDoesNotEndIt) {
    TThreadCache cache;
    std::mutex lock;
    std::set<std::thread::id> ran;
    std::atomic<int> done{0};
    const auto note = [&] {
        std::lock_guard<std::mutex> guard(lock);
        ran.insert(std::this_thread::get_id());
        ++done;
    };
    for (int i = 0; i < 5; ++i) {
        // Work number 2 throws, yet the later work still counts and the thread count stays at one.
        cache.Run([&, i] {
            note();
            if (i == 2)
                throw std::runtime_error("work that fails");
        });
        // Waiting until the one thread is idle again means the next Run finds a waiting thread
        // rather than starting another.
        ASSERT_TRUE(WaitFor([&] { return done == i + 1 && cache.Waiting() == 1; }));
    }
    EXPECT_EQ(ran.size(), 1u);
    // Work never runs on the caller's own thread.
    EXPECT_EQ(ran.count(std::this_thread::get_id()), 0u);
    EXPECT_EQ(cache.Threads(), 1u);
}

TEST(ThreadCache, WorkGivenWhileEveryThreadWorksStartsAtOnceOnANewOne) {
    TThreadCache cache;
    Gate gate;
    std::atomic<int> running{0};
    for (int i = 0; i < 4; ++i)
        cache.Run([&] {
            ++running;
            (void)gate.Pass();
        });
    // All four at once: none waits for another to end.
    EXPECT_TRUE(WaitFor([&] { return running == 4; }));
    EXPECT_EQ(cache.Threads(), 4u);
    gate.Open();
    ASSERT_TRUE(WaitFor([&] { return cache.Waiting() == 4; }));
    // Once they wait, new work takes them instead of new threads.
    for (int i = 0; i < 4; ++i)
        cache.Run([&] { ++running; });
    EXPECT_TRUE(WaitFor([&] { return running == 8 && cache.Waiting() == 4; }));
    EXPECT_EQ(cache.Threads(), 4u);
}

TEST(ThreadCache, AThreadIdleForItsTimeEndsAndTheNextWorkGetsANewOne) {
    // Threads here end after 20ms with no work.
    TThreadCache cache(20ms);
    std::atomic<int> done{0};
    cache.Run([&] { ++done; });
    ASSERT_TRUE(WaitFor([&] { return done == 1; }));
    EXPECT_TRUE(WaitFor([&] { return cache.Threads() == 0; }));
    cache.Run([&] { ++done; });
    EXPECT_TRUE(WaitFor([&] { return done == 2; }));
}

TEST(ThreadCache, TheEndLetsTheWorkGivenRunToItsEnd) {
    std::atomic<int> done{0};
    Gate gate;
    std::thread opener;
    {
        TThreadCache cache;
        for (int i = 0; i < 3; ++i)
            cache.Run([&] {
                (void)gate.Pass();
                ++done;
            });
        ASSERT_TRUE(WaitFor([&] { return cache.Threads() == 3; }));
        // The gate opens 50ms later, after the cache's scope has ended, so its destructor must
        // wait for the three blocked pieces of work.
        opener = std::thread([&] {
            std::this_thread::sleep_for(50ms);
            gate.Open();
        });
    }
    opener.join();
    EXPECT_EQ(done, 3);
}

} // namespace
} // namespace zv
