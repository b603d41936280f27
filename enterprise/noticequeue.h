#pragma once
// Push notices wait here until what each needs has come (its sender's address, its package), and
// are handled one at a time, each as soon as it is ready. The waiting is looked at from the main
// thread's timer, not in a loop of its own: a notice that arrives while another is handled (from
// the messages handled under its question) joins the queue and is handled afterwards, never inside
// the other, and each notice's wait is bounded by its own limit, whatever the others wait for.
// The queue is bounded, and shared by sender: a client that floods this service with notices
// fills only its own share, never the places of another's.
#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace zv::push {

template <class Notice> class TNoticeQueue {
public:
    using Clock = std::function<std::chrono::milliseconds()>;
    // Looks at a waiting notice, given how long it has waited: true once it can be handled (what
    // it waits for has come, or its limit has passed).
    using ReadyCheck = std::function<bool(Notice& notice, std::chrono::milliseconds waited)>;
    using Handler = std::function<void(Notice& notice)>;
    // Who sent a notice, as its share is counted (the same text for the same sender).
    using SenderOf = std::function<std::string(const Notice& notice)>;

    static constexpr size_t DefaultMostWaiting = 64;
    static constexpr size_t DefaultMostPerSender = 32;

    TNoticeQueue(ReadyCheck ready, Handler handle, Clock clock = {}, SenderOf sender = {},
                 size_t mostWaiting = DefaultMostWaiting, size_t mostPerSender = DefaultMostPerSender)
        : ready_(std::move(ready)), handle_(std::move(handle)), clock_(std::move(clock)), sender_(std::move(sender)),
          most_(std::max<size_t>(mostWaiting, 1)), mostPerSender_(std::max<size_t>(mostPerSender, 1)) {
        if (!clock_)
            clock_ = [] {
                return std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now().time_since_epoch());
            };
        if (!sender_)
            sender_ = [](const Notice&) { return std::string(); };
    }
    TNoticeQueue(const TNoticeQueue&) = delete;
    TNoticeQueue& operator=(const TNoticeQueue&) = delete;

    // Adds the notice and answers the one that had to go for it, if one had: the newcomer itself
    // when its sender has its share waiting, or when the queue is full and no other sender has
    // more waiting than its own would; else the oldest waiting notice of the sender with the most.
    [[nodiscard]] std::optional<Notice> Add(Notice notice) {
        const std::string sender = sender_(notice);
        std::map<std::string, size_t> counts;
        for (const Entry& e : entries_)
            ++counts[e.Sender];
        const size_t own = counts[sender];
        if (own >= mostPerSender_)
            return std::optional<Notice>(std::move(notice));
        std::optional<Notice> gone;
        if (entries_.size() >= most_) {
            const auto most = std::max_element(counts.begin(), counts.end(),
                                               [](const auto& a, const auto& b) { return a.second < b.second; });
            if (most->second <= own + 1)
                return std::optional<Notice>(std::move(notice));
            const auto oldest = std::find_if(entries_.begin(), entries_.end(),
                                             [&](const Entry& e) { return e.Sender == most->first; });
            gone = std::move(oldest->Item);
            entries_.erase(oldest);
        }
        entries_.push_back({std::move(notice), sender, clock_(), false});
        return gone;
    }

    // Looks at every waiting notice, then handles the ready ones one after the other, the earliest
    // first, while more holds (asked before each; an empty more always holds). Called while a
    // notice is being handled, it only looks.
    void Pump(const std::function<bool()>& more = {}) {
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
            if (next == entries_.end() || (more && !more()))
                break;
            Notice notice = std::move(next->Item);
            entries_.erase(next);
            handle_(notice);
            Look();
        }
    }

    size_t Waiting() const { return entries_.size(); }
    // The waiting notices found ready at the last look and not yet handled.
    size_t ReadyWaiting() const {
        return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.Ready; }));
    }
    // The notices of that sender (as SenderOf names it) that wait.
    size_t WaitingOf(const std::string& sender) const {
        return static_cast<size_t>(
            std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.Sender == sender; }));
    }
    size_t MostPerSender() const { return mostPerSender_; }
    bool Handling() const { return handling_; }

private:
    struct Entry {
        Notice Item;
        std::string Sender;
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
    SenderOf sender_;
    const size_t most_;
    const size_t mostPerSender_;
    std::deque<Entry> entries_;
    bool handling_ = false;
};

} // namespace zv::push
