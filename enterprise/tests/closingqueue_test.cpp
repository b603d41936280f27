#include "enterprise/closingqueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace zv {
namespace {

using namespace std::chrono_literals;

// A thing that says on which thread, and in which turn, it ended.
struct Ended {
    std::mutex Lock;
    std::vector<int> Order;
    std::vector<std::thread::id> Threads;
};
class Thing {
public:
    Thing(Ended& ended, int number, std::chrono::milliseconds takes = 0ms) : ended_(&ended), number_(number), takes_(takes) {}
    Thing(Thing&& other) noexcept : ended_(std::exchange(other.ended_, nullptr)), number_(other.number_), takes_(other.takes_) {}
    Thing& operator=(Thing&&) = delete;
    ~Thing() {
        if (!ended_)
            return;
        std::this_thread::sleep_for(takes_); // a close that takes the system a while
        std::lock_guard<std::mutex> guard(ended_->Lock);
        ended_->Order.push_back(number_);
        ended_->Threads.push_back(std::this_thread::get_id());
    }

private:
    Ended* ended_;
    int number_;
    std::chrono::milliseconds takes_;
};

// What is given ends on the queue's thread, not the giver's, in the order given; Drain returns
// once all of it has ended, however long each end takes.
TEST(ClosingQueue, EndsWhatIsGivenOffTheGiversThreadInOrderAndDrainWaitsForIt) {
    Ended ended;
    TClosingQueue queue;
    for (int i = 0; i < 20; ++i)
        queue.Close(Thing(ended, i, i % 5 == 0 ? 20ms : 0ms));
    queue.Close(std::make_unique<Thing>(ended, 20)); // move-only holders end what they hold
    queue.Drain();
    EXPECT_EQ(queue.Pending(), 0u);
    std::lock_guard<std::mutex> guard(ended.Lock);
    ASSERT_EQ(ended.Order.size(), 21u);
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(ended.Order[static_cast<size_t>(i)], i);
    for (const std::thread::id id : ended.Threads)
        EXPECT_NE(id, std::this_thread::get_id());
}

// The queue's own end ends everything still given, slow or not, before it returns.
TEST(ClosingQueue, ItsEndEndsEverythingGiven) {
    Ended ended;
    {
        TClosingQueue queue;
        for (int i = 0; i < 5; ++i)
            queue.Close(Thing(ended, i, 30ms));
    }
    std::lock_guard<std::mutex> guard(ended.Lock);
    EXPECT_EQ(ended.Order, (std::vector<int>{0, 1, 2, 3, 4}));
}

} // namespace
} // namespace zv
