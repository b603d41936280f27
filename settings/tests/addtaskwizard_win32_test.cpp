// The new-task wizard under Wine, driven through its controls from a thread of its own while
// the test thread runs the wizard's modal loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "base/fileio.h"
#include "forms/application_win32.h"
#include "settings/addtaskwizard_win32.h"
#include "settings/mainform_win32.h"
#include "settings/settingstexts.h"
#include "settings/tests/fakes.h"
#include "settings/wizardtexts.h"
#include "taskmodel/messages.h"
#include "testsupport/formdriver_win32.h"
#include "uidriver/driver_win32.h"

using namespace zv;
using namespace zvtest;
namespace ui = zv::uidriver;
using zv::forms::testing::DriverThread;
using zv::forms::testing::ScreenshotPath;
using zv::forms::testing::ShowModalAtMost;

namespace {

// Wizard() finds the form by this class name together with the wizard caption.
constexpr const char* WizardClass = "TfrmAddTaskWizard";

HWND Wizard() {
    return ui::FindForm(WizardClass, text::WizardCaption);
}

// The page on screen, by its panel's name.
std::string ShownPage(HWND wizard) {
    // Listed in page order. When more than one panel is visible, their names are joined with "+",
    // so two pages shown at once fail a comparison with a single page name.
    static const char* panels[] = {"pnlTitle",  "pnlSteps", "pnlTriggers", "pnlFrequency", "pnlWhen", "pnlLateTasks",
                                   "pnlHotkey", "pnlWW",    "pnlIdle",     "pnlAutoKeys",  "pnlName", "pnlFinish"};
    std::string shown;
    for (const char* panel : panels)
        if (ui::IsVisible(ui::FindControl(wizard, panel, 0)))
            shown += shown.empty() ? panel : std::string("+") + panel;
    return shown;
}

// A window of the test thread that tells when the messages posted before it have been
// handled: the driver's clicks are posted, and what they do is looked at only afterwards.
class Settler {
public:
    // Creates a message-only window on the constructing thread (the test thread, which runs the
    // modal loop), so WM_APP posted to it is handled there. The RegisterClassA result is not
    // checked: in a later test the class is already registered and CreateWindowA uses it. The
    // auto-reset event is what Settle waits on.
    Settler() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ZVWizardTestSettler";
        RegisterClassA(&wc);
        window_.reset(CreateWindowA(wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr));
        event_.reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
        current = this;
    }
    ~Settler() { current = nullptr; }
    // Called from the driver thread. It posts WM_APP behind the messages already queued for the
    // test thread, then blocks until the window procedure signals the event, so everything posted
    // earlier has been handled. It gives up after 10 seconds and returns either way.
    void Settle() {
        PostMessageA(window_.get(), WM_APP, 0, reinterpret_cast<LPARAM>(event_.get()));
        WaitForSingleObject(event_.get(), 10000);
    }
    static inline Settler* current = nullptr;

private:
    // The event handle travels in lParam, so the procedure needs no link back to its Settler.
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == WM_APP) {
            SetEvent(reinterpret_cast<HANDLE>(lParam));
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    UniqueWindow window_;
    UniqueHandle event_;
};

// Goes through the static pointer, so it may be called only while a fixture's Settler is alive.
void Settle() {
    Settler::current->Settle();
}
// A click as a person makes it, and whatever it brings about.
void Press(HWND control) {
    ui::Click(control);
    Settle();
}
void Press(HWND wizard, const std::string& control) {
    Press(ui::FindControl(wizard, control));
}
void Next(HWND wizard) {
    Press(wizard, "comNext");
}
void Back(HWND wizard) {
    Press(wizard, "comBack");
}

// Rows are indexes into the trigger list view; row 13, for example, is Spooler Change.
// ListView_SetCheckState sends its message and waits for the wizard's thread to handle it, so no
// Settle follows.
void CheckRows(HWND wizard, std::initializer_list<int> rows, bool on = true) {
    HWND list = ui::FindControl(wizard, "lstTriggers");
    for (int row : rows)
        ListView_SetCheckState(list, row, on ? TRUE : FALSE);
}

// Answers the message box of that caption with OK; its text, or empty when none came.
std::string AnswerBox(const std::string& caption, UINT* icon = nullptr) {
    // Waits up to 5 seconds for the box. When none comes, the icon is left as it was and the empty
    // text tells the caller.
    auto box = ui::FindMessageBox(caption, 5000);
    if (!box)
        return {};
    if (icon)
        *icon = box->icon;
    EXPECT_TRUE(ui::AnswerMessageBox(*box, "OK"));
    // Waiting for the box to close and then settling lets the wizard's code after the box run
    // before the caller looks at the page.
    ui::WaitUntilClosed(box->window);
    Settle();
    return box->text;
}

