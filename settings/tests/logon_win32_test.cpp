// The enterprise log-on under Wine: the log-on dialog, the progress and connection windows,
// the registration form and the Net-Update dialog, with a stand-in task service in a process
// of its own that takes the records from the shared block and answers with log-on states.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "base/fileio.h"
#include "base/registry_win32.h"
#include "base/registrypaths.h"
#include "forms/application_win32.h"
#include "settings/clientstats_win32.h"
#include "settings/logondialog_win32.h"
#include "settings/logonpending_win32.h"
#include "settings/mainform_win32.h"
#include "console/netsettingswizard_win32.h"
#include "settings/remoteupdateparams_win32.h"
#include "settings/tests/fakes.h"
#include "settings/tests/windowtests_win32.h"
#include "taskmodel/password.h"
#include "taskmodel/zvmessages.h"
#include "uidriver/driver_win32.h"

using namespace zv;
using namespace zvtest;
namespace ui = zv::uidriver;

namespace {

// Serves this thread's windows until the condition holds; false after the time-out.
bool ServeUntil(const std::function<bool()>& condition, DWORD timeoutMs = 10000) {
    // GetTickCount is a DWORD that wraps around; the unsigned subtraction still gives the elapsed
    // milliseconds across a wrap.
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        // Pumps this thread's messages between checks. The forms under test live on this thread,
        // so a condition that waits on a posted message would never become true without the pump.
        forms::Application().ProcessMessages();
        // Keeps the loop from spinning at full CPU; each check is at most about 10 ms late.
        Sleep(10);
    }
    return true;
}

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string instead of
// an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads one fixed-width text field of a record and stops at its first NUL; for example, a 25-byte
// field holding "joe" and 22 zero bytes gives "joe". A field with no NUL is returned whole.
std::string Field(const std::string& bytes, std::size_t offset, std::size_t width) {
    const std::string field = bytes.substr(offset, width);
    return field.substr(0, field.find('\0'));
}

// Little-endian: the loop starts at the highest byte, offset+3, and shifts each lower byte in, so
// the bytes 01 00 00 00 give 1.
uint32_t IntAt(const std::string& bytes, std::size_t offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<uint8_t>(bytes[offset + i]);
    return v;
}

// Writes each pair as a string value under the client key, creating the key if it is missing.
void WriteClient(const std::vector<std::pair<std::string, std::string>>& texts) {
    TRegistry client(HKEY_CURRENT_USER);
    ASSERT_TRUE(client.OpenKey(regpath::Client, true));
    for (const auto& [name, value] : texts)
        ASSERT_TRUE(client.WriteString(name, value));
}

// The stand-in service process, ended when the test ends.
class StandInService {
public:
    // The service program is expected next to the test executable and receives the work folder as
    // its only argument, quoted in case it contains spaces. If CreateProcessA fails, process_
    // stays empty, the destructor does nothing and Ready simply times out.
    explicit StandInService(const std::string& folder) : folder_(folder) {
        char self[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string command = "\"" + ExtractFilePath(self) + "logonservice_standin.exe\" \"" + folder + "\"";
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            process_.reset(pi.hProcess);
            // Only the process handle is kept, for waiting and terminating; the thread handle is
            // closed straight away.
            CloseHandle(pi.hThread);
        }
    }
    // Asks the service window to shut down first, then waits up to five seconds and terminates the
    // process only if it has not exited by then.
    ~StandInService() {
        if (!process_)
            return;
        if (HWND w = FindWindowA(ServiceWindowClass, ServiceWindowCaption))
            PostMessageA(w, ZVM_KILLZENTROVA, 0, 0);
        if (WaitForSingleObject(process_.get(), 5000) != WAIT_OBJECT_0)
            TerminateProcess(process_.get(), 1);
    }
    // A new Wine process may take a while to make its first window on a busy machine.
    bool Ready() {
        // Pumps this thread's messages while it polls for the service window, for up to 30 seconds
        // instead of the default 10.
        return ServeUntil([&] { return FindWindowA(ServiceWindowClass, ServiceWindowCaption) != nullptr; }, 30000);
    }
    // The requests taken, one a line; the other messages (state queries) left out.
    std::string Messages() const {
        std::string taken;
        // rfind with position 0 is a prefix test, so only lines that begin with "other " are
        // dropped.
        for (const std::string& line : SplitLines(ReadAll(folder_ + "\\messages.txt")))
            if (!line.empty() && line.rfind("other ", 0) != 0)
                taken += line + "\n";
        return taken;
    }
    // Appending the newline makes a match end where a line ends, so asking for "log" does not
    // match "logon-manual".
    bool Got(const std::string& line) const { return Messages().find(line + "\n") != std::string::npos; }

private:
    std::string folder_;
    UniqueHandle process_;
};

