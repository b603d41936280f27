// The deployment assembler against a stand-in task service window: the requests it writes into
// the block, the replies it waits for, the status rows of each task and the hand-off.
#include "console/assembledeploy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "base/handles_win32.h"
#include "forms/application_win32.h"
#include "base/textconv.h"
#include "taskmodel/task.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"
#include "testsupport/standinwindow_win32.h"

namespace zv {
namespace {

// What the service window saw in one hand-off: the block's text at that moment (the deploy
// record), the option bits from wParam and the package path read from the atom.
struct HandOffSeen {
    std::string Record;
    WPARAM Options = 0;
    std::string Package;
};

// What the stand-in service does with each request.
struct ServiceState {
    // One block serves for both requests and replies. Write zero-fills it before copying, so
    // BlockText, which stops at the first NUL, sees only the latest text and never a tail left
    // from a longer earlier one.
    std::vector<char> Block = std::vector<char>(8000);
    // Auto-reset events (second argument FALSE): a SetEvent stays pending until one wait takes it
    // and then clears, which is why the time-out case can leave a stale signal on NetworkWait
    // before a run.
    UniqueHandle NetworkWait{CreateEventA(nullptr, FALSE, FALSE, nullptr)};
    UniqueHandle Timer{CreateEventA(nullptr, FALSE, FALSE, nullptr)};
    UniqueHandle Reply{CreateEventA(nullptr, FALSE, FALSE, nullptr)};
    UniqueHandle ReplyTimeout{CreateEventA(nullptr, FALSE, FALSE, nullptr)};
    std::vector<std::string> Connections; // empty: the list request goes unanswered
    std::vector<std::string> AuthorizeReply = {"RESULT=1"}; // empty: no answer
    std::vector<std::string> Requests;                      // the authorisation requests seen
    // Counts connection-list requests whether or not they were answered.
    int ListRequests = 0;
    std::vector<HandOffSeen> HandOffs;

