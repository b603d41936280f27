// The rows of the virtual task list view under the task controller: what each row shows after
// sorts, inserts, deletes and reloads, the selection that travels with its task, and a view
// that is left alone when a reload changes nothing.
#include <gtest/gtest.h>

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
    }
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