class Logon : public testing::Test {
protected:
    // Each test gets its own folder, named after the test, emptied and recreated with a task file
    // holding one task, Backup. The client and server-history keys are deleted here and again in
    // TearDown, so no registry values carry over from one test to the next.
    void SetUp() override {
        folder = WorkFile(std::string("logon-") + testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        ZVTaskList seed(folder + "\\TASKS.ZVD");
        seed.AddTask()->Name = "Backup";
        ASSERT_TRUE(seed.SaveTaskFile());
        TRegistry(HKEY_CURRENT_USER).DeleteKey(regpath::Client);
        TRegistry(HKEY_CURRENT_USER).DeleteKey(std::string(regpath::Product) + "\\Servers");
        store = std::make_shared<MemoryPreferenceStore>();
        store->KeyExists = true;
    }
    void TearDown() override {
        TRegistry(HKEY_CURRENT_USER).DeleteKey(regpath::Client);
        TRegistry(HKEY_CURRENT_USER).DeleteKey(std::string(regpath::Product) + "\\Servers");
    }
    // Builds the settings form over this test's folder and the in-memory store, points TaskFile at
    // the seeded file, shows the form and pumps messages once, so start-up work has run before the
    // test inspects it.
    std::unique_ptr<TfrmSettings> Open() {
        SettingsEnvironment env;
        env.ProgramFolder = folder + "\\";
        env.CommandLine = "Settings.exe";
        env.Store = store;
        store->Values["TaskFile"] = {true, 0, folder + "\\TASKS.ZVD"};
        store->Values["WarnNoZentrova"] = {false, 0, ""};
        store->Values["AlreadyRan"] = {false, 1, ""};
        auto form = std::make_unique<TfrmSettings>(std::move(env));
        form->Show();
        forms::Application().ProcessMessages();
        return form;
    }
    std::string folder;
    std::shared_ptr<MemoryPreferenceStore> store;
};

} // namespace

