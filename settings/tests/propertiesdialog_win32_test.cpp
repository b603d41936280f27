// The task properties dialog and its security, priority and deployable dialogs under Wine,
// driven as a person would from a thread of their own while the test thread runs the dialog.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "base/fileio.h"
#include "forms/application_win32.h"
#include "settings/mainform_win32.h"
#include "settings/propertiesdialog_win32.h"
#include "settings/propertiestexts.h"
#include "settings/settingstexts.h"
#include "stepeditor/stepbuilder_win32.h"
#include "settings/tests/fakes.h"
#include "taskmodel/messages.h"
#include "testsupport/formdriver_win32.h"
#include "uidriver/driver_win32.h"

using namespace zv;
using namespace zvtest;
namespace ui = zv::uidriver;

namespace {

// Builds the screenshot path and creates the folder on every call, so a fresh run needs no setup;
// for example, "steps" becomes "<ZV_SCREENSHOT_DIR>\properties-steps.png".
std::string Shot(const std::string& name) {
    std::filesystem::create_directories(ZV_SCREENSHOT_DIR);
    return std::string(ZV_SCREENSHOT_DIR) + "\\properties-" + name + ".png";
}

void SaveShot(HWND window, const std::string& name) {
    // A failed save is recorded with its name but does not stop the script, so the rest of the
    // dialog is still driven.
    EXPECT_TRUE(ui::SaveScreenshot(window, Shot(name))) << name;
}

// The answer given to a message box, and its text.
std::string Answer(const std::string& caption, const std::string& button) {
    // Waits for the box by caption, with the wait bounded by the second argument, and answers it
    // with the named button.
    auto box = ui::FindMessageBox(caption, 5000);
    EXPECT_TRUE(box) << caption;
    // With no box found, an empty text is returned, so the caller's comparison of texts fails
    // instead of dereferencing an empty result.
    if (!box)
        return {};
    EXPECT_TRUE(ui::AnswerMessageBox(*box, button));
    return box->text;
}

RECT ItemRect(HWND list, int index, int part) {
    // LVM_GETITEMRECT reads which part of the row to measure (an LVIR_ value) from the left field
    // of the rectangle, so `part` goes there before the send; the control then overwrites the
    // whole rectangle in list client coordinates.
    RECT r{};
    r.left = part;
    SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    return r;
}

// A click on the check box of a row (left of its picture) and on its caption.
void TickRow(HWND list, int index) {
    // The row is scrolled into view first so that its rectangle lies in the visible client area
    // and the click lands on it; the check box sits just left of the row's picture, so the click
    // goes 8 pixels left of the icon at its vertical middle.
    SendMessageA(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
    const RECT icon = ItemRect(list, index, LVIR_ICON);
    ui::ClickAt(list, icon.left - 8, (icon.top + icon.bottom) / 2);
}
void ClickRow(HWND list, int index) {
    // Clicking 10 pixels inside the caption selects the row without toggling its check box.
    SendMessageA(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
    const RECT label = ItemRect(list, index, LVIR_LABEL);
    ui::ClickAt(list, label.left + 10, (label.top + label.bottom) / 2);
}

// Stands in for the help link: it records each topic asked for and reports success, ignores web
// pages and refuses to start programs.
struct RecordingHelp : IHelpLink {
    std::vector<std::string> topics;
    bool ShowHelpTopic(const std::string& topic) override {
        topics.push_back(topic);
        return true;
    }
    void OpenWebPage(const std::string&) override {}
    bool StartProgram(const std::string&, const std::string&) override { return false; }
};

// A task list file of two tasks, the controller on it and the dialog on a task.
class PropertiesDialog : public testing::Test {
protected:
    void SetUp() override {
        // The file is named after the running test, so each test seeds and reads its own task
        // file.
        file = WorkFile(std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".zvd");
        ZVTaskList seed(file);
        ZVTask* mail = seed.AddTask();
        mail->Name = "Mail";
        mail->Enabled = true;
        // "Mail" is seeded with a schedule, a hot key and system events, repeating every 2 hours,
        // with two steps of which the first refers to the DATA deployable through "||DATA||"; this
        // reference is what later makes deleting DATA ask a second question.
        mail->TriggerFlags = tfSchedule | tfHotKey | tfSystemEvents;
        mail->HotKey = "%^f5";
        mail->StartTime = *TryEncodeDateTime({2026, 12, 24, 9, 30, 0, 0});
        mail->EndTime = *TryEncodeDateTime({2027, 1, 24, 9, 30, 0, 0});
        mail->Repeating = 1;
        mail->Interval = 2;
        mail->IntervalUnit = iuHour;
        mail->Steps = {"OPEN: \"||DATA||\"", "PAUSE: 1 seconds"};
        mail->StepCount = 2;
        mail->Details = {"Sends the mail"};
        mail->DetailsLineCount = 1;
        ZVDeployable* data = mail->AddDeployable();
        data->Name = "DATA";
        data->LocalPath = "C:\\in\\data.csv";
        data->RemotePath = "C:\\out\\data.csv";
        ZVDeployable* log = mail->AddDeployable();
        log->Name = "LOG";
        log->LocalPath = "C:\\in\\log.txt";
        log->RemotePath = "C:\\out\\log.txt";
        // A second task keeps the file from holding only the task under edit.
        seed.AddTask()->Name = "Other";
        // The file must be saved before the controller loads it, or LoadTaskList would read
        // nothing of the seed.
        ASSERT_TRUE(seed.SaveTaskFile());
        prefs.TaskFile = file;
        // A short lock time-out lets the busy-file test run into the time-out quickly.
        list.LockTimeoutMs = 300;
        // The rows are attached before the refresh so the refresh has somewhere to write them.
        controller.Rows = &rows;
        ASSERT_TRUE(controller.LoadTaskList());
        controller.RefreshTaskList(true, true);
        // These two flags are set as the main window sets them before it opens the dialog;
        // TearDown clears the first again.
        controller.PropertiesOpen = true;
        controller.PropertiesUnlocked = true;
        builder = std::make_unique<TfrmStepBuilder>(nullptr);
    }
    void TearDown() override { controller.PropertiesOpen = false; }

    std::unique_ptr<TfrmProperties> Open(const std::string& name = "Mail") {
        // AskRemotePath records the folder the dialog proposes and answers with remoteAnswer,
        // which stays empty unless a test sets it.
        PropertiesLinks links;
        links.Controller = &controller;
        links.StepBuilder = builder.get();
        links.Help = &help;
        links.AskRemotePath = [this](const std::string& proposal) {
            proposedRemote = proposal;
            return remoteAnswer;
        };
        auto dialog = std::make_unique<TfrmProperties>(nullptr, links);
        // The task is looked up in the controller's list and dereferenced, so `name` must be one
        // of the seeded tasks.
        dialog->LoadTask(*list.FindTask(name), Now());
        return dialog;
    }
    // Runs the dialog modally while the script drives it; answers the modal result.
    int Run(TfrmProperties& dialog, const std::function<void(HWND form)>& script) {
        // The driver thread closes any message box the script left open, so a failed script
        // cannot hang the test.
        forms::testing::DriverThread driver([&] {
            // The caption names the task, so Run only finds dialogs opened on "Mail".
            HWND form = ui::FindForm("TfrmProperties", "Task Properties - Mail");
            EXPECT_TRUE(form);
            if (form)
                script(form);
        });
        // The test thread runs the modal loop, bounded by 30000, while the driver thread clicks;
        // the driver is joined only after the modal loop has returned.
        const int result = forms::testing::ShowModalAtMost(dialog, 30000);
        EXPECT_TRUE(driver.Join());
        return result;
    }
    std::unique_ptr<ZVTaskList> OnDisk() {
        // A fresh list is read from the file, so the assertions see what was saved rather than the
        // controller's memory.
        auto disk = std::make_unique<ZVTaskList>(file);
        EXPECT_TRUE(disk->LoadTaskFile());
        return disk;
    }
    HWND C(HWND form, const std::string& name) { return ui::FindControl(form, name); }
    bool Shown(HWND form, const std::string& name) { return ui::IsVisible(C(form, name)); }
    void ShowPage(HWND form, int tab) {
        // After the tab click the script waits until the form has handled its messages, so the
        // page's controls are shown before they are used.
        ui::ClickTab(C(form, "pgProperties"), tab);
        EXPECT_TRUE(ui::WaitUntilHandled(form));
    }

    std::string file;
    ZVPreferences prefs{false, std::make_shared<MemoryPreferenceStore>()};
    ZVTaskList list;
    FakeRows rows;
    FakeHost host;
    FakeLink link;
    // Members are constructed in declaration order, so list, prefs, link and host are built before
    // the controller that takes them by reference.
    TZVTaskController controller{list, prefs, link, host};
    RecordingHelp help;
    std::unique_ptr<TfrmStepBuilder> builder;
    std::string proposedRemote;
    std::optional<std::string> remoteAnswer;
};

// The panels that share the options area; counting the visible ones checks that only one shows at
// a time.
const char* const kOptionPanels[] = {"pnlDefault",  "pnlInstructions",  "pnlNoOptions", "pnlSchedule",   "pnlHotkey",
                                     "pnlShortkey", "pnlWindowWatcher", "pnlIdle",      "pnlScreenSaver"};

} // namespace

TEST_F(PropertiesDialog, TheTriggerListSwitchesItsOptionPanels) {
    auto dialog = Open();
    // Starts at -1 so that, if the script stops before counting, the later check against 1 fails.
    int panelsShown = -1;
    const int result = Run(*dialog, [&](HWND form) {
        SaveShot(form, "steps");
        ShowPage(form, 1);
        HWND triggers = C(form, "lstTriggers");
        // Waits because the trigger rows may not yet carry their ticks when the page is first
        // shown; row 0 is the schedule, ticked and selected with its panel shown.
        ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewChecked(triggers, 0); }));
        EXPECT_TRUE(ui::ListViewChecked(triggers, 1)); // the hot key
        EXPECT_EQ(ui::ListViewSelected(triggers), std::vector<int>{0});
        EXPECT_TRUE(Shown(form, "pnlSchedule"));
        SaveShot(form, "trigger-schedule");

        // Ticking "Logout" with the mouse selects it and shows its picture; clearing shows the instructions.
        TickRow(triggers, trLogout);
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::ListViewChecked(triggers, trLogout); }));
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::ListViewSelected(triggers) == std::vector<int>{trLogout}; }));
        EXPECT_TRUE(ui::WaitUntil([&] { return Shown(form, "pnlNoOptions") && Shown(form, "imgLogout"); }));
        EXPECT_FALSE(Shown(form, "pnlSchedule"));
        SaveShot(form, "trigger-logout");
        TickRow(triggers, trLogout);
        EXPECT_TRUE(ui::WaitUntil([&] { return Shown(form, "pnlInstructions") && !Shown(form, "pnlNoOptions"); }));
        SaveShot(form, "trigger-instructions");

        // Screensaver, then Idle, both ticked: only the idle panel.
        TickRow(triggers, trScreensaver);
        EXPECT_TRUE(ui::WaitUntil([&] { return Shown(form, "pnlScreenSaver"); }));
        SaveShot(form, "trigger-screensaver");
        TickRow(triggers, trIdle);
        EXPECT_TRUE(ui::WaitUntil([&] { return Shown(form, "pnlIdle"); }));
        // Counted with both Screensaver and Idle ticked; exactly one option panel is expected to
        // be visible.
        panelsShown = 0;
        for (const char* panel : kOptionPanels)
            panelsShown += Shown(form, panel);
        SaveShot(form, "trigger-idle");

        // The other panels, each shown by ticking its row.
        const struct {
            int row;
            const char* shot;
            const char* panel;
        } others[] = {{trAutoKeys, "trigger-autokeys", "pnlShortkey"},
                      {trWindowWatcher, "trigger-windowwatcher", "pnlWindowWatcher"},
                      {trStartup, "trigger-startup", "imgStartup"},
                      {trTimeChange, "trigger-timechange", "imgTime"},
                      {trSpoolerChange, "trigger-spooler", "imgSpooler"}};
        // Rows without options are checked through their picture, which lies on the no-options
        // panel.
        for (const auto& o : others) {
            TickRow(triggers, o.row);
            EXPECT_TRUE(ui::WaitUntil([&] { return Shown(form, o.panel); })) << o.panel;
            SaveShot(form, o.shot);
        }
        // The hot key row is already ticked by the seed, so it is selected by its caption; ticking
        // its box would clear it.
        ClickRow(triggers, trHotkey);
        EXPECT_TRUE(ui::WaitUntil([&] { return Shown(form, "pnlHotkey"); }));
        SaveShot(form, "trigger-hotkey");
        ui::Click(C(form, "CancelBtn"));
    });
    EXPECT_EQ(result, forms::mrCancel);
    EXPECT_EQ(panelsShown, 1);
    EXPECT_FALSE(OnDisk()->FindTask("Mail")->EventFlags); // cancelled: nothing saved
}

