// The preferences dialog, the constant dialog and the recent status messages window under
// Wine, driven from a thread of their own as a person would while the test thread runs the
// modal loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "base/fileio.h"
#include "forms/application_win32.h"
#include "settings/constantdialog_win32.h"
#include "settings/mainform_win32.h"
#include "settings/prefsdialog_win32.h"
#include "settings/recentmessageswindow_win32.h"
#include "settings/tests/fakes.h"
#include "settings/tests/windowtests_win32.h"
#include "taskmodel/password.h"
#include "taskmodel/zvmessages.h"
#include "testsupport/formdriver_win32.h"
#include "uidriver/driver_win32.h"

using namespace zv;
using namespace zvtest;
namespace ui = zv::uidriver;

namespace {

// Waits up to 5000 ms for the box with that caption, presses the named button and returns the
// box's text. Unlike AnswerOk it does not wait for the box to close. A box never found is a test
// failure and yields an empty text.
std::string Answer(const std::string& caption, const std::string& button) {
    auto box = ui::FindMessageBox(caption, 5000);
    EXPECT_TRUE(box) << caption;
    if (!box)
        return {};
    EXPECT_TRUE(ui::AnswerMessageBox(*box, button));
    return box->text;
}

// Waits until the box is gone before the script goes on, so the next box found is a new one.
void AnswerOk(const std::string& caption, std::string* text = nullptr) {
    auto box = ui::FindMessageBox(caption, 5000);
    // This ASSERT returns only from this helper, so the caller's script carries on after a
    // failure.
    ASSERT_TRUE(box) << caption;
    if (text)
        *text = box->text;
    EXPECT_TRUE(ui::AnswerMessageBox(*box, "OK"));
    EXPECT_TRUE(ui::WaitUntilClosed(box->window));
}

// A program folder with a task list file and "constants.ini", the preferences in memory and
// the saved log-on settings in memory; the dialog's outside links answered here.
class PrefsDialog : public testing::Test {
protected:
    // Each test gets a fresh folder named after it. The folder holds a task file saved with one
    // task, "Backup", and loaded back into list. constants.ini holds one user record of name,
    // value and an empty comment line. The in-memory store starts with four integer preferences.
    void SetUp() override {
        folder = WorkFile(std::string("prefs-") + testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        folder += "\\";
        ZVTaskList seed(folder + "TASKS.ZVD");
        seed.AddTask()->Name = "Backup";
        ASSERT_TRUE(seed.SaveTaskFile());
        list.FileName = folder + "TASKS.ZVD";
        ASSERT_TRUE(list.LoadTaskFile());
        ASSERT_TRUE(WriteFileReplacing(folder + "constants.ini", "Target\r\nD:\\Drop\r\n\r\n"));
        store = std::make_shared<MemoryPreferenceStore>();
        store->KeyExists = true;
        // A LogThreshold of 90 is shown as "Critical Errors" by the first test.
        store->Values["LogThreshold"] = {false, 90, ""};
        store->Values["ScanTime"] = {false, 5, ""};
        store->Values["TaskSpeed"] = {false, 300, ""};
        store->Values["ShowTrayIcon"] = {false, 0, ""};
        prefs = std::make_unique<ZVPreferences>(true, store);
        client = std::make_shared<MemoryClientSettings>();
    }

    // The form's outside links are answered by fakes. The dial-up list is "Office" and "Home".
    // Posts to the service and scan-status texts are recorded. The file picker answers folder +
    // "picked." + the extension, and the folder browser answers folder + "scripts". Each request
    // is kept in picks so tests can check its filter or title.
    std::unique_ptr<TfrmPrefs> Make(bool load = true) {
        auto form = std::make_unique<TfrmPrefs>(nullptr, folder);
        form->ClientSettings = client;
        form->RasAvailable = true;
        form->RasEnumEntries = true;
        form->EnumDialUps = [] { return std::optional<TStrings>(TStrings{"Office", "Home"}); };
        form->TaskList = &list;
        form->PostToService = [this](UINT msg, WPARAM w) { posted.emplace_back(msg, w); };
        form->SetScanStatus = [this](const std::string& t) { status = t; };
        form->PickFile = [this](const std::string& filter, const std::string& ext) {
            picks.push_back(filter + " " + ext);
            return std::optional<std::string>(folder + "picked." + ext);
        };
        form->BrowseFolder = [this](const std::string& title) {
            picks.push_back(title);
            return std::optional<std::string>(folder + "scripts");
        };
        if (load)
            form->LoadFromPreferences(prefs.get());
        return form;
    }

    // Runs the script against the dialog shown modally; answers the modal result.
    int RunModal(TfrmPrefs& form, const std::function<void(HWND)>& script) {
        // The driver thread finds the dialog by class and caption and plays the script while this
        // thread runs the modal loop. ShowModalAtMost returns when the script closes the dialog.
        // An ASSERT inside the lambda ends only the driver thread. Joining after the loop lets the
        // script finish its last checks.
        std::thread driver([&] {
            HWND dialog = ui::FindForm("TfrmPrefs", "Preferences");
            ASSERT_TRUE(dialog);
            script(dialog);
        });
        const int result = forms::testing::ShowModalAtMost(form);
        driver.join();
        return result;
    }

    // at() throws for a name never stored, so these checks also prove the value was written.
    int Stored(const std::string& name) { return store->Values.at(name).Integer; }
    std::string StoredText(const std::string& name) { return store->Values.at(name).Text; }

    std::string folder;
    ZVTaskList list;
    std::shared_ptr<MemoryPreferenceStore> store;
    std::unique_ptr<ZVPreferences> prefs;
    std::shared_ptr<MemoryClientSettings> client;
    std::vector<std::pair<UINT, WPARAM>> posted;
    std::vector<std::string> picks;
    std::string status;
};

} // namespace

// The trackbar labels come from the stored numbers: 5 reads "Every 5 seconds", 300 reads "300ms
// Delay", and SendkeysSpeed, absent from the store, reads 0ms. The dial-up list puts its select
// line before the enumerated entries.
TEST_F(PrefsDialog, OpensWithTheStoredValuesAndOkWritesEveryPageBack) {
    auto form = Make();
    EXPECT_EQ(form->lblLoggingLevel.Text(), "Critical Errors");
    EXPECT_EQ(form->lblScanRate.Text(), "Every 5 seconds");
    EXPECT_EQ(form->lblTaskSpeed.Text(), "300ms Delay");
    EXPECT_EQ(form->lblSendKeysSpeed.Text(), "0ms Delay");
    EXPECT_FALSE(form->chkTrayIcon.Checked());
    EXPECT_TRUE(form->chkShowTaskWindow.Checked());
    EXPECT_TRUE(form->pgcPreferences.TabVisible(TfrmPrefs::tbsEnterprise));
    EXPECT_EQ(form->pgcPreferences.ActivePage(), TfrmPrefs::tbsTolerances);
    EXPECT_EQ(form->cboDialUps.Items(), (TStrings{"( Select Dial-Up Name Here )", "Office", "Home"}));

    // The script shows each of the six pages, waiting for it to be handled before the screenshot.
    // Home moves logging and scan rate to their lowest, and Right moves the SendKeys speed from 0
    // to 100 ms. It then toggles the tray icon on and warn-on-delete off, empties the log file
    // name, picks the script folder and presses OK.
    const int result = RunModal(*form, [&](HWND dialog) {
        HWND tabs = ui::FindControl(dialog, "pgcPreferences");
        const char* pages[] = {"tolerances", "options", "files", "constants", "enterprise", "security"};
        for (int page = 0; page < 6; ++page) {
            ui::ClickTab(tabs, page);
            EXPECT_TRUE(ui::WaitUntilHandled(dialog));
            EXPECT_TRUE(ui::SaveScreenshot(dialog, ShotPath("settings-prefs-" + std::string(pages[page]))));
        }
        ui::ClickTab(tabs, 0);
        ui::PressKeyIn(ui::FindControl(dialog, "tbrLoggingLevel"), VK_HOME);
        ui::PressKeyIn(ui::FindControl(dialog, "tbrScanTime"), VK_HOME);
        ui::PressKeyIn(ui::FindControl(dialog, "tbrSendkeysSpeed"), VK_RIGHT);
        // The label is repainted by the dialog's own thread, so the script waits for the text
        // rather than reading it at once.
        ui::WaitUntil([&] { return ui::GetText(ui::FindControl(dialog, "lblLoggingLevel")) == "None"; });
        EXPECT_EQ(ui::GetText(ui::FindControl(dialog, "lblScanRate")), "Every 1 second");
        EXPECT_EQ(ui::GetText(ui::FindControl(dialog, "lblSendKeysSpeed")), "100ms Delay");
        ui::ClickTab(tabs, 1);
        ui::Click(ui::FindControl(dialog, "chkTrayIcon"));
        ui::Click(ui::FindControl(dialog, "chkWarnOnDelete"));
        ui::ClickTab(tabs, 2);
        ui::SetText(ui::FindControl(dialog, "edtLogFilename"), "");
        ui::Click(ui::FindControl(dialog, "comSPBrowse"));
        ui::Click(ui::FindControl(dialog, "comOK"));
    });
    EXPECT_EQ(result, forms::mrOk);

    // Logging off: threshold 1, no events, and the empty log file name stays empty.
    EXPECT_EQ(Stored("LogThreshold"), 1);
    EXPECT_EQ(Stored("LogEvents"), 0);
    EXPECT_EQ(StoredText("LogFile"), "");
    EXPECT_EQ(Stored("ScanTime"), 1);
    EXPECT_EQ(Stored("SendkeysSpeed"), 100);
    EXPECT_EQ(Stored("TaskSpeed"), 300);
    EXPECT_EQ(Stored("WarnOnDelete"), 0);
    EXPECT_EQ(StoredText("DefaultScriptPath"), folder + "scripts");
    // The values this dialog has no controls for are reset.
    EXPECT_EQ(Stored("ShowPrompt"), 0);
    EXPECT_EQ(Stored("PromptForReminders"), 0);
    EXPECT_EQ(StoredText("SoundToPlay"), "0");
    EXPECT_EQ(Stored("ShowTrayIcon"), 1);
    EXPECT_EQ(Stored("ShowTaskWindow"), 1);
    EXPECT_EQ(Stored("PrefsChanged"), 1);
    // Posted in this order: the general change with 0, then the tray icon state with 1.
    EXPECT_EQ(posted, (std::vector<std::pair<UINT, WPARAM>>{{ZVM_PREFSCHANGED, 0}, {ZVM_SHOWTRAYICON, 1}}));
    // The scan status text says "1 seconds", unlike the label's "1 second" checked above.
    EXPECT_EQ(status, "Scan: Every 1 seconds");
    EXPECT_EQ(picks, (std::vector<std::string>{"Select Default Script Directory:"}));
    // Standalone with the password not remembered.
    EXPECT_EQ(client->Text("AttemptLogon"), "0");
    // A password that is not remembered is stored as a single blank.
    EXPECT_EQ(client->Text("Password"), " ");
    EXPECT_EQ(client->Text("Remember"), "0");
    // The record loaded with an empty comment is written back with the default comment, and the
    // trailing blank line is gone.
    EXPECT_EQ(*ReadFileBytes(folder + "constants.ini"), "Target\r\nD:\\Drop\r\nZentrova Constant\r\n");
}

// A stored threshold of 15 shows "None". The two browse buttons pass their own filter and
// extension to the picker and put the answer into their edits. Position 5 shows "All" and is
// stored as threshold 0 with events 1, the reverse of the first test's 1 and 0. With logging on,
// an empty log file name is filled with a log file in the program folder.
TEST_F(PrefsDialog, LoggingOnFillsInTheLogFileAndTheFileButtonsUseTheirFilters) {
    store->Values["LogFile"] = {true, 0, ""};
    store->Values["LogThreshold"] = {false, 15, ""};
    prefs = std::make_unique<ZVPreferences>(true, store);
    auto form = Make();
    EXPECT_EQ(form->lblLoggingLevel.Text(), "None");
    form->comBrowse.Click();
    form->comLEBrowse.Click();
    EXPECT_EQ(form->edtTaskfile.Text(), folder + "picked.zvd");
    EXPECT_EQ(form->edtLogFilename.Text(), folder + "picked.log");
    EXPECT_EQ(picks, (std::vector<std::string>{"Task File (*.zvd)|*.zvd|All files (*.*)|*.* zvd",
                                               "Log File (*.log)|*.log|All files (*.*)|*.* log"}));
    form->edtLogFilename.SetText("");
    form->tbrLoggingLevel.SetPosition(5);
    form->tbrLoggingLevelChange();
    EXPECT_EQ(form->lblLoggingLevel.Text(), "All");
    form->comOKClick();
    EXPECT_EQ(form->ModalResult(), forms::mrOk);
    EXPECT_EQ(StoredText("LogFile"), folder + "zentrova.log");
    EXPECT_EQ(StoredText("TaskFile"), folder + "picked.zvd");
    EXPECT_EQ(Stored("LogThreshold"), 0);
    EXPECT_EQ(Stored("LogEvents"), 1);
}

// The password edit stays disabled until rdoPassword is clicked. OK pressed on another page
// reports an empty password and then a mismatch, and each time the Security page comes back to the
// front. A matching pair is saved into the task file, which keeps its one task.
TEST_F(PrefsDialog, TheListPasswordIsCheckedThenSavedIntoTheTaskFile) {
    auto form = Make();
    std::vector<std::string> texts(2);
    const int result = RunModal(*form, [&](HWND dialog) {
        ui::ClickTab(ui::FindControl(dialog, "pgcPreferences"), TfrmPrefs::tbsSecurity);
        HWND password = ui::FindControl(dialog, "edtTaskListPassword");
        EXPECT_FALSE(ui::IsEnabled(password));
        ui::Click(ui::FindControl(dialog, "rdoPassword"));
        ASSERT_TRUE(ui::WaitUntil([&] { return ui::IsEnabled(password); }));
        // The Security page comes back to the front for each refusal.
        ui::ClickTab(ui::FindControl(dialog, "pgcPreferences"), 0);
        ui::Click(ui::FindControl(dialog, "comOK"));
        AnswerOk("Missing Password", &texts[0]);
        ui::SetText(password, "open");
        ui::SetText(ui::FindControl(dialog, "edtConfirmPassword"), "opne");
        ui::Click(ui::FindControl(dialog, "comOK"));
        AnswerOk("Mismatched Passwords", &texts[1]);
        ui::SetText(ui::FindControl(dialog, "edtConfirmPassword"), "open");
        ui::Click(ui::FindControl(dialog, "comOK"));
    });
    EXPECT_EQ(result, forms::mrOk);
    EXPECT_EQ(texts[0], "You must supply a password for the task list.");
    EXPECT_EQ(texts[1], "The password and confirmation password do not match.  Please reenter your passwords.");
    ZVTaskList disk(folder + "TASKS.ZVD");
    ASSERT_TRUE(disk.LoadTaskFile());
    EXPECT_TRUE(disk.PasswordProtected);
    EXPECT_EQ(disk.GetListPassword(), "open");
    EXPECT_EQ(disk.Count, 1);

    // Opened again: the protection shows, and switching it off saves an unprotected list.
    auto again = Make();
    EXPECT_TRUE(again->rdoPassword.Checked());
    EXPECT_EQ(again->edtTaskListPassword.Text(), "open");
    EXPECT_EQ(again->edtConfirmPassword.Text(), "open");
    again->rdoNoPassword.SetChecked(true);
    again->comOKClick();
    ZVTaskList after(folder + "TASKS.ZVD");
    ASSERT_TRUE(after.LoadTaskFile());
    EXPECT_FALSE(after.PasswordProtected);
}

TEST_F(PrefsDialog, AListPasswordThatCannotTakeTheLockIsReportedAndLeftUnchanged) {
    auto form = Make();
    // A 200 ms lock timeout keeps the refused save short while the other thread holds the mutex.
    list.LockTimeoutMs = 200;
    form->rdoPassword.SetChecked(true);
    form->edtTaskListPassword.SetText("pw");
    form->edtConfirmPassword.SetText("pw");
    // Another holder of the task file lock, on a thread of its own.
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
        auto mutex = OpenTaskFileMutex();
        ASSERT_EQ(mutex->Wait(1000), MutexWait::Acquired);
        SetEvent(held);
        WaitForSingleObject(release, 10000);
        mutex->Release();
    });
    ASSERT_EQ(WaitForSingleObject(held, 5000), WAIT_OBJECT_0);
    std::string text;
    // The box is modal inside comOKClick, so it is answered from another thread started before the
    // click.
    std::thread answer([&] { AnswerOk("Task List Password Not Saved", &text); });
    form->comOKClick();
    answer.join();
    SetEvent(release);
    holder.join();
    CloseHandle(release);
    CloseHandle(held);
    // rfind at position 0 returning 0 means the text starts with that prefix.
    EXPECT_EQ(text.rfind("The task list password was not changed: ", 0), 0u) << text;
    // The rest of OK still went ahead.
    EXPECT_EQ(form->ModalResult(), forms::mrOk);
    EXPECT_EQ(Stored("PrefsChanged"), 1);
    ZVTaskList disk(folder + "TASKS.ZVD");
    ASSERT_TRUE(disk.LoadTaskFile());
    EXPECT_FALSE(disk.PasswordProtected);
}