TEST_F(Logon, TheDialogsRecordReachesTheServiceWhichAnswersThroughTheProgressWindow) {
    // Drives a full manual log-on: the dialog is pre-filled from the client key, a server is
    // picked from the history, the user name is cut to fit, and the service takes the record and
    // answers through the progress window.
    WriteClient({{"Username", "joe"},
                 {"Password", EncodePassword("stored-pw")},
                 {"Server", "ent.example.com"},
                 {"Remember", "1"},
                 {"AttemptLogon", "1"},
                 {"ClientName", "Front Desk"}});
    {
        TRegistry servers(HKEY_CURRENT_USER);
        ASSERT_TRUE(servers.OpenKey(std::string(regpath::Product) + "\\Servers", true));
        ASSERT_TRUE(servers.WriteString("LastServer1", "alpha.example.com"));
        // With no LastServer2 value, beta is never offered but gamma still is, so a gap in the
        // numbering does not end the history list.
        ASSERT_TRUE(servers.WriteString("LastServer3", "gamma.example.com"));
    }
    StandInService service(folder);
    // The service window must exist before Open, because the test asserts right after Open that
    // the form has started.
    ASSERT_TRUE(service.Ready());
    auto form = Open();
    ASSERT_TRUE(form->Started());

    std::string pendingText;
    bool pendingSeen = false;
    // Posted rather than sent, so the dialog only opens once messages are processed; the steps
    // that work it are handed to Drive.
    PostMessageA(form->Handle(), ZVM_SHOWLOGON, 0, 0);
    Drive([&] {
        HWND dialog = ui::FindForm("TfrmLogon", "Log on Different User");
        ASSERT_TRUE(dialog);
        HWND user = ui::FindControl(dialog, "edtUsername");
        HWND password = ui::FindControl(dialog, "edtPassword");
        HWND server = ui::FindControl(dialog, "cboServer");
        EXPECT_EQ(ui::GetText(user), "joe");
        EXPECT_EQ(ui::GetText(password), "stored-pw");
        EXPECT_EQ(ui::PasswordChar(password), '*');
        EXPECT_EQ(ui::GetText(server), "ent.example.com");
        EXPECT_EQ(ui::FocusedWindow(dialog), user);                    // the password was remembered
        EXPECT_TRUE(ui::SelectComboItem(server, "gamma.example.com")); // localhost, first, third
        EXPECT_FALSE(ui::SelectComboItem(server, "beta.example.com"));
        EXPECT_TRUE(ui::SaveScreenshot(dialog, ShotPath("logon-dialog")));
        // 30 characters typed into a user name field that holds 24, so OK first raises the Entries
        // Shortened box before any log-on starts.
        ui::SetText(user, std::string(30, 'u')); // longer than the record's field
        ui::Click(ui::FindControl(dialog, "comOK"));
        auto cut = ui::FindMessageBox("Entries Shortened");
        ASSERT_TRUE(cut);
        EXPECT_NE(cut->text.find("User name: first 24 characters kept"), std::string::npos);
        EXPECT_TRUE(ui::AnswerMessageBox(*cut, "OK"));
        HWND pending = ui::FindForm("TfrmLogonPending", "Logging on...");
        ASSERT_TRUE(pending);
        pendingSeen = true;
        // The status is read only once it begins with "Logging on to", so the check does not race
        // the label update.
        ui::WaitUntil(
            [&] { return ui::GetText(ui::FindControl(pending, "lblStatusText")).find("Logging on to") == 0; });
        pendingText = ui::GetText(ui::FindControl(pending, "lblStatusText"));
        EXPECT_TRUE(ui::IsEnabled(ui::FindControl(pending, "comCancel")));
        EXPECT_TRUE(ui::SaveScreenshot(pending, ShotPath("logon-pending")));
    });
    EXPECT_TRUE(pendingSeen);
    // The text carries the server picked from the combo and the cut name of 24 u's, not the 30
    // that were typed.
    EXPECT_EQ(pendingText, "Logging on to gamma.example.com as " + std::string(24, 'u') + "...");
    // Connected changes only when the service's answer is processed on this thread, hence the
    // polling instead of a single check.
    ASSERT_TRUE(ServeUntil([&] { return form->Connected; }));
    EXPECT_FALSE(form->LogonPending->Visible());
    EXPECT_EQ(form->LogonPending->lblStatusText.Text(), "Connected to server.");
    EXPECT_FALSE(form->LogonPending->tmrImageChanger.Enabled());

    // The record as the service process saved it. The checks below read fixed offsets: text fields
    // are cut at their first NUL and integers are read as 4 little-endian bytes.
    const std::string record = ReadAll(folder + "\\logon.bin");
    ASSERT_EQ(record.size(), 168u);
    EXPECT_EQ(Field(record, 0, 25), std::string(24, 'u'));
    EXPECT_EQ(Field(record, 25, 16), "stored-pw");
    EXPECT_EQ(Field(record, 41, 47), "gamma.example.com");
    EXPECT_EQ(IntAt(record, 88), 1u);
    EXPECT_EQ(Field(record, 92, 40), "Front Desk");
    EXPECT_EQ(IntAt(record, 128), 1u);
    EXPECT_EQ(IntAt(record, 132), 0u);
    EXPECT_EQ(Field(record, 136, 32), "");
    // The service wiped the password it took; the rest of the record stays.
    for (int i = 25; i < 41; ++i)
        EXPECT_EQ(form->EntMapView[i], 0) << i;
    // The server name is still in the form's mapped view after the service has read it.
    EXPECT_EQ(std::string(form->EntMapView + 41, 17), "gamma.example.com");
    form->Close();
}