// A right click on a day's box reaches the dialog through the days' panel and opens the days'
// menu, whose Weekdays ticks Monday to Friday.
TEST_F(PropertiesDialog, ARightClickOnADayOpensTheDaysMenu) {
    auto dialog = Open();
    // Bi-weeks is chosen because it is the unit that brings in the sixth, Days, tab.
    Run(*dialog, [&](HWND form) {
        ShowPage(form, 1);
        HWND schedule = C(form, "pgcSchedule");
        ui::Click(C(form, "rdgDivision.5")); // Bi-weeks
        ASSERT_TRUE(ui::WaitUntil([&] { return TabCtrl_GetItemCount(schedule) == 6; }));
        ui::ClickTab(schedule, 5);
        ASSERT_TRUE(ui::WaitUntil([&] { return Shown(form, "pnlDays"); }));
        // The right button release is posted rather than sent: the popup menu runs its own loop on
        // the dialog thread, and a send would block the driver until that menu closed, so it could
        // never choose an item.
        PostMessageA(C(form, "chkSaturday"), WM_RBUTTONUP, 0, MAKELPARAM(4, 4));
        // Item 2 of All, None, Weekdays.
        EXPECT_TRUE(ui::ChoosePopupMenuItem(form, 2)) << "no days' menu"; // All, None, Weekdays
        const char* days[] = {"chkMonday", "chkTuesday", "chkWednesday", "chkThursday", "chkFriday"};
        EXPECT_TRUE(ui::WaitUntil([&] {
            return std::all_of(std::begin(days), std::end(days),
                               [&](const char* d) { return ui::IsChecked(C(form, d)); });
        }));
        EXPECT_FALSE(ui::IsChecked(C(form, "chkSaturday")));
        EXPECT_FALSE(ui::IsChecked(C(form, "chkSunday")));
        ui::Click(C(form, "CancelBtn"));
    });
}