// The list shows 12 built-in rows first, with user rows after them. Each row holds name, value,
// comment and a flag that is "1" for built-in rows. Selecting a built-in row disables Modify and
// Delete, and double-clicking one explains why. The final file shows both user names in upper
// case, the modified comment and the added constant after the existing one.
TEST_F(PrefsDialog, ConstantsAreAddedModifiedAndDeletedThroughTheirDialog) {
    auto form = Make();
    const int user = 12; // the first row after the built-in ones
    ASSERT_EQ(form->lsvConstants.Count(), 13);
    EXPECT_EQ(form->lsvConstants.Row(user), (TStrings{"Target", "D:\\Drop", "Zentrova Constant", "0"}));
    EXPECT_EQ(form->lsvConstants.Row(0), (TStrings{"ZVWINDIR", "System Defined", "Returns the Windows directory", "1"}));
    EXPECT_EQ(form->lsvConstants.SelectedIndex(), 0) << "the first row is selected when the file held a record";

    std::vector<std::string> texts;
    const int result = RunModal(*form, [&](HWND dialog) {
        ui::ClickTab(ui::FindControl(dialog, "pgcPreferences"), TfrmPrefs::tbsConstants);
        HWND lsv = ui::FindControl(dialog, "lsvConstants");
        // Built-in rows cannot be modified or deleted.
        ui::ClickListViewItem(lsv, 2);
        EXPECT_TRUE(ui::WaitUntil([&] { return !ui::IsEnabled(ui::FindControl(dialog, "comDeleteConstant")); }));
        EXPECT_FALSE(ui::IsEnabled(ui::FindControl(dialog, "comModifyConstant")));
        // The point 20,30 falls on a built-in row, since those fill the top of the list.
        ui::DoubleClickAt(lsv, 20, 30);
        texts.push_back(Answer("Zentrova System Constant", "OK"));

        // Add: "%" never reaches the name, which is upper-cased when the field is left.
        ui::Click(ui::FindControl(dialog, "comAddConstant"));
        HWND constant = ui::FindForm("TfrmConstant", "Constant Properties");
        ASSERT_TRUE(constant);
        HWND name = ui::FindControl(constant, "edtConstantName");
        ui::TypeText(name, "path%x");
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::GetText(name) == "pathx"; })) << ui::GetText(name);
        ui::PressKey(constant, VK_TAB);
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::GetText(name) == "PATHX"; })) << ui::GetText(name);
        ui::SetText(ui::FindControl(constant, "edtConstantValue"), "C:\\Path");
        ui::SetText(ui::FindControl(constant, "edtConstantComment"), "a path");
        EXPECT_TRUE(ui::SaveScreenshot(constant, ShotPath("settings-constant")));
        ui::Click(ui::FindControl(constant, "comOK"));
        ASSERT_TRUE(ui::WaitUntilClosed(constant));

        // The same name in other letters is refused.
        ui::Click(ui::FindControl(dialog, "comAddConstant"));
        constant = ui::FindForm("TfrmConstant", "Constant Properties");
        ASSERT_TRUE(constant);
        // "target" differs from the loaded "Target" only in case, and Enter is enough to have it
        // refused.
        ui::SetText(ui::FindControl(constant, "edtConstantName"), "target");
        ui::PressKey(constant, VK_RETURN);
        texts.push_back(Answer("Constant Already Exists", "OK"));

        // Modify keeps the name and takes the new comment.
        ui::ClickListViewItem(lsv, user);
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::IsEnabled(ui::FindControl(dialog, "comModifyConstant")); }));
        ui::Click(ui::FindControl(dialog, "comModifyConstant"));
        constant = ui::FindForm("TfrmConstant", "Constant Properties");
        ASSERT_TRUE(constant);
        EXPECT_FALSE(ui::IsEnabled(ui::FindControl(constant, "edtConstantName")));
        // The loaded "Target" is shown upper-cased in the disabled name field.
        EXPECT_EQ(ui::GetText(ui::FindControl(constant, "edtConstantName")), "TARGET");
        ui::SetText(ui::FindControl(constant, "edtConstantComment"), "drop folder");
        ui::Click(ui::FindControl(constant, "comOK"));
        ASSERT_TRUE(ui::WaitUntilClosed(constant));
        ui::Click(ui::FindControl(dialog, "comOK"));
    });
    EXPECT_EQ(result, forms::mrOk);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "This constant is defined by Zentrova, and cannot be modified.",
                         "A constant with that name already exists.  Please choose another name or modify the "
                         "existing constant."}));
    EXPECT_EQ(*ReadFileBytes(folder + "constants.ini"),
              "TARGET\r\nD:\\Drop\r\ndrop folder\r\nPATHX\r\nC:\\Path\r\na path\r\n");
}

