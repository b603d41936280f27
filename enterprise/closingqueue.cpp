#include "enterprise/closingqueue.h"

namespace zv {

TClosingQueue::~TClosingQueue() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    items_.clear(); // what was left without a thread
}

void TClosingQueue::Add(std::unique_ptr<Item> item) {
    std::unique_lock<std::mutex> guard(lock_);
    if (!thread_.joinable() && !stop_) {
        try {
            thread_ = std::thread([this] { Work(); });
        } catch (...) {
            // No thread: ended here, after what came before it.
            guard.unlock();
            item.reset();
            return;
        }
    }
    // The thread sleeps only while nothing is given: a wake costs the system a call, and while
    // it works it takes what came meanwhile without one.
    const bool wake = items_.empty();
    items_.push_back(std::move(item));
    guard.unlock();
    if (wake)
        wake_.notify_one();
}

void TClosingQueue::Work() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return !items_.empty() || stop_; });
        if (items_.empty())
            return;
        // Taken in a batch, ended outside the lock.
        std::deque<std::unique_ptr<Item>> batch;
        batch.swap(items_);
        ending_ = batch.size();
        guard.unlock();
        while (!batch.empty())
            batch.pop_front();
        guard.lock();
        ending_ = 0;
        if (items_.empty())
            drained_.notify_all();
    }
}

void TClosingQueue::Drain() {
    std::unique_lock<std::mutex> guard(lock_);
    drained_.wait(guard, [this] { return items_.empty() && ending_ == 0; });
}

size_t TClosingQueue::Pending() const {
    std::lock_guard<std::mutex> guard(lock_);
    return items_.size() + ending_;
}

} // namespace zv
