/*
 * Checks that TTrackerView turns the tracker's interpreters into rows carrying task name, step
 * position, slot and start time, and that pausing and ending runs through the view act on the
 * tracker itself. Rows are read again after each change, so they reflect the tracker at that
 * moment.
 */
#include <gtest/gtest.h>

#include "interpreter/interpreter.h"
#include "interpreter/threadtrack.h"
#include "service/runningview.h"

using namespace zv;

TEST(RunningTaskView, ListsLiveRunsPausesAndEndsThemBySlot) {
    ZVThreadTrack tracker(false);
    const TDateTime before = Now();
    ZVTask task;
    task.Name = "Copy reports";
    task.Steps = {"REM: \"one\"", "REM: \"two\"", "REM: \"three\""};
    task.StepCount = 3;
    tracker.AddThread(std::make_unique<ZVTaskInterpreter>(true, task, nullptr, &tracker, false));
    // The second interpreter is made after the rename, yet the first row still reads "Copy
    // reports": each run keeps the name the task had when its interpreter was built.
    task.Name = "Second";
    tracker.AddThread(std::make_unique<ZVTaskInterpreter>(true, task, nullptr, &tracker, false));
    tracker.GetThread(0)->SetStepIndex(2);

    TTrackerView view(tracker);
    auto rows = view.Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].TaskName, "Copy reports");
    EXPECT_EQ(rows[0].StepIndex, 2);
    EXPECT_EQ(rows[0].StepCount, 3);
    EXPECT_EQ(rows[1].Slot, 1);
    // Each row knows when its run began.
    EXPECT_GE(rows[0].Started, before);
    EXPECT_LE(rows[0].Started, Now());

    view.Pause(true);
    EXPECT_TRUE(tracker.ReapPaused);
    EXPECT_TRUE(tracker.GetThread(1)->IsPaused());
    // Ending slot 0 drops its row, leaving only the run in slot 1.
    view.Terminate(0);
    rows = view.Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].TaskName, "Second");
    view.Pause(false);
    EXPECT_FALSE(tracker.ReapPaused);
    EXPECT_FALSE(tracker.GetThread(1)->IsPaused());
    view.Terminate(1); // never started: the tracker can end with it
}