// Deleting the user row and then cancelling leaves the file as it was and posts nothing. A
// built-in row and an empty selection are both refused with boxes. PrefsChanged is never stored,
// so no OK ran.
TEST_F(PrefsDialog, DeletingAUserConstantAndCancellingWritesNothing) {
    auto form = Make();
    const std::string before = *ReadFileBytes(folder + "constants.ini");
    form->lsvConstants.SetSelected(12, true);
    form->comDeleteConstantClick();
    EXPECT_EQ(form->lsvConstants.Count(), 12);
    form->comCancel.Click();
    EXPECT_EQ(form->ModalResult(), forms::mrCancel);
    EXPECT_EQ(*ReadFileBytes(folder + "constants.ini"), before);
    EXPECT_TRUE(posted.empty());
    // A built-in row is refused; so is no row at all.
    for (int row : {0, -1}) {
        form->lsvConstants.ClearSelection();
        if (row >= 0)
            form->lsvConstants.SetSelected(row, true);
        std::string text;
        // Each refusal box is modal inside the click, so a new answering thread is started for
        // each pass of the loop.
        std::thread answer([&] {
            AnswerOk(row >= 0 ? "Zentrova System Constant" : "No Constant Selected", &text);
        });
        form->comDeleteConstantClick();
        answer.join();
        EXPECT_EQ(text, row >= 0 ? "This constant is defined by Zentrova, and cannot be deleted."
                                 : "You must select a constant to delete first.");
    }
    EXPECT_EQ(form->lsvConstants.Count(), 12);
    EXPECT_EQ(store->Values.count("PrefsChanged"), 0u);

    // A constants file that cannot be written stops OK before anything else is stored.
    auto second = Make();
    // Replacing constants.ini with a directory makes writing it fail. OK then stays open with
    // mrNone, stores no preferences and leaves the client settings empty, so the constants are
    // saved before anything else.
    std::filesystem::remove(folder + "constants.ini");
    std::filesystem::create_directory(folder + "constants.ini");
    std::string text;
    std::thread answer([&] { AnswerOk("Could Not Save Constants", &text); });
    second->comOKClick();
    answer.join();
    EXPECT_EQ(text, "Couldn't write constant changes.  Be sure there is enough drive space, and try again.");
    EXPECT_EQ(second->ModalResult(), forms::mrNone);
    EXPECT_EQ(store->Values.count("PrefsChanged"), 0u);
    EXPECT_TRUE(client->Raw.empty());
}