TEST_F(PropertiesDialog, ScheduleUnitsShowTheDaysTabAndTheTriggersAreSaved) {
    // The seeded unit is hours, which shows five schedule tabs.
    auto dialog = Open();
    const int result = Run(*dialog, [&](HWND form) {
        ShowPage(form, 1);
        HWND schedule = C(form, "pgcSchedule");
        EXPECT_TRUE(ui::WaitUntil([&] { return Shown(form, "pnlSchedule"); }));
        EXPECT_EQ(TabCtrl_GetItemCount(schedule), 5); // the Days tab is hidden
        SaveShot(form, "schedule-frequency");
        ui::Click(C(form, "rdgDivision.5")); // Bi-weeks
        EXPECT_TRUE(ui::WaitUntil([&] { return TabCtrl_GetItemCount(schedule) == 6; }));
        ui::ClickTab(schedule, 5);
        EXPECT_TRUE(ui::WaitUntil([&] { return Shown(form, "pnlDays"); }));
        SaveShot(form, "schedule-days");
        ui::ClickTab(schedule, 0);
        ui::Click(C(form, "rdgDivision.6")); // Months
        // Months drops the Days tab again, back to five.
        EXPECT_TRUE(ui::WaitUntil([&] { return TabCtrl_GetItemCount(schedule) == 5; }));
        const char* pages[] = {"schedule-starttime", "schedule-late", "schedule-rescheduling", "schedule-misc"};
        // Tabs 1 to 4 pair with pages[0] to pages[3].
        for (int p = 1; p <= 4; ++p) {
            ui::ClickTab(schedule, p);
            SaveShot(form, pages[p - 1]);
        }
        // "Once" and "Every" exclude each other and keep the unit chosen.
        ui::Click(C(form, "radOnce"));
        EXPECT_TRUE(ui::WaitUntil([&] { return !ui::IsChecked(C(form, "radEvery")); }));
        EXPECT_FALSE(ui::IsEnabled(C(form, "edtScalar")));
        EXPECT_TRUE(ui::IsChecked(C(form, "rdgDivision.6")));
        ui::Click(C(form, "radEvery"));
        EXPECT_TRUE(ui::WaitUntil([&] { return !ui::IsChecked(C(form, "radOnce")); }));
        EXPECT_TRUE(ui::IsEnabled(C(form, "edtScalar")));
        ui::ClickTab(schedule, 1);
        // Ticking "ending on" enables the end date and is saved as lfEndTimeInForce.
        ui::Click(C(form, "chkEndingOn"));
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::IsEnabled(C(form, "dtpEndingDate")); }));
        ui::Click(C(form, "OKBtn"));
    });
    EXPECT_EQ(result, forms::mrOk);
    const auto disk = OnDisk();
    const ZVTask* mail = disk->FindTask("Mail");
    EXPECT_EQ(mail->IntervalUnit, iuMonth);
    // The interval typed with hours is kept when the unit changes, and exactly one "update" goes
    // out through the link for the single OK.
    EXPECT_EQ(mail->Interval, 2);
    EXPECT_EQ(mail->HotKey, "%^f5"); // Ctrl+Alt+F5 loaded into the box and back
    EXPECT_EQ(mail->TriggerFlags, tfSchedule | tfHotKey | tfSystemEvents);
    EXPECT_EQ(mail->LateFlags & lfEndTimeInForce, lfEndTimeInForce);
    EXPECT_EQ(link.Count("update"), 1);
}