// The wizard on its own, with a task list of one task.
class Wizard_ : public testing::Test {
protected:
    // Backup exists so that the name page can refuse a duplicate. EditSteps appends one known step
    // and returns 1 without opening any builder. ListWindowTitles returns repeats and a two-line
    // title, so the window list can be checked for sorting, single entries and one-line titles.
    void SetUp() override {
        tasks.AddTask()->Name = "Backup";
        wizard.Tasks = &tasks;
        wizard.Help = &help;
        wizard.EditSteps = [](ZVTask& task) {
            task.Steps.push_back("MESSAGE: \"made in the builder\",0");
            return 1;
        };
        wizard.ListWindowTitles = [](bool) { return TStrings{"Zeta", "Alpha\r\nTwo lines", "Alpha", "Zeta"}; };
    }
    // Records each request in the order asked, as "help topic" or "web address", for the hot-key
    // test to compare.
    struct RecordingHelp : IHelpLink {
        std::vector<std::string> asked;
        bool ShowHelpTopic(const std::string& topic) override {
            asked.push_back("help " + topic);
            return true;
        }
        void OpenWebPage(const std::string& address) override { asked.push_back("web " + address); }
        bool StartProgram(const std::string&, const std::string&) override { return false; }
    };
    // Declared first, so it is built before the wizard and destroyed after it.
    Settler settler;
    RecordingHelp help;
    ZVTaskList tasks;
    TfrmAddTaskWizard wizard{nullptr};
};

} // namespace

// With rows 0 and 4 checked, the walk goes frequency, when, late tasks. With row 0 off, Next goes
// to the idle page; with both off, it goes straight to the name page. Back follows the walk as
// rebuilt, not the pages seen before.
TEST_F(Wizard_, BackRebuildsTheWalkAndTheLatePageAsksAgain) {
    std::vector<std::string> seen;
    DriverThread script([&] {
        HWND w = Wizard();
        ASSERT_TRUE(w);
        EXPECT_FALSE(ui::IsEnabled(ui::FindControl(w, "comBack")));
        Next(w);
        Next(w);
        EXPECT_EQ(ShownPage(w), "pnlTriggers");
        EXPECT_EQ(ui::ListViewRows(ui::FindControl(w, "lstTriggers"))[13],
                  (TStrings{"Spooler Change", "a print job is added / removed"}));
        CheckRows(w, {0, 4});
        for (int i = 0; i < 3; ++i) {
            Next(w);
            seen.push_back(ShownPage(w));
        }
        // This is the late-tasks page. The third choice is picked, and after Back and Next the
        // page is expected to show the first choice again.
        Press(w, "rdgWhenToRun.2");
        Back(w);
        Next(w);
        EXPECT_TRUE(ui::IsChecked(ui::FindControl(w, "rdgWhenToRun.0"))); // reset when Next brings the page up
        Back(w);
        Back(w);
        Back(w);
        EXPECT_EQ(ShownPage(w), "pnlTriggers");
        // With row 0 off, only row 4 is left, so Next skips the schedule pages and lands on idle.
        CheckRows(w, {0}, false);
        Next(w);
        seen.push_back(ShownPage(w));
        Back(w);
        // With no row checked, Next reaches the name page, and Back from there returns to the
        // triggers page.
        CheckRows(w, {4}, false);
        Next(w);
        seen.push_back(ShownPage(w));
        Back(w);
        seen.push_back(ShownPage(w));
        Press(w, "comCancel");
    });
    // The modal loop runs on this thread while the script drives it from its own thread. Join
    // waits for the script, so seen is complete before it is compared.
    EXPECT_EQ(ShowModalAtMost(wizard), forms::mrCancel);
    script.Join();
    EXPECT_EQ(seen, (std::vector<std::string>{"pnlFrequency", "pnlWhen", "pnlLateTasks", "pnlIdle", "pnlName",
                                              "pnlTriggers"}));
    EXPECT_FALSE(wizard.Finished);
}