// The saved log-on shows with Connect checked, the server enabled and "Home" selected. With
// ClientName removed, the display name falls back to its default. Index 0, the select line, is
// refused as a dial-up name. A display name with a trailing blank is refused and nothing is saved.
// After both are corrected, OK stores "Office" and the encoded password, because Remember was on.
TEST_F(PrefsDialog, TheEnterprisePageShowsTheSavedLogonAndInsistsOnADialUpEntry) {
    LogonSettings saved;
    saved.Username = "operator";
    saved.Password = "secret";
    saved.Server = "a-server-name-longer-than-twenty.example";
    saved.Connect = true;
    saved.OnlyIfConnection = true;
    saved.DialUpName = "Home";
    ASSERT_TRUE(WriteLogonSettings(*client, saved));
    client->Raw.erase("ClientName");
    auto form = Make();
    EXPECT_TRUE(form->rdoConnect.Checked());
    EXPECT_FALSE(form->rdoStandalone.Checked());
    EXPECT_EQ(form->edtServer.Text(), saved.Server);
    EXPECT_EQ(form->edtPassword.Text(), "secret");
    EXPECT_EQ(form->edtClientName.Text(), "Zentrova");
    EXPECT_TRUE(form->chkOnlyIfConnection.Checked());
    EXPECT_EQ(form->cboDialUps.Text(), "Home");
    EXPECT_TRUE(form->edtServer.Enabled());

    form->cboDialUps.SetItemIndex(0);
    std::string text;
    std::thread answer([&] { AnswerOk("Invalid Dial-Up Connection", &text); });
    form->pgcPreferences.SetActivePage(TfrmPrefs::tbsEnterprise);
    form->comOKClick();
    answer.join();
    EXPECT_EQ(text, "Please select a valid dial-up connection.");
    EXPECT_EQ(form->ModalResult(), forms::mrNone);
    EXPECT_EQ(form->pgcPreferences.ActivePage(), TfrmPrefs::tbsEnterprise) << "an unprotected list keeps the page";

    form->cboDialUps.SetItemIndex(1);
    // A display name that the machine could not log on under exactly is refused, with the reason.
    form->edtClientName.SetText("Desk 7 ");
    // Starting from the Options page shows that the refusal brings the Enterprise page to the
    // front.
    form->pgcPreferences.SetActivePage(TfrmPrefs::tbsOptions);
    std::thread invalid([&] { AnswerOk("Invalid Display Name", &text); });
    form->comOKClick();
    invalid.join();
    EXPECT_EQ(text, "The display name \"Desk 7 \" cannot be used to log on to a Zentrova Enterprise Server: it "
                    "begins or ends with a blank.");
    EXPECT_EQ(form->ModalResult(), forms::mrNone);
    EXPECT_EQ(form->pgcPreferences.ActivePage(), TfrmPrefs::tbsEnterprise);
    EXPECT_TRUE(client->Raw.count("ClientName") == 0) << "nothing is saved";

    form->edtClientName.SetText("Desk 7");
    form->comOKClick();
    EXPECT_EQ(form->ModalResult(), forms::mrOk);
    EXPECT_EQ(client->Text("RASName"), "Office");
    EXPECT_EQ(client->Text("ClientName"), "Desk 7");
    EXPECT_EQ(client->Text("Password"), EncodePassword("secret"));

    // Standalone switches the log-on fields off.
    form->rdoStandalone.SetChecked(true);
    form->rdoStandaloneClick();
    EXPECT_FALSE(form->rdoConnect.Checked());
    EXPECT_FALSE(form->edtServer.Enabled());
    EXPECT_FALSE(form->cboDialUps.Enabled());
}

