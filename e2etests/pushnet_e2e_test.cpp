// Pushed tasks and deployments between task services on separate machines: e2etests/push-netns
// runs this program once on each of three machines (network namespaces joined by a bridge, each
// with its own address, Wine prefix and X display) while the test enterprise server runs on a
// fourth address. Each run plays one role, given in ZV_PUSHNET_ROLE: "sender" deploys with a
// stand-in Settings window (or, in the last case, from the real Settings.exe through its push
// window), "b" and "c" are targets. Each test case is played on every machine
// at once; the machines meet through marker files in a folder they share. The pusher's final
// statuses travel only between the services, so they are read from the server's transcript.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/fileio.h"
#include "base/handles_win32.h"
#include "base/registry_win32.h"
#include "base/registrypaths.h"
#include "enterprise/deployment.h"
#include "enterprise/pushtasks.h"
#include "enterprise/pushtasks_win32.h"
#include "taskmodel/logonrecords.h"
#include "taskmodel/password.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"
#include "testsupport/pump_win32.h"
#include "testsupport/pushquestion_win32.h"
#include "testsupport/servicefixture_win32.h"
#include "testsupport/servicesetup_win32.h"
#include "testsupport/settingsdriver_win32.h"
#include "uidriver/driver_win32.h"

using namespace zv;
using namespace zvtest;
namespace ui = zv::uidriver;

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string AliasOf(const std::string& role) {
    if (role == "sender")
        return "Sender";
    if (role == "console")
        return "Console";
    return role == "b" ? "TargetB" : "TargetC";
}

std::string AddressOf(const std::string& role) {
    return Env(role == "sender" ? "ZV_PUSHNET_SENDER" : role == "b" ? "ZV_PUSHNET_B" : "ZV_PUSHNET_C");
}

// One status report a target sent to a pusher, as the server relayed it.
struct StatusReport {
    int Status = 0;
    std::string Tag;
};

std::string Transcript() {
    return ReadFileText(Env("ZV_TEST_SERVER_ROOT") + "\\transcript.jsonl");
}

// The "PUSHTASKSTATUS" reports without run progress that `from` sent to `to`, in the order the
// server received them, from the given offset of its transcript on; a resent message counts once.
std::vector<StatusReport> RelayedStatuses(const std::string& from, const std::string& to, size_t offset) {
    const std::string transcript = Transcript();
    auto field = [](const std::string& line, const std::string& start, char end) -> std::optional<std::string> {
        const size_t at = line.find(start);
        if (at == std::string::npos)
            return std::nullopt;
        const size_t from = at + start.size();
        return line.substr(from, line.find(end, from) - from);
    };
    std::vector<StatusReport> reports;
    std::set<std::string> seen;
    size_t start = offset;
    while (start < transcript.size()) {
        size_t end = transcript.find('\n', start);
        if (end == std::string::npos)
            end = transcript.size();
        const std::string line = transcript.substr(start, end - start);
        start = end + 1;
        if (line.find("\"ev\": \"recv\"") == std::string::npos ||
            line.find("\"conn\": \"" + from + "\"") == std::string::npos ||
            line.find("\"client\": \"" + to + "\"") == std::string::npos ||
            line.find("\"PUSHTASKSTATUS\"") == std::string::npos || line.find("\"DEPLOYPARAMS=") != std::string::npos)
            continue;
        const auto seq = field(line, "\"seq\": ", ',');
        const auto status = field(line, "\"STATUS=", '"');
        if (!seq || !status || !seen.insert(*seq).second)
            continue;
        reports.push_back({std::atoi(status->c_str()), field(line, "\"TAG=", '"').value_or("")});
    }
    return reports;
}

std::vector<int> Codes(const std::vector<StatusReport>& reports) {
    std::vector<int> codes;
    for (const StatusReport& r : reports)
        codes.push_back(r.Status);
    return codes;
}

class PushNetE2E : public ::testing::Test {
protected:
    static constexpr DWORD MeetMs = 120000;
    static constexpr const char* ConsoleCase = "APushFromAConsoleOnTheServersMachineIsDeployed";

    void SetUp() override {
        role = Env("ZV_PUSHNET_ROLE");
        if (role.empty())
            GTEST_SKIP() << "runs only on the machines of e2etests/push-netns";
        test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The server's own console takes part only in the case that names it.
        if (role == "console" && test != ConsoleCase)
            GTEST_SKIP() << "the server's console plays only " << ConsoleCase;
        if (!(realSettings && role == "sender"))
            standIn.emplace();
    }
    void TearDown() override {
        service.Stop();
        if (!role.empty())
            Mark(role + ".ended");
        // The console's case ends with the console, as the others end with the sender.
        if (role == "console" && test == ConsoleCase)
            Mark("done");
    }

