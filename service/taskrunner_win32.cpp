// The run operation as the main window sees it: ZVTask::Run with the service's logger and its
// running-task tracker, caller number 0 and caller text "0", reporting off except for the runs
// whose progress goes back to a pusher.
#include "interpreter/threadtrack.h"
#include "service/hostparts_win32.h"
#include "taskmodel/logger.h"

namespace zv {

namespace {

class InterpreterRunner final : public TaskRunner {
public:
    explicit InterpreterRunner(TZVLogger* logger) : logger_(logger), tracker_(std::make_unique<ZVThreadTrack>()) {}

    void Run(ZVTask& task) override {
        if (tracker_)
            task.Run(logger_, tracker_.get(), false, 0, "0");
    }
    // The run works on its own copy of the task, so the temporary one goes when Run returns.
    void RunTemporary(std::unique_ptr<ZVTask> task) override { Run(*task); }
    void RunTemporaryReported(std::unique_ptr<ZVTask> task) override {
        if (tracker_)
            task->Run(logger_, tracker_.get(), true, 0, "0");
    }
    void TerminateTaskByName(const std::string& name) override {
        if (tracker_)
            tracker_->TerminateTaskByName(name);
    }
    void ComputeNextRun(ZVTask& task, bool fromNow, TDateTime now) override { task.ComputeNextRun(fromNow, now); }
    // Ends the runs and frees them (the tracker waits for their threads).
    void Shutdown() override { tracker_.reset(); }
    ZVThreadTrack* Tracker() override { return tracker_.get(); }

private:
    TZVLogger* logger_;
    std::unique_ptr<ZVThreadTrack> tracker_;
};

} // namespace

std::unique_ptr<TaskRunner> MakeTaskRunner(TZVLogger* logger, ZVPreferences*) {
    return std::make_unique<InterpreterRunner>(logger);
}

} // namespace zv
