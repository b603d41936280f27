// The push-tasks window of the configuration manager against the real task service logged on
// to the test enterprise server. First in this process: a window of the configuration manager's
// class turns the service's reply messages into the reply event, as Settings' message hook does,
// and the window lists the server's groups and clients with their states, leaving out this
// machine. Then through the real Settings.exe: a deployment the server refuses, and a service
// that does not answer.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "base/handles_win32.h"
#include "base/registry_win32.h"
#include "base/registrypaths.h"
#include "console/pushtasks_win32.h"
#include "taskmodel/password.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"
#include "testsupport/pump_win32.h"
#include "testsupport/servicefixture_win32.h"
#include "testsupport/servicesetup_win32.h"
#include "testsupport/settingsdriver_win32.h"
#include "uidriver/driver_win32.h"

using namespace zv;
using namespace zvtest;
namespace ui = zv::uidriver;

namespace {

// kvhost.exe as another client of the server, "asker", logged on for a while.
UniqueHandle StartAsker(const std::string& folder, int seconds = 40) {
    std::string command = "\"" + zv::testing::ProgramFolder() + "kvhost.exe\" " + EnterpriseServerHost() +
                          " 1024 asker \"wait-login:60000\" \"pump:" + std::to_string(seconds * 1000) + "\" \"logout\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, folder.c_str(),
                        &si, &pi))
        return {};
    UniqueHandle thread(pi.hThread);
    return UniqueHandle(pi.hProcess);
}

// The test server's transcript of what it was asked and answered.
std::string ServerTranscript() {
    const char* root = std::getenv("ZV_TEST_SERVER_ROOT");
    return root ? ReadFileText(std::string(root) + "\\transcript.jsonl") : std::string();
}

// How many times the server has accepted the alias's log-on.
size_t LogOnsOf(const std::string& alias) {
    const std::string transcript = ServerTranscript(), accepted = "\"asked\": \"" + alias + "\", \"accepted\": true";
    size_t count = 0;
    for (size_t at = transcript.find(accepted); at != std::string::npos; at = transcript.find(accepted, at + 1))
        ++count;
    return count;
}

void EndAsker(const UniqueHandle& asker) {
    if (asker && WaitForSingleObject(asker.get(), 5000) != WAIT_OBJECT_0)
        TerminateProcess(asker.get(), 1);
}

HANDLE replyEvent = nullptr;
WNDPROC standInProc = nullptr;

// What Settings' message hook does with the service's list replies, in front of the stand-in's
// own handling (its window class is shared with the other suites, so it is subclassed, not
// registered anew).
LRESULT CALLBACK SettingsProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case ZVM_ENUMCLIENTSREPLY:
    case ZVM_ENUMCONNECTIONSREPLY:
    case ZVM_ENUMERATECLIENTGROUPSREPLY:
    case ZVM_ENUMERATEGROUPMEMBERSREPLY:
        if (replyEvent)
            SetEvent(replyEvent);
        break;
    default:
        break;
    }
    return CallWindowProcA(standInProc, hwnd, msg, wParam, lParam);
}

class EnterpriseConsoleE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::string(ZV_TEST_WORK_DIR) + "\\console-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(PrepareServiceFolder(folder), "");
        ASSERT_TRUE(WriteStoredLogOn());
        ASSERT_TRUE(WriteTaskFile(Path("TASKS.ZVD"), {"alpha"}));
        for (UniqueHandle* event : {&reply, &replyTimeout, &networkWait, &timer})
            event->reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
        replyEvent = reply.get();
        standInProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(standIn.Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SettingsProc)));
        ASSERT_TRUE(service.Start(folder));
        window = service.WaitWindow();
        ASSERT_NE(window, nullptr);
        viewOwner = MapEnterpriseBlock(mapping);
        ASSERT_NE(viewOwner.get(), nullptr);
    }
    void TearDown() override {
        service.Stop();
        SetWindowLongPtrA(standIn.Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(standInProc));
        EndAsker(secondClient);
        replyEvent = nullptr;
    }

    std::string Path(const std::string& name) const { return folder + "\\" + name; }

    void StartSecondClient() { secondClient = StartAsker(folder); }

    ConsoleHost Host() {
        ConsoleHost host;
        host.EntMapView = host.EntMapView2 = static_cast<char*>(viewOwner.get());
        host.ReplyEvent = reply.get();
        host.ReplyTimeoutEvent = replyTimeout.get();
        host.NetworkWaitEvent = networkWait.get();
        host.TimerEvent = timer.get();
        return host;
    }

    std::string folder;
    UniqueHandle reply, replyTimeout, networkWait, timer;
    SettingsStandIn standIn; // made before the service, so that it is found from the start
    ServiceProcess service;
    HWND window = nullptr;
    UniqueHandle mapping;
    UniqueMappedView viewOwner;
    UniqueHandle secondClient;
};