    // Only the roles a case names take part in it; the others wait for the sender to end it, so
    // that every machine starts each case together.
    bool Plays(std::initializer_list<const char*> roles) const {
        for (const char* r : roles)
            if (role == r)
                return true;
        AwaitSender();
        return false;
    }

    // Markers of this case in the shared folder.
    std::string MarkerPath(const std::string& name) const {
        return Env("ZV_PUSHNET_SHARED") + "\\" + test + "." + name;
    }
    void Mark(const std::string& name) const { (void)WriteFileReplacing(MarkerPath(name), role); }
    bool Marked(const std::string& name) const { return FileExists(MarkerPath(name)); }
    // Waits for "<who>.<what>"; false once that machine has ended the case without it.
    bool Await(const std::string& who, const std::string& what) const {
        return WaitUntil([&] { return Marked(who + "." + what) || Marked(who + ".ended"); }, MeetMs) &&
               Marked(who + "." + what);
    }
    // The sender's waits for the targets' work: they end early once a target has ended the case.
    bool WaitForTargets(const std::function<bool()>& condition, DWORD ms = MeetMs) const {
        WaitUntil([&] { return condition() || Marked("b.ended") || Marked("c.ended"); }, ms);
        return condition();
    }
    // The sender ends a case with "done" (or ends it early); the targets wait for that.
    bool AwaitSender() const {
        return WaitUntil([&] { return Marked("done") || Marked("sender.ended"); }, 4 * MeetMs);
    }

    std::string Path(const std::string& name) const { return folder + "\\" + name; }
    std::string Log() const { return ReadFileText(Path("Zentrova.log")); }

    // This machine's service with the given tasks (a remark and a variable each), logged on under the
    // role's alias; `package` names a task exported as the package Settings would write.
    void Start(bool autoAccept, const std::vector<std::string>& tasks, const std::string& package = {}) {
        folder = std::string(ZV_TEST_WORK_DIR) + "\\pushnet-" + role + "-" + test;
        ASSERT_EQ(PrepareServiceFolder(folder, {.Removed = {"TASKS.ZVD", "~TASKS.ZVD", "Zentrova.log", "package.zvt"},
                                                .ExtraNumbers = {{AutoAcceptPushedTasksValue, autoAccept ? 1 : 0}}}),
                  "");
        {
            ZVTaskList list(Path("TASKS.ZVD"));
            for (const std::string& name : tasks) {
                ZVTask* t = list.AddTask();
                t->Name = name;
                t->Steps = {"REM: \"" + name + " from " + role + "\"", "CREATEVAR: \"from\",\"" + role + "\""};
                t->StepCount = 2;
            }
            ASSERT_TRUE(list.SaveTaskFile().ok());
            if (!package.empty()) {
                ASSERT_TRUE(list.ExportTask(Path("package.zvt"), *list.GetTask(list.IndexOfTask(package))));
            }
        }
        ASSERT_TRUE(service.Start(folder));
        window = service.WaitWindow();
        ASSERT_NE(window, nullptr);
        view = MapEnterpriseBlock(mapping);
        ASSERT_TRUE(view);
        ASSERT_TRUE(LogOn()) << "no log-on of " << AliasOf(role) << " to " << Env("ZV_TEST_ENTSERVER_HOST");
        Mark(role + ".ready");
    }

    bool LogOn() {
        return LogOnThroughBlock(view.get(), window, *standIn, AliasOf(role),
                                 role == "console" ? "127.0.0.1" : Env("ZV_TEST_ENTSERVER_HOST"));
    }

    // What Settings does to deploy: the record into the block under the mutex, ZVM_STARTDEPLOY
    // with the package's atom, then the wait for the service to have copied the record.
    bool Deploy(const ZVDeployRecord& record, uint16_t options) {
        UniqueHandle mutex(CreateMutexA(nullptr, FALSE, deploy::MutexName));
        UniqueHandle copied(CreateEventA(nullptr, FALSE, FALSE, deploy::EventName));
        if (!mutex || !copied || WaitForSingleObject(mutex.get(), 5000) != WAIT_OBJECT_0)
            return false;
        const std::string text = deploy::BuildDeployRecord(record);
        std::memcpy(view.get(), text.data(), text.size());
        standIn->Messages.clear();
        transcriptStart = Transcript().size();
        const ATOM atom = GlobalAddAtomA(Path("package.zvt").c_str());
        PostMessageA(window, ZVM_STARTDEPLOY, options, atom);
        const bool taken = WaitUntil([&] { return WaitForSingleObject(copied.get(), 0) == WAIT_OBJECT_0; }, 15000);
        ReleaseMutex(mutex.get());
        return taken;
    }