TEST_F(Logon, AFailedLogonAndALogoffChangeTheStateOnlyWhenTheServiceSays) {
    // A failed attempt shows the failure text and hides the progress window without setting
    // Connected. Log-off is asked first; No sends nothing, Yes sends one logoff request, and
    // Connected clears only when the service reports it.
    WriteClient({{"Username", "baduser"},
                 {"Password", ""},
                 {"Server", "ent"},
                 {"Remember", "0"},
                 {"AttemptLogon", "1"},
                 {"ClientName", "Desk"}});
    StandInService service(folder);
    ASSERT_TRUE(service.Ready());
    auto form = Open();
    PostMessageA(form->Handle(), ZVM_SHOWLOGON, 0, 0);
    Drive([&] {
        HWND dialog = ui::FindForm("TfrmLogon", "Log on Different User");
        ASSERT_TRUE(dialog);
        HWND password = ui::FindControl(dialog, "edtPassword");
        EXPECT_EQ(ui::GetText(password), ""); // not remembered
        // With no remembered password, focus starts on the password box instead of the user name.
        EXPECT_EQ(ui::FocusedWindow(dialog), password);
        ui::TypeText(password, "wrong");
        ui::Click(ui::FindControl(dialog, "comOK"));
    });
    ASSERT_TRUE(ServeUntil([&] { return form->LogonPending->lblStatusText.Text().find("Login failed") == 0; }));
    EXPECT_FALSE(form->LogonPending->Visible());
    EXPECT_FALSE(form->LogonPending->comCancel.Enabled());
    EXPECT_FALSE(form->Connected);

    // Log-off: asked first while connected; the state follows the service's answer.
    PostMessageA(form->Handle(), ZVM_ONLINESTATE, 1, 0);
    ASSERT_TRUE(ServeUntil([&] { return form->Connected; }));
    // The menu handler runs first, and the test asserts the log-on item's connected caption before
    // clicking it.
    form->mnuFileClick();
    ASSERT_EQ(form->Item("itmLogon").Caption(), "&Logout...");
    // itmLogonClick blocks in a modal question, so a second thread finds the box and answers No.
    std::thread no([] {
        auto box = ui::FindMessageBox("Logoff?");
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text, "Logoff from the Enterprise Server?");
        EXPECT_TRUE(ui::AnswerMessageBox(*box, "No"));
    });
    form->itmLogonClick();
    no.join();
    // Lets any messages left from the first click run before the second question is asked.
    forms::Application().ProcessMessages();
    std::thread yes([] {
        auto box = ui::FindMessageBox("Logoff?");
        ASSERT_TRUE(box);
        EXPECT_TRUE(ui::AnswerMessageBox(*box, "Yes"));
    });
    form->itmLogonClick();
    yes.join();
    ASSERT_TRUE(ServeUntil([&] { return !form->Connected; }));
    // Only requests are listed: the ready line, the manual log-on and a single logoff. The No
    // answer added nothing.
    EXPECT_EQ(service.Messages(), "ready\nlogon-manual\nlogoff\n");
    form->Close();
}

TEST_F(Logon, CancelInTheProgressWindowAsksTheServiceToAbort) {
    // Cancel in the progress window closes it, stops the clock animation and sends an abort
    // request, and the form stays disconnected.
    WriteClient({{"Username", "joe"},
                 {"Password", ""},
                 {"Server", "ent"},
                 {"Remember", "1"},
                 {"AttemptLogon", "1"},
                 {"ClientName", "Desk"}});
    StandInService service(folder);
    ASSERT_TRUE(service.Ready());
    auto form = Open();
    PostMessageA(form->Handle(), ZVM_SHOWLOGON, 0, 0);
    Drive([&] {
        HWND dialog = ui::FindForm("TfrmLogon", "Log on Different User");
        ASSERT_TRUE(dialog);
        ui::Click(ui::FindControl(dialog, "comOK"));
        HWND pending = ui::FindForm("TfrmLogonPending", "Logging on...");
        ASSERT_TRUE(pending);
        ui::Click(ui::FindControl(pending, "comCancel"));
        EXPECT_TRUE(ui::WaitUntilClosed(pending));
    });
    // The abort reaches the service's message file asynchronously, so the test polls for it.
    ASSERT_TRUE(ServeUntil([&] { return service.Got("abort"); }));
    EXPECT_FALSE(form->LogonPending->tmrImageChanger.Enabled());
    // Serves messages for two seconds with a condition that never holds, giving a late answer time
    // to arrive before Connected is checked.
    ServeUntil([] { return false; }, 2000); // the aborted attempt never answers
    EXPECT_FALSE(form->Connected);
    form->Close();
}

