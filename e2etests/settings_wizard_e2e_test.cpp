// A task made with the new-task wizard of the real Settings.exe, driven from outside through
// its controls: what lands in the task list file, the desktop shortcut, and the real task
// service running the task on its schedule and on its hot key.
#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "base/datetime.h"
#include "base/fileio.h"
#include "base/handles_win32.h"
#include "taskmodel/tasklist.h"
#include "testsupport/input_win32.h"
#include "testsupport/servicefixture_win32.h"
#include "testsupport/servicesetup_win32.h"
#include "testsupport/settingsdriver_win32.h"
#include "uidriver/driver_win32.h"

using namespace zv;
using namespace zvtest;
namespace ui = zv::uidriver;

namespace {

constexpr const char* TaskName = "Wizard made task";
constexpr int PopupNew = 2; // "New..." among the list's pop-up menu items

class SettingsWizardE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::string(ZV_TEST_WORK_DIR) + "\\wizard-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(PrepareFolder(folder, SettingsPrograms, {"TASKS.ZVD", "~TASKS.ZVD", "Zentrova.log"}), "");
        ui::PrepareWineWindows("Zentrova.exe");
        ui::PrepareWineWindows("Settings.exe");
        char desktop[MAX_PATH] = {};
        ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop), S_OK);
        shortcut = std::string(desktop) + "\\" + TaskName + ".lnk";
        (void)DeleteFileIfExists(shortcut);
    }
    void TearDown() override {
        CloseSettings(settings);
        service.Stop();
        (void)DeleteFileIfExists(shortcut);
    }

    std::string Path(const std::string& name) const { return folder + "\\" + name; }
    static std::string Shot(const std::string& name) { return std::string(ZV_TEST_WORK_DIR) + "\\..\\" + name; }

    HWND StartBoth() {
        ZVTaskList seed(Path("TASKS.ZVD"));
        ZVTask* existing = seed.AddTask();
        existing->Name = "Existing";
        existing->Enabled = true;
        if (!seed.SaveTaskFile().ok())
            return nullptr;
        ResetServiceKey(folder, {}, {{"WarnNoZentrova", 0}, {"ShowErrorsDialog", 0}, {"UseWizard", 1}});
        HWND main = StartServiceAndSettings(service, folder, settings);
        if (main)
            list = ui::FindControl(main, "lstProcesses");
        return main;
    }

    // How often the service has started the task, by its event log.
    int Runs() const {
        const std::string log = ReadFileText(Path("Zentrova.log"));
        const std::string line = std::string(TaskName) + "::Task Started";
        int n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++n;
        return n;
    }

    std::unique_ptr<ZVTaskList> ReadList() {
        auto read = std::make_unique<ZVTaskList>(Path("TASKS.ZVD"));
        if (!read->LoadTaskFile().ok())
            return nullptr;
        return read;
    }

    std::string folder, shortcut;
    ServiceProcess service;
    UniqueHandle settings;
    HWND list = nullptr;
};

// Checks a row of the wizard's trigger list as a person would.
bool CheckTriggerRow(HWND triggers, int row) {
    ui::ClickListViewItem(triggers, row);
    if (ui::WaitUntil([&] { return ui::ListViewChecked(triggers, row); }, 500))
        return true;
    ui::PressKeyIn(triggers, VK_SPACE); // the click chose the row only
    return ui::WaitUntil([&] { return ui::ListViewChecked(triggers, row); }, 2000);
}

} // namespace

