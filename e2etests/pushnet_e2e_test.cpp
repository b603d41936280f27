// Pushed tasks and deployments between task services on separate machines: e2etests/push-netns
// runs this program once on each of three machines (network namespaces joined by a bridge, each
// with its own address, Wine prefix and X display) while the test enterprise server runs on a
// fourth address. Each run plays one role, given in ZV_PUSHNET_ROLE: "sender" deploys with a
// stand-in Settings window, "b" and "c" are targets. Each test case is played on every machine
// at once; the machines meet through marker files in a folder they share. The pusher's final
// statuses travel only between the services, so they are read from the server's transcript.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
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
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"
#include "testsupport/pump_win32.h"
#include "testsupport/servicefixture_win32.h"
#include "testsupport/servicesetup_win32.h"

using namespace zv;
using namespace zvtest;

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string AliasOf(const std::string& role) {
    if (role == "sender")
        return "Sender";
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

    void SetUp() override {
        role = Env("ZV_PUSHNET_ROLE");
        if (role.empty())
            GTEST_SKIP() << "runs only on the machines of e2etests/push-netns";
        test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override {
        service.Stop();
        if (!role.empty())
            Mark(role + ".ended");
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
        return LogOnThroughBlock(view.get(), window, standIn, AliasOf(role), Env("ZV_TEST_ENTSERVER_HOST"));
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
        standIn.Messages.clear();
        transcriptStart = Transcript().size();
        const ATOM atom = GlobalAddAtomA(Path("package.zvt").c_str());
        PostMessageA(window, ZVM_STARTDEPLOY, options, atom);
        const bool taken = WaitUntil([&] { return WaitForSingleObject(copied.get(), 0) == WAIT_OBJECT_0; }, 15000);
        ReleaseMutex(mutex.get());
        return taken;
    }

    // Index of the first message to Settings that matches, or -1.
    int Find(UINT msg, LPARAM id, std::optional<WPARAM> wParam = {}, const std::string& text = {}) const {
        for (size_t i = 0; i < standIn.Messages.size(); ++i) {
            const ReceivedMessage& m = standIn.Messages[i];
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
        // The window may be found before its buttons are made.
        HWND button = nullptr;
        WaitUntil([&] { return (button = FindWindowExA(question, nullptr, "Button", accept ? "&OK" : "&Cancel")); },
                  15000);
        ASSERT_NE(button, nullptr);
        PostMessageA(button, BM_CLICK, 0, 0);
        if (accept)
            return;
        HWND why = nullptr;
        ASSERT_TRUE(
            WaitUntil([&] { return (why = FindWindowA(nullptr, "Reason for task refusal")) != nullptr; }, 15000));
        HWND combo = nullptr;
        HWND ok = nullptr;
        WaitUntil(
            [&] {
                combo = FindWindowExA(why, nullptr, "ComboBox", nullptr);
                ok = FindWindowExA(why, nullptr, "Button", "OK");
                return combo && ok;
            },
            15000);
        ASSERT_NE(combo, nullptr);
        ASSERT_NE(ok, nullptr);
        SendMessageA(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(reason.c_str()));
        PostMessageA(ok, BM_CLICK, 0, 0);
    }

    std::string role;
    std::string test;
    std::string folder;
    SettingsStandIn standIn;
    ServiceProcess service;
    HWND window = nullptr;
    UniqueHandle mapping;
    UniqueMappedView view;
    size_t transcriptStart = 0; // where the server's transcript stood when this machine deployed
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