    // Index of the first message to Settings that matches, or -1.
    int Find(UINT msg, LPARAM id, std::optional<WPARAM> wParam = {}, const std::string& text = {}) const {
        for (size_t i = 0; i < standIn->Messages.size(); ++i) {
            const ReceivedMessage& m = standIn->Messages[i];
            if (m.Msg == msg && m.LParam == id && (!wParam || m.WParam == *wParam) && (text.empty() || m.Text == text))
                return static_cast<int>(i);
        }
        return -1;
    }

    // The task list of this machine as its service left it.
    bool HasTask(const std::string& name) const {
        ZVTaskList list(Path("TASKS.ZVD"));
        return list.LoadTaskFile().ok() && list.IndexOfTask(name) >= 0;
    }

    // Answers the question about a pushed task: accept, or refuse with a reason.
    void Answer(bool accept, const std::string& reason = {}) {
        HWND question = nullptr;
        WaitUntil(
            [&] { return (question = FindWindowA(nullptr, push::AskCaption)) != nullptr || Marked("sender.ended"); },
            MeetMs);
        ASSERT_NE(question, nullptr) << "the question about the pushed task did not appear";
        ASSERT_EQ(AnswerPushQuestion(question, accept, reason), "");
    }

    std::string role;
    std::string test;
    std::string folder;
    std::optional<SettingsStandIn> standIn; // none where the real Settings runs
    ServiceProcess service;
    HWND window = nullptr;
    UniqueHandle mapping;
    UniqueMappedView view;
    size_t transcriptStart = 0; // where the server's transcript stood when this machine deployed
    bool realSettings = false;  // the sender runs the real Settings.exe instead of the stand-in
};

} // namespace

TEST_F(PushNetE2E, APushTheTargetsUserAcceptsIsKeptRunAndItsProgressComesBackToTheSender) {
    if (!Plays({"sender", "b"}))
        return;
    if (role == "b") {
        // Pushed tasks are not accepted without asking here: the user answers the question.
        ASSERT_NO_FATAL_FAILURE(Start(false, {"Backup"}));
        ASSERT_NO_FATAL_FAILURE(Answer(true));
        ASSERT_TRUE(AwaitSender());
        EXPECT_TRUE(HasTask("Pushed"));
        EXPECT_NE(Log().find("Launching deployed task..."), std::string::npos);
        return;
    }
    ASSERT_NO_FATAL_FAILURE(Start(true, {"Pushed"}, "Pushed"));
    ASSERT_TRUE(Await("b", "ready"));
    const ZVDeployRecord record{3, 0, "Pushed", {"TargetB"}, {AddressOf("b")}};
    ASSERT_TRUE(Deploy(record, doRunImmediately | doKeepCopy | doLastTask));
    const LPARAM id = 3;
    // The run on the other machine reports each step and its end to this machine's Settings,
    // under the target's id.
    ASSERT_TRUE(WaitForTargets([&] { return Find(ZVM_DEPLOYSTATE, id, prsDone) >= 0; }))
        << "the end of the pushed task's run did not come back";
    const int started = Find(ZVM_DEPLOYSTATUSTEXT, id, {}, "Executing step: Task Started");
    const int step = Find(ZVM_DEPLOYSTATUSTEXT, id, {}, "Executing step: CREATEVAR: \"from\",\"sender\"");
    const int ended = Find(ZVM_DEPLOYSTATUSTEXT, id, {}, "Task ended: Pushed");
    EXPECT_GE(started, 0);
    EXPECT_LT(started, Find(ZVM_DEPLOYSTATE, id, prsRunning));
    EXPECT_LT(started, step);
    EXPECT_LT(step, ended);
    EXPECT_LT(ended, Find(ZVM_DEPLOYSTATE, id, prsDone));
    EXPECT_GE(Find(ZVM_DEPLOYUPDONE, id, 0), 0);
    EXPECT_LT(Find(ZVM_DEPLOYUPDONE, id, 0), started) << "the package went first";
    // The target asked, then kept the task.
    EXPECT_TRUE(WaitUntil([&] { return RelayedStatuses("TargetB", "Sender", transcriptStart).size() >= 2; }, 15000));
    EXPECT_EQ(Codes(RelayedStatuses("TargetB", "Sender", transcriptStart)), (std::vector<int>{psAsking, psKept}));
    EXPECT_TRUE(WaitUntil([&] { return !FileExists(Path("package.zvt")); }, 5000));
    Mark("done");
}

