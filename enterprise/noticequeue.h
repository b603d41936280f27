#pragma once
// Push notices wait here until what each needs has come (its sender's address, its package), and
// are handled one at a time, each as soon as it is ready. The waiting is looked at from the main
// thread's timer, not in a loop of its own: a notice that arrives while another is handled (from
// the messages handled under its question) joins the queue and is handled afterwards, never inside
// the other, and each notice's wait is bounded by its own limit, whatever the others wait for.
#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <utility>

namespace zv::push {

template <class Notice> class TNoticeQueue {
public:
    using Clock = std::function<std::chrono::milliseconds()>;
    // Looks at a waiting notice, given how long it has waited: true once it can be handled (what
    // it waits for has come, or its limit has passed).
    using ReadyCheck = std::function<bool(Notice& notice, std::chrono::milliseconds waited)>;
    using Handler = std::function<void(Notice& notice)>;

    TNoticeQueue(ReadyCheck ready, Handler handle, Clock clock = {})
        : ready_(std::move(ready)), handle_(std::move(handle)), clock_(std::move(clock)) {
        if (!clock_)
            clock_ = [] {
                return std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now().time_since_epoch());
            };
    }
    TNoticeQueue(const TNoticeQueue&) = delete;
    TNoticeQueue& operator=(const TNoticeQueue&) = delete;

    void Add(Notice notice) { entries_.push_back({std::move(notice), clock_(), false}); }

    // Looks at every waiting notice, then handles the ready ones one after the other, the earliest
    // first. Called while a notice is being handled, it only looks.
    void Pump() {
        Look();
        if (handling_)
            return;
        handling_ = true;
        struct Reset {
            bool& Flag;
            ~Reset() { Flag = false; }
        } reset{handling_};
        for (;;) {
            const auto next = std::find_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.Ready; });
            if (next == entries_.end())
                break;
            Notice notice = std::move(next->Item);
            entries_.erase(next);
            handle_(notice);
            Look();
        }
    }

    size_t Waiting() const { return entries_.size(); }
    bool Handling() const { return handling_; }

private:
    struct Entry {
        Notice Item;
        std::chrono::milliseconds Arrived;
        bool Ready;
    };
    void Look() {
        const auto now = clock_();
        for (Entry& e : entries_)
            if (!e.Ready)
                e.Ready = ready_(e.Item, now - e.Arrived);
    }

    ReadyCheck ready_;
    Handler handle_;
    Clock clock_;
    std::deque<Entry> entries_;
    bool handling_ = false;
};

} // namespace zv::push
