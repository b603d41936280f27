// The task properties dialog end to end: the real Settings.exe beside the real task service,
// its properties dialog driven from outside, checked through the task list file.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "base/fileio.h"
#include "base/handles_win32.h"
#include "taskmodel/messages.h"
#include "taskmodel/tasklist.h"
#include "testsupport/servicefixture_win32.h"
#include "testsupport/servicesetup_win32.h"
#include "testsupport/settingsdriver_win32.h"
#include "uidriver/driver_win32.h"

using namespace zv;
using namespace zvtest;
namespace ui = zv::uidriver;

namespace {

enum Tab { tabSteps, tabTriggers, tabDeployables, tabDetails, tabAdvanced };

class PropertiesE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::string(ZV_TEST_WORK_DIR) + "\\properties-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(PrepareFolder(folder, SettingsPrograms, {"TASKS.ZVD", "~TASKS.ZVD", "Zentrova.log"}), "");
        ui::PrepareWineWindows("Zentrova.exe");
        ui::PrepareWineWindows("Settings.exe");
    }
    void TearDown() override {
        CloseSettings(process, {"TfrmSecurity", "TfrmProperties"});
        service.Stop();
    }

    std::string Path(const std::string& name) const { return folder + "\\" + name; }

    // Writes the task file: one task "Target" and what `fill` adds to it.
    void WriteTarget(const std::function<void(ZVTask&)>& fill = {}) {
        ZVTaskList list(Path("TASKS.ZVD"));
        ZVTask* t = list.AddTask();
        t->Name = "Target";
        t->Enabled = true;
        t->StartTime = Now() + 1;
        t->EndTime = t->StartTime + 7;
        if (fill)
            fill(*t);
        ZVTask* other = list.AddTask();
        other->Name = "Other";
        other->StartTime = Now() + 1;
        ASSERT_TRUE(list.SaveTaskFile().ok());
    }

    // Starts the service and Settings; the main window, or null.
    HWND StartBoth() {
        ResetServiceKey(folder, {}, {{"WarnNoZentrova", 0}, {"WarnOnDelete", 0}, {"UseWizard", 0}});
        HWND main = StartServiceAndSettings(service, folder, process);
        if (main)
            list = ui::FindControl(main, "lstProcesses");
        return main;
    }

    // Opens the properties of "Target" from the list's pop-up menu; the dialog, or null.
    HWND OpenTarget() { return OpenTaskProperties(list, "Target", 2); }

    HWND C(HWND form, const std::string& name) { return ui::FindControl(form, name); }
    void ShowTab(HWND form, int tab) {
        ui::ClickTab(C(form, "pgProperties"), tab);
        Sleep(300);
    }

    std::unique_ptr<ZVTaskList> ReadList() {
        auto read = std::make_unique<ZVTaskList>(Path("TASKS.ZVD"));
        if (!read->LoadTaskFile().ok())
            return nullptr;
        return read;
    }
    // A field of "Target" as the file holds it; empty while the file or task cannot be read.
    template <typename Fn> auto InFile(Fn field) -> std::optional<decltype(field(std::declval<const ZVTask&>()))> {
        auto read = ReadList();
        const ZVTask* task = read ? read->FindTask("Target") : nullptr;
        if (!task)
            return std::nullopt;
        return field(*task);
    }

    std::string folder;
    ServiceProcess service;
    UniqueHandle process;
    HWND list = nullptr;
};

// Selects a trigger row and toggles its check box with the space bar; true when it took.
bool Toggle(HWND triggers, int row) {
    const bool before = ui::ListViewChecked(triggers, row);
    ui::ClickListViewItem(triggers, row);
    if (!ui::WaitUntil([&] { return ui::ListViewSelected(triggers) == std::vector<int>{row}; }, 3000))
        return false;
    if (ui::ListViewChecked(triggers, row) == before)
        ui::PressKeyIn(triggers, VK_SPACE);
    return ui::WaitUntil([&] { return ui::ListViewChecked(triggers, row) != before; }, 3000);
}

} // namespace