TEST_F(EnterpriseConsoleE2E, PushWindowListsGroupsAndOtherClientsOfTheServer) {
    const size_t askerLogOns = LogOnsOf("asker");
    StartSecondClient();
    PostMessageA(window, ZVM_ATTEMPTLOGON, 0, 0);
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const ReceivedMessage& m : standIn.Messages)
                if (m.Msg == ZVM_LOGONSTATUS && m.WParam == 2)
                    return true;
            return false;
        },
        40000));
    ASSERT_TRUE(WaitUntil([&] { return LogOnsOf("asker") > askerLogOns; }, 60000)) << "the second client's log-on";

    TfrmPushTasks form(nullptr, Host());
    ASSERT_TRUE(form.RefreshClients());
    EXPECT_EQ(form.cboGroupView.Items(),
              (TStrings{"( All Clients )", "( Only Connected Clients )", "( Only Groups )", "ALL_MACHINES"}));
    std::vector<TStrings> rows;
    for (int i = 0; i < form.lstClients.Count(); ++i) {
        TStrings row = form.lstClients.Row(i);
        row.push_back(std::to_string(form.lstClients.ImageIndex(i)));
        rows.push_back(row);
    }
    // This machine ("Desk") is left out; the other client gave the server no identifier, so the
    // connection list cannot tell that it is connected. The server then lists it under its place
    // among every connection it has had, which depends on the tests run before this one.
    ASSERT_FALSE(rows.empty());
    ASSERT_EQ(rows[0].size(), 5u);
    EXPECT_FALSE(rows[0][3].empty());
    EXPECT_EQ(rows[0][3].find_first_not_of("0123456789"), std::string::npos) << rows[0][3];
    rows[0][3] = "place";
    EXPECT_EQ(rows, (std::vector<TStrings>{{"asker", "logged on", "N/A", "place", "1"},
                                           {"ALL_MACHINES", "All machines", "", "1", "2"}}));

    // The group's members, again without this machine.
    form.cboGroupView.SetItemIndex(3);
    ASSERT_TRUE(form.RefreshClients());
    ASSERT_EQ(form.lstClients.Count(), 1);
    EXPECT_EQ(form.lstClients.ItemText(0), "asker");
    EXPECT_EQ(form.lstClients.ItemText(0, 1), "member");
}

