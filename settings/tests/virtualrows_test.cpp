// The rows of the virtual task list view under the task controller: what each row shows after
// sorts, inserts, deletes and reloads, the selection that travels with its task, and a view
// that is left alone when a reload changes nothing.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <set>

#include "settings/tests/fakes.h"
#include "settings/virtualrows.h"

using namespace zv;
using namespace zvtest;

namespace {

// A virtual list view as the control keeps it: a count, selected indices, a focus; a smaller
// count drops the selection and focus beyond it. Every write is counted.
class FakeListView : public VirtualListView {
public:
    int count = 0;
    std::set<int> selected;
    int focused = -1;
    int writes = 0;
    int redraws = 0;
    std::vector<std::pair<int, int>> redrawn; // first and last row of each redraw
    size_t mostApart = SIZE_MAX;
    int pageRedraws = 0;
    std::pair<int, int> page{0, INT_MAX}; // the rows on the page

    int Count() const override { return count; }
    void SetCount(int n) override {
        ++writes;
        count = n;
        selected.erase(selected.lower_bound(n), selected.end());
        if (focused >= n)
            focused = -1;
    }
    void Redraw(int first, int last) override {
        ASSERT_LE(first, last);
        ASSERT_LT(last, count);
        ++writes;
        ++redraws;
        redrawn.emplace_back(first, last);
    }
    void RedrawPage() override {
        ++writes;
        ++pageRedraws;
    }
    size_t MostRedrawsApart() const override { return mostApart; }
    std::pair<int, int> RowsOnPage() const override { return page; }
    std::vector<int> SelectedIndices() const override { return {selected.begin(), selected.end()}; }
    void SetSelected(int index, bool on) override {
        ++writes;
        if (on)
            selected.insert(index);
        else
            selected.erase(index);
    }
    int Focused() const override { return focused; }
    void SetFocused(int index) override {
        ++writes;
        focused = index;
    }
};

int CompareTexts(const std::string& a, const std::string& b) { return a.compare(b); }

// A task list file, the controller on it and the virtual rows between it and the fake view.
class VirtualRows : public testing::Test {
protected:
    void SetUp() override {
        file = WorkFile(std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".zvd");
        Write({"Delta", "Alpha", "Echo", "Charlie"});
        prefs.TaskFile = file;
        controller.Rows = &rows;
        ASSERT_TRUE(controller.LoadTaskList());
        controller.RefreshTaskList(true, true);
    }
    // The file as the task service writes it, each task with a schedule at the given day.
    void Write(const std::vector<std::string>& names, int day = 1) {
        ZVTaskList out(file);
        for (const std::string& name : names) {
            ZVTask* t = out.AddTask();
            t->Name = name;
            t->Enabled = name != disabled;
            t->TriggerFlags = tfSchedule;
            t->StartTime = 46000 + (name == changed ? day : 1);
        }
        ASSERT_TRUE(out.SaveTaskFile());
    }
    std::vector<std::string> Shown() const {
        std::vector<std::string> out;
        for (int i = 0; i < view.count; ++i)
            out.push_back(rows.Text(i, 0));
        return out;
    }
    std::vector<std::string> SelectedNames() const {
        std::vector<std::string> out;
        for (int i : view.selected)
            out.push_back(rows.Text(i, 0));
        return out;
    }

    std::string file, changed, disabled;
    VirtualTaskRows::SortOrder order{0, false};
    FakeListView view;
    VirtualTaskRows rows{view, [this] { return order; }, CompareTexts, [](const std::string& s) { return s; }};
    ZVPreferences prefs{false, std::make_shared<MemoryPreferenceStore>()};
    ZVTaskList list;
    FakeHost host;
    FakeLink link;
    TZVTaskController controller{list, prefs, link, host};
    using Names = std::vector<std::string>;
};

} // namespace

TEST_F(VirtualRows, RowsShowTheirTasksAfterSortInsertDeleteAndReload) {
    EXPECT_EQ(Shown(), (Names{"Alpha", "Charlie", "Delta", "Echo"}));
    EXPECT_EQ(rows.Text(0, 5), "Active");
    view.selected = {1}; // Charlie
    view.focused = 1;

    // A task comes before the selected one and another goes: the rows follow the names.
    Write({"Delta", "Bravo", "Echo", "Charlie", "Able"});
    ASSERT_TRUE(controller.ReloadTaskList());
    EXPECT_EQ(Shown(), (Names{"Able", "Bravo", "Charlie", "Delta", "Echo"}));
    EXPECT_EQ(SelectedNames(), (Names{"Charlie"}));
    EXPECT_EQ(view.focused, 2);

    // Descending order: every row moves, the selection with its task.
    order.Descending = true;
    controller.RefreshTaskList(false, true);
    EXPECT_EQ(Shown(), (Names{"Echo", "Delta", "Charlie", "Bravo", "Able"}));
    EXPECT_EQ(SelectedNames(), (Names{"Charlie"}));

    // Deleting rows in one pass, the selected among them: what stays keeps its place and texts.
    view.selected = {0, 3}; // Echo, Bravo
    Write({"Delta", "Charlie", "Able"});
    ASSERT_TRUE(controller.ReloadTaskList());
    EXPECT_EQ(Shown(), (Names{"Delta", "Charlie", "Able"}));
    EXPECT_TRUE(view.selected.empty());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rows.Text(i, 5), "Active") << i;
}

