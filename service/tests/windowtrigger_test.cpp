/*
 * Exercises TZVWindowTrigger against FakeWindows, an in-memory desktop whose list order stands for
 * the system's window order and whose handles start at 100, so 0 can mean no window. Before each
 * test the fixture gives the trigger a task list and a 750 ms scan time. ToggleState(true) then
 * takes the enabled window-trigger tasks and sets the scan timer, and each CheckTasks call stands
 * for one timer tick. Runs are recorded both by name and by task address, which lets the tests
 * tell apart tasks that share a name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/windowtrigger.h"

using namespace zv;

namespace {

struct FakeWindows : WindowScanPlatform {
    struct Window {
        Handle Id;
        std::string Title;
        bool Visible = true;
    };
    std::vector<Window> Windows; // in the system's window order
    std::vector<std::string> Runs;
    int Enumerations = 0;
    std::pair<unsigned, bool> Timer{0, false};

    // Appends a window with a fresh handle; the trigger sees it from the next CheckTasks on.
    Handle Open(const std::string& title, bool visible = true) {
        Handle id = next++;
        Windows.push_back({id, title, visible});
        return id;
    }
    void Close(Handle id) { std::erase_if(Windows, [id](const Window& w) { return w.Id == id; }); }
    Window* Get(Handle id) {
        for (auto& w : Windows)
            if (w.Id == id)
                return &w;
        return nullptr;
    }

    // Returns the first window in list order with exactly that title, or 0, which is why only the
    // first window of a title is considered each tick.
    Handle FindWindowByTitle(const std::string& title) override {
        for (auto& w : Windows)
            if (w.Title == title)
                return w.Id;
        return 0;
    }
    bool IsWindowVisible(Handle h) override { return Get(h) && Get(h)->Visible; }
    bool IsWindow(Handle h) override { return Get(h) != nullptr; }
    // Counts each call so a test can prove that no titles were enumerated; hidden and untitled
    // windows are left out.
    TStrings VisibleWindowTitles() override {
        ++Enumerations;
        TStrings titles;
        for (auto& w : Windows)
            if (w.Visible && !w.Title.empty())
                titles.push_back(w.Title);
        return titles;
    }
    void RunTask(ZVTask& task) override {
        Runs.push_back(task.Name);
        RunTasks.push_back(&task);
    }
    std::vector<const ZVTask*> RunTasks;
    void SetScanTimer(unsigned ms, bool enabled) override { Timer = {ms, enabled}; }

private:
    Handle next = 100;
};

struct WindowTriggerTest : ::testing::Test {
    ZVTaskList list;
    FakeWindows desktop;
    TZVWindowTrigger trigger{desktop};

    void SetUp() override {
        // The list must be set before ToggleState, which reads the tasks from it.
        trigger.SetTaskList(&list);
        trigger.ScanTime = 750;
    }
    ZVTask& Add(const std::string& name, const std::string& title, bool partial = false, bool enabled = true) {
        ZVTask* t = list.AddTask();
        t->Name = name;
        t->WindowTitle = title;
        // Partial-title tasks carry both flags, so tfWindow alone means an exact title match.
        t->TriggerFlags = tfWindow | (partial ? tfPartialTitle : 0);
        t->Enabled = enabled;
        return *t;
    }
};

} // namespace

TEST_F(WindowTriggerTest, ExactTitleRunsOncePerWindowAndAgainForANewWindow) {
    Add("calc", "Calculator");
    trigger.ToggleState(true);
    EXPECT_EQ(desktop.Timer, (std::pair<unsigned, bool>{750u, true}));
    auto first = desktop.Open("Calculator");
    trigger.CheckTasks();
    trigger.CheckTasks();
    EXPECT_EQ(desktop.Runs, (std::vector<std::string>{"calc"}));
    desktop.Close(first);
    trigger.CheckTasks();
    // Closing the window drops its handle from the seen set, and the reopened window gets a new
    // handle, so the task runs a second time.
    EXPECT_TRUE(trigger.SeenWindows().empty());
    desktop.Open("Calculator");
    trigger.CheckTasks();
    EXPECT_EQ(desktop.Runs.size(), 2u);
    trigger.ToggleState(false);
    EXPECT_FALSE(desktop.Timer.second);
}

TEST_F(WindowTriggerTest, TheTimerIsOffWithoutATitleToLookFor) {
    Add("off", "Calculator", false, false);
    list.AddTask()->Name = "no window trigger";
    trigger.ToggleState(true);
    // The trigger counts as active although its timer stays off, because its only window task is
    // disabled and the other task was given just a name.
    EXPECT_TRUE(trigger.Active());
    EXPECT_FALSE(desktop.Timer.second);
    Add("partial", "Calc", true);
    trigger.ToggleState(true);
    EXPECT_EQ(desktop.Timer, (std::pair<unsigned, bool>{750u, true}));
}

TEST_F(WindowTriggerTest, HiddenWindowWaitsUntilItIsShown) {
    Add("calc", "Calculator");
    trigger.ToggleState(true);
    auto w = desktop.Open("Calculator", false);
    trigger.CheckTasks();
    EXPECT_TRUE(desktop.Runs.empty());
    desktop.Get(w)->Visible = true;
    trigger.CheckTasks();
    // The hidden window was not marked as seen, so showing it later still runs the task.
    EXPECT_EQ(desktop.Runs.size(), 1u);
}

TEST_F(WindowTriggerTest, OnlyTheFirstWindowOfATitleIsConsideredEachTick) {
    Add("note", "Notes");
    trigger.ToggleState(true);
    auto a = desktop.Open("Notes");
    desktop.Open("Notes");
    trigger.CheckTasks();
    trigger.CheckTasks();
    // The second window of the same title is never reached while the first one exists.
    EXPECT_EQ(desktop.Runs.size(), 1u);
    desktop.Close(a); // now the second is the first of its title
    trigger.CheckTasks();
    EXPECT_EQ(desktop.Runs.size(), 2u);
}

TEST_F(WindowTriggerTest, PartialPassIsSkippedWhileTheLastExactTitleHasAWindow) {
    Add("exact", "Setup");
    Add("part", "Report", true);
    trigger.ToggleState(true);
    desktop.Open("Setup");
    desktop.Open("Monthly Report - Editor");
    trigger.CheckTasks();
    EXPECT_EQ(desktop.Runs, (std::vector<std::string>{"exact"}));
    // Because Setup, the only exact title, has a window, the partial pass does not run and no
    // titles are enumerated, so part never fires.
    EXPECT_EQ(desktop.Enumerations, 0);
}

TEST_F(WindowTriggerTest, PartialTitlesAreServedInListOrderOnePerTick) {
    Add("first", "Alpha", true);
    Add("second", "Beta", true);
    trigger.ToggleState(true);
    desktop.Open("Alpha window");
    desktop.Open("Beta window");
    trigger.CheckTasks();
    trigger.CheckTasks();
    // Two ticks with both windows open run only first, the earlier task in list order.
    EXPECT_EQ(desktop.Runs, (std::vector<std::string>{"first"}));
    desktop.Open("alpha lower case");
    trigger.CheckTasks();
    EXPECT_EQ(desktop.Runs.size(), 1u); // case-sensitive
}

TEST_F(WindowTriggerTest, RefreshTakesOnlyEnabledWindowTasksAndRunsByName) {
    Add("off", "Off", false, false);
    Add("on", "On");
    trigger.ToggleState(true);
    desktop.Open("Off");
    desktop.Open("On");
    // A reload that removes the task before the window shows: the task is looked up by name.
    list.DeleteTaskAt(1);
    list.AddTask()->Name = "other";
    trigger.CheckTasks();
    // Nothing runs: Off is disabled, so it was never taken, and On was deleted after ToggleState,
    // so looking it up by name finds no task.
    EXPECT_TRUE(desktop.Runs.empty());
}

// A file another program wrote may give two tasks one name: each window runs the task it was
// set for, and each of them once.
TEST_F(WindowTriggerTest, TasksSharingANameEachRunForTheirOwnWindow) {
    ZVTask& left = Add("Twin", "Left");
    ZVTask& right = Add("Twin", "Right");
    ZVTask& part = Add("Twin", "Mid", true);
    trigger.ToggleState(true);
    desktop.Open("Left");
    desktop.Open("Right");
    trigger.CheckTasks();
    trigger.CheckTasks();
    // The recorded addresses show that each window ran the task set for it, not just the first
    // task named Twin.
    EXPECT_EQ(desktop.RunTasks, (std::vector<const ZVTask*>{&left, &right}));
    desktop.Close(desktop.FindWindowByTitle("Right"));
    desktop.Open("A Middle window");
    trigger.CheckTasks();
    // With Right closed, the last exact title has no window, so the partial pass runs and finds
    // Mid inside the new title; Left was already seen and does not run again.
    EXPECT_EQ(desktop.RunTasks, (std::vector<const ZVTask*>{&left, &right, &part}));
}