TEST_F(Wizard_, EachCheckShowsItsMessageAndKeepsThePage) {
    struct Seen {
        std::string text;
        UINT icon = 0;
        std::string page;
        bool focused = false;
    };
    std::vector<Seen> seen;
    std::string windows;
    bool tabbedAway = false;
    DriverThread script([&] {
        HWND w = Wizard();
        ASSERT_TRUE(w);
        // Records the refusal's text and icon, the page still shown after OK, and whether the
        // focus is on the field or inside it (as with a combo's edit part).
        auto refusedBy = [&](const std::string& caption, const char* field) {
            Next(w);
            Seen s;
            s.text = AnswerBox(caption, &s.icon);
            s.page = ShownPage(w);
            HWND focus = ui::FocusedWindow(w);
            HWND control = ui::FindControl(w, field);
            s.focused = focus == control || IsChild(control, focus);
            seen.push_back(s);
        };
        Next(w);
        Next(w);
        // These rows lead past the schedule pages to auto-keys, the window page and idle, in that
        // order.
        CheckRows(w, {0, 3, 4, 2});
        Next(w);
        Press(w, "radEvery");
        ui::SetText(ui::FindControl(w, "edtScalar"), "");
        // Leaving the empty field says nothing and lets the focus go.
        ui::PressKeyIn(ui::FindControl(w, "edtScalar"), VK_TAB);
        Settle();
        // A box within half a second here would mean that leaving the empty field was refused.
        tabbedAway = !ui::FindMessageBox(text::InvalidEntryTitle, 500);
        refusedBy(text::InvalidEntryTitle, "edtScalar");
        // No division is picked, so the hour unit checked at the end is the page's starting
        // choice.
        ui::SetText(ui::FindControl(w, "edtScalar"), "3");
        // Three presses: to when, to late tasks, and to auto-keys.
        Next(w);
        Next(w);
        Next(w);
        EXPECT_EQ(ShownPage(w), "pnlAutoKeys");
        refusedBy(text::NoKeystrokesTitle, "edtShortkey");
        ui::TypeText(ui::FindControl(w, "edtShortkey"), std::string(25, 'k')); // the field takes 20
        EXPECT_EQ(ui::GetText(ui::FindControl(w, "edtShortkey")), std::string(20, 'k'));
        Next(w);
        refusedBy(text::NoWindowSelectedTitle, "cboWindows");
        windows = ui::GetText(ui::FindControl(w, "cboWindows")); // nothing typed, the list filled
        EXPECT_TRUE(ui::SelectComboItem(ui::FindControl(w, "cboWindows"), "Zeta"));
        Next(w);
        // Typing 0 is refused as no idle time. The field keeps only three characters, so 9999
        // becomes 999.
        ui::TypeText(ui::FindControl(w, "edtIdleTime"), "0");
        refusedBy(text::NoIdleTimeTitle, "edtIdleTime");
        ui::SetText(ui::FindControl(w, "edtIdleTime"), "");
        ui::TypeText(ui::FindControl(w, "edtIdleTime"), "9999");
        EXPECT_EQ(ui::GetText(ui::FindControl(w, "edtIdleTime")), "999");
        Next(w);
        EXPECT_EQ(ShownPage(w), "pnlName");
        // The name page refuses, in turn, an empty name, the existing Backup and a name with a
        // slash. Only the duplicate uses MB_ICONHAND.
        refusedBy(text::MissingTaskNameTitle, "edtName");
        ui::SetText(ui::FindControl(w, "edtName"), "Backup");
        refusedBy(text::DuplicateTaskNameTitle, "edtName");
        ui::SetText(ui::FindControl(w, "edtName"), "a/b");
        refusedBy(text::InvalidTaskNameTitle, "edtName");
        ui::SetText(ui::FindControl(w, "edtName"), "Nightly");
        Next(w);
        EXPECT_EQ(ShownPage(w), "pnlFinish");
        // On the last page the Next button reads &Finish, and Back restores its label. The final
        // two presses return to the finish page and finish with OK.
        EXPECT_EQ(ui::GetText(ui::FindControl(w, "comNext")), "&Finish");
        Back(w);
        EXPECT_EQ(ui::GetText(ui::FindControl(w, "comNext")), "&Next ->");
        Next(w);
        Next(w);
    });
    EXPECT_EQ(ShowModalAtMost(wizard), forms::mrOk);
    script.Join();
    EXPECT_TRUE(tabbedAway);
    // Seven refusals, in the order they were provoked.
    ASSERT_EQ(seen.size(), 7u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {text::InvalidEntry, "pnlFrequency"}, {text::NoKeystrokes, "pnlAutoKeys"}, {text::NoWindowSelected, "pnlWW"},
        {text::NoIdleTime, "pnlIdle"},        {text::MissingTaskName, "pnlName"},  {text::DuplicateTaskName, "pnlName"},
        {text::InvalidTaskName, "pnlName"}};
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].text, expected[i].first);
        EXPECT_EQ(seen[i].page, expected[i].second) << seen[i].text;
        EXPECT_TRUE(seen[i].focused) << seen[i].text;
        EXPECT_EQ(seen[i].icon, seen[i].text == text::DuplicateTaskName ? MB_ICONHAND : MB_ICONEXCLAMATION)
            << seen[i].text;
    }
    EXPECT_EQ(windows, "");
    EXPECT_EQ(wizard.cboWindows->Items(), (TStrings{"Alpha", "Zeta"})); // one line each, sorted, once
    ASSERT_TRUE(wizard.Finished);
    const ZVTask& task = *wizard.Task;
    EXPECT_EQ(task.Name, "Nightly");
    EXPECT_EQ(task.Interval, 3);
    EXPECT_EQ(task.IntervalUnit, iuHour);
    EXPECT_EQ(task.WindowTitle, "Zeta");
    EXPECT_EQ(task.IdleMinutes, 999);
    EXPECT_EQ(task.AutoKeys, std::string(20, 'k'));
    EXPECT_EQ(task.TriggerFlags, tfSchedule | tfSystemEvents | tfWindow | tfIdle | tfAutoKeys);
}