TEST_F(VirtualRows, AReloadThatChangesNothingWritesNothingToTheView) {
    view.selected = {0, 2};
    view.focused = 2;
    const int before = view.writes;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(controller.ReloadTaskList());
        controller.RefreshTaskList(false, true);
    }
    EXPECT_EQ(view.writes, before);
    EXPECT_EQ(SelectedNames(), (Names{"Alpha", "Delta"}));

    // One task changed: one redraw and nothing else; its row shows the new date.
    changed = "Delta";
    Write({"Delta", "Alpha", "Echo", "Charlie"}, 5);
    const std::string oldDate = rows.Text(2, 3);
    ASSERT_TRUE(controller.ReloadTaskList());
    EXPECT_EQ(view.writes, before + 1);
    EXPECT_EQ(view.redraws, 1);
    EXPECT_NE(rows.Text(2, 3), oldDate);
}

TEST_F(VirtualRows, AChangedSortCellMovesItsRowToWhereAFullSortPutsIt) {
    // Sorted by the status: the first task becomes inactive and moves from first to last.
    order = {5, false};
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back("Task " + std::to_string(100 + i));
    Write(names);
    ASSERT_TRUE(controller.ReloadTaskList());
    ASSERT_EQ(rows.Text(0, 0), "Task 100");
    view.selected = {0};
    view.focused = 0;
    disabled = "Task 100";
    Write(names);
    ASSERT_TRUE(controller.ReloadTaskList());
    EXPECT_EQ(rows.Text(view.count - 1, 0), "Task 100");
    EXPECT_EQ(rows.Text(view.count - 1, 5), "Inactive");
    EXPECT_EQ(SelectedNames(), (Names{"Task 100"}));
    EXPECT_EQ(view.focused, view.count - 1);
    const Names partial = Shown();
    controller.RefreshTaskList(true, true); // emptied and sorted anew
    EXPECT_EQ(Shown(), partial);

    // Back to active: among the others again (where among equal texts is left open).
    disabled.clear();
    Write(names);
    ASSERT_TRUE(controller.ReloadTaskList());
    ASSERT_EQ(view.count, 40);
    for (int i = 0; i < view.count; ++i)
        EXPECT_EQ(rows.Text(i, 5), "Active") << rows.Text(i, 0);
    EXPECT_EQ(SelectedNames(), (Names{"Task 100"}));
}

TEST_F(VirtualRows, ARunStartThatLeavesTheRowsInOrderMovesNone) {
    // Sorted by the status, 40 tasks alike: the last row's task starts and stays last.
    order = {5, false};
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back("Task " + std::to_string(100 + i));
    Write(names);
    ASSERT_TRUE(controller.ReloadTaskList());
    ASSERT_EQ(rows.Text(39, 0), "Task 139");
    view.selected = {39};
    view.focused = 39;
    const Names before = Shown();
    const int reorders = rows.Reorders, redraws = view.redraws;
    link.running = true;
    link.runningTasks = {"Task 139"};
    controller.RefreshRunningStatus();
    EXPECT_EQ(rows.Text(39, 5), StatusRunning);
    EXPECT_EQ(Shown(), before);
    EXPECT_EQ(rows.Reorders, reorders) << "no row changed its place";
    EXPECT_EQ(view.redraws, redraws + 1);

    // The first row's task starts: it moves among the running, the others keep their order.
    link.runningTasks = {"Task 139", "Task 100"};
    controller.RefreshRunningStatus();
    EXPECT_EQ(rows.Reorders, reorders + 1);
    const Names after = Shown();
    EXPECT_EQ(Names(after.begin(), after.begin() + 38), Names(before.begin() + 1, before.end() - 1));
    EXPECT_EQ(std::set<std::string>(after.begin() + 38, after.end()), (std::set<std::string>{"Task 100", "Task 139"}));
    EXPECT_EQ(rows.Text(38, 5), StatusRunning);
    EXPECT_EQ(rows.Text(39, 5), StatusRunning);
    EXPECT_EQ(SelectedNames(), (Names{"Task 139"}));
    EXPECT_EQ(rows.Text(view.focused, 0), "Task 139");
}