TEST_F(PushNetE2E, APushTheTargetsUserRefusesComesBackWithTheReasonAndNothingRuns) {
    if (!Plays({"sender", "b"}))
        return;
    if (role == "b") {
        ASSERT_NO_FATAL_FAILURE(Start(false, {"Backup"}));
        ASSERT_NO_FATAL_FAILURE(Answer(false, "Busy Now"));
        ASSERT_TRUE(AwaitSender());
        EXPECT_FALSE(HasTask("Pushed"));
        EXPECT_EQ(Log().find("Launching deployed task..."), std::string::npos);
        return;
    }
    ASSERT_NO_FATAL_FAILURE(Start(true, {"Pushed"}, "Pushed"));
    ASSERT_TRUE(Await("b", "ready"));
    const ZVDeployRecord record{5, 0, "Pushed", {"TargetB"}, {AddressOf("b")}};
    ASSERT_TRUE(Deploy(record, doRunImmediately | doKeepCopy | doAskPermission));
    ASSERT_TRUE(WaitForTargets([&] { return RelayedStatuses("TargetB", "Sender", transcriptStart).size() >= 2; }))
        << "the refusal did not come back";
    const auto reports = RelayedStatuses("TargetB", "Sender", transcriptStart);
    EXPECT_EQ(Codes(reports), (std::vector<int>{psAsking, psRefused}));
    EXPECT_EQ(reports.back().Tag, "TargetB has refused your pushed task 'Pushed' because busy now.");
    EXPECT_GE(Find(ZVM_DEPLOYUPDONE, 5, 0), 0);
    Pump(500);
    EXPECT_LT(Find(ZVM_DEPLOYSTATE, 5), 0) << "a refused task neither runs nor reports";
    // With bit 3 clear the package stays.
    EXPECT_TRUE(FileExists(Path("package.zvt")));
    Mark("done");
}

TEST_F(PushNetE2E, ADeploymentReachesBothTargetsAndEachTargetsStatusesArriveInOrder) {
    if (role == "b" || role == "c") {
        ASSERT_NO_FATAL_FAILURE(Start(true, {"Backup"}));
        ASSERT_TRUE(AwaitSender());
        EXPECT_TRUE(HasTask("Pushed"));
        EXPECT_TRUE(HasTask("Backup"));
        EXPECT_NE(Log().find("Pushed task Pushed from Sender: status 130 reported."), std::string::npos);
        return;
    }
    ASSERT_NO_FATAL_FAILURE(Start(true, {"Pushed"}, "Pushed"));
    ASSERT_TRUE(Await("b", "ready"));
    ASSERT_TRUE(Await("c", "ready"));
    const ZVDeployRecord record{2, 1, "Pushed", {"TargetB", "TargetC"}, {AddressOf("b"), AddressOf("c")}};
    ASSERT_TRUE(Deploy(record, doKeepCopy | doLastTask));
    const LPARAM first = 2 + 65536, second = 2 + 2 * 65536;
    ASSERT_TRUE(WaitForTargets([&] {
        return Find(ZVM_DEPLOYSTATE, first, prsDone) >= 0 && Find(ZVM_DEPLOYSTATE, second, prsDone) >= 0;
    })) << "not every target reported the task taken";
    for (const LPARAM id : {first, second}) {
        SCOPED_TRACE(id);
        const int size = Find(ZVM_DEPLOYSIZE, id);
        const int progress = Find(ZVM_DEPLOYPROGRESS, id);
        const int sent = Find(ZVM_DEPLOYUPDONE, id, 0);
        const int taken = Find(ZVM_DEPLOYSTATUSTEXT, id, {}, push::TransferCompleteText);
        const int state = Find(ZVM_DEPLOYSTATE, id, prsDone);
        EXPECT_GE(size, 0);
        EXPECT_LT(size, progress);
        EXPECT_LT(progress, sent);
        EXPECT_LT(sent, taken);
        EXPECT_LT(taken, state);
        EXPECT_LT(Find(ZVM_DEPLOYUPDONE, id, 1), 0);
    }
    // One target after the other: the second package goes once the first has arrived.
    EXPECT_LT(Find(ZVM_DEPLOYUPDONE, first, 0), Find(ZVM_DEPLOYSIZE, second));
    for (const char* target : {"TargetB", "TargetC"}) {
        EXPECT_TRUE(WaitUntil([&] { return !RelayedStatuses(target, "Sender", transcriptStart).empty(); }, 15000))
            << target;
        EXPECT_EQ(Codes(RelayedStatuses(target, "Sender", transcriptStart)), std::vector<int>{psKept}) << target;
    }
    EXPECT_TRUE(WaitUntil([&] { return !FileExists(Path("package.zvt")); }, 5000));
    Mark("done");
}