TEST_F(Wizard_, TheHotKeyBoxGivesTheTaskItsText) {
    bool refused = false;
    DriverThread script([&] {
        HWND w = Wizard();
        ASSERT_TRUE(w);
        // F1 on the first page asks for the New_Task_Wizard topic. On the steps page,
        // comCreateMacro adds the step that EditSteps appends and leaves the focus on Next, and
        // lblVisitNow asks for the resource centre page.
        ui::PressKey(w, VK_F1);
        Settle();
        Next(w);
        Press(w, "comCreateMacro");
        EXPECT_EQ(ui::FocusedWindow(w), ui::FindControl(w, "comNext"));
        Press(w, "lblVisitNow");
        Next(w);
        CheckRows(w, {1});
        Next(w);
        // The box starts at Alt+A. Alt+Delete is refused as unusable, while Ctrl+Shift+PgDn is
        // kept and stored on the task as "%&pgdn".
        HWND box = ui::FindControl(w, "htkHotkeyS");
        EXPECT_EQ(SendMessageA(box, HKM_GETHOTKEY, 0, 0), MAKEWORD('A', HOTKEYF_ALT));
        SendMessageA(box, HKM_SETHOTKEY, MAKEWORD(VK_DELETE, HOTKEYF_ALT), 0);
        Next(w);
        // True only when the box with this caption carried the unusable-hotkey text.
        refused = AnswerBox(text::UnusableHotkeyTitle) == text::UnusableHotkey;
        SendMessageA(box, HKM_SETHOTKEY, MAKEWORD(VK_NEXT, HOTKEYF_CONTROL | HOTKEYF_SHIFT), 0);
        Next(w);
        ui::SetText(ui::FindControl(w, "edtName"), "Keyed");
        Next(w);
        Next(w);
    });
    EXPECT_EQ(ShowModalAtMost(wizard), forms::mrOk);
    script.Join();
    EXPECT_TRUE(refused);
    EXPECT_EQ(help.asked,
              (std::vector<std::string>{"help New_Task_Wizard", std::string("web ") + text::UserResourceCenter}));
    EXPECT_EQ(wizard.Task->Steps, TStrings{"MESSAGE: \"made in the builder\",0"});
    EXPECT_EQ(wizard.Task->HotKey, "%&pgdn");
    EXPECT_EQ(wizard.Task->TriggerFlags, tfSystemEvents | tfHotKey);
}