TEST_F(PropertiesDialog, ChecksRunOnOkWithoutTrappingTheFocusAndKeepTheInput) {
    auto dialog = Open();
    std::vector<std::string> texts;
    const int result = Run(*dialog, [&](HWND form) {
        ShowPage(form, 1);
        HWND triggers = C(form, "lstTriggers");
        // An empty repeat box may be left: nothing is said until OK.
        HWND scalar = C(form, "edtScalar");
        // An empty repeat box followed by a click elsewhere raises no box at once; the checks wait
        // for OK.
        ui::SetText(scalar, "");
        ui::Click(C(form, "rdgDivision.3"));
        ASSERT_TRUE(ui::WaitUntilHandled(form));
        EXPECT_FALSE(ui::FindMessageBox("Invalid Entry", 0));
        TickRow(triggers, trIdle);
        EXPECT_TRUE(ui::WaitUntil([&] { return Shown(form, "pnlIdle"); }));
        // An idle time of 0 is the second check that fails on OK.
        ui::SetText(C(form, "edtIdleTime"), "0");
        ui::Click(C(form, "OKBtn"));
        // The two boxes come in order: the repeat value first, then the idle time.
        texts.push_back(Answer("Invalid Entry", "OK"));
        texts.push_back(Answer("No idle time specified", "OK"));
        // After the last refusal the focus goes to the idle box and its trigger row is selected,
        // while the form stays open with the typed text kept.
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::FocusedWindow(form) == C(form, "edtIdleTime"); }));
        EXPECT_EQ(ui::ListViewSelected(triggers), std::vector<int>{trIdle});
        EXPECT_TRUE(ui::IsVisible(form));
        EXPECT_EQ(ui::GetText(C(form, "edtIdleTime")), "0"); // the input stays
        // With both values fixed the next OK saves; rdgDivision.3 was saved as iuDay.
        ui::SetText(scalar, "5");
        ui::SetText(C(form, "edtIdleTime"), "999");
        ui::Click(C(form, "OKBtn"));
    });
    EXPECT_EQ(result, forms::mrOk);
    EXPECT_EQ(texts, (std::vector<std::string>{text::ValueGreaterThanZero, text::NoIdleTime}));
    const auto disk = OnDisk();
    EXPECT_EQ(disk->FindTask("Mail")->Interval, 5);
    EXPECT_EQ(disk->FindTask("Mail")->IntervalUnit, iuDay);
    EXPECT_EQ(disk->FindTask("Mail")->IdleMinutes, 999);
    EXPECT_EQ(disk->FindTask("Mail")->TriggerFlags & tfIdle, tfIdle);
}