TEST_F(SettingsWizardE2E, ATaskMadeWithTheWizardWaitsForItsFirstStartAndRunsOnItsHotKey) {
    HWND main = StartBoth();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(list) == 1; }, 10000));

    const double opened = Now();
    ASSERT_TRUE(ChooseTaskListMenuItem(list, PopupNew, 60));
    HWND wizard = ui::FindForm("TfrmAddTaskWizard", "Add Task Wizard", 60000);
    ASSERT_NE(wizard, nullptr);
    const double shown = Now();
    auto next = [&] { ui::Click(ui::FindControl(wizard, "comNext")); };
    auto visible = [&](const char* panel) {
        return ui::WaitUntil([&] { return ui::IsVisible(ui::FindControl(wizard, panel, 0)); }, 3000);
    };

    next();
    ASSERT_TRUE(visible("pnlSteps"));
    next();
    ASSERT_TRUE(visible("pnlTriggers"));
    HWND triggers = ui::FindControl(wizard, "lstTriggers");
    ASSERT_TRUE(CheckTriggerRow(triggers, 0)); // Schedule
    ASSERT_TRUE(CheckTriggerRow(triggers, 1)); // Hotkey
    next();
    ASSERT_TRUE(visible("pnlFrequency"));
    ui::Click(ui::FindControl(wizard, "radEvery"));
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::IsEnabled(ui::FindControl(wizard, "edtScalar")); }));
    ui::SetText(ui::FindControl(wizard, "edtScalar"), "2");
    ui::Click(ui::FindControl(wizard, "rdgDivision.3")); // Days
    next();
    ASSERT_TRUE(visible("pnlWhen"));
    next();
    ASSERT_TRUE(visible("pnlLateTasks"));
    next();
    ASSERT_TRUE(visible("pnlHotkey"));
    SendMessageA(ui::FindControl(wizard, "htkHotkeyS"), HKM_SETHOTKEY, MAKEWORD(VK_F9, HOTKEYF_CONTROL | HOTKEYF_ALT),
                 0);
    next();
    ASSERT_TRUE(visible("pnlName"));
    ui::SetText(ui::FindControl(wizard, "edtName"), TaskName);
    next();
    ASSERT_TRUE(visible("pnlFinish"));
    ui::Click(ui::FindControl(wizard, "chkCreateShortcut"));
    EXPECT_TRUE(ui::SaveScreenshot(wizard, Shot("settings-e2e-wizard-finish.png")).ok());
    next();
    ASSERT_TRUE(ui::WaitUntilClosed(wizard, 10000));

    // The file: exactly the fields the wizard sets, every other one a new task's.
    std::unique_ptr<ZVTaskList> read;
    ASSERT_TRUE(ui::WaitUntil([&] { return (read = ReadList()) && read->FindTask(TaskName); }, 10000));
    const ZVTask& task = *read->FindTask(TaskName);
    EXPECT_TRUE(task.Enabled);
    EXPECT_EQ(task.Reserved28, 0);
    EXPECT_EQ(task.Repeating, 1);
    EXPECT_EQ(task.Interval, 2);
    EXPECT_EQ(task.IntervalUnit, iuDay);
    EXPECT_EQ(task.LateFlags, lfRunImmediately | lfRescheduleFromSetTime);
    EXPECT_EQ(task.TriggerFlags, tfSchedule | tfSystemEvents | tfHotKey);
    EXPECT_EQ(task.EventFlags, 0);
    EXPECT_EQ(task.HotKey, "%^f9");
    EXPECT_EQ(task.WindowTitle, "");
    EXPECT_EQ(task.IdleMinutes, 0);
    EXPECT_EQ(task.AutoKeys, "");
    EXPECT_TRUE(task.EraseAutoKeys);
    EXPECT_EQ(task.Options, 0x7F << opSundayBit);
    EXPECT_TRUE(task.Steps.empty());
    EXPECT_FALSE(task.PasswordEnabled);
    EXPECT_TRUE(task.AllowReadAccess);
    // The first start shown was when the wizard opened (to the second); having passed while the
    // wizard was open, it is no missed run: the first launch is two days on from it.
    const double first = std::floor(opened * 86400) / 86400 - 1e-9;
    const double start = task.StartTime - 2;
    EXPECT_GE(start, first);
    EXPECT_LE(start, shown + 1e-9);
    EXPECT_NEAR(task.EndTime - start, 7, 1.0 / 86400); // the last date is a week on, though not in force
    EXPECT_TRUE(ui::WaitUntil([&] { return FileExists(shortcut); }, 10000)) << shortcut;

    // Not run at Finish as a late task, and its next launch left where the wizard put it.
    Sleep(4000); // a few of the service's scans
    EXPECT_EQ(Runs(), 0) << "run at Finish";
    read = ReadList();
    ASSERT_TRUE(read && read->FindTask(TaskName));
    EXPECT_NEAR(read->FindTask(TaskName)->StartTime, task.StartTime, 1.0 / 86400 / 2);

    const int before = Runs();
    zv::testing::SendChord({VK_CONTROL, VK_MENU}, VK_F9);
    EXPECT_TRUE(ui::WaitUntil([&] { return Runs() > before; }, 10000)) << "run on its hot key";
}