TEST_F(Logon, TheRegistrationFormStoresTheClientAndHandsTheRecordToTheService) {
    // The wizard starts from the client key, collects the registration details page by page and
    // writes them as one record. The service takes the record and connects, and the form then
    // updates its stored logon preferences.
    WriteClient({{"Username", "joe"},
                 {"Password", EncodePassword("pw")},
                 {"Server", "ent.example.com"},
                 {"Remember", "0"},
                 {"AttemptLogon", "0"},
                 {"ClientName", "Front Desk"}});
    {
        TRegistry client(HKEY_CURRENT_USER);
        ASSERT_TRUE(client.OpenKey(regpath::Client, false));
        // The client key already exists from WriteClient, so it is opened without being created.
        ASSERT_TRUE(client.WriteBool("FirstNetworkRun", true));
    }
    StandInService service(folder);
    ASSERT_TRUE(service.Ready());
    auto form = Open();
    EXPECT_TRUE(form->IsFirstNetworkRun());
    PostMessageA(form->Handle(), ZVM_SHOWNETWORKWIZARD, 0, 0);
    Drive([&] {
        HWND wizard = ui::FindForm("TfrmNetSettingsWizard", "Machine Registration Wizard");
        ASSERT_TRUE(wizard);
        auto box = [&](const char* name) { return ui::FindControl(wizard, name); };
        // Next, once the page it leads to is on screen.
        auto next = [&](const char* page) {
            ui::Click(box("comNext"));
            return ui::WaitUntil([&] { return ui::IsVisible(box(page)); }, 5000);
        };
        EXPECT_EQ(ui::GetText(box("edtUserName")), "joe");
        EXPECT_EQ(ui::GetText(box("edtUserPassword")), ""); // Remember is off
        EXPECT_EQ(ui::GetText(box("edtMachineName")), "Front Desk");
        EXPECT_EQ(ui::GetText(box("edtServer")), "ent.example.com");
        ASSERT_TRUE(next("pnlConnectionType"));
        EXPECT_TRUE(ui::IsChecked(box("rdoLAN")));
        ASSERT_TRUE(next("pnlMachineName"));
        ui::SetText(box("edtMachineDescription"), "Reception PC");
        ASSERT_TRUE(next("pnlUserName"));
        ui::SetText(box("edtUserPassword"), "user-pw");
        ui::SetText(box("edtUserConfirmPassword"), "user-pw");
        ui::SetText(box("edtUserDescription"), "Joe at the front desk");
        ASSERT_TRUE(next("pnlAdminDetails"));
        ui::SetText(box("edtAdminName"), "admin");
        ui::SetText(box("edtAdminPassword"), "admin-pw");
        ASSERT_TRUE(next("pnlFinished"));
        ui::Click(box("comNext")); // Finish
    });
    ASSERT_TRUE(ServeUntil([&] { return form->Connected; }));
    // The 304-byte registration record. Each text field is checked at its offset and width, cut at
    // its first NUL, and the connection type is read as a 4-byte value at 252.
    const std::string record = ReadAll(folder + "\\registration.bin");
    ASSERT_EQ(record.size(), 304u);
    struct Text {
        std::size_t offset, width;
        const char* value;
    } texts[] = {{0, 25, "joe"},         {25, 16, "user-pw"},          {41, 50, "Joe at the front desk"},
                 {91, 25, "Front Desk"}, {116, 50, "Reception PC"},    {166, 25, "admin"},
                 {191, 16, "admin-pw"},  {207, 45, "ent.example.com"}, {256, 48, "( Select Dial-Up Name Here )"}};
    for (const auto& t : texts)
        EXPECT_EQ(Field(record, t.offset, t.width), t.value) << t.offset;
    EXPECT_EQ(IntAt(record, 252), 0u); // LAN
    for (int i : {25, 30, 191, 200})
        EXPECT_EQ(form->EntMapView[i], 0) << i; // both passwords wiped by the reader
    // After registering, the form clears the first-run flag, turns on the automatic log-on and
    // stores the new user password with Remember on, even though Remember was off before.
    EXPECT_FALSE(form->IsFirstNetworkRun());
    EXPECT_TRUE(form->IsAttemptLogonSet());
    LogonPrefsStruct stored;
    ASSERT_TRUE(form->GetLogonPreferences(stored));
    EXPECT_EQ(stored.Password, "user-pw");
    EXPECT_TRUE(stored.Remember);
    form->Close();
}