TEST_F(PropertiesE2E, EachTriggerKindChangedInTheDialogReachesTheFile) {
    WriteTarget();
    HWND main = StartBoth();
    ASSERT_NE(main, nullptr);
    HWND dialog = OpenTarget();
    ASSERT_NE(dialog, nullptr);
    ShowTab(dialog, tabTriggers);
    HWND triggers = C(dialog, "lstTriggers");
    ASSERT_EQ(ui::ListViewCount(triggers), 14);
    for (int row = 0; row < 14; ++row) {
        ASSERT_FALSE(ui::ListViewChecked(triggers, row)) << row;
        ASSERT_TRUE(Toggle(triggers, row)) << row;
    }
    ui::SetText(C(dialog, "edtShortkey"), "zvgo");
    ui::SetText(C(dialog, "cboWindows"), "Untitled - Notepad");
    ui::SetText(C(dialog, "edtIdleTime"), "15");
    ui::Click(C(dialog, "OKBtn"));
    ASSERT_TRUE(ui::WaitUntilClosed(dialog, 10000));
    ASSERT_TRUE(ui::WaitUntil([&] { return InFile([](const ZVTask& t) { return t.EventFlags; }) == 0xFF; }, 5000));
    auto read = ReadList();
    ASSERT_TRUE(read);
    const ZVTask* t = read->FindTask("Target");
    EXPECT_EQ(t->TriggerFlags,
              tfSchedule | tfSystemEvents | tfWindow | tfHotKey | tfIdle | tfServiceStart | tfAutoKeys);
    EXPECT_EQ(t->HotKey, "^a"); // the box's first value, Alt+A
    EXPECT_EQ(t->AutoKeys, "zvgo");
    EXPECT_EQ(t->WindowTitle, "Untitled - Notepad");
    EXPECT_EQ(t->IdleMinutes, 15);
    EXPECT_TRUE(read->FindTask("Other")) << "the other task is kept";

    // Every kind off again.
    dialog = OpenTarget();
    ASSERT_NE(dialog, nullptr);
    ShowTab(dialog, tabTriggers);
    triggers = C(dialog, "lstTriggers");
    for (int row = 0; row < 14; ++row) {
        ASSERT_TRUE(ui::ListViewChecked(triggers, row)) << row;
        ASSERT_TRUE(Toggle(triggers, row)) << row;
    }
    ui::Click(C(dialog, "OKBtn"));
    ASSERT_TRUE(ui::WaitUntilClosed(dialog, 10000));
    ASSERT_TRUE(ui::WaitUntil([&] { return InFile([](const ZVTask& t) { return t.EventFlags; }) == 0; }, 5000));
    EXPECT_EQ(InFile([](const ZVTask& t) { return t.TriggerFlags; }), tfSystemEvents);
}

TEST_F(PropertiesE2E, TheSecurityDialogRefusesMismatchedPasswords) {
    WriteTarget();
    HWND main = StartBoth();
    ASSERT_NE(main, nullptr);
    HWND dialog = OpenTarget();
    ASSERT_NE(dialog, nullptr);
    ShowTab(dialog, tabAdvanced);
    ui::Click(C(dialog, "comSecurity"));
    HWND security = ui::FindForm("TfrmSecurity", "Task Security", 10000);
    ASSERT_NE(security, nullptr);
    ui::Click(C(security, "chkEnablePassword"));
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::IsEnabled(C(security, "edtTaskPassword")); }));
    ui::SetText(C(security, "edtTaskPassword"), "first");
    ui::SetText(C(security, "edtConfirmTaskPassword"), "second");
    ui::Click(C(security, "comOK"));
    auto box = ui::FindMessageBox("Mismatched Passwords", 10000);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, "The two passwords you entered do not match.  Please reenter the passwords now.");
    EXPECT_TRUE(ui::AnswerMessageBox(*box, "OK"));
    Sleep(300);
    EXPECT_TRUE(ui::IsVisible(security)) << "stays open";
    ui::Click(C(security, "comCancel"));
    ASSERT_TRUE(ui::WaitUntilClosed(security));
    ui::Click(C(dialog, "OKBtn"));
    ASSERT_TRUE(ui::WaitUntilClosed(dialog, 10000));
    EXPECT_EQ(InFile([](const ZVTask& t) { return t.PasswordEnabled; }), false);
}

