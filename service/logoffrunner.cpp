/*
 * Runs the enabled log-off tasks on a worker thread, touching the list and the runs only through
 * the host's OnMainThread. It polls the runs it started until none is left or the wait limit
 * passes. It then sets the caller's done flag and asks the host to end the session, and only on
 * success to terminate the service.
 */
#include "service/logoffrunner.h"

#include <algorithm>

#include "service/endsession.h"
#include "taskmodel/logger.h"

namespace zv {

LogoutThread::LogoutThread(LogoffHost& host, ZVTaskList* list, std::atomic<bool>* doneFlag, uint32_t endSessionKind,
                           LogoffTimings timings)
    : host_(host), list_(list), doneFlag_(doneFlag), kind_(endSessionKind), timings_(timings) {
    // Cleared before the thread starts so the caller never reads a stale done.
    if (doneFlag_)
        doneFlag_->store(false);
    thread_ = std::thread([this] { Execute(); });
    if (timings_.StartPauseMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(timings_.StartPauseMs));
}

LogoutThread::~LogoutThread() { WaitFor(); }

void LogoutThread::WaitFor() {
    // Never joins from the runner's own thread, where join would throw.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void LogoutThread::Execute() {
    // finished_ is set on every way out, the exception path included.
    struct MarkFinished {
        std::atomic<bool>& flag;
        ~MarkFinished() { flag.store(true); }
    } mark{finished_};
    try {
        host_.OnMainThread([this] {
            // Each log-off task once, itself: a list may give two of them one name.
            std::vector<TaskRef> refs;
            // References are gathered before any run starts, and each task is looked up again, so
            // a run that changes the list cannot break the walk.
            for (ZVTask* task = list_ ? list_->First : nullptr; task; task = task->Next)
                if ((task->TriggerFlags & tfSystemEvents) && (task->EventFlags & efLogOff) && task->Enabled)
                    refs.push_back(list_->RefOf(*task));
            for (const auto& ref : refs) {
                ZVTask* task = list_->FindTask(ref);
                if (!task)
                    continue;
                host_.RunTask(*task);
                // A skipped run-alone task never counts as started.
                if (host_.IsTaskRunning(ref.Name) &&
                    std::find(started_.begin(), started_.end(), ref.Name) == started_.end())
                    started_.push_back(ref.Name);
            }
        });
        unsigned waited = 0;
        auto anyRunning = [this] {
            bool running = false;
            host_.OnMainThread([&] {
                running = std::any_of(started_.begin(), started_.end(),
                                      [this](const std::string& n) { return host_.IsTaskRunning(n); });
            });
            return running;
        };
        // With the defaults, 2000 ms polls up to 120000 ms give about 60 sleeps before the
        // remaining runs are ended; no started run means no wait.
        while (!started_.empty() && anyRunning()) {
            if (waited >= timings_.MaxWaitMs) {
                host_.OnMainThread([this] {
                    for (const auto& name : started_)
                        if (host_.IsTaskRunning(name)) {
                            host_.Log(lomsg::WaitExpired + name, llError);
                            host_.TerminateTask(name);
                        }
                });
                break;
            }
            host_.Sleep(timings_.PollMs);
            waited += timings_.PollMs;
        }
        if (doneFlag_)
            doneFlag_->store(true);
        host_.Sleep(timings_.EndDelayMs);
        host_.OnMainThread([this] { EndSession(); });
    } catch (const std::exception& e) {
        host_.Log(std::string("Log-off task runner: ") + e.what(), llError);
        if (doneFlag_)
            doneFlag_->store(true);
    }
}

void LogoutThread::EndSession() {
    std::string error;
    // Any kind other than EndSessionLogoff asks for a shut-down.
    if (!host_.EndSession(kind_ == EndSessionLogoff, error)) {
        // The session goes on, and so does the service.
        host_.Log(lomsg::EndSessionFailed + error, llError);
        return;
    }
    host_.TerminateService();
}

} // namespace zv