    void Write(const std::vector<std::string>& lines) {
        const std::string text = JoinLines(lines);
        std::fill(Block.begin(), Block.end(), '\0');
        std::copy(text.begin(), text.end(), Block.begin());
    }
    std::string BlockText() const { return std::string(Block.data()); }
};
// The window procedure cannot capture, so it reaches the fixture's state through this pointer, set
// in SetUp and cleared in TearDown.
ServiceState* g_service = nullptr;

// Answers the three requests the assembler makes. A reply is the block's new text followed by the
// event belonging to that request kind: ReplyEvent for the connection list, NetworkWait for the
// authorisation.
LRESULT CALLBACK ServiceProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ServiceState& s = *g_service;
    switch (msg) {
    // With no connections configured, nothing is written or signalled, so the assembler's wait
    // runs to its time-out.
    case ZVM_ENUMCONNECTIONS:
        ++s.ListRequests;
        if (!s.Connections.empty()) {
            s.Write(s.Connections);
            SetEvent(s.Reply.get());
        }
        return 0;
    case ZVM_AUTHORIZEDEPLOY:
        // The request is copied out before the reply overwrites the same block.
        s.Requests.push_back(s.BlockText());
        if (!s.AuthorizeReply.empty()) {
            s.Write(s.AuthorizeReply);
            SetEvent(s.NetworkWait.get());
        }
        return 0;
    // wParam carries the option bits and lParam a global atom naming the package file. The atom is
    // read and then deleted, the block is cleared, and a named event is signalled once the record
    // has been taken.
    case ZVM_STARTDEPLOY: {
        char path[300] = {};
        GlobalGetAtomNameA(static_cast<ATOM>(lParam), path, sizeof(path));
        GlobalDeleteAtom(static_cast<ATOM>(lParam));
        s.HandOffs.push_back({s.BlockText(), wParam, path});
        std::fill(s.Block.begin(), s.Block.end(), '\0');
        UniqueHandle copied(CreateEventA(nullptr, FALSE, FALSE, "ZentrovaMFEvent"));
        SetEvent(copied.get());
        return 0;
    }
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// The push window as the assembler sees it. It hands out fixed rows, options and tasks, and
// records every status window opened and every set of rows written to it.
class FakePushWindow final : public TDeployHost {
public:
    std::vector<ChosenRow> Rows;
    // 1 | 16 = 17; the hand-off expectations check how the assembler forwards these bits.
    uint16_t Options = 1 | 16;
    ZVTaskList Tasks;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> Groups; // number: name, id
    std::vector<std::string> Captions;
    std::vector<std::vector<std::vector<StatusRow>>> Steps; // per window, the rows after each step
    std::vector<bool> Closed;
    // Closes a window as soon as it shows this state.
    std::string CloseOnState;

    std::vector<ChosenRow> SelectedClients() override { return Rows; }
    uint16_t DeployOptions() override { return Options; }
    ZVTaskList* DeployTaskList() override { return &Tasks; }
    // Replaces the group numbers in groups with their members' names and appends the identifiers
    // in the same order. An unknown group adds no one, because operator[] yields an empty list.
    void GetGroupMembers(std::vector<std::string>& groups, std::vector<std::string>& ids) override {
        std::vector<std::string> names;
        for (const std::string& g : groups)
            for (const auto& [name, id] : Groups[g]) {
                names.push_back(name);
                ids.push_back(id);
            }
        groups = names;
    }
    std::string GetServerName() override { return "server.example"; }
    // Indices run 0, 1, … in opening order; the deploy record begins with this index.
    int32_t OpenStatusWindow(const std::string& caption) override {
        Captions.push_back(caption);
        Steps.emplace_back();
        Closed.push_back(false);
        return static_cast<int32_t>(Captions.size() - 1);
    }
    bool StatusWindowOpen(int32_t index) override { return !Closed.at(index); }
    void SetStatusRows(int32_t index, const std::vector<StatusRow>& rows) override {
        Steps.at(index).push_back(rows);
        // The row set that first shows CloseOnState is still recorded. From then on
        // StatusWindowOpen answers false, and the closed-window case checks that no later set
        // arrives.
        if (!CloseOnState.empty() && !rows.empty() && rows[0].State == CloseOnState)
            Closed[index] = true;
    }
};

// Reduces each recorded step to its first row's State, or "(no rows)" when the step emptied the
// window. A window's history then reads as a list such as {"Verifying", "Authorizing...",
// "Building", "Queued..."}.
std::vector<std::string> States(const std::vector<std::vector<StatusRow>>& steps) {
    std::vector<std::string> states;
    for (const auto& rows : steps)
        states.push_back(rows.empty() ? "(no rows)" : rows[0].State);
    return states;
}

class AssembleDeployTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application takes the thread that first asks for it as its main thread: asked here
        // first, not by the assembler's thread (then nobody served the stand-in's messages).
        (void)forms::Application();
        g_service = &service;
        window = testing::StandInWindow("ZvTestDeployService", "Deploy stand-in", ServiceProc);
        for (const char* name : {"Alpha", "Beta"})
            host.Tasks.AddTask()->Name = name;
        // The package folder sits two levels below a directory removed just after. The assembler
        // must therefore create it before writing packages. The trailing backslash lets package
        // names be appended directly, as the check against folder + "zvt" expects.
        folder = (std::filesystem::path(ZV_TEST_WORK_DIR) / "packages" / "nested").string() + "\\";
        std::error_code ignored;
        // The error_code overload keeps a missing directory on the first run from throwing.
        std::filesystem::remove_all(std::filesystem::path(ZV_TEST_WORK_DIR) / "packages", ignored);
    }
    void TearDown() override { g_service = nullptr; }