TEST_F(VirtualRows, RowsChangedApartAreRedrawnEachAloneAndNotTheRowsBetween) {
    // The first and the last of four rows start running (their order stays): two rows drawn.
    view.redrawn.clear();
    link.running = true;
    link.runningTasks = {"Alpha", "Echo"};
    controller.RefreshRunningStatus();
    EXPECT_EQ(view.redrawn, (std::vector<std::pair<int, int>>{{0, 0}, {3, 3}}));
    EXPECT_EQ(rows.Text(0, 5), StatusRunning);
    EXPECT_EQ(rows.Text(1, 5), "Active");
    // Rows side by side are drawn together.
    view.redrawn.clear();
    link.runningTasks = {"Charlie", "Delta"};
    controller.RefreshRunningStatus();
    EXPECT_EQ(view.redrawn, (std::vector<std::pair<int, int>>{{0, 3}}));
    view.redrawn.clear();
    link.runningTasks = {};
    controller.RefreshRunningStatus();
    EXPECT_EQ(view.redrawn, (std::vector<std::pair<int, int>>{{1, 2}}));
}

// A view that finds each row's place dearly (the icon views) takes few redraws apart: past them
// the page is drawn again once, and the rows show their new texts.
TEST_F(VirtualRows, RowsChangedApartPastWhatTheViewTakesAreRedrawnWithOneRepaintOfThePage) {
    view.mostApart = 1;
    view.redrawn.clear();
    link.running = true;
    link.runningTasks = {"Alpha", "Echo"}; // rows 0 and 3, apart: the page
    controller.RefreshRunningStatus();
    EXPECT_EQ(view.redrawn, (std::vector<std::pair<int, int>>{}));
    EXPECT_EQ(view.pageRedraws, 1);
    EXPECT_EQ(rows.Text(0, 5), StatusRunning);
    EXPECT_EQ(rows.Text(1, 5), "Active");
    EXPECT_EQ(rows.Text(3, 5), StatusRunning);
    link.runningTasks = {"Alpha", "Charlie", "Echo"}; // one row: that row
    controller.RefreshRunningStatus();
    EXPECT_EQ(view.redrawn, (std::vector<std::pair<int, int>>{{1, 1}}));
    EXPECT_EQ(view.pageRedraws, 1);
}

// Rows changed in place off the page are not drawn (they show their texts as they scroll in), and
// rows far apart off the page do not have the page drawn again.
TEST_F(VirtualRows, RowsChangedInPlaceOffThePageAreNotDrawn) {
    view.mostApart = 1;
    view.page = {0, 1};
    view.redrawn.clear();
    link.running = true;
    link.runningTasks = {"Alpha", "Echo"}; // rows 0 and 3, apart: only row 0 is on the page
    controller.RefreshRunningStatus();
    EXPECT_EQ(view.redrawn, (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(view.pageRedraws, 0);
    EXPECT_EQ(rows.Text(3, 5), StatusRunning);
    view.page = {7, 9};
    const int writes = view.writes;
    link.runningTasks = {"Charlie", "Delta"}; // every row changes, none on the page
    controller.RefreshRunningStatus();
    EXPECT_EQ(view.writes, writes) << "the view was written for rows it does not show";
    EXPECT_EQ(rows.Text(0, 5), "Active");
    EXPECT_EQ(rows.Text(1, 5), StatusRunning);
    EXPECT_EQ(rows.Text(2, 5), StatusRunning);
    EXPECT_EQ(rows.Text(3, 5), "Active");
    // The focused row is drawn wherever it lies (its whole label shows).
    view.focused = 3;
    view.redrawn.clear();
    link.runningTasks = {"Charlie", "Delta", "Echo"};
    controller.RefreshRunningStatus();
    EXPECT_EQ(view.redrawn, (std::vector<std::pair<int, int>>{{3, 3}}));
}

TEST_F(VirtualRows, RowsOutsideTheListReadEmpty) {
    EXPECT_EQ(rows.Text(-1, 0), "");
    EXPECT_EQ(rows.Text(4, 0), "");
    EXPECT_EQ(rows.Text(0, 6), "");
    EXPECT_EQ(rows.Image(99), -1);
    // The view emptied by a file without tasks.
    Write({});
    ASSERT_TRUE(controller.ReloadTaskList());
    EXPECT_EQ(view.count, 0);
    EXPECT_EQ(rows.Count(), 0);
}