TEST_F(PushNetE2E, APackageFromAnotherMachineIsNotTakenForTheSendersNotice) {
    if (role == "b") {
        ASSERT_NO_FATAL_FAILURE(Start(true, {"Backup"}));
        ASSERT_TRUE(AwaitSender());
        EXPECT_FALSE(HasTask("Pushed"));
        EXPECT_FALSE(HasTask("Stray"));
        EXPECT_NE(Log().find("Could not find downloaded STFF from Sender at " + AddressOf("sender")),
                  std::string::npos);
        return;
    }
    if (role == "c") {
        // A package of its own to b's port, for a client that is not there: no notice follows it.
        ASSERT_NO_FATAL_FAILURE(Start(true, {"Stray"}, "Stray"));
        ASSERT_TRUE(Await("b", "ready"));
        const ZVDeployRecord record{7, 0, "Stray", {"Nobody"}, {AddressOf("b")}};
        ASSERT_TRUE(Deploy(record, 0));
        EXPECT_TRUE(WaitUntil([&] { return Find(ZVM_DEPLOYUPDONE, 7) >= 0; }, MeetMs));
        EXPECT_GE(Find(ZVM_DEPLOYUPDONE, 7, 0), 0) << "the stray package did not reach b";
        Mark("c.sent");
        ASSERT_TRUE(AwaitSender());
        return;
    }
    ASSERT_NO_FATAL_FAILURE(Start(true, {"Pushed"}, "Pushed"));
    ASSERT_TRUE(Await("b", "ready"));
    ASSERT_TRUE(Await("c", "ready"));
    ASSERT_TRUE(Await("c", "sent"));
    // The notice goes to b, the package to c: b holds only c's package.
    const ZVDeployRecord record{6, 0, "Pushed", {"TargetB"}, {AddressOf("c")}};
    ASSERT_TRUE(Deploy(record, doRunImmediately | doKeepCopy));
    EXPECT_TRUE(WaitForTargets([&] { return Find(ZVM_DEPLOYUPDONE, 6) >= 0; }));
    ASSERT_TRUE(WaitForTargets([&] { return !RelayedStatuses("TargetB", "Sender", transcriptStart).empty(); }))
        << "b did not answer the notice";
    EXPECT_EQ(Codes(RelayedStatuses("TargetB", "Sender", transcriptStart)), std::vector<int>{psFileMissing});
    Pump(500);
    EXPECT_LT(Find(ZVM_DEPLOYSTATE, 6), 0);
    Mark("done");
}

TEST_F(PushNetE2E, APushFromAConsoleOnTheServersMachineIsDeployed) {
    // The server lists its own machine's console as 127.0.0.1, while the console's package reaches
    // b from the server's own address.
    if (!Plays({"console", "b"}))
        return;
    if (role == "b") {
        ASSERT_NO_FATAL_FAILURE(Start(true, {"Backup"}));
        ASSERT_TRUE(AwaitSender());
        EXPECT_TRUE(HasTask("Pushed"));
        return;
    }
    // The console skips the cases before this one at once: it waits for b to get here.
    ASSERT_TRUE(WaitUntil([&] { return Marked("b.ready") || Marked("b.ended"); }, 12 * MeetMs));
    ASSERT_NO_FATAL_FAILURE(Start(true, {"Pushed"}, "Pushed"));
    ASSERT_TRUE(Await("b", "ready"));
    const ZVDeployRecord record{9, 0, "Pushed", {"TargetB"}, {AddressOf("b")}};
    ASSERT_TRUE(Deploy(record, doKeepCopy));
    EXPECT_TRUE(WaitUntil([&] { return !RelayedStatuses("TargetB", "Console", transcriptStart).empty(); }, MeetMs))
        << "b did not answer the notice";
    EXPECT_EQ(Codes(RelayedStatuses("TargetB", "Console", transcriptStart)), std::vector<int>{psKept});
    EXPECT_NE(Transcript().find("\"address\": \"127.0.0.1\""), std::string::npos)
        << "the console was not listed under the loopback address";
}

namespace {

// The sender runs the real configuration manager with its own service, both logged on to the
// server: the deployment is started from Settings' windows as the user does it.
class PushNetSettingsE2E : public PushNetE2E {
protected:
    PushNetSettingsE2E() { realSettings = true; }

    void TearDown() override {
        CloseSettings(settings);
        PushNetE2E::TearDown();
    }