// The wizard's rule: a hot key the service would read as another key is refused, and nothing is
// stored until a usable one is chosen.
TEST_F(PropertiesDialog, AHotKeyTheServiceWouldReadAsAnotherIsRefused) {
    auto dialog = Open();
    std::string text;
    // Starts true so that, if the script stops before reading the file, the check that nothing was
    // stored fails.
    bool storedMeanwhile = true;
    const int result = Run(*dialog, [&](HWND form) {
        ShowPage(form, 1);
        ClickRow(C(form, "lstTriggers"), trHotkey);
        EXPECT_TRUE(ui::WaitUntil([&] { return Shown(form, "pnlHotkey"); }));
        HWND hotkey = C(form, "htkHotkeyS");
        // HKM_SETHOTKEY takes the virtual key in the low byte and the modifier flags in the high
        // byte: here Alt with the extended Left arrow.
        SendMessageA(hotkey, HKM_SETHOTKEY, MAKEWORD(VK_LEFT, HOTKEYF_ALT | HOTKEYF_EXT), 0);
        ui::Click(C(form, "OKBtn"));
        text = Answer("Invalid Hotkey", "OK");
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::FocusedWindow(form) == hotkey; }));
        EXPECT_TRUE(ui::IsVisible(form));
        // Reads the file while the dialog is still open; a hot key other than the seeded one would
        // mean the refused key was stored.
        storedMeanwhile = OnDisk()->FindTask("Mail")->HotKey != "%^f5";
        // Ctrl with the extended Home key is accepted and saved as "%home", so in the stored form
        // "%" stands for Ctrl.
        SendMessageA(hotkey, HKM_SETHOTKEY, MAKEWORD(VK_HOME, HOTKEYF_CONTROL | HOTKEYF_EXT), 0);
        ui::Click(C(form, "OKBtn"));
    });
    EXPECT_EQ(result, forms::mrOk);
    EXPECT_EQ(text, text::UnusableHotkey);
    EXPECT_FALSE(storedMeanwhile);
    EXPECT_EQ(OnDisk()->FindTask("Mail")->HotKey, "%home");
}

TEST_F(PropertiesDialog, ABusyTaskFileKeepsTheDialogOpenWithTheInputAndTheNextOkSaves) {
    auto dialog = Open();
    std::promise<void> taken, release;
    // Another list on the same file takes its lock and holds it until the script releases it;
    // `taken` makes the test wait until the lock is really held.
    std::thread other([&] {
        ZVTaskList service(file);
        TaskFileLock held;
        EXPECT_EQ(service.LockTaskFile(1, held), 1);
        taken.set_value();
        release.get_future().wait();
    });
    taken.get_future().wait();
    // The bytes before the OK, to show that the refused save wrote nothing.
    const std::string before = *ReadFileBytes(file);
    bool stillOpen = false;
    std::string fileWhileBusy;
    const int result = Run(*dialog, [&](HWND form) {
        ShowPage(form, 3);
        ui::SetText(C(form, "edtDetails"), "changed details");
        SaveShot(form, "details");
        ui::Click(C(form, "chkStatus"));
        ui::Click(C(form, "OKBtn"));
        // The first OK waits out the 300 ms lock time-out, reports it through the host and keeps
        // the dialog open.
        ASSERT_TRUE(ui::WaitUntilHandled(form)); // the lock has waited its time-out
        stillOpen = ui::IsVisible(form);
        fileWhileBusy = *ReadFileBytes(file);
        // The lock is released and its thread joined inside the script, so the second OK finds the
        // file free.
        release.set_value();
        other.join();
        EXPECT_EQ(ui::GetText(C(form, "edtDetails")), "changed details");
        ui::Click(C(form, "OKBtn"));
    });
    EXPECT_EQ(result, forms::mrOk);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(fileWhileBusy, before);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].text, msg::TaskFileLockTimedOut);
    const auto disk = OnDisk();
    EXPECT_EQ(disk->FindTask("Mail")->Details, (TStrings{"changed details"}));
    // The click on chkStatus is saved as a disabled task.
    EXPECT_FALSE(disk->FindTask("Mail")->Enabled);
}