TEST(ConnectionInformation, ShowsTheSavedLogonAndTheTimeSinceTheLogon) {
    MemoryProductValues values;
    TfrmClientStats::ConnectionState state;
    TfrmClientStats stats(
        nullptr, [&] { return state; }, values);
    // ReadClientID and Clock are swapped in, so the ID and the elapsed time come out fixed.
    stats.ReadClientID = [] { return std::string("3f2a9c1d7e4b0526"); };
    const TDateTime day = *TryEncodeDate(2026, 12, 12);
    // 11:10:10 on the same day as the log-on time set below, so the elapsed text comes out exact.
    stats.Clock = [&] { return day + *TryEncodeTime(11, 10, 10, 0); };

    stats.RefreshInfo();
    EXPECT_EQ(stats.txtClientID.Text(), "3f2a9c1d7e4b0526");
    EXPECT_EQ(stats.lblUsername.Text(), "N/A");
    EXPECT_EQ(stats.lblServer.Text(), "N/A");
    EXPECT_EQ(stats.lblLoggedOn.Text(), "Not connected");
    EXPECT_EQ(stats.lblElapsed.Text(), "N/A");
    EXPECT_FALSE(stats.tmrElapsed.Enabled());

    values.SetText("Client", "Username", "joe");
    values.SetText("Client", "Password", "");
    values.SetText("Client", "Server", "ent.example.com");
    values.SetText("Client", "Remember", "1");
    values.SetText("Client", "AttemptLogon", "1");
    values.SetText("Client", "ClientName", "Front Desk");
    // Logged on at 10:50:30. Taking that from 11:10:10 leaves 19 minutes 40 seconds, the text the
    // timer handler writes.
    state = {true, day + *TryEncodeTime(10, 50, 30, 0)};
    // An empty ID is shown as N/A.
    stats.ReadClientID = [] { return std::string(); };
    stats.RefreshInfo();
    EXPECT_EQ(stats.txtClientID.Text(), "N/A");
    EXPECT_EQ(stats.lblUsername.Text(), "joe");
    EXPECT_EQ(stats.lblServer.Text(), "ent.example.com");
    EXPECT_NE(stats.lblLoggedOn.Text(), "Not connected");
    EXPECT_TRUE(stats.tmrElapsed.Enabled());
    // Calls the timer handler directly instead of waiting for the timer to fire.
    stats.tmrElapsedTimer();
    EXPECT_EQ(stats.lblElapsed.Text(), "0 days, 0 hours, 19 minutes, 40 seconds");

    // Logged off: the elapsed time keeps its last text.
    state.Connected = false;
    stats.RefreshInfo();
    EXPECT_EQ(stats.lblLoggedOn.Text(), "Not connected");
    EXPECT_FALSE(stats.tmrElapsed.Enabled());
    EXPECT_EQ(stats.lblElapsed.Text(), "0 days, 0 hours, 19 minutes, 40 seconds");

    // Ctrl+C copies the whole ID; C alone does nothing.
    stats.ReadClientID = [] { return std::string("3f2a9c1d7e4b0526"); };
    stats.RefreshInfo();
    // Clears the clipboard first, so nothing left from earlier can satisfy the checks below.
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
    // Returns the clipboard's CF_TEXT content, or an empty string when the clipboard cannot be
    // opened or holds no text.
    auto clipboard = [] {
        std::string text;
        if (!OpenClipboard(nullptr))
            return text;
        if (HANDLE data = GetClipboardData(CF_TEXT)) {
            if (const char* p = static_cast<const char*>(GlobalLock(data))) {
                text = p;
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
        return text;
    };
    // The second argument is whether Ctrl is held; without it the key copies nothing.
    stats.txtClientIDKeyUp('C', false);
    EXPECT_EQ(clipboard(), "");
    stats.txtClientIDKeyUp('C', true);
    EXPECT_EQ(clipboard(), "3f2a9c1d7e4b0526");

    state.Connected = true;
    stats.Show();
    stats.tmrElapsedTimer();
    forms::Application().ProcessMessages();
    Drive([&] { EXPECT_TRUE(ui::SaveScreenshot(stats.Handle(), ShotPath("logon-connection-information"))); });
    bool closed = false;
    stats.OnClosed = [&] { closed = true; };
    // Cancel hides the form, stops the elapsed timer and calls OnClosed.
    stats.comCancel.Click();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(stats.Visible());
    EXPECT_FALSE(stats.tmrElapsed.Enabled());
}

TEST(LogonProgress, TheClockShowsOneFrameAtATimeInTurn) {
    TfrmLogonPending pending(nullptr);
    // Lists the 1-based numbers of the visible frames out of the twelve, so exactly one frame
    // should ever be listed.
    auto visible = [&] {
        std::vector<int> shown;
        for (int i = 0; i < 12; ++i)
            if (pending.Frames[static_cast<size_t>(i)]->Visible())
                shown.push_back(i + 1);
        return shown;
    };
    pending.Show();
    EXPECT_TRUE(pending.tmrImageChanger.Enabled());
    EXPECT_EQ(visible(), std::vector<int>{1});
    std::vector<int> sequence;
    for (int tick = 0; tick < 13; ++tick) {
        pending.tmrImageChangerTimer();
        const std::vector<int> shown = visible();
        ASSERT_EQ(shown.size(), 1u) << tick;
        sequence.push_back(shown[0]);
    }
    // Thirteen ticks run through all twelve frames and wrap back to the first.
    EXPECT_EQ(sequence, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1}));
    // Four more ticks leave frame 5 showing, so the check after the restart sees a real reset and
    // not a frame that happened to be the first.
    for (int i = 0; i < 4; ++i)
        pending.tmrImageChangerTimer();
    pending.LogonFinished();
    EXPECT_FALSE(pending.Visible());
    EXPECT_FALSE(pending.tmrImageChanger.Enabled());
    pending.Show(); // a new attempt starts from the first frame alone
    EXPECT_EQ(visible(), std::vector<int>{1});
    pending.lblStatusText.SetText("Logging on to ent.example.com as a-rather-long-user-name...");
    forms::Application().ProcessMessages();
    Drive([&] { EXPECT_TRUE(ui::SaveScreenshot(pending.Handle(), ShotPath("logon-pending-long"))); });
    pending.Close();
}