    // Settings first, then the service, which logs on by itself with the stored settings and
    // tells Settings so.
    void StartWithSettings(const std::vector<std::string>& tasks) {
        folder = std::string(ZV_TEST_WORK_DIR) + "\\pushnet-" + role + "-" + test;
        ASSERT_EQ(PrepareFolder(folder, {"Zentrova.exe", "ZVNT.dll", "Kelvash.dll", "Settings.exe", "Zentrova.ico"}, {"TASKS.ZVD", "~TASKS.ZVD", "Zentrova.log"}), "");
        ui::PrepareWineWindows("Zentrova.exe");
        ui::PrepareWineWindows("Settings.exe");
        ResetProductKey({{"LogFile", Path("Zentrova.log")}, {"TaskFile", Path("TASKS.ZVD")}}, {{"ScanTime", 1},
                                                                                               {"LogThreshold", 0},
                                                                                               {"LogEvents", 1},
                                                                                               {"ShowTrayIcon", 0},
                                                                                               {"FirstRun", 0},
                                                                                               {"AlreadyRan", 1},
                                                                                               {"WarnNoZentrova", 0},
                                                                                               {"ShowErrorsDialog", 0},
                                                                                               {"UseWizard", 0}});
        {
            TRegistry client;
            ASSERT_TRUE(client.OpenKey(regpath::Client, true));
            ASSERT_TRUE(client.WriteBool("FirstNetworkRun", false));
            for (const auto& [name, value] : {std::pair<const char*, std::string>{"Username", "alice"},
                                              {"Password", EncodePassword("secret")},
                                              {"Server", Env("ZV_TEST_ENTSERVER_HOST")},
                                              {"Remember", "1"},
                                              {"AttemptLogon", "1"},
                                              {"ClientName", AliasOf(role)}})
                ASSERT_TRUE(client.WriteString(name, value));
        }
        {
            ZVTaskList list(Path("TASKS.ZVD"));
            for (const std::string& name : tasks) {
                ZVTask* t = list.AddTask();
                t->Name = name;
                t->Steps = {"REM: \"" + name + " from " + role + "\""};
                t->StepCount = 1;
            }
            ASSERT_TRUE(list.SaveTaskFile().ok());
        }
        // The server's transcript runs through every case: this case's log-on comes after this.
        const size_t logOnsBefore = Transcript().size();
        std::string commandLine = "\"" + Path("Settings.exe") + "\"";
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(
            CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi))
            << "error " << GetLastError() << " starting " << commandLine;
        const UniqueHandle thread(pi.hThread);
        settings.reset(pi.hProcess);
        main = ui::FindForm("TfrmSettings", "Zentrova Configuration Manager", 60000);
        ASSERT_NE(main, nullptr);
        list = ui::FindControl(main, "lstProcesses");
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(service.Start(folder));
        ASSERT_NE(service.WaitWindow(), nullptr);
        // Logged on once the server has heard from this machine under its name. Settings hears of
        // it from its service later, on a busy machine seconds later, and offers to deploy only
        // from then on: the deploy command is chosen once its status bar says so.
        const std::string logOn = "\"asked\": \"" + AliasOf(role) + "\", \"accepted\": true";
        ASSERT_TRUE(WaitUntil([&] { return Transcript().find(logOn, logOnsBefore) != std::string::npos; }, 60000))
            << "no log-on of " << AliasOf(role);
        HWND statusBar = ui::FindControl(main, "stbStatusBar");
        ASSERT_NE(statusBar, nullptr);
        const std::string connected = "Connected to server " + Env("ZV_TEST_ENTSERVER_HOST") + " as " + AliasOf(role);
        ASSERT_TRUE(WaitUntil([&] { return ui::StatusBarText(statusBar, 1) == connected; }, 60000))
            << "Settings did not show the log-on; its status bar: " << ui::StatusBarText(statusBar, 1);
    }