TEST_F(PropertiesDialog, SecurityDialogRefusesMismatchedPasswordsAndCancelChangesNothing) {
    auto dialog = Open();
    std::string mismatch;
    Run(*dialog, [&](HWND form) {
        ShowPage(form, 4);
        SaveShot(form, "advanced");
        // Cancelled: the settings stay.
        ui::Click(C(form, "comSecurity"));
        HWND security = ui::FindForm("TfrmSecurity", "Task Security");
        ASSERT_TRUE(security);
        ui::Click(C(security, "chkEnablePassword"));
        ui::Click(C(security, "comCancel"));
        ASSERT_TRUE(ui::WaitUntilClosed(security));
        EXPECT_FALSE(ui::IsChecked(C(form, "chkEnablePassword")));

        ui::Click(C(form, "comSecurity"));
        security = ui::FindForm("TfrmSecurity", "Task Security");
        ASSERT_TRUE(security);
        ui::Click(C(security, "chkEnablePassword"));
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::IsEnabled(C(security, "edtTaskPassword")); }));
        ui::SetText(C(security, "edtTaskPassword"), "one");
        ui::SetText(C(security, "edtConfirmTaskPassword"), "two");
        SaveShot(security, "security");
        // Different texts in the two boxes refuse OK with a message and keep the security dialog
        // open.
        ui::Click(C(security, "comOK"));
        mismatch = Answer("Mismatched Passwords", "OK");
        EXPECT_TRUE(ui::IsVisible(security));
        // Protection cleared: the boxes are not compared.
        ui::Click(C(security, "chkEnablePassword"));
        ui::Click(C(security, "comOK"));
        ASSERT_TRUE(ui::WaitUntilClosed(security));
        EXPECT_FALSE(ui::IsChecked(C(form, "chkEnablePassword")));
        EXPECT_EQ(ui::GetText(C(form, "edtTaskPassword")), "one");

        ui::Click(C(form, "comSecurity"));
        security = ui::FindForm("TfrmSecurity", "Task Security");
        ASSERT_TRUE(security);
        // On the third opening the password box still holds "one", so typing "one" into the
        // confirmation alone makes the pair match.
        ui::Click(C(security, "chkEnablePassword"));
        ui::SetText(C(security, "edtConfirmTaskPassword"), "one");
        ui::Click(C(security, "comOK"));
        ASSERT_TRUE(ui::WaitUntilClosed(security));
        ui::Click(C(form, "OKBtn"));
    });
    EXPECT_EQ(mismatch, "The two passwords you entered do not match.  Please reenter the passwords now.");
    const auto disk = OnDisk();
    EXPECT_TRUE(disk->FindTask("Mail")->PasswordEnabled);
    EXPECT_EQ(disk->FindTask("Mail")->Password, "one");
}

TEST_F(PropertiesDialog, PriorityDialogDisablesTheConflictChoicesAndKeepsTheChosenOne) {
    auto dialog = Open();
    Run(*dialog, [&](HWND form) {
        ShowPage(form, 4);
        ui::Click(C(form, "comPriority"));
        HWND priority = ui::FindForm("TfrmPriority", "Task Priority");
        ASSERT_TRUE(priority);
        // "Later" is disabled until "run alone" is chosen; going back to simultaneous runs
        // disables it again but keeps it checked, and that choice is what gets saved.
        EXPECT_FALSE(ui::IsEnabled(C(priority, "rdoLater")));
        ui::Click(C(priority, "rdoRunAlone"));
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::IsEnabled(C(priority, "rdoLater")); }));
        ui::Click(C(priority, "rdoLater"));
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::IsChecked(C(priority, "rdoLater")); }));
        EXPECT_FALSE(ui::IsChecked(C(priority, "rdoInterrupt")));
        SaveShot(priority, "priority");
        ui::Click(C(priority, "rdoAllowSimultaneous"));
        EXPECT_TRUE(ui::WaitUntil([&] { return !ui::IsEnabled(C(priority, "rdoLater")); }));
        EXPECT_TRUE(ui::IsChecked(C(priority, "rdoLater")));
        ui::Click(C(priority, "rdoRunAlone"));
        ui::Click(C(priority, "comOK"));
        ASSERT_TRUE(ui::WaitUntilClosed(priority));
        // F1 on the Details page opens its topic.
        ShowPage(form, 3);
        ui::PressKey(form, VK_F1);
        EXPECT_TRUE(ui::WaitUntil([&] { return !help.topics.empty(); }));
        ui::Click(C(form, "OKBtn"));
    });
    EXPECT_EQ(help.topics, (std::vector<std::string>{"Prop_Details"}));
    // Only the low four bits of Options are compared; run alone plus "later" reads as opRunAlone |
    // opWaitForOthers.
    EXPECT_EQ(OnDisk()->FindTask("Mail")->Options & 0xF, opRunAlone | opWaitForOthers);
}