    // Request and Reply point at the same block, because the service uses one block for both
    // directions. ServiceWindow reads serviceAbsent each time it is called, so a case can flip it
    // between runs.
    DeployLinksToService Links() {
        DeployLinksToService links;
        const HWND service = window.get();
        links.ServiceWindow = [this, service] { return serviceAbsent ? nullptr : service; };
        links.Request = this->service.Block.data();
        links.Reply = this->service.Block.data();
        links.NetworkWaitEvent = this->service.NetworkWait.get();
        links.TimerEvent = this->service.Timer.get();
        links.ReplyEvent = this->service.Reply.get();
        links.ReplyTimeoutEvent = this->service.ReplyTimeout.get();
        links.SelectedTasks = [this] { return selectedTasks; };
        // Copied when Links is built, so a case must change replyTimeoutMs before calling Run.
        links.ReplyTimeoutMs = replyTimeoutMs;
        links.HandOffTimeoutMs = 3000;
        // Messages are recorded as "caption: text" instead of being shown.
        links.ShowMessage = [this](const std::string& text, const std::string& caption) {
            messages.push_back(caption + ": " + text);
        };
        return links;
    }
    void Run() {
        // The assembler runs on its own thread; WaitFor returns only after it ends, so every row
        // and hand-off is already recorded when Run returns.
        TAssembleDeploy assembler(host, Links());
        assembler.TempFolder = folder;
        assembler.Start();
        assembler.WaitFor();
    }

    ServiceState service;
    UniqueWindow window;
    FakePushWindow host;
    std::vector<std::string> selectedTasks = {"Alpha", "Beta"};
    std::vector<std::string> messages;
    std::string folder;
    bool serviceAbsent = false;
    // Long where the stand-in answers (a busy machine may take a while to get to its window's
    // messages); short where a case waits for the time-out itself.
    uint32_t replyTimeoutMs = 10000;
};

// Kinds 0 and 1 are clients c1 and c5; kind 2 is group 7, whose members are Desk (C1) and Hall
// (c3). C1 matches c1 without regard to case, so Desk is kept once, and the authorisation lists
// c1, c3, c5 and then group 7. The connection list knows only c1 and c3, so Away gets neither a
// row nor a target.
TEST_F(AssembleDeployTest, TwoTasksGiveTwoWindowsTwoAuthorisationsAndTwoHandOffs) {
    host.Rows = {{0, MakeClientEntry("Desk", "", "c1")},
                 {2, MakeClientEntry("Sales", "", "7")},
                 {1, MakeClientEntry("Away", "", "c5")}};
    host.Groups["7"] = {{"Desk", "C1"}, {"Hall", "c3"}};
    service.Connections = {"NAME=Desk", "ADDRESS=10.0.0.1", "ID=c1", "NAME=Hall", "ADDRESS=127.0.0.1", "ID=c3"};
    Run();

    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0]);
    EXPECT_EQ(service.ListRequests, 1);
    ASSERT_EQ(service.Requests.size(), 2u);
    EXPECT_EQ(service.Requests[0], "LSTEPS=1\r\nALLSTEP\r\nLCLIENTS=3\r\nc1\r\nc3\r\nc5\r\nLCLIENTGROUPS=1\r\n7\r\n");
    ASSERT_EQ(host.Captions.size(), 2u);
    EXPECT_EQ(host.Captions[1].rfind("Deploying: Beta.  (Started: ", 0), 0u);
    for (const auto& steps : host.Steps) {
        EXPECT_EQ(States(steps), (std::vector<std::string>{"Verifying", "Authorizing...", "Building", "Queued..."}));
        ASSERT_EQ(steps.back().size(), 2u); // the client not connected gets no row
        EXPECT_EQ(steps.back()[0].Machine, "Desk");
        EXPECT_EQ(steps.back()[1].Machine, "Hall");
    }
    ASSERT_EQ(service.HandOffs.size(), 2u);
    EXPECT_EQ(service.HandOffs[0].Record, "0\r\n0\r\nAlpha\r\n2\r\nDesk\r\nHall\r\n10.0.0.1\r\nserver.example\r\n");
    EXPECT_EQ(service.HandOffs[1].Record, "1\r\n0\r\nBeta\r\n2\r\nDesk\r\nHall\r\n10.0.0.1\r\nserver.example\r\n");
    // The first task passes 1 | 16 = 17 unchanged; the last one adds 8, giving 25.
    EXPECT_EQ(service.HandOffs[0].Options, 17u);
    EXPECT_EQ(service.HandOffs[1].Options, 25u); // only the last task's package is deleted by the service
    for (const HandOffSeen& h : service.HandOffs) {
        EXPECT_EQ(h.Package.rfind(folder + "zvt", 0), 0u) << h.Package;
        EXPECT_TRUE(std::filesystem::file_size(h.Package) > 0);
    }
    // Each task is packed into its own file.
    EXPECT_NE(service.HandOffs[0].Package, service.HandOffs[1].Package);
}

