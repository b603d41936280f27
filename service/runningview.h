#pragma once
// The running-task tracker as the running-task window sees it: the rows it lists, pausing
// every run while the window is open, and ending one run by its position.
#include <string>
#include <vector>

#include "base/datetime.h"

namespace zv {

class ZVThreadTrack;

class RunningTaskView {
public:
    struct Row {
        std::string TaskName;
        int StepIndex = 0; // the step being run, 0-based
        int StepCount = 0;
        TDateTime Started = 0; // 0 when not known
        int Slot = 0;          // position in the tracker
    };
    virtual ~RunningTaskView() = default;
    // Pausing holds every run at its cooperative gate and keeps finished runs from being freed.
    virtual void Pause(bool on) = 0;
    // The runs that have not been asked to end, by tracker position.
    virtual std::vector<Row> Rows() = 0;
    virtual void Terminate(int slot) = 0;
};

// The view over the service's tracker; each row carries when its run began.
class TTrackerView final : public RunningTaskView {
public:
    explicit TTrackerView(ZVThreadTrack& tracker) : tracker_(tracker) {}
    void Pause(bool on) override;
    std::vector<Row> Rows() override;
    void Terminate(int slot) override;

private:
    ZVThreadTrack& tracker_;
};

} // namespace zv