TEST_F(PropertiesDialog, DeployablesAreAddedEditedDroppedAndDeletedWithTheirQuestions) {
    auto dialog = Open();
    // The answer to the remote folder question asked when files are dropped.
    remoteAnswer = "D:\\remote";
    std::vector<std::string> questions;
    Run(*dialog, [&](HWND form) {
        ShowPage(form, 2);
        HWND deployables = C(form, "ltvDeployables");
        EXPECT_EQ(ui::ListViewCount(deployables), 2);
        // Delete stays disabled until a row is selected.
        EXPECT_FALSE(ui::IsEnabled(C(form, "comDelete")));
        // Add: a name typed in lower case becomes upper case when the box is left.
        ui::Click(C(form, "comAddDeployable"));
        HWND props = ui::FindForm("TfrmDepProps", "Deployable Properties");
        ASSERT_TRUE(props);
        HWND name = C(props, "cboDepName");
        ui::SetText(name, "data1");
        ui::SetText(C(props, "edtLocalPath"), "C:\\in\\data1.txt");
        ui::PressKey(props, VK_TAB); // leaves the name box
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::GetText(name) == "DATA1"; }));
        SaveShot(props, "deployable");
        ui::Click(C(props, "comOK"));
        ASSERT_TRUE(ui::WaitUntilClosed(props));
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(deployables) == 3; }));
        // Properties of the selected row.
        ui::ClickListViewItem(deployables, 1);
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::IsEnabled(C(form, "comDProps")); }));
        ui::Click(C(form, "comDProps"));
        props = ui::FindForm("TfrmDepProps", "Deployable Properties");
        ASSERT_TRUE(props);
        EXPECT_FALSE(ui::IsVisible(C(props, "cboDepName")));
        EXPECT_EQ(ui::GetText(C(props, "edtDepName")), "LOG");
        ui::SetText(C(props, "edtRemotePath"), "E:\\log.txt");
        ui::Click(C(props, "comOK"));
        ASSERT_TRUE(ui::WaitUntilClosed(props));
        // DATA is used by a step: two questions; No the second time keeps it.
        ui::ClickListViewItem(deployables, 0);
        ui::Click(C(form, "comDelete"));
        questions.push_back(Answer("Remove deployable?", "Yes"));
        questions.push_back(Answer("Remove Used Dependency?", "No"));
        // LOG is not: one question.
        ui::ClickListViewItem(deployables, 1);
        ui::Click(C(form, "comDelete"));
        questions.push_back(Answer("Remove deployable?", "Yes"));
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(deployables) == 2; }));
        EXPECT_EQ(ui::ListViewSelected(deployables), std::vector<int>{0});
        // Files dropped on the page.
        const std::string dropped = WorkFile("drop.txt");
        EXPECT_TRUE(WriteFileReplacing(dropped, "x"));
        std::string path = dropped;
        // The drop block is a DROPFILES header followed by an ANSI name list ending in two zero
        // characters; GHND zeroes the block, so the terminators and the ANSI setting of fWide come
        // from that zeroing and only pFiles and the path are written.
        const size_t size = sizeof(DROPFILES) + path.size() + 2;
        HGLOBAL memory = GlobalAlloc(GHND, size);
        auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
        drop->pFiles = sizeof(DROPFILES);
        memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), path.c_str(), path.size());
        GlobalUnlock(memory);
        // Posted to the form so that the dialog thread handles the drop as it would from the
        // shell.
        PostMessageA(form, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(deployables) == 3; }));
        SaveShot(form, "deployables");
        ui::Click(C(form, "OKBtn"));
    });
    EXPECT_EQ(questions,
              (std::vector<std::string>{text::RemoveDeployable, text::RemoveUsedDeployable, text::RemoveDeployable}));
    // The question proposes the dropped file's folder; with the answer "D:\remote" the new entry
    // is named by the upper-cased file name and points to "D:\remote\drop.txt".
    EXPECT_EQ(proposedRemote, ExtractFilePath(WorkFile("drop.txt")));
    const auto disk = OnDisk();
    const ZVTask* mail = disk->FindTask("Mail");
    ASSERT_EQ(mail->Deployables.size(), 3u);
    EXPECT_EQ(mail->Deployables[0]->Name, "DATA");
    EXPECT_EQ(mail->Deployables[1]->Name, "DATA1");
    EXPECT_EQ(mail->Deployables[1]->LocalPath, "C:\\in\\data1.txt");
    EXPECT_EQ(mail->Deployables[2]->Name, "DROP.TXT");
    EXPECT_EQ(mail->Deployables[2]->RemotePath, "D:\\remote\\drop.txt");
}

TEST_F(PropertiesDialog, EditStepsOpensTheStepBuilderAndTheWindowListIsRefilled) {
    // A titled window is shown before the dialog opens so that it is among the windows the watcher
    // list can offer.
    forms::TFormStyle style;
    style.className = "TestTitledWindow";
    style.caption = "A window to watch for";
    forms::TForm titled(nullptr, style);
    titled.Show();
    auto dialog = Open();
    Run(*dialog, [&](HWND form) {
        ui::Click(C(form, "comEditTask"));
        HWND steps = ui::FindForm("TfrmStepBuilder", "Step Builder");
        ASSERT_TRUE(steps);
        // A step deleted and saved in the builder shows in the dialog and is saved with the task.
        HWND list = C(steps, "lstSteps");
        // The builder starts with the two seeded steps; deleting the second and pressing OK leaves
        // only the OPEN step in the dialog and in the file.
        ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(list) == 2; }));
        ui::ClickListViewItem(list, 1);
        ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewSelected(list) == std::vector<int>{1}; }));
        ui::Click(C(steps, "comDeleteStep"));
        ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(list) == 1; }));
        ui::Click(C(steps, "comOK"));
        ASSERT_TRUE(ui::WaitUntilClosed(steps));
        ASSERT_TRUE(ui::WaitUntilHandled(form));
        EXPECT_EQ(ui::GetText(C(form, "edtMacroView")), "OPEN: \"||DATA||\"");
        EXPECT_FALSE(ui::FindMessageBox("Step editor error!", 0));
        ShowPage(form, 1);
        TickRow(C(form, "lstTriggers"), trWindowWatcher);
        EXPECT_TRUE(ui::WaitUntil([&] { return Shown(form, "pnlWindowWatcher"); }));
        HWND windows = C(form, "cboWindows");
        // Clicking the combo box's edit child counts as entering the box, which fills its list of
        // window titles.
        ui::Click(FindWindowExA(windows, nullptr, "Edit", nullptr)); // entering the box fills its list
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::SelectComboItem(windows, "A window to watch for"); }));
        // After this click the saved flags carry tfPartialTitle together with tfWindow.
        ui::Click(C(form, "chkWFWExactMatch"));
        ui::Click(C(form, "OKBtn"));
    });
    EXPECT_EQ(builder->PropertiesDialog, nullptr); // it belonged to that opening only
    const auto disk = OnDisk();
    EXPECT_EQ(disk->FindTask("Mail")->WindowTitle, "A window to watch for");
    EXPECT_EQ(disk->FindTask("Mail")->TriggerFlags & (tfWindow | tfPartialTitle), tfWindow | tfPartialTitle);
    EXPECT_EQ(disk->FindTask("Mail")->Steps, (TStrings{"OPEN: \"||DATA||\""}));
    // Destroying the dialog after it has closed must leave the builder without a pointer to it.
    dialog.reset();
    EXPECT_EQ(builder->PropertiesDialog, nullptr); // the builder keeps no pointer to a freed dialog
}

