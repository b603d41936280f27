/*
 * Adapts the thread tracker to the running-task window. Rows walks every tracker slot and keeps
 * each slot number in its row, so Terminate can take it back.
 */
#include "service/runningview.h"

#include "interpreter/interpreter.h"
#include "interpreter/threadtrack.h"

namespace zv {

void TTrackerView::Pause(bool on) {
    if (on) {
        // Reaping stops before the runs are held, and it starts again only after they resume. So
        // no slot listed while paused is freed.
        tracker_.ReapPaused = true;
        tracker_.SuspendAll();
    } else {
        tracker_.ResumeAll();
        tracker_.ReapPaused = false;
    }
}

std::vector<RunningTaskView::Row> TTrackerView::Rows() {
    std::vector<Row> rows;
    for (int slot = 0; slot < tracker_.GetLength(); ++slot) {
        ZVTaskInterpreter* run = tracker_.GetThread(slot);
        if (!run || run->IsTerminated())
            continue;
        rows.push_back(Row{run->TaskName(), run->StepIndex(), run->GetStepCount(), run->StartedAt(), slot});
    }
    return rows;
}

void TTrackerView::Terminate(int slot) { tracker_.TerminateThread(slot); }

} // namespace zv