TEST(NetUpdate, TheChoicesMakeTheFlagsAndTheSourceIsKept) {
    MemoryProductValues values;
    // NUType 1 together with a stored path makes the dialog open on the network choice with the
    // path filled in.
    values.Keys[""]["NUType"] = {true, 1, {}};
    values.SetText("", "NUNetworkPath", "\\\\srv\\old\\setup.exe");
    RemoteUpdateOptionsStruct options;
    {
        TfrmRemoteUpdateParams dialog(nullptr, &options, &values);
        EXPECT_TRUE(dialog.rdoNetwork.Checked());
        EXPECT_FALSE(dialog.rdoFTPServer.Checked());
        EXPECT_TRUE(dialog.edtNetwork.Enabled());
        EXPECT_TRUE(dialog.comDirBrowse.Enabled());
        EXPECT_EQ(dialog.edtNetwork.Text(), "\\\\srv\\old\\setup.exe");
        std::string startedIn;
        // Replaces the file picker. It records the folder it was started in and returns a fixed
        // file.
        dialog.PickInstallFile = [&](const std::string& dir) -> std::optional<std::string> {
            startedIn = dir;
            return std::string("\\\\srv\\zv\\ZV4SETUP.EXE");
        };
        dialog.comDirBrowseClick();
        // The picker starts in the folder part of the stored path, including the trailing
        // backslash.
        EXPECT_EQ(startedIn, "\\\\srv\\old\\");
        dialog.rdgIfReboot.SetItemIndex(2);
        int result = 0;
        // ShowModal blocks this thread, so a second thread finds the form, saves a screenshot and
        // presses OK.
        std::thread driver([&] {
            HWND form = ui::FindForm("TfrmRemoteUpdateParams", "Remote Update");
            ASSERT_TRUE(form);
            EXPECT_TRUE(ui::SaveScreenshot(form, ShotPath("logon-net-update")));
            ui::Click(ui::FindControl(form, "comOK"));
        });
        result = dialog.ShowModal();
        driver.join();
        EXPECT_EQ(result, forms::mrOk);
    }
    // Read after the dialog is destroyed, from the options record it filled in on OK.
    EXPECT_EQ(options.Flags, 37);
    EXPECT_TRUE(options.UseNetworkPath);
    EXPECT_EQ(options.Location, "\\\\srv\\zv\\ZV4SETUP.EXE");
    // OK stores the chosen type and the picked path in the product values.
    EXPECT_EQ(values.Keys[""]["NUType"].Number, 1);
    EXPECT_EQ(values.Keys[""]["NUNetworkPath"].Text, "\\\\srv\\zv\\ZV4SETUP.EXE");

    // The FTP choice, then Cancel: type 0 is kept and the path stays.
    RemoteUpdateOptionsStruct untouched;
    {
        // Choosing FTP and then cancelling still writes type 0 to the values, but leaves the
        // options record and the stored path unchanged.
        TfrmRemoteUpdateParams dialog(nullptr, &untouched, &values);
        dialog.rdoFTPServer.SetChecked(true);
        dialog.rdoFTPServerClick();
        EXPECT_FALSE(dialog.edtNetwork.Enabled());
        std::thread driver([&] {
            HWND form = ui::FindForm("TfrmRemoteUpdateParams", "Remote Update");
            ASSERT_TRUE(form);
            ui::Click(ui::FindControl(form, "comCancel"));
        });
        EXPECT_EQ(dialog.ShowModal(), forms::mrCancel);
        driver.join();
    }
    EXPECT_EQ(untouched.Flags, 0);
    EXPECT_EQ(values.Keys[""]["NUType"].Number, 0);
    EXPECT_EQ(values.Keys[""]["NUNetworkPath"].Text, "\\\\srv\\zv\\ZV4SETUP.EXE");
}