namespace {

// The main window on a file with a task protected by a password that still allows reading.
class ProtectedTaskProperties : public testing::Test {
protected:
    void SetUp() override {
        // The folder is emptied and recreated for every run, and given a trailing backslash so
        // that file names can be appended directly.
        folder = WorkFile("protected-properties");
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        folder += "\\";
        ZVTaskList seed(folder + "TASKS.ZVD");
        ZVTask* t = seed.AddTask();
        t->Name = "Guarded";
        t->Enabled = true;
        // A password that still allows reading: opening asks for nothing, while saving asks for
        // the password.
        t->PasswordEnabled = true;
        t->Password = "pw";
        t->AllowReadAccess = true;
        ASSERT_TRUE(seed.SaveTaskFile());
        store->KeyExists = true;
    }
    std::unique_ptr<TfrmSettings> Open() {
        SettingsEnvironment env;
        env.ProgramFolder = folder;
        env.CommandLine = "Settings.exe";
        env.Store = store;
        // The settings point the main window at the seeded file.
        store->Values["TaskFile"] = {true, 0, folder + "TASKS.ZVD"};
        store->Values["WarnNoZentrova"] = {false, 0, ""};
        store->Values["AlreadyRan"] = {false, 1, ""};
        env.Help = std::make_shared<RecordingHelp>();
        return std::make_unique<TfrmSettings>(std::move(env));
    }
    static void EnterPassword(const std::string& password) {
        HWND prompt = ui::FindForm("TfrmPassword", "Protected Task");
        ASSERT_TRUE(prompt);
        HWND edit = ui::FindControl(prompt, "edtPassword");
        // Types only once the prompt is visible, so the text goes into a shown box.
        ASSERT_TRUE(ui::WaitUntil([&] { return ui::IsVisible(prompt); }));
        ui::SetText(edit, password);
        ui::Click(ui::FindControl(prompt, "comOK"));
    }
    std::string folder;
    std::shared_ptr<MemoryPreferenceStore> store = std::make_shared<MemoryPreferenceStore>();
};

} // namespace

TEST_F(ProtectedTaskProperties, OpensWithoutAPromptAndAsksForTheWritePasswordOnOk) {
    auto main = Open();
    ASSERT_TRUE(main->Started());
    main->Show();
    std::string wrong;
    // The driver thread runs the script while ShowTaskProperties keeps the test thread in the
    // dialog.
    forms::testing::DriverThread driver([&] {
        HWND form = ui::FindForm("TfrmProperties", "Task Properties - Guarded");
        ASSERT_TRUE(form);
        ASSERT_TRUE(ui::WaitUntilHandled(form));
        // A zero wait: the prompt must be absent at this moment, because read access opens without
        // it.
        EXPECT_FALSE(ui::FindForm("TfrmPassword", "", 0)); // read access: no prompt to open
        ui::Click(ui::FindControl(form, "chkStatus"));
        ui::Click(ui::FindControl(form, "OKBtn"));
        // A wrong password is refused with a message and the dialog stays open; the next OK with
        // the right one saves and closes.
        EnterPassword("wrong");
        wrong = Answer("Incorrect Password", "OK");
        ASSERT_TRUE(ui::WaitUntilHandled(form));
        EXPECT_TRUE(ui::IsVisible(form)); // refused: still open
        ui::Click(ui::FindControl(form, "OKBtn"));
        EnterPassword("pw");
        EXPECT_TRUE(ui::WaitUntilClosed(form));
    });
    main->ShowTaskProperties({"Guarded"});
    EXPECT_TRUE(driver.Join());
    EXPECT_EQ(wrong, "Incorrect Password");
    ZVTaskList disk(folder + "TASKS.ZVD");
    ASSERT_TRUE(disk.LoadTaskFile());
    // The status change saved after the right password shows as a disabled task, and closing the
    // dialog clears the controller's open flag.
    EXPECT_FALSE(disk.FindTask("Guarded")->Enabled);
    EXPECT_FALSE(main->TaskController->PropertiesOpen);
    main->Close();
}