TEST_F(AssembleDeployTest, RefusalTimeOutAndUnansweredConnectionList) {
    host.Rows = {{0, MakeClientEntry("Desk", "", "c1")}};
    // RESULT=0 refuses the deployment: the row carries the ERRORTEXT value, and nothing is handed
    // off. Both tasks still open a window each.
    service.AuthorizeReply = {"RESULT=0", "ERRORTEXT=Not allowed"};
    service.Connections = {"NAME=Desk", "ADDRESS=10.0.0.1", "ID=c1"};
    Run();
    ASSERT_EQ(host.Steps.size(), 2u);
    EXPECT_EQ(host.Steps[0].back()[0].Status, "A authorization error has occured: Not allowed");
    EXPECT_EQ(host.Steps[0].back()[0].Image, 11);
    EXPECT_TRUE(service.HandOffs.empty());

    // No reply to the authorisation: the time-out row; then a late reply must not answer the next.
    replyTimeoutMs = 400;
    host.Steps.clear();
    host.Captions.clear();
    host.Closed.clear();
    service.AuthorizeReply.clear();
    SetEvent(service.NetworkWait.get()); // a stale reply event from before
    // Each task's wait now ends after 400 ms. The stale signal set above must not count as an
    // answer, or the last row would not read Failed.
    Run();
    ASSERT_EQ(host.Steps.size(), 2u);
    EXPECT_EQ(host.Steps[0].back()[0].State, "Failed");
    EXPECT_EQ(host.Steps[0].back()[0].Status, "Authorization failed.  The server request timed out.");
    EXPECT_TRUE(service.HandOffs.empty());

    // The connection list goes unanswered: no target, no rows after building, a record without targets.
    host.Steps.clear();
    host.Captions.clear();
    host.Closed.clear();
    selectedTasks = {"Alpha"};
    service.AuthorizeReply = {"RESULT=1"};
    service.Connections.clear();
    // replyTimeoutMs is still 400, so the unanswered list wait also ends quickly. Alpha is the
    // only task and therefore the last, which is why its options are 25.
    Run();
    ASSERT_EQ(host.Steps.size(), 1u);
    EXPECT_EQ(States(host.Steps[0]), (std::vector<std::string>{"Verifying", "Authorizing...", "(no rows)", "(no rows)"}));
    ASSERT_EQ(service.HandOffs.size(), 1u);
    EXPECT_EQ(service.HandOffs[0].Record, "0\r\n0\r\nAlpha\r\n0\r\n");
    EXPECT_EQ(service.HandOffs[0].Options, 25u);
}

TEST_F(AssembleDeployTest, MissingServiceOrTaskIsToldAndNothingElseHappens) {
    host.Rows = {{0, MakeClientEntry("Desk", "", "c1")}};
    // With no service window, the assembler shows one message and opens no status window.
    serviceAbsent = true;
    Run();
    EXPECT_EQ(messages, std::vector<std::string>{"Cannot Establish Connection: Could not contact the Zentrova Task "
                                                 "Service.  Please check that the Task Service is running."});
    EXPECT_TRUE(host.Captions.empty());

    messages.clear();
    serviceAbsent = false;
    // "Gone" is not in the task list, so it is reported and opens no window. Beta therefore
    // deploys in window 0, which the record's first nine bytes "0\r\n0\r\nBet" show.
    selectedTasks = {"Gone", "Beta"};
    service.Connections = {"NAME=Desk", "ADDRESS=10.0.0.1", "ID=c1"};
    Run();
    EXPECT_EQ(messages, std::vector<std::string>{
                            "No reference: Could not find reference to task object.  Task cannot be deployed."});
    ASSERT_EQ(service.HandOffs.size(), 1u);
    EXPECT_EQ(service.HandOffs[0].Record.substr(0, 9), "0\r\n0\r\nBet");

    // No task selected: nothing deployed, the connection list still asked for.
    service.HandOffs.clear();
    service.ListRequests = 0;
    selectedTasks.clear();
    Run();
    EXPECT_EQ(service.ListRequests, 1);
    EXPECT_TRUE(service.HandOffs.empty());
}