TEST_F(PropertiesE2E, DeletingAUsedDeployableAsksTwiceAndNoKeepsIt) {
    WriteTarget([](ZVTask& t) {
        t.Steps = {"OPEN: \"||DATA||\""};
        t.StepCount = 1;
        ZVDeployable* d = t.AddDeployable();
        d->Name = "DATA";
        d->LocalPath = "C:\\in\\data.csv";
        d->RemotePath = "C:\\out\\data.csv";
    });
    HWND main = StartBoth();
    ASSERT_NE(main, nullptr);
    HWND dialog = OpenTarget();
    ASSERT_NE(dialog, nullptr);
    ShowTab(dialog, tabDeployables);
    HWND deployables = C(dialog, "ltvDeployables");
    ASSERT_EQ(ui::ListViewCount(deployables), 1);
    const auto remove = [&](const char* secondAnswer) {
        ui::ClickListViewItem(deployables, 0);
        ASSERT_TRUE(ui::WaitUntil([&] { return ui::IsEnabled(C(dialog, "comDelete")); }));
        ui::Click(C(dialog, "comDelete"));
        auto first = ui::FindMessageBox("Remove deployable?", 10000);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->text, "Are you sure you want to remove this deployable?");
        EXPECT_EQ(first->defaultButton, "No");
        EXPECT_TRUE(ui::AnswerMessageBox(*first, "Yes"));
        auto second = ui::FindMessageBox("Remove Used Dependency?", 10000);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->text, "This deployable is used in the task.  Are you sure you want to remove it?");
        EXPECT_TRUE(ui::AnswerMessageBox(*second, secondAnswer));
    };
    remove("No");
    Sleep(300);
    EXPECT_EQ(ui::ListViewCount(deployables), 1) << "kept";
    remove("Yes");
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(deployables) == 0; }));
    ui::Click(C(dialog, "OKBtn"));
    ASSERT_TRUE(ui::WaitUntilClosed(dialog, 10000));
    EXPECT_TRUE(
        ui::WaitUntil([&] { return InFile([](const ZVTask& t) { return t.Deployables.size(); }) == 0u; }, 5000));
}

TEST_F(PropertiesE2E, ALockHeldElsewhereDuringOkGivesTheBusyMessageAndLosesNothing) {
    WriteTarget([](ZVTask& t) {
        t.Details = {"old details"};
        t.DetailsLineCount = 1;
    });
    HWND main = StartBoth();
    ASSERT_NE(main, nullptr);
    HWND dialog = OpenTarget();
    ASSERT_NE(dialog, nullptr);
    ShowTab(dialog, tabDetails);
    ui::SetText(C(dialog, "edtDetails"), "new details");

    ZVTaskList other(Path("TASKS.ZVD"));
    auto held = std::make_unique<TaskFileLock>();
    ASSERT_EQ(other.LockTaskFile(1, *held), 1);
    const std::string before = *ReadFileBytes(Path("TASKS.ZVD"));
    ui::Click(C(dialog, "OKBtn"));
    auto box = ui::FindMessageBox("Task File Busy", 15000);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, msg::TaskFileLockTimedOut);
    EXPECT_TRUE(ui::AnswerMessageBox(*box, "OK"));
    Sleep(300);
    EXPECT_TRUE(ui::IsVisible(dialog)) << "stays open";
    EXPECT_EQ(ui::GetText(C(dialog, "edtDetails")), "new details") << "with the input";
    EXPECT_EQ(*ReadFileBytes(Path("TASKS.ZVD")), before) << "nothing written";
    held.reset();

    ui::Click(C(dialog, "OKBtn"));
    ASSERT_TRUE(ui::WaitUntilClosed(dialog, 10000));
    EXPECT_TRUE(ui::WaitUntil(
        [&] { return InFile([](const ZVTask& t) { return t.Details; }) == TStrings{"new details"}; }, 5000));
}
