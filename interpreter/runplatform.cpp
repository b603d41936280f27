#include "interpreter/runplatform.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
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

// The open marks, and the thread that writes to the registry what the main thread changed. Its
// lock is held only while counts and the queue change, never around a registry call.
class RunningMarks {
public:
    void Change(RunPlatform& platform, const std::string& name, bool open, MarkWrite write) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            std::shared_ptr<Mark>& mark = marks_[name];
            if (!mark)
                mark = std::make_shared<Mark>();
            if (open)
                ++mark->Open;
            else if (mark->Open > 0)
                --mark->Open;
            if (write == MarkWrite::Later) {
                // Changes that come while one is queued share its write, made after them all.
                if (!mark->Queued) {
                    mark->Queued = true;
                    queue_.push_back({name, &platform});
                }
                if (!writer_.joinable())
                    writer_ = std::thread([this] { Work(); });
            }
        }
        if (write == MarkWrite::Here)
            Write(platform, name);
        else if (write == MarkWrite::Later)
            work_.notify_one();
    }

    // Every open is written again, even of a task already marked: another program may have taken
    // the mark away meanwhile.
    void Write(RunPlatform& platform, const std::string& name) {
        std::shared_ptr<Mark> mark;
        {
            std::lock_guard<std::mutex> hold(lock_);
            std::shared_ptr<Mark>& known = marks_[name];
            if (!known)
                known = std::make_shared<Mark>();
            mark = known;
            ++mark->Users;
        }
        {
            // One write of a task at a time, each with the count as it is when it is made: the
            // last leaves the registry as the count is.
            std::lock_guard<std::mutex> order(mark->Order);
            bool open = false;
            {
                std::lock_guard<std::mutex> hold(lock_);
                open = mark->Open > 0;
            }
            try {
                if (open)
                    platform.MarkTaskRunning(name);
                else
                    platform.ClearTaskRunning(name);
            } catch (...) {
                // Left as it is, like any registry error of a run; the next change writes it again.
            }
        }
        std::lock_guard<std::mutex> hold(lock_);
        --mark->Users;
        const auto it = marks_.find(name);
        if (it != marks_.end() && it->second == mark && mark->Open == 0 && mark->Users == 0 && !mark->Queued)
            marks_.erase(it);
    }

    void Settle() {
        std::unique_lock<std::mutex> hold(lock_);
        idle_.wait(hold, [&] { return queue_.empty() && !writing_; });
    }
    bool Settle(std::chrono::milliseconds bound) {
        std::unique_lock<std::mutex> hold(lock_);
        return idle_.wait_for(hold, bound, [&] { return queue_.empty() && !writing_; });
    }

private:
    struct Mark {
        int Open = 0;
        int Users = 0;       // writes under way or waiting for the task's turn
        bool Queued = false; // a write waits on the marks' own thread
        std::mutex Order;
    };

    void Work() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            work_.wait(hold, [&] { return !queue_.empty(); });
            const auto [name, platform] = queue_.front();
            queue_.pop_front();
            marks_[name]->Queued = false; // still there: a queued mark is never removed
            writing_ = true;
            hold.unlock();
            Write(*platform, name);
            hold.lock();
            writing_ = false;
            if (queue_.empty())
                idle_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable work_, idle_;
    std::map<std::string, std::shared_ptr<Mark>> marks_;
    std::deque<std::pair<std::string, RunPlatform*>> queue_;
    bool writing_ = false;
    std::thread writer_;
};

RunningMarks& Marks() {
    // Never destroyed: its thread may still wait on it while the process ends, and a join among
    // the destructors at exit could wait for ever on a thread the system stopped holding its lock.
    static RunningMarks* const marks = new RunningMarks;
    return *marks;
}

} // namespace

void OpenRunningMark(RunPlatform& platform, const std::string& name, MarkWrite write) {
    Marks().Change(platform, name, true, write);
}

void CloseRunningMark(RunPlatform& platform, const std::string& name, MarkWrite write) {
    Marks().Change(platform, name, false, write);
}

void WriteRunningMark(RunPlatform& platform, const std::string& name) { Marks().Write(platform, name); }

void SettleRunningMarks() { Marks().Settle(); }

bool SettleRunningMarks(std::chrono::milliseconds bound) { return Marks().Settle(bound); }

bool SystemBuiltinConstant(const std::string& upperName, std::string& value) {
    if (!TZVConstants::IsBuiltinName(upperName))
        return false;
    static std::mutex lock;
    static TZVConstants builtins(SystemConstantSources());
    std::lock_guard<std::mutex> hold(lock);
    return builtins.GetConstantValue(upperName, value);
}

} // namespace zv