TEST_F(Wizard_, ScreenshotsOfEveryPage) {
    std::vector<std::string> saved;
    // Checks rows 0 to 4 and 6 so that every page comes up. Each page is filled so its optional
    // parts show, and a page's name is recorded only when its screenshot file was saved.
    DriverThread script([&] {
        HWND w = Wizard();
        ASSERT_TRUE(w);
        for (int shot = 0; shot < WizardPageCount; ++shot) {
            const std::string page = ShownPage(w);
            if (page == "pnlTriggers")
                CheckRows(w, {0, 1, 2, 3, 4, 6});
            if (page == "pnlFrequency") {
                Press(w, "radEvery");
                Press(w, "rdgDivision.4"); // weeks: the day boxes show
            }
            if (page == "pnlWW")
                ui::SetText(ui::FindControl(w, "cboWindows"), "Untitled - Notepad");
            if (page == "pnlIdle")
                ui::SetText(ui::FindControl(w, "edtIdleTime"), "15");
            if (page == "pnlAutoKeys")
                ui::SetText(ui::FindControl(w, "edtShortkey"), "sig;");
            if (page == "pnlName")
                ui::SetText(ui::FindControl(w, "edtName"), "Nightly report");
            if (ui::SaveScreenshot(w, ScreenshotPath("wizard-" + page + ".png")))
                saved.push_back(page);
            // Next is not pressed on the finish page, since there it would finish instead of
            // letting the script cancel.
            if (page != "pnlFinish")
                Next(w);
        }
        Press(w, "comCancel");
    });
    EXPECT_EQ(ShowModalAtMost(wizard), forms::mrCancel);
    script.Join();
    EXPECT_EQ(saved, (std::vector<std::string>{"pnlTitle", "pnlSteps", "pnlTriggers", "pnlFrequency", "pnlWhen",
                                               "pnlLateTasks", "pnlHotkey", "pnlAutoKeys", "pnlWW", "pnlIdle",
                                               "pnlName", "pnlFinish"}));
}