// The real Settings.exe with its task service, which logs on by itself as "Console" with the
// stored settings of the given user.
class EnterpriseConsoleSettingsE2E : public ::testing::Test {
protected:
    // The folder, the product key and a task file; with a user, the stored log-on of that user,
    // tried when the service starts; without one, the machine has not been set up for the network.
    void Prepare(const std::string& user, const std::string& password) {
        folder = std::string(ZV_TEST_WORK_DIR) + "\\console-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ServiceFolderOptions options;
        options.Programs = SettingsPrograms;
        options.Programs.push_back("Kelvash.dll");
        options.ExtraNumbers = {{"WarnNoZentrova", 0}, {"ShowErrorsDialog", 0}, {"UseWizard", 0}};
        ASSERT_EQ(PrepareServiceFolder(folder, options), "");
        if (!user.empty()) {
            ASSERT_TRUE(WriteStoredLogOn({{"Username", user},
                                          {"Password", EncodePassword(password)},
                                          {"AttemptLogon", "1"},
                                          {"ClientName", "Console"}}));
        } else {
            TRegistry client;
            ASSERT_TRUE(client.OpenKey(regpath::Client, true));
            ASSERT_TRUE(client.WriteBool("FirstNetworkRun", true));
        }
        ASSERT_TRUE(WriteTaskFile(folder + "\\TASKS.ZVD", {"alpha"}));
        ui::PrepareWineWindows("Zentrova.exe");
        ui::PrepareWineWindows("Settings.exe");
        transcriptStart = Transcript().size();
    }
    void Launch() {
        main = StartServiceAndSettings(service, folder, settings);
        ASSERT_NE(main, nullptr);
        tasks = ui::FindControl(main, "lstProcesses");
        ASSERT_NE(tasks, nullptr);
    }
    // The server's transcript since Prepare.
    std::string Since() const { return Transcript().substr(transcriptStart); }

    void Start(const std::string& user, const std::string& password, bool withAsker = false) {
        ASSERT_NO_FATAL_FAILURE(Prepare(user, password));
        if (withAsker) {
            asker = StartAsker(folder, 120);
            ASSERT_TRUE(asker);
        }
        ASSERT_NO_FATAL_FAILURE(Launch());
        // Logged on once the server accepted the user; Settings hears of it a moment later.
        ASSERT_TRUE(WaitUntil(
            [&] {
                const std::string since = Since();
                return since.find("\"asked\": \"Console\", \"accepted\": true") != std::string::npos &&
                       since.find("\"conn\": \"Console\", \"id\": 5, \"result\": 1") != std::string::npos;
            },
            40000))
            << "the service did not log on";
        Pump(2000);
    }
    void TearDown() override {
        CloseSettings(settings);
        service.Stop();
        EndAsker(asker);
    }

    static bool Screenshot(HWND window, const std::string& name) {
        CreateDirectoryA(ZV_SCREENSHOT_DIR, nullptr);
        return ui::SaveScreenshot(window, std::string(ZV_SCREENSHOT_DIR) + "\\" + name).ok();
    }

    static std::string Transcript() { return ServerTranscript(); }

    std::string folder;
    size_t transcriptStart = 0;
    ServiceProcess service;
    UniqueHandle settings, asker;
    HWND main = nullptr, tasks = nullptr;
};

TEST_F(EnterpriseConsoleSettingsE2E, ADeploymentTheServerRefusesShowsItsReasonInTheStatusRow) {
    ASSERT_NO_FATAL_FAILURE(Start("viewer", "viewpw", true));
    ASSERT_TRUE(ChooseDeploy(tasks, {0}));
    HWND push = ui::FindForm("TfrmPushTasks", "Deploy Tasks", 60000);
    ASSERT_NE(push, nullptr);
    HWND clients = ui::FindControl(push, "lstClients");
    ASSERT_NE(clients, nullptr);
    int row = -1;
    ASSERT_TRUE(ui::WaitUntil(
        [&] {
            const auto rows = ui::ListViewRows(clients);
            for (size_t i = 0; i < rows.size(); ++i)
                if (!rows[i].empty() && rows[i][0] == "asker")
                    row = static_cast<int>(i);
            return row >= 0;
        },
        20000))
        << "the other client is not listed";
    ui::ClickListViewItem(clients, row);
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewSelected(clients) == std::vector<int>{row}; }));
    ui::Click(ui::FindControl(push, "comPush"));

    // The one row of the deployment's status window, followed through its states.
    const std::string refusal = "A authorization error has occured: Viewer may not deploy tasks to these machines";
    HWND status = nullptr;
    std::vector<std::string> states;
    TStrings last;
    ui::WaitUntil(
        [&] {
            for (const auto& [w, caption] : PushStatusWindows())
                if (caption.rfind("Deploying: alpha.", 0) == 0)
                    status = w;
            HWND rows = status ? ui::FindControl(status, "lstMachineStatus", 0) : nullptr;
            if (!rows)
                return false;
            const auto shown = ui::ListViewRows(rows);
            if (shown.size() != 1 || shown[0].size() < 4)
                return false;
            last = shown[0];
            if (states.empty() || states.back() != last[2])
                states.push_back(last[2]);
            return last[3] == refusal;
        },
        30000);
    ASSERT_NE(status, nullptr) << "no status window";
    EXPECT_EQ(last.at(0), "<< Initializing >>");
    EXPECT_EQ(last.at(2), "Authorizing...") << "the refusal keeps the state";
    EXPECT_EQ(last.at(3), refusal);
    // The row is opened as verifying and at once shown authorising; the server's answer takes a
    // moment, so the authorising state is seen before the refusal.
    EXPECT_TRUE(states == std::vector<std::string>{"Authorizing..."} ||
                states == (std::vector<std::string>{"Verifying", "Authorizing..."}))
        << ::testing::PrintToString(states);
    EXPECT_TRUE(WaitUntil(
        [&] { return Since().find("\"conn\": \"Console\", \"id\": 6, \"result\": 0") != std::string::npos; }, 20000));
    const std::string since = Since();
    // Nothing was handed to the service: no push notice went out.
    EXPECT_EQ(since.find("PUSHTASK"), std::string::npos);
    EXPECT_TRUE(Screenshot(status, "console-status-refused.png"));
}