TEST(NetUpdate, AMissingSourceOrOptionsRecordKeepsTheDialogOpen) {
    // Case one picks the network source with no path. Case two passes no options record. Either
    // way OK raises an error box and the form stays open, and the driver then cancels, which
    // ShowModal reports as mrCancel.
    struct Case {
        bool network;
        bool withOptions;
        const char* caption;
    } cases[] = {{true, true, "Missing Network Path"}, {false, false, "Interal Struct Error"}};
    for (const auto& c : cases) {
        MemoryProductValues values;
        RemoteUpdateOptionsStruct options;
        TfrmRemoteUpdateParams dialog(nullptr, c.withOptions ? &options : nullptr, &values);
        if (c.network) {
            dialog.rdoNetwork.SetChecked(true);
            dialog.rdoNetworkClick();
        }
        std::thread driver([&] {
            HWND form = ui::FindForm("TfrmRemoteUpdateParams", "Remote Update");
            ASSERT_TRUE(form);
            ui::Click(ui::FindControl(form, "comOK"));
            auto box = ui::FindMessageBox(c.caption);
            ASSERT_TRUE(box) << c.caption;
            EXPECT_TRUE(ui::AnswerMessageBox(*box, "OK"));
            EXPECT_TRUE(ui::IsVisible(form)); // still open
            ui::Click(ui::FindControl(form, "comCancel"));
        });
        EXPECT_EQ(dialog.ShowModal(), forms::mrCancel);
        driver.join();
    }
}
