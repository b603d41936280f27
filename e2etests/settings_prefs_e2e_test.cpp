// The preferences dialog end to end: the real Settings.exe opened with "-p" beside the real task
// service; what the dialog writes reaches the service (the log threshold it logs by) and the
// steps it runs (a constant of "constants.ini" expanded in a step's parameter).
#include <windows.h>

#include <gtest/gtest.h>

#include "base/atomtext_win32.h"
#include "base/datetime.h"
#include "base/fileio.h"
#include "base/handles_win32.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"
#include "testsupport/servicefixture_win32.h"
#include "testsupport/servicesetup_win32.h"
#include "testsupport/settingsdriver_win32.h"
#include "uidriver/driver_win32.h"

using namespace zv;
using namespace zvtest;
namespace ui = zv::uidriver;

namespace {

class SettingsPrefsE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::string(ZV_TEST_WORK_DIR) + "\\prefs-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(PrepareFolder(folder, {"Zentrova.exe", "ZVNT.dll", "Settings.exe", "Zentrova.ico"},
                                {"TASKS.ZVD", "~TASKS.ZVD", "Zentrova.log", "note.txt", "warm.txt", "by-constant.txt",
                                 "constants.ini"}),
                  "");
        ui::PrepareWineWindows("Zentrova.exe");
        ui::PrepareWineWindows("Settings.exe");
    }
    void TearDown() override {
        CloseSettings(settings);
        service.Stop();
    }

    std::string Path(const std::string& name) const { return folder + "\\" + name; }
    static std::string Shot(const std::string& name) { return std::string(ZV_TEST_WORK_DIR) + "\\..\\" + name; }

    bool StartSettings(const std::string& arguments) {
        settings = StartProgram(folder, "Settings.exe", arguments);
        return static_cast<bool>(settings);
    }

    static void RunTask(const std::string& name) {
        HWND service = FindService();
        ASSERT_NE(service, nullptr);
        ASSERT_TRUE(PostAtomText(service, ZVM_RUNTASK, name));
    }

    std::string folder;
    ServiceProcess service;
    UniqueHandle settings;
};

} // namespace

TEST_F(SettingsPrefsE2E, TheDialogsThresholdAndConstantReachTheService) {
    ASSERT_TRUE(WriteFileReplacing(Path("note.txt"), "a note\r\n"));
    {
        ZVTaskList list(Path("TASKS.ZVD"));
        const std::pair<const char*, std::string> tasks[] = {
            {"Warm up", "COPY: \"" + Path("note.txt") + "\",\"" + Path("warm.txt") + "\""},
            {"Copy by constant", "COPY: \"" + Path("note.txt") + "\",\"%OUTFILE%\""}};
        for (const auto& [name, step] : tasks) {
            ZVTask* t = list.AddTask();
            t->Name = name;
            t->StartTime = Now() + 1;
            t->Enabled = true;
            t->Steps = {step};
            t->StepCount = 1;
        }
        ASSERT_TRUE(list.SaveTaskFile().ok());
    }
    // Low-priority logging: a step's own trace line (level 0) is not written.
    ResetServiceKey(folder, {},
                    {{"LogThreshold", 10}, {"WarnNoZentrova", 0}, {"ShowErrorsDialog", 0}, {"UseWizard", 0}});
    ASSERT_TRUE(service.Start(folder));
    ASSERT_NE(service.WaitWindow(), nullptr);

    RunTask("Warm up");
    ASSERT_TRUE(WaitUntil([&] { return FileExists(Path("warm.txt")); }, 15000)) << "the service ran the first task";
    Pump(500);
    EXPECT_EQ(ReadFileText(Path("Zentrova.log")).find("Step Okay"), std::string::npos);

    ASSERT_TRUE(StartSettings("-p"));
    HWND prefs = ui::FindForm("TfrmPrefs", "Preferences", ProgramStartMs);
    ASSERT_NE(prefs, nullptr);
    HWND level = ui::FindControl(prefs, "tbrLoggingLevel");
    HWND levelText = ui::FindControl(prefs, "lblLoggingLevel");
    EXPECT_EQ(ui::GetText(levelText), "Low Priority");
    ui::PressKeyIn(level, VK_END);
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::GetText(levelText) == "All"; }));

    ui::ClickTab(ui::FindControl(prefs, "pgcPreferences"), 3);
    ui::Click(ui::FindControl(prefs, "comAddConstant"));
    HWND constant = ui::FindForm("TfrmConstant", "Constant Properties");
    ASSERT_NE(constant, nullptr);
    ui::SetText(ui::FindControl(constant, "edtConstantName"), "OutFile");
    ui::SetText(ui::FindControl(constant, "edtConstantValue"), Path("by-constant.txt"));
    ui::Click(ui::FindControl(constant, "comOK"));
    ASSERT_TRUE(ui::WaitUntilClosed(constant));
    EXPECT_TRUE(ui::SaveScreenshot(prefs, Shot("settings-e2e-prefs-constants.png")).ok());
    // Wine's dial-up library lists no phone-book entry.
    ui::ClickTab(ui::FindControl(prefs, "pgcPreferences"), 4);
    HWND dialUps = ui::FindControl(prefs, "cboDialUps");
    EXPECT_EQ(ui::GetText(dialUps), "( No Entries Present )");
    EXPECT_EQ(SendMessageA(dialUps, CB_GETCOUNT, 0, 0), 1);
    EXPECT_TRUE(ui::SaveScreenshot(prefs, Shot("settings-e2e-prefs-enterprise.png")).ok());
    ui::Click(ui::FindControl(prefs, "comOK"));
    ASSERT_TRUE(ui::WaitUntilClosed(prefs));

    // Added without a comment: stored without one (the list shows the default comment when it reads it back).
    EXPECT_EQ(ReadFileText(Path("constants.ini")), "OUTFILE\r\n" + Path("by-constant.txt") + "\r\n\r\n");
    EXPECT_EQ(ReadProductDword("LogThreshold"), std::optional<DWORD>(0));
    // The service reloads the preferences on the dialog's notice and clears the change flag.
    EXPECT_TRUE(WaitUntil([] { return ReadProductDword("PrefsChanged") == std::optional<DWORD>(0); }, 10000));

    RunTask("Copy by constant");
    // The copy may be seen while it is being written: wait for its whole text.
    EXPECT_TRUE(WaitUntil([&] { return ReadFileText(Path("by-constant.txt")) == "a note\r\n"; }, 15000))
        << "the step expanded the new constant: " << ReadFileText(Path("by-constant.txt"));
    EXPECT_TRUE(WaitUntil(
        [&] {
            return ReadFileText(Path("Zentrova.log")).find("Copy by constant::") != std::string::npos &&
                   ReadFileText(Path("Zentrova.log")).find("Step Okay") != std::string::npos;
        },
        10000))
        << "the service logs by the new threshold:\n"
        << ReadFileText(Path("Zentrova.log"));
}