// Without RAS the list holds one notice line, and the list and the only-if-connection box are
// disabled. With RAS but enumeration off it says there are no entries, as it does for an empty
// phone book. An enumeration that failed leaves only the select line.
TEST_F(PrefsDialog, WithoutTheDialUpLibraryTheListSaysSoAndStaysOff) {
    auto form = std::make_unique<TfrmPrefs>(nullptr, folder);
    form->ClientSettings = client;
    form->RasAvailable = false;
    form->LoadFromPreferences(prefs.get());
    EXPECT_EQ(form->cboDialUps.Items(), TStrings{"( RAS Not Installed )"});
    EXPECT_FALSE(form->chkOnlyIfConnection.Enabled());
    EXPECT_FALSE(form->cboDialUps.Enabled());
    form->RasAvailable = true;
    form->RasEnumEntries = false;
    form->FillDialUpList();
    EXPECT_EQ(form->cboDialUps.Items(), TStrings{"( No Entries Present )"});
    // A phone book without entries says so too; one that could not be read offers the first line.
    form->RasEnumEntries = true;
    form->EnumDialUps = [] { return std::optional<TStrings>(TStrings{}); };
    form->FillDialUpList();
    EXPECT_EQ(form->cboDialUps.Items(), TStrings{"( No Entries Present )"});
    EXPECT_EQ(form->cboDialUps.ItemIndex(), 0);
    form->EnumDialUps = [] { return std::optional<TStrings>(); };
    form->FillDialUpList();
    EXPECT_EQ(form->cboDialUps.Items(), TStrings{"( Select Dial-Up Name Here )"});
}