    // Selects the given rows of Settings' task list, opens the push window with the list's
    // deploy command, selects b there (listed as connected at its own address; this machine is
    // not listed), sets the options and deploys.
    void DeployToB(const std::vector<int>& tasks, bool runNow, bool keep, bool askFirst) {
        ASSERT_TRUE(ChooseDeploy(list, tasks));
        HWND push = ui::FindForm("TfrmPushTasks", "Deploy Tasks", 60000);
        ASSERT_NE(push, nullptr) << "the deploy command opened no push window";
        HWND clients = ui::FindControl(push, "lstClients");
        ASSERT_NE(clients, nullptr);
        int row = -1;
        ASSERT_TRUE(ui::WaitUntil(
            [&] {
                const auto rows = ui::ListViewRows(clients);
                for (size_t i = 0; i < rows.size(); ++i)
                    if (rows[i].size() > 2 && rows[i][0] == "TargetB" && rows[i][2] == AddressOf("b"))
                        row = static_cast<int>(i);
                return row >= 0;
            },
            20000))
            << "b is not listed as connected";
        for (const auto& entry : ui::ListViewRows(clients))
            EXPECT_NE(entry.at(0), "Sender");
        ui::ClickListViewItem(clients, row);
        ASSERT_TRUE(ui::WaitUntil([&] { return ui::ListViewSelected(clients) == std::vector<int>{row}; }));
        const std::pair<const char*, bool> options[] = {
            {"chkRunImmediately", runNow}, {"chkKeepCopy", keep}, {"chkAskPermission", askFirst}};
        for (const auto& [name, wanted] : options) {
            HWND box = ui::FindControl(push, name);
            ASSERT_NE(box, nullptr) << name;
            if (ui::IsChecked(box) != wanted)
                ui::Click(box);
            ASSERT_TRUE(ui::WaitUntil([&] { return ui::IsChecked(box) == wanted; })) << name;
        }
        transcriptStart = Transcript().size();
        ui::Click(ui::FindControl(push, "comPush"));
    }

    // Follows the status windows of the deployment until `until` holds or b ends the case: every
    // change of the State column of each window's row (one row throughout: the first row, then
    // b's), read without pauses since the steps before the hand-off follow each other within
    // milliseconds; a row's columns are read one by one, so only that column is followed. Only
    // that cell is read on each pass (each read waits for Settings, which on a busy machine takes
    // its time); the whole rows when it changes.
    void Watch(const std::function<bool()>& until) {
        auto taskOf = [](const std::string& caption) {
            const std::string start = "Deploying: ";
            const size_t end = caption.find(".  (Started: ");
            return caption.rfind(start, 0) == 0 && end != std::string::npos
                       ? caption.substr(start.size(), end - start.size())
                       : std::string();
        };
        auto read = [&] {
            for (const auto& [w, caption] : PushStatusWindows()) {
                const std::string task = taskOf(caption);
                if (task.empty())
                    continue;
                windows[task] = w;
                HWND& rows = lists[w];
                if (!rows)
                    rows = ui::FindControl(w, "lstMachineStatus", 0);
                if (!rows)
                    continue;
                auto& states = seen[task];
                const std::string state = ui::ListViewText(rows, 0, 2);
                if (state.empty() || (!states.empty() && states.back() == state))
                    continue;
                last[task] = ui::ListViewRows(rows);
                if (last[task].empty() || last[task][0].size() < 3 || last[task][0][2].empty())
                    continue;
                if (states.empty() || states.back() != last[task][0][2])
                    states.push_back(last[task][0][2]);
            }
        };
        for (const ULONGLONG end = GetTickCount64() + MeetMs; GetTickCount64() < end;) {
            read();
            if (until() || Marked("b.ended"))
                break;
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
        }
        for (const auto& [task, w] : windows)
            if (HWND rows = lists[w])
                last[task] = ui::ListViewRows(rows);
    }

    // b's row of the task's status window, as last read: machine, time, state, status.
    TStrings RowOfB(const std::string& task) {
        const auto& rows = last[task];
        return rows.size() == 1 && rows[0].size() > 3 && rows[0][0] == "TargetB" ? rows[0] : TStrings{};
    }
    bool RowOfBIn(const std::string& task, const std::string& state) {
        const TStrings row = RowOfB(task);
        return !row.empty() && row[2] == state;
    }
    std::string Shown(const std::string& task) {
        std::string shown;
        for (const std::string& s : seen[task])
            shown += "  " + s + "\n";
        return shown;
    }
    void Screenshot(const std::string& task, const std::string& name) {
        EXPECT_TRUE(ui::SaveScreenshot(windows[task], std::string(ZV_TEST_WORK_DIR) + "\\..\\" + name).ok());
    }

    std::map<std::string, std::vector<std::string>> seen; // the states of the row, by task
    std::map<std::string, HWND> windows;                  // the status windows, by task
    std::map<std::string, std::vector<TStrings>> last;    // their rows as last read
    std::map<HWND, HWND> lists;                           // each status window's list of rows

    UniqueHandle settings;
    HWND main = nullptr, list = nullptr;
};

// True when every observed state is one of the expected ones, in their order.
bool InOrder(const std::vector<std::string>& observed, const std::vector<std::string>& expected) {
    size_t at = 0;
    for (const std::string& s : observed) {
        while (at < expected.size() && expected[at] != s)
            ++at;
        if (at == expected.size())
            return false;
    }
    return true;
}

} // namespace