// NtSuspendProcess and NtResumeProcess: a service that does not answer, as a hung one.
bool SuspendProcess(HANDLE process, bool suspend) {
    using Call = LONG(NTAPI*)(HANDLE);
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    auto call = reinterpret_cast<Call>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, suspend ? "NtSuspendProcess" : "NtResumeProcess")));
    return call && call(process) >= 0;
}

TEST_F(EnterpriseConsoleSettingsE2E, APushWindowWhoseServiceDoesNotAnswerClosesWithTheTimeOutText) {
    ASSERT_NO_FATAL_FAILURE(Start("alice", "secret"));
    ASSERT_TRUE(SuspendProcess(service.Process(), true));
    ASSERT_TRUE(ChooseDeploy(tasks, {0}));
    const auto box = ui::FindMessageBox("Cannot Get Groups", 60000);
    const bool resumed = SuspendProcess(service.Process(), false);
    ASSERT_TRUE(box.has_value()) << "no time-out message";
    EXPECT_EQ(box->text, "Could not get group list: the request timed out.  Check your server settings and that the "
                         "server is running, then try again.");
    EXPECT_EQ(box->buttons, TStrings{"OK"});
    EXPECT_TRUE(Screenshot(box->window, "console-push-timeout.png"));
    ASSERT_TRUE(ui::AnswerMessageBox(*box, "OK"));
    EXPECT_TRUE(resumed);
    // The push window closes; Settings goes on.
    EXPECT_TRUE(ui::WaitUntil(
        [] {
            return FindWindowA("TfrmPushTasks", nullptr) == nullptr ||
                   !IsWindowVisible(FindWindowA("TfrmPushTasks", nullptr));
        },
        10000));
    EXPECT_TRUE(ui::WaitUntil([&] { return ui::ListViewCount(tasks) == 1; }, 10000));
}

// The message box of that caption: its text, answered with OK.
std::string AnswerBox(const char* caption) {
    const auto box = ui::FindMessageBox(caption, 60000);
    if (!box)
        return std::string("(no box \"") + caption + "\")";
    ui::AnswerMessageBox(*box, "OK");
    ui::WaitUntil([&] { return !IsWindow(box->window); }, 5000);
    return box->text;
}

