#include "interpreter/runplatform.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "taskmodel/constants.h"

namespace zv {

RunPlatform& DefaultRunPlatform();

namespace {
std::atomic<RunPlatform*> g_platform{nullptr};
} // namespace

RunPlatform& CurrentRunPlatform() {
    RunPlatform* p = g_platform.load();
    return p ? *p : DefaultRunPlatform();
}

void SetRunPlatform(RunPlatform* platform) { g_platform = platform; }

namespace {

// The open marks and the thread that writes them to the registry. Its lock is held only while
// the counts and the queue change, never around a registry call.
class RunningMarks {
public:
    ~RunningMarks() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
        }
        work_.notify_all();
        if (writer_.joinable())
            writer_.join(); // after the queue has drained
    }

    uint64_t Change(RunPlatform& platform, const std::string& name, bool open) {
        uint64_t ticket = 0;
        {
            std::lock_guard<std::mutex> hold(lock_);
            Mark& mark = marks_[name];
            if (open)
                ++mark.Open;
            else if (mark.Open > 0)
                --mark.Open;
            // Every open is written again, even of a task already marked: another program may
            // have taken the mark away meanwhile. Changes that come while one is queued share
            // its write, which reads the count when it is made.
            mark.Asked = ticket = ++lastTicket_;
            mark.Platform = &platform;
            if (!mark.Queued) {
                mark.Queued = true;
                queue_.push_back(name);
            }
            if (!writer_.joinable())
                writer_ = std::thread([this] { Write(); });
        }
        work_.notify_one();
        return ticket;
    }

    void Wait(const std::string& name, uint64_t ticket) {
        std::unique_lock<std::mutex> hold(lock_);
        written_.wait(hold, [&] {
            const auto it = marks_.find(name);
            return it == marks_.end() || it->second.Written >= ticket;
        });
    }

    void Settle() {
        std::unique_lock<std::mutex> hold(lock_);
        written_.wait(hold, [&] { return queue_.empty() && !writing_; });
    }

private:
    struct Mark {
        int Open = 0;
        uint64_t Asked = 0;   // the ticket of the last open or close
        uint64_t Written = 0; // the last ticket the registry shows
        bool Queued = false;
        RunPlatform* Platform = nullptr;
    };

    void Write() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            work_.wait(hold, [&] { return stop_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            const std::string name = std::move(queue_.front());
            queue_.pop_front();
            Mark& mark = marks_[name];
            mark.Queued = false;
            const bool open = mark.Open > 0;
            const uint64_t asked = mark.Asked;
            RunPlatform& platform = *mark.Platform;
            writing_ = true;
            hold.unlock();
            try {
                if (open)
                    platform.MarkTaskRunning(name);
                else
                    platform.ClearTaskRunning(name);
            } catch (...) {
                // A mark that could not be written is left as it is, like any registry error
                // of a run; the next change writes it again.
            }
            hold.lock();
            writing_ = false;
            // Only this thread removes marks: the one it wrote is still there.
            const auto it = marks_.find(name);
            it->second.Written = asked;
            if (it->second.Open == 0 && !it->second.Queued)
                marks_.erase(it); // nothing changed during the write: the registry holds no mark
            written_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable work_, written_;
    std::map<std::string, Mark> marks_;
    std::deque<std::string> queue_;
    uint64_t lastTicket_ = 0;
    bool writing_ = false;
    bool stop_ = false;
    std::thread writer_;
};

RunningMarks& Marks() {
    static RunningMarks marks;
    return marks;
}

} // namespace

uint64_t OpenRunningMark(RunPlatform& platform, const std::string& name) {
    return Marks().Change(platform, name, true);
}

uint64_t CloseRunningMark(RunPlatform& platform, const std::string& name) {
    return Marks().Change(platform, name, false);
}

void WaitRunningMark(const std::string& name, uint64_t ticket) { Marks().Wait(name, ticket); }

void SettleRunningMarks() { Marks().Settle(); }

bool SystemBuiltinConstant(const std::string& upperName, std::string& value) {
    if (!TZVConstants::IsBuiltinName(upperName))
        return false;
    static std::mutex lock;
    static TZVConstants builtins(SystemConstantSources());
    std::lock_guard<std::mutex> hold(lock);
    return builtins.GetConstantValue(upperName, value);
}

} // namespace zv