TEST_F(PushNetSettingsE2E, TwoTasksDeployedFromSettingsReachThePeerWithAStatusWindowEach) {
    if (!Plays({"sender", "b"}))
        return;
    if (role == "b") {
        ASSERT_NO_FATAL_FAILURE(Start(true, {"Backup"}));
        ASSERT_TRUE(AwaitSender());
        EXPECT_TRUE(HasTask("Alpha"));
        EXPECT_TRUE(HasTask("Beta"));
        EXPECT_TRUE(HasTask("Backup"));
        return;
    }
    ASSERT_NO_FATAL_FAILURE(StartWithSettings({"Alpha", "Beta"}));
    ASSERT_TRUE(Await("b", "ready"));
    // Kept in b's list, not run there.
    ASSERT_NO_FATAL_FAILURE(DeployToB({0, 1}, false, true, false));
    Watch([&] { return windows.size() == 2 && RowOfBIn("Alpha", "Done.") && RowOfBIn("Beta", "Done."); });
    ASSERT_EQ(windows.size(), 2u) << "two status windows, one per task";
    const std::vector<std::string> expected{"Verifying", "Authorizing...", "Building",
                                            "Queued...", "Deployed...",    "Done."};
    for (const char* task : {"Alpha", "Beta"}) {
        SCOPED_TRACE(task);
        ASSERT_TRUE(windows.count(task));
        const std::string shown = Shown(task);
        std::printf("The states of b's row in the status window of %s:\n%s", task, shown.c_str());
        EXPECT_TRUE(InOrder(seen[task], expected)) << shown;
        // The server answers the authorisation, and passes on b's word that it took the package,
        // after a moment, so those two states are always seen; the row is shown verifying only
        // until it is shown authorising at once, and building and queueing may pass between two
        // reads.
        for (const char* state : {"Authorizing...", "Deployed..."})
            EXPECT_NE(std::find(seen[task].begin(), seen[task].end(), state), seen[task].end()) << state << "\n"
                                                                                                << shown;
        EXPECT_TRUE(RowOfBIn(task, "Done.")) << "b's row did not end as taken";
        Screenshot(task, std::string("pushnet-status-") + task + ".png");
    }
    // b kept both tasks and told the sender so, through the server.
    EXPECT_TRUE(WaitUntil([&] { return RelayedStatuses("TargetB", "Sender", transcriptStart).size() >= 2; }, 15000));
    EXPECT_EQ(Codes(RelayedStatuses("TargetB", "Sender", transcriptStart)), (std::vector<int>{psKept, psKept}));
    Mark("done");
}

TEST_F(PushNetSettingsE2E, ATaskTheTargetsUserRefusesComesBackWithTheReasonAndIsNotShownAsTaken) {
    if (!Plays({"sender", "b"}))
        return;
    if (role == "b") {
        ASSERT_NO_FATAL_FAILURE(Start(false, {"Backup"}));
        ASSERT_NO_FATAL_FAILURE(Answer(false, "Busy Now"));
        ASSERT_TRUE(AwaitSender());
        EXPECT_FALSE(HasTask("Beta"));
        return;
    }
    ASSERT_NO_FATAL_FAILURE(StartWithSettings({"Alpha", "Beta"}));
    ASSERT_TRUE(Await("b", "ready"));
    ASSERT_NO_FATAL_FAILURE(DeployToB({1}, true, true, true));
    Watch([&] { return RelayedStatuses("TargetB", "Sender", transcriptStart).size() >= 2; });
    const auto reports = RelayedStatuses("TargetB", "Sender", transcriptStart);
    ASSERT_EQ(Codes(reports), (std::vector<int>{psAsking, psRefused})) << "the refusal did not come back";
    EXPECT_EQ(reports.back().Tag, "TargetB has refused your pushed task 'Beta' because busy now.");
    // The package went; the refusal reaches this machine's service, which relays only run
    // progress to Settings: the row stays at the hand-off and never shows the task taken.
    const ULONGLONG settled = GetTickCount64() + 3000;
    Watch([&] { return GetTickCount64() > settled; });
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_TRUE(windows.count("Beta"));
    const std::string shown = Shown("Beta");
    std::printf("The states of b's row in the status window of Beta:\n%s", shown.c_str());
    EXPECT_TRUE(RowOfBIn("Beta", "Deployed...")) << shown;
    EXPECT_EQ(std::find(seen["Beta"].begin(), seen["Beta"].end(), "Done."), seen["Beta"].end()) << shown;
    Screenshot("Beta", "pushnet-status-refused.png");
    Mark("done");
}
