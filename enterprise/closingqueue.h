#pragma once
// What the transfer port's listening thread gives up (a connection to close, a finished receive to
// end) is ended on a thread of its own, in the order given. Ending one costs the system a few
// calls (under Wine, calls into its server, shared with every socket); under a flood of
// connections, those calls took a good part of the listening thread's time, while connections
// waited unaccepted. Thread-safe.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace zv {

class TClosingQueue {
public:
    TClosingQueue() = default;
    // Ends what is given, then the thread.
    ~TClosingQueue();
    TClosingQueue(const TClosingQueue&) = delete;
    TClosingQueue& operator=(const TClosingQueue&) = delete;

    // Takes the thing and ends it (destroys it) on the queue's thread, after everything given
    // before it. The thread is made at the first; when it cannot be, the thing ends here.
    template <class T> void Close(T thing) { Add(std::make_unique<Holder<T>>(std::move(thing))); }
    // Waits until everything given so far has ended.
    void Drain();
    // Given and not yet ended.
    size_t Pending() const;

private:
    struct Item {
        virtual ~Item() = default;
    };
    template <class T> struct Holder : Item {
        explicit Holder(T thing) : Thing(std::move(thing)) {}
        T Thing;
    };
    void Add(std::unique_ptr<Item> item);
    void Work();

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable drained_;
    std::deque<std::unique_ptr<Item>> items_;
    size_t ending_ = 0; // taken by the thread, being ended now
    bool stop_ = false;
    std::thread thread_;
};

} // namespace zv