TEST_F(AssembleDeployTest, ClosedStatusWindowGetsNoMoreRowsButTheTaskIsHandedOff) {
    host.Rows = {{0, MakeClientEntry("Desk", "", "c1")}};
    service.Connections = {"NAME=Desk", "ADDRESS=10.0.0.1", "ID=c1"};
    host.CloseOnState = "Authorizing...";
    selectedTasks = {"Alpha"};
    Run();
    EXPECT_EQ(States(host.Steps[0]), (std::vector<std::string>{"Verifying", "Authorizing..."}));
    ASSERT_EQ(service.HandOffs.size(), 1u);
    // The record still names Desk even though its window stopped at "Authorizing...".
    EXPECT_EQ(service.HandOffs[0].Record, "0\r\n0\r\nAlpha\r\n1\r\nDesk\r\n10.0.0.1\r\n");
}

TEST_F(AssembleDeployTest, RequestLargerThanTheBlockIsNotSent) {
    // The identifiers "client-number-0" to "client-number-699" are 15–17 characters plus CR LF
    // each, roughly 13,000 bytes in all. That is far past the 8000-byte block, so no request is
    // sent and the row says why.
    for (int i = 0; i < 700; ++i)
        host.Rows.push_back({1, MakeClientEntry("m", "", "client-number-" + std::to_string(i))});
    selectedTasks = {"Alpha"};
    Run();
    EXPECT_TRUE(service.Requests.empty());
    ASSERT_EQ(host.Steps.size(), 1u);
    EXPECT_EQ(host.Steps[0].back()[0].Status, "Authorization failed.  Too many clients and groups were chosen.");
    EXPECT_TRUE(service.HandOffs.empty());
}

TEST_F(AssembleDeployTest, AbortEndsTheWaitsAndNothingMoreIsHandedOff) {
    host.Rows = {{0, MakeClientEntry("Desk", "", "c1")}};
    service.Connections = {"NAME=Desk", "ADDRESS=10.0.0.1", "ID=c1"};
    service.AuthorizeReply.clear(); // the server never answers
    DeployLinksToService links = Links();
    links.ReplyTimeoutMs = 120000;
    TAssembleDeploy assembler(host, std::move(links));
    assembler.TempFolder = folder;
    assembler.Start();
    auto& app = forms::Application();
    // The service window belongs to this thread and answers only while its messages are served.
    // The loop therefore pumps in 20 ms steps, up to 3000 times (60 s), until the authorisation
    // arrives.
    for (int i = 0; i < 3000 && service.Requests.empty(); ++i)
        app.WaitFor({}, 20, true);
    ASSERT_EQ(service.Requests.size(), 1u);
    EXPECT_TRUE(TAssembleDeploy::AbortAll(10000)); // long before the reply's time-out
    assembler.WaitFor();
    EXPECT_TRUE(assembler.Aborted());
    EXPECT_EQ(States(host.Steps.at(0)), (std::vector<std::string>{"Verifying", "Authorizing..."}));
    EXPECT_EQ(service.Requests.size(), 1u); // the second task was never authorised
    EXPECT_TRUE(service.HandOffs.empty());
    EXPECT_TRUE(TAssembleDeploy::AbortAll(0)); // nothing left running
}

} // namespace
} // namespace zv