namespace {

// The main window on a task list file of one task, with the wizard as its new-task command.
class WizardFromMainWindow : public testing::Test {
protected:
    // Each test gets its own emptied folder, named after the test, holding a task file with one
    // enabled task, Backup. The store points TaskFile at it and sets AlreadyRan and UseWizard to 1
    // and WarnNoZentrova to 0, under which NewTask opens the wizard.
    void SetUp() override {
        folder = WorkFile(std::string("wizard-") + testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // The trailing backslash is there because ProgramFolder and the task file name are built
        // by appending to folder.
        folder += "\\";
        file = folder + "TASKS.ZVD";
        ZVTaskList seed(file);
        seed.AddTask()->Name = "Backup";
        seed.GetTask(0)->Enabled = true;
        ASSERT_TRUE(seed.SaveTaskFile());
        store = std::make_shared<MemoryPreferenceStore>();
        store->KeyExists = true;
        store->Values["TaskFile"] = {true, 0, file};
        store->Values["WarnNoZentrova"] = {false, 0, ""};
        store->Values["AlreadyRan"] = {false, 1, ""};
        store->Values["UseWizard"] = {false, 1, ""};
        SettingsEnvironment env;
        env.ProgramFolder = folder;
        env.CommandLine = "Settings.exe";
        env.Store = store;
        env.Service = link;
        form = std::make_unique<TfrmSettings>(std::move(env));
        ASSERT_TRUE(form->Started());
        // Showing the form and processing messages once brings the main window up before a test
        // calls NewTask.
        form->Show();
        forms::Application().ProcessMessages();
    }
    void TearDown() override {
        if (form)
            form->Close();
    }
    // Loads the file afresh, so it shows what was saved rather than the form's list in memory.
    std::vector<std::string> NamesOnDisk() {
        ZVTaskList disk(file);
        EXPECT_TRUE(disk.LoadTaskFile());
        std::vector<std::string> names;
        for (int i = 0; i < disk.Count; ++i)
            names.push_back(disk.GetTask(i)->Name);
        return names;
    }
    Settler settler;
    std::string folder, file;
    std::shared_ptr<MemoryPreferenceStore> store;
    // Counts the notices the main window sends; tests compare the number of "update" notices.
    std::shared_ptr<FakeLink> link = std::make_shared<FakeLink>();
    std::unique_ptr<TfrmSettings> form;
    using Names = std::vector<std::string>;
};

} // namespace

TEST_F(WizardFromMainWindow, FinishAddsTheTaskSelectsItAndOpensItsProperties) {
    bool propertiesOpened = false;
    DriverThread script([&] {
        HWND w = Wizard();
        ASSERT_TRUE(w);
        Next(w);
        Next(w);
        CheckRows(w, {0, 6});
        Next(w);
        Press(w, "radEvery");
        ui::SetText(ui::FindControl(w, "edtScalar"), "2");
        Press(w, "rdgDivision.3"); // days
        Next(w);
        Press(w, "chkEndingOn");
        Next(w);
        Press(w, "rdgRescheduling.1");
        Next(w);
        ui::SetText(ui::FindControl(w, "edtName"), "Every other day");
        Next(w);
        Press(w, "chkOpenAdvanced");
        Press(w, "chkDeleteOnFinish");
        Next(w);
        // With chkOpenAdvanced on, Finish opens the properties form. Cancelling it still leaves
        // the new task saved and selected, as the checks after NewTask expect.
        HWND properties = ui::FindForm("TfrmProperties", "");
        propertiesOpened = properties != nullptr;
        if (properties)
            Press(properties, "CancelBtn");
    });
    form->NewTask();
    script.Join();
    EXPECT_TRUE(propertiesOpened);
    EXPECT_EQ(NamesOnDisk(), (Names{"Backup", "Every other day"}));
    // The service is told once, for the one task added.
    EXPECT_EQ(link->Count("update"), 1);
    ZVTaskList disk(file);
    ASSERT_TRUE(disk.LoadTaskFile());
    const ZVTask& task = *disk.FindTask("Every other day");
    EXPECT_TRUE(task.Enabled);
    EXPECT_EQ(task.Repeating, 1);
    EXPECT_EQ(task.Interval, 2);
    EXPECT_EQ(task.IntervalUnit, iuDay);
    EXPECT_EQ(task.LateFlags, lfRunImmediately | lfRescheduleFromLaunch | lfEndTimeInForce);
    EXPECT_EQ(task.TriggerFlags, tfSchedule | tfSystemEvents);
    EXPECT_EQ(task.EventFlags, efScreenSaver);
    // chkDeleteOnFinish shows up as opDeleteWhenFinished next to the day bits.
    EXPECT_EQ(task.Options, (0x7F << opSundayBit) | opDeleteWhenFinished);
    EXPECT_EQ(task.Reserved28, 0);
    EXPECT_EQ(form->SelectedName(), "Every other day");
}

TEST_F(WizardFromMainWindow, ABusyTaskFileKeepsTheWizardOpenWithItsInput) {
    std::promise<void> taken, release;
    // Another thread locks the task file and holds it until released, so Finish meets a busy file.
    std::thread other([&] {
        ZVTaskList service(file);
        TaskFileLock held;
        EXPECT_EQ(service.LockTaskFile(1, held), 1);
        taken.set_value();
        release.get_future().wait();
    });
    // The wizard starts only once the lock is held, so the first Finish cannot win the race.
    // LockTimeoutMs is cut to 300 to keep that wait short.
    taken.get_future().wait();
    form->GlobalTaskList.LockTimeoutMs = 300;
    std::string told, page, name;
    DriverThread script([&] {
        HWND w = Wizard();
        ASSERT_TRUE(w);
        Next(w);
        Next(w);
        Next(w);
        ui::SetText(ui::FindControl(w, "edtName"), "Later");
        Next(w);
        Next(w); // Finish while the other program holds the file
        told = AnswerBox(text::TaskFileBusyTitle);
        page = ShownPage(w);
        name = ui::GetText(ui::FindControl(w, "edtName"));
        EXPECT_TRUE(IsWindowVisible(w));
        // Releasing before the second Finish lets it save. The page and the typed name were kept
        // across the refusal, as checked after Join.
        release.set_value();
        Next(w); // and again once it is free
    });
    form->NewTask();
    script.Join();
    other.join();
    EXPECT_EQ(told, msg::TaskFileLockTimedOut);
    EXPECT_EQ(page, "pnlFinish");
    EXPECT_EQ(name, "Later");
    EXPECT_EQ(NamesOnDisk(), (Names{"Backup", "Later"}));
    EXPECT_EQ(link->Count("update"), 1); // told once, for the change that was made
}

TEST_F(WizardFromMainWindow, CancelAddsNothingAndTheWelcomeBoxSwitchesTheWizardOff) {
    DriverThread script([&] {
        HWND w = Wizard();
        ASSERT_TRUE(w);
        // Checking chkNoMoreWizard and pressing Escape cancels the wizard. The checks after Join
        // expect the setting written to the store and the window's preferences at once, with the
        // task file and the service left alone.
        Press(w, "chkNoMoreWizard");
        ui::PressKey(w, VK_ESCAPE);
    });
    form->NewTask();
    script.Join();
    EXPECT_EQ(store->Values["UseWizard"].Integer, 0); // written at once
    EXPECT_FALSE(form->Preferences->UseWizard);
    EXPECT_EQ(NamesOnDisk(), (Names{"Backup"}));
    EXPECT_EQ(link->Count("update"), 0);
}