// OK with an empty name shows a box and the dialog stays visible. After "lower" is typed, Enter
// closes it with mrOk, and the name keeps the case it was typed in.
TEST(ConstantDialog, AnEmptyNameIsRefusedAndEnterReturnsTheNameAsTyped) {
    TfrmConstant dialog(nullptr);
    std::string text;
    std::thread driver([&] {
        HWND form = ui::FindForm("TfrmConstant", "Constant Properties");
        ASSERT_TRUE(form);
        ui::Click(ui::FindControl(form, "comOK"));
        AnswerOk("Missing Constant Name", &text);
        EXPECT_TRUE(ui::IsVisible(form));
        HWND name = ui::FindControl(form, "edtConstantName");
        ui::Click(name);
        ui::TypeText(name, "lower");
        ui::WaitUntil([&] { return ui::GetText(name) == "lower"; });
        ui::PressKey(form, VK_RETURN);
    });
    EXPECT_EQ(forms::testing::ShowModalAtMost(dialog), forms::mrOk);
    driver.join();
    EXPECT_EQ(text, "You must provide a name for the constant.");
    EXPECT_EQ(dialog.edtConstantName.Text(), "lower");
}

// Sixty messages are added and only the newest 50 are kept, newest first: 60 down to 11. While
// hidden the editor stays empty and is filled when the window is shown. Once shown, new messages
// appear at once. Bounds narrower than RecentMessagesMinWidth are widened to it.
TEST(RecentMessagesWindow, KeepsTheNewestMessagesClearsOnYesSavesPrintsAndKeepsItsWidth) {
    TfrmRecentMessages window(nullptr);
    // Deleting an earlier run's file keeps it from passing the save check.
    std::string savedTo = WorkFile("recent.log");
    (void)DeleteFileIfExists(savedTo);
    std::vector<std::string> printed;
    window.PickSaveFile = [&] { return std::optional<std::string>(savedTo); };
    window.PrintLines = [&](const std::string& title, const TStrings& lines) {
        printed.push_back(title);
        printed.push_back(std::to_string(lines.size()));
        return Status::Ok();
    };
    for (int i = 1; i <= 60; ++i)
        window.AddMessage("Status message " + std::to_string(i));
    ASSERT_EQ(window.Messages().size(), 50u);
    // Hidden, the editor is left alone (a thousand runs bring two texts each); it shows the lines as
    // the window is shown.
    EXPECT_TRUE(window.memMessages.Text().empty());
    window.Show();
    forms::Application().ProcessMessages();
    TStrings shown = window.memMessages.Lines();
    ASSERT_EQ(shown.size(), 50u);
    EXPECT_EQ(shown.front(), "Status message 60");
    EXPECT_EQ(shown.back(), "Status message 11");
    window.AddMessage("Status message 61"); // shown: written at once
    EXPECT_EQ(window.memMessages.Lines().front(), "Status message 61");

    window.SetWindowBounds(40, 40, 200, 240);
    forms::Application().ProcessMessages();
    const RECT r = window.WindowBounds();
    EXPECT_EQ(r.right - r.left, RecentMessagesMinWidth);
    window.SetWindowBounds(40, 40, 520, 300);
    forms::Application().ProcessMessages();

    // The menu actions run on the window's thread, so this thread keeps pumping messages every 10
    // ms until the driver sets done. Without that the driver's clicks and boxes would never be
    // handled.
    std::atomic<bool> done{false};
    std::thread driver([&] {
        HWND form = ui::FindForm("TfrmRecentMessages", "Recent Status Messages");
        if (form) {
            EXPECT_TRUE(ui::SaveScreenshot(form, ShotPath("settings-recent-messages")));
            EXPECT_TRUE(ui::PickMenuItem(form, "File|Save As..."));
            EXPECT_TRUE(ui::PickMenuItem(form, "File|Print"));
            EXPECT_TRUE(ui::PickMenuItem(form, "File|Clear"));
            // The Clear question defaults to No, and No keeps every line; only Yes empties the
            // list and the editor.
            if (auto box = ui::FindMessageBox("Clear Messages?")) {
                EXPECT_EQ(box->text, "Clear all recent status messages?");
                EXPECT_EQ(box->defaultButton, "No");
                ui::AnswerMessageBox(*box, "No");
                ui::WaitUntilClosed(box->window);
            }
            EXPECT_FALSE(ui::GetText(ui::FindControl(form, "memMessages")).empty()) << "No keeps every line";
            EXPECT_TRUE(ui::PickMenuItem(form, "File|Clear"));
            Answer("Clear Messages?", "Yes");
            ui::WaitUntil([&] { return ui::GetText(ui::FindControl(form, "memMessages")).empty(); });
        }
        done = true;
    });
    while (!done) {
        forms::Application().ProcessMessages();
        Sleep(10);
    }
    driver.join();
    forms::Application().ProcessMessages();
    EXPECT_TRUE(window.Messages().empty());
    EXPECT_TRUE(window.memMessages.Text().empty());
    const auto saved = ReadFileBytes(savedTo);
    ASSERT_TRUE(saved);
    // "Status message 61" plus CRLF is 17 + 2 = 19 characters, so the file starts with the newest
    // line. 50 newlines mean all the kept messages were written.
    EXPECT_EQ(saved->substr(0, 19), "Status message 61\r\n");
    EXPECT_EQ(std::count(saved->begin(), saved->end(), '\n'), 50);
    ASSERT_EQ(printed.size(), 2u);
    // The print title starts with the fixed name and ends with ')', and the fake printer received
    // the 50 lines.
    EXPECT_EQ(printed[0].rfind("Zentrova Status Messages (", 0), 0u);
    EXPECT_EQ(printed[0].back(), ')');
    EXPECT_EQ(printed[1], "50");
    window.itmCloseClick();
    EXPECT_FALSE(window.Visible());
    // Closed, the window is hidden: what comes meanwhile is shown as it opens again.
    window.AddMessage("Status message 62");
    EXPECT_TRUE(window.memMessages.Text().empty());
    window.Show();
    forms::Application().ProcessMessages();
    EXPECT_EQ(window.memMessages.Lines(), TStrings{"Status message 62"});
    window.itmCloseClick();
}