TEST_F(EnterpriseConsoleSettingsE2E, TheFirstNetworkRunsWizardChecksEachPageAndRegistersTheMachine) {
    ASSERT_NO_FATAL_FAILURE(Prepare("", ""));
    ASSERT_NO_FATAL_FAILURE(Launch());
    // Settings asks the service, which asks Settings for the network settings.
    HWND wizard = ui::FindForm("TfrmNetSettingsWizard", "Machine Registration Wizard", 60000);
    ASSERT_NE(wizard, nullptr);
    auto control = [&](const char* name) { return ui::FindControl(wizard, name); };
    auto shown = [&](const char* panel) {
        return ui::WaitUntil([&] { return ui::IsVisible(ui::FindControl(wizard, panel, 0)); }, 10000);
    };
    auto next = [&] { ui::Click(control("comNext")); };
    ASSERT_TRUE(shown("pnlIntroduction"));
    EXPECT_EQ(ui::GetText(control("comNext")), "&Next ->");
    EXPECT_EQ(ui::GetText(control("comBack")), "<- &Back");
    EXPECT_FALSE(ui::IsEnabled(control("comBack")));

    next();
    ASSERT_TRUE(shown("pnlConnectionType"));
    next();
    EXPECT_EQ(AnswerBox("Missing Server Name"), "You must enter a server that this machine will connect to.");
    ui::SetText(control("edtServer"), EnterpriseServerHost());
    next();
    ASSERT_TRUE(shown("pnlMachineName"));
    ui::SetText(control("edtMachineName"), "Reception");
    ui::SetText(control("edtMachineDescription"), "Front desk");
    next();
    ASSERT_TRUE(shown("pnlUserName"));
    next();
    EXPECT_EQ(AnswerBox("Missing User Name"), "You must enter a user name.");
    ui::SetText(control("edtUserName"), "joe");
    next();
    EXPECT_EQ(AnswerBox("Missing Password"), "You must enter a password for the user.");
    ui::SetText(control("edtUserPassword"), "Joe1");
    ui::SetText(control("edtUserConfirmPassword"), "joe1");
    next();
    EXPECT_EQ(AnswerBox("Mismatched Passwords"),
              "The two passwords you entered do not match.  Try typing in the passwords again.");
    ui::SetText(control("edtUserConfirmPassword"), "Joe1");
    next();
    ASSERT_TRUE(shown("pnlAdminDetails"));
    ui::SetText(control("edtAdminName"), "admin");
    next();
    EXPECT_EQ(AnswerBox("Missing Password"), "You must enter a valid password for the administrator.");
    ui::SetText(control("edtAdminPassword"), "adminpw");
    next();
    ASSERT_TRUE(shown("pnlFinished"));
    EXPECT_TRUE(ui::WaitUntil([&] { return ui::GetText(control("comNext")) == "&Finish"; }));
    ui::Click(control("comBack"));
    ASSERT_TRUE(shown("pnlAdminDetails"));
    EXPECT_TRUE(ui::WaitUntil([&] { return ui::GetText(control("comNext")) == "&Next ->"; }));
    next();
    ASSERT_TRUE(shown("pnlFinished"));
    EXPECT_TRUE(Screenshot(wizard, "console-netwizard-finished.png"));
    next(); // Finish

    // The service registers the machine and its user as the administrator, then logs on as the
    // new user.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::string since = Since();
            return since.find("\"id\": 5, \"result\": 1") != std::string::npos;
        },
        40000))
        << Since();
    const std::string since = Since();
    const size_t admin = since.find("\"IDMESSAGE=43\", \"USERNAME=admin\"");
    const size_t machine = since.find("\"IDMESSAGE=18\"");
    const size_t user = since.find("\"IDMESSAGE=17\"");
    const size_t logOn = since.find("\"IDMESSAGE=5\", \"USERNAME=joe\"");
    EXPECT_NE(admin, std::string::npos);
    EXPECT_LT(admin, machine);
    EXPECT_LT(machine, user);
    EXPECT_LT(user, logOn);
    EXPECT_NE(since.find("NEWUSERNAME=joe"), std::string::npos);
    EXPECT_EQ(since.find("Joe1"), std::string::npos) << "a password in the server's transcript";
    EXPECT_EQ(since.find("adminpw"), std::string::npos) << "a password in the server's transcript";
}

} // namespace
