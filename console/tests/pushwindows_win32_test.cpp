// The push-tasks and push-status windows against a stand-in task service in this process: a
// window of the service's class that answers each request by writing its reply into a block
// and setting the reply event, as the main window's message hook does on the reply message.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/handles_win32.h"
#include "base/registry_win32.h"
#include "base/registrypaths.h"
#include "console/pushtasks_win32.h"
#include "forms/application_win32.h"
#include "testsupport/apppump_win32.h"
#include "testsupport/formdriver_win32.h"
#include "testsupport/standinwindow_win32.h"
#include "taskmodel/zvmessages.h"
#include "uidriver/driver_win32.h"

namespace zv {
namespace {

using forms::testing::DriverThread;
using forms::testing::ScreenshotPath;

// Size of the shared block that holds each reply; it is also handed to the console as its block
// size.
constexpr std::size_t BlockSize = 8000;

class StandInService;
// The StandInService that the static window procedure answers for; it is set in the constructor
// and cleared in the destructor, so a message that arrives after the fixture is gone falls through
// to DefWindowProcA.
StandInService* current = nullptr;

// The task service as the push window sees it.
class StandInService {
public:
    // Creates an unnamed, pagefile-backed mapping of BlockSize bytes, maps it writable, and
    // creates four unnamed auto-reset events that start unset.
    StandInService() {
        block_.reset(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, BlockSize, nullptr));
        view_.reset(MapViewOfFile(block_.get(), FILE_MAP_WRITE, 0, 0, BlockSize));
        for (UniqueHandle* event : {&reply, &replyTimeout, &networkWait, &timer})
            event->reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
        // The window is created with the class and caption the push window looks for, which is how
        // requests reach Proc.
        window_ = testing::StandInWindow(ServiceWindowClass, ServiceWindowCaption, Proc);
        current = this;
    }
    ~StandInService() { current = nullptr; }

    ConsoleHost Host(bool running = true) {
        ConsoleHost host;
        // Both views point at the same block, so a reply written through either one is read
        // through both.
        host.EntMapView = host.EntMapView2 = Block();
        host.BlockSize = BlockSize;
        host.ReplyEvent = reply.get();
        host.ReplyTimeoutEvent = replyTimeout.get();
        host.NetworkWaitEvent = networkWait.get();
        host.TimerEvent = timer.get();
        // When running is false, FindService returns null, which the failure test uses to stand
        // for the service not being found.
        HWND self = running ? window_.get() : nullptr;
        host.FindService = [self] { return self; };
        // Matches the "OWN-ID" entry in the client reply that SetUp installs, which is why that
        // entry never reaches the list.
        host.OwnClientId = [] { return std::string("OWN-ID"); };
        return host;
    }
    char* Block() { return static_cast<char*>(view_.get()); }

    // Answers by request (and group number for the member lists); a request without an answer
    // times out at once.
    std::map<UINT, TStrings> Replies;
    std::map<LPARAM, TStrings> MemberReplies;
    // Every request seen by Proc, in arrival order; tests compare it with what they expect and
    // clear it between steps.
    std::vector<std::pair<UINT, LPARAM>> Requests;
    // Atomic because scripts on driver threads poll it while Proc updates it on the window's
    // thread.
    std::atomic<int> RequestCount{0}; // for scripts on other threads
    UniqueHandle reply, replyTimeout, networkWait, timer;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        // Only messages from 11024 to 12023 are handled as requests; everything else, including
        // the window's own housekeeping, goes to the default procedure.
        if (!current || msg < 11024 || msg > 12023)
            return DefWindowProcA(hwnd, msg, wParam, lParam);
        current->Requests.emplace_back(msg, lParam);
        ++current->RequestCount;
        const TStrings* answer = nullptr;
        if (msg == ZVM_ENUMERATEGROUPMEMBERS) {
            if (auto it = current->MemberReplies.find(lParam); it != current->MemberReplies.end())
                answer = &it->second;
        } else if (auto it = current->Replies.find(msg); it != current->Replies.end()) {
            answer = &it->second;
        }
        // An abort is recorded but sets neither event.
        if (msg == ZVM_ABORTTRANSFER)
            return 0;
        if (!answer) {
            // With no answer stored, the time-out event is set at once, so the requester's wait
            // ends without a reply.
            SetEvent(current->replyTimeout.get());
            return 0;
        }
        const std::string text = JoinLines(*answer);
        // The text is copied together with its terminating NUL, and only then is the reply event
        // set, so the waiting side never wakes to a half-written block.
        memcpy(current->Block(), text.c_str(), text.size() + 1);
        SetEvent(current->reply.get());
        return 0;
    }
    UniqueHandle block_;
    UniqueMappedView view_;
    UniqueWindow window_;
};

// The same header as a successful reply, with the given entries after it.
TStrings Ok(const TStrings& entries) {
    TStrings lines{"IDMESSAGE=12", "RESULT=1", "ERRORCODE=0"};
    lines.insert(lines.end(), entries.begin(), entries.end());
    return lines;
}

class PushWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // The user's Server value is saved and replaced by "entserver.test", which later shows up
        // in place of the loopback address; TearDown puts the old value back, or deletes it if
        // there was none.
        TRegistry registry(HKEY_CURRENT_USER);
        ASSERT_TRUE(registry.OpenKey(regpath::Client, true));
        savedServer_ = registry.ReadString("Server");
        registry.WriteString("Server", "entserver.test");
        // Group 0 is left out of the view list, so only Sales and Support remain.
        service.Replies[ZVM_ENUMERATECLIENTGROUPS] = Ok({"0/Everyone#all machines", "1/Sales#East wing",
                                                          "2/Support#Help desk"});
        // This reply has the machine's own entry, a "C1" that repeats c1 in a different case, and
        // a c2 with an empty name.
        service.Replies[ZVM_ENUMCLIENTS] = Ok({"c3/Gamma#third floor", "OWN-ID/Myself#this machine",
                                               "c1/Alpha#lab", "C1/Again#duplicate", "c2/#no name here"});
        // The connection list carries no header lines; c3's address is the loopback address.
        service.Replies[ZVM_ENUMCONNECTIONS] = {"NAME=Alpha", "ADDRESS=10.1.2.3", "CLIENTID=c1",
                                                "NAME=Gamma", "ADDRESS=127.0.0.1", "CLIENTID=c3"};
        service.MemberReplies[1] = Ok({"c1/Alpha#member", "c9/Zeta#member"});
        service.MemberReplies[2] = Ok({"c2/Beta#member"});
    }
    void TearDown() override {
        TRegistry registry(HKEY_CURRENT_USER);
        if (registry.OpenKey(regpath::Client, false)) {
            if (savedServer_)
                registry.WriteString("Server", *savedServer_);
            else
                registry.DeleteValue("Server");
        }
    }
    // Each row's texts, followed by its image index as one more column.
    static std::vector<TStrings> Rows(const forms::TListView& list) {
        std::vector<TStrings> rows;
        for (int i = 0; i < list.Count(); ++i) {
            TStrings row = list.Row(i);
            row.push_back(std::to_string(list.ImageIndex(i)));
            rows.push_back(row);
        }
        return rows;
    }
    StandInService service;
    std::optional<std::string> savedServer_;
};

TEST_F(PushWindows, RefreshListsGroupsAndClientsWithTheirStates) {
    TfrmPushTasks form(nullptr, service.Host());
    // The form opens its lists with three requests in a fixed order: groups, then clients, then
    // connections.
    ASSERT_TRUE(form.RefreshClients());
    EXPECT_EQ(form.cboGroupView.Items(), (TStrings{"( All Clients )", "( Only Connected Clients )",
                                                   "( Only Groups )", "Sales", "Support"}));
    EXPECT_EQ(form.cboGroupView.ItemIndex(), 0);
    // Sorted by identifier, the machine's own entry and the second "c1" left out.
    EXPECT_EQ(Rows(form.lstClients), (std::vector<TStrings>{
                                         {"Alpha", "lab", "10.1.2.3", "c1", "0"},
                                         {"", "no name here", "N/A", "c2", "1"},
                                         {"Gamma", "third floor", "entserver.test", "c3", "0"},
                                         {"Sales", "East wing", "", "1", "2"},
                                         {"Support", "Help desk", "", "2", "2"},
                                     }));
    EXPECT_EQ(service.Requests, (std::vector<std::pair<UINT, LPARAM>>{
                                    {ZVM_ENUMERATECLIENTGROUPS, 0}, {ZVM_ENUMCLIENTS, 0}, {ZVM_ENUMCONNECTIONS, 0}}));

    struct ViewCase {
        int view;
        TStrings captions;
        UINT listRequest;
        LPARAM group;
    };
    // Index 1 shows connected clients, index 2 only groups, and index 4, the second group name,
    // asks for group 2's members.
    const ViewCase views[] = {
        {1, {"Alpha", "Gamma"}, ZVM_ENUMCLIENTS, 0},
        {2, {"Sales", "Support"}, ZVM_ENUMCLIENTS, 0},
        // A group shows its members (here the server's answer for group 2) and no groups.
        {4, {"Beta"}, ZVM_ENUMERATEGROUPMEMBERS, 2},
    };
    for (const ViewCase& c : views) {
        service.Requests.clear();
        form.cboGroupView.SetItemIndex(c.view);
        ASSERT_TRUE(form.RefreshClients());
        TStrings captions;
        for (const TStrings& row : Rows(form.lstClients))
            captions.push_back(row[0]);
        EXPECT_EQ(captions, c.captions) << c.view;
        // Every refresh makes three requests, and the middle one is either the client list or the
        // members of the selected group.
        ASSERT_EQ(service.Requests.size(), 3u);
        EXPECT_EQ(service.Requests[1], (std::pair<UINT, LPARAM>{c.listRequest, c.group})) << c.view;
    }
}

TEST_F(PushWindows, ARejectedGroupReplyLeavesNoSelectionAndAllClients) {
    TfrmPushTasks form(nullptr, service.Host());
    // A group is selected before refreshing, but the group reply is then rejected.
    form.cboGroupView.SetItemIndex(3);
    service.Replies[ZVM_ENUMERATECLIENTGROUPS] = {"IDMESSAGE=13", "RESULT=0", "ERRORCODE=5", "1/Sales#"};
    service.MemberReplies.clear();
    ASSERT_TRUE(form.RefreshClients());
    // Only the three fixed views remain and nothing is selected, so the client list is asked for
    // instead of members.
    EXPECT_EQ(form.cboGroupView.Count(), 3);
    EXPECT_EQ(form.cboGroupView.ItemIndex(), -1);
    EXPECT_EQ(form.lstClients.Count(), 3); // every client, the unconnected one too, and no groups
    EXPECT_EQ(service.Requests[1].first, ZVM_ENUMCLIENTS);
}

TEST_F(PushWindows, AReplyLeftFromAnEarlierRequestIsNotTakenForTheNextOne) {
    TfrmPushTasks form(nullptr, service.Host());
    // Both events are auto-reset and are set before any request is made.
    SetEvent(service.reply.get());        // a late reply to a request that had timed out
    SetEvent(service.replyTimeout.get()); // and a time-out that fired as its reply came
    ASSERT_TRUE(form.RefreshClients());
    // All five items come back in both lists, so each request got its own answer rather than the
    // signals left over from before.
    EXPECT_EQ(form.cboGroupView.Count(), 5);
    EXPECT_EQ(form.lstClients.Count(), 5);
}

TEST_F(PushWindows, FailuresShowTheirTextsAndCloseTheWindow) {
    struct Case {
        bool running;
        UINT unanswered;
        std::string caption, text;
        bool closes;
        std::size_t requests;
    };
    // Without the service, no request is made; when the group list times out, it is the only
    // request; when the connection list times out, all three requests have been made.
    const Case cases[] = {
        {false, 0, "Cannot Deploy", "Could not find the Zentrova Task Service.  Cannot deploy tasks.", true, 0},
        {true, ZVM_ENUMERATECLIENTGROUPS, "Cannot Get Groups",
         "Could not get group list: the request timed out.  Check your server settings and that the server is "
         "running, then try again.",
         true, 1},
        {true, ZVM_ENUMCONNECTIONS, "Cannot Get Clients",
         "Could not get machine list: the request timed out.  Check your server settings and that the server is "
         "running, then try again.",
         true, 3},
    };
    for (const Case& c : cases) {
        // SetUp runs again so that the answer erased by the previous case is put back.
        SetUp();
        service.Requests.clear();
        // Erasing the answer makes that request time out at once.
        service.Replies.erase(c.unanswered);
        TfrmPushTasks form(nullptr, service.Host(c.running));
        std::optional<uidriver::MessageBoxInfo> box;
        DriverThread driver([&] {
            box = uidriver::FindMessageBox(c.caption);
            if (box)
                uidriver::AnswerMessageBox(*box, "OK");
        });
        // Each failure shows its box and closes the window, so the modal loop ends with mrCancel.
        EXPECT_EQ(forms::testing::ShowModalAtMost(form), forms::mrCancel) << c.caption;
        ASSERT_TRUE(driver.Join());
        ASSERT_TRUE(box) << c.caption;
        EXPECT_EQ(box->text, c.text);
        EXPECT_EQ(box->icon, static_cast<UINT>(MB_ICONASTERISK));
        EXPECT_EQ(service.Requests.size(), c.requests) << c.caption;
    }
}

TEST_F(PushWindows, DeployNeedsASelectionAndThenStartsAndCloses) {
    TfrmPushTasks form(nullptr, service.Host());
    int started = 0;
    std::vector<ChosenRow> chosen;
    // Counts the starts and records the selection as it was at the moment of the start.
    form.StartDeployment = [&](TfrmPushTasks& window) {
        ++started;
        chosen = window.SelectedClients();
    };
    std::optional<uidriver::MessageBoxInfo> box;
    DriverThread driver([&] {
        HWND window = uidriver::FindForm("TfrmPushTasks", "Deploy Tasks");
        HWND push = uidriver::FindControl(window, "comPush");
        HWND keep = uidriver::FindControl(window, "chkKeepCopy");
        HWND overwrite = uidriver::FindControl(window, "chkOverwrite");
        EXPECT_TRUE(uidriver::IsChecked(uidriver::FindControl(window, "chkRunImmediately")));
        // F5 refreshes: the three requests again.
        EXPECT_TRUE(uidriver::WaitUntil([&] { return service.RequestCount == 3; }));
        uidriver::PressKeyIn(uidriver::FindControl(window, "lstClients"), VK_F5);
        EXPECT_TRUE(uidriver::WaitUntil([&] { return service.RequestCount == 6; }));
        // Overwrite stays disabled until Keep copy is checked.
        EXPECT_FALSE(uidriver::IsEnabled(overwrite));
        uidriver::Click(keep);
        EXPECT_TRUE(uidriver::WaitUntil([&] { return uidriver::IsEnabled(overwrite); }));
        // Pushing with nothing selected raises the "No clients" box and starts nothing.
        uidriver::Click(push);
        box = uidriver::FindMessageBox("No clients");
        if (box)
            uidriver::AnswerMessageBox(*box, "OK");
        HWND list = uidriver::FindControl(window, "lstClients");
        uidriver::ClickListViewItem(list, 0);
        // Selects row 3, the Sales group, together with row 0, Alpha, so two rows are chosen.
        uidriver::ClickListViewItem(list, 3, true);
        uidriver::Click(push);
        // Pushing with a selection starts the deployment once and closes the window.
        EXPECT_TRUE(uidriver::WaitUntilClosed(window));
    });
    forms::testing::ShowModalAtMost(form);
    ASSERT_TRUE(driver.Join());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, "No clients were selected.");
    EXPECT_EQ(started, 1);
    ASSERT_EQ(chosen.size(), 2u);
    // The client row carries its connection address, and the group row, with image 2, carries the
    // group id.
    EXPECT_EQ(chosen[0].Image, 0);
    EXPECT_STREQ(chosen[0].Record.Address, "10.1.2.3");
    EXPECT_EQ(chosen[1].Image, 2);
    EXPECT_STREQ(chosen[1].Record.Id, "1");
}

TEST_F(PushWindows, DoubleClickOnAGroupShowsItsMembers) {
    TfrmPushTasks form(nullptr, service.Host());
    ASSERT_TRUE(form.RefreshClients());
    const int support = form.lstClients.FindCaption("Support");
    ASSERT_GE(support, 0);
    // Support is group 2, whose members are only Beta.
    form.lstClients.SetSelected(support, true);
    form.lsvClientsDblClick();
    EXPECT_EQ(form.cboGroupView.Text(), "Support");
    ASSERT_EQ(form.lstClients.Count(), 1);
    EXPECT_EQ(form.lstClients.ItemText(0), "Beta");
}

TEST_F(PushWindows, GroupMembersPairNamesWithIdentifiers) {
    TfrmPushTasks form(nullptr, service.Host());
    service.MemberReplies[3] = {"IDMESSAGE=38", "RESULT=0", "ERRORCODE=9", "x/Nobody#"};
    TStrings groups{"1", "3", "2"}, ids{"earlier"};
    // The group numbers in groups are replaced by the member names, while the ids are appended
    // after what ids already held; group 3's rejected reply adds nothing.
    form.GetGroupMembers(groups, ids);
    EXPECT_EQ(groups, (TStrings{"Alpha", "Zeta", "Beta"}));
    EXPECT_EQ(ids, (TStrings{"earlier", "c1", "c9", "c2"}));
}

TEST_F(PushWindows, ProgressReachesTheRowsOfOpenStatusWindows) {
    TfrmPushTasks form(nullptr, service.Host());
    // Each new status window takes the next index in StatusWindows, starting at 0.
    TfrmPushStatus& first = form.NewStatusWindow();
    TfrmPushStatus& second = form.NewStatusWindow();
    EXPECT_EQ(first.ListIndex(), 0);
    EXPECT_EQ(second.ListIndex(), 1);
    for (TfrmPushStatus* window : {&first, &second}) {
        window->AddRow("alpha", "Queued...", "Waiting in queue...", QueuedImage);
        window->AddRow("beta", "Queued...", "Waiting in queue...", QueuedImage);
    }
    // Packs window and row into the lParam the way the service's notifications carry them.
    const auto id = [](int window, int row) { return static_cast<std::intptr_t>(EncodeDeployTarget(window, row)); };
    const auto status = [](TfrmPushStatus& w, int row) { return w.lstMachineStatus.ItemText(row, 3); };

    // Before the size is known, progress shows the text without statistics.
    form.HandleDeployMessage(ZVM_DEPLOYPROGRESS, 100, id(1, 1));
    EXPECT_EQ(status(second, 1), "Transferring... (statistics not available)");
    form.HandleDeployMessage(ZVM_DEPLOYSIZE, 2048, id(1, 1));
    EXPECT_EQ(status(second, 1), "Deploy task size is 2048 bytes.");
    // With a size of 2048, 512 bytes shows as 25% and the row takes the transferring image.
    form.HandleDeployMessage(ZVM_DEPLOYPROGRESS, 512, id(1, 1));
    EXPECT_EQ(status(second, 1), "(25%) 512 of 2048 bytes transfered...");
    EXPECT_EQ(second.RowImage(1), TransferringImage);
    form.HandleDeployMessage(ZVM_DEPLOYPROGRESS, 2048, id(1, 1));
    EXPECT_EQ(second.RowImage(1), TransferredImage);
    EXPECT_EQ(status(second, 0), "Waiting in queue..."); // other rows untouched
    EXPECT_EQ(status(first, 1), "Waiting in queue...");
    // The time column has been filled in, because progress reports set the time.
    EXPECT_FALSE(second.lstMachineStatus.ItemText(1, 1).empty());

    // A done code of 1 changes nothing in the row.
    form.HandleDeployMessage(ZVM_DEPLOYUPDONE, 1, id(1, 0));
    EXPECT_EQ(status(second, 0), "Waiting in queue...");
    form.HandleDeployMessage(ZVM_DEPLOYUPDONE, 0, id(1, 0));
    EXPECT_EQ(second.lstMachineStatus.ItemText(0, 2), "Deployed...");
    EXPECT_EQ(status(second, 0).rfind("Deploy complete. (", 0), 0u);
    form.HandleDeployMessage(ZVM_DEPLOYSTATE, 2, id(1, 0));
    EXPECT_EQ(second.lstMachineStatus.ItemText(0, 2), "Running");
    EXPECT_EQ(second.RowImage(0), RunningImage);

    // A text reaches its row; rows and windows that do not exist take none, and the atom goes.
    for (std::intptr_t target : {id(0, 1), id(0, 2), id(7, 0)}) {
        const ATOM atom = GlobalAddAtomA("Task received by beta");
        form.HandleDeployMessage(ZVM_DEPLOYSTATUSTEXT, atom, target);
        EXPECT_EQ(GlobalFindAtomA("Task received by beta"), 0);
    }
    EXPECT_EQ(status(first, 1), "Task received by beta");

    // Close-when-complete closes a window once every row ended; its later reports are ignored.
    first.chkCloseWhenComplete.SetChecked(true);
    // Row 0 is done but row 1 is still queued, so the window stays open.
    form.HandleDeployMessage(ZVM_DEPLOYSTATE, 1, id(0, 0));
    EXPECT_NE((*form.StatusWindows)[0], nullptr);
    // Row 1 failed, so every row has ended; the window closes later through the message loop,
    // which is why the test pumps until its slot turns null.
    form.HandleDeployMessage(ZVM_DEPLOYSTATE, 4, id(0, 1));
    for (int i = 0; i < 2000 && (*form.StatusWindows)[0] != nullptr; ++i)
        testing::PumpApplication(std::chrono::milliseconds(10));
    ASSERT_EQ(form.StatusWindows->size(), 2u);
    EXPECT_EQ((*form.StatusWindows)[0], nullptr);
    const ATOM late = GlobalAddAtomA("late text");
    // A text aimed at the closed window is dropped, and its atom is still deleted.
    form.HandleDeployMessage(ZVM_DEPLOYSTATUSTEXT, late, id(0, 0));
    EXPECT_EQ(GlobalFindAtomA("late text"), 0);
    // A closed window's slot stays null and is never reused, so the next window takes index 2.
    EXPECT_EQ(form.NewStatusWindow().ListIndex(), 2); // the list only grows
    // The remaining windows are closed and the loop is pumped, so that they are gone before the
    // form is destroyed.
    second.Close();
    (*form.StatusWindows)[2]->Close();
    testing::PumpApplication(std::chrono::milliseconds(200));
}

TEST_F(PushWindows, AbortReachesTheServiceWhateverTheWindowShows) {
    TfrmPushTasks form(nullptr, service.Host());
    TfrmPushStatus& status = form.NewStatusWindow();
    // The abort menu handler sends ZVM_ABORTTRANSFER, and the loop pumps until the service window
    // has recorded it.
    status.itmAbortClick();
    for (int i = 0; i < 2000 && service.Requests.empty(); ++i)
        testing::PumpApplication(std::chrono::milliseconds(10));
    ASSERT_EQ(service.Requests.size(), 1u);
    EXPECT_EQ(service.Requests[0].first, ZVM_ABORTTRANSFER);
    status.Close();
    testing::PumpApplication(std::chrono::milliseconds(100));
}

TEST_F(PushWindows, Screenshots) {
    TfrmPushTasks form(nullptr, service.Host());
    // Selects the first row before the window is shown, so the screenshot includes a selection.
    form.lstClients.SetSelected(0, true);
    DriverThread driver([&] {
        HWND window = uidriver::FindForm("TfrmPushTasks", "Deploy Tasks");
        ASSERT_TRUE(window);
        // Waits until all five rows are listed before taking the screenshot, then closes the
        // window by posting WM_CLOSE.
        uidriver::WaitUntil([&] { return uidriver::ListViewCount(uidriver::FindControl(window, "lstClients")) == 5; });
        EXPECT_TRUE(uidriver::SaveScreenshot(window, ScreenshotPath("console_pushtasks.png")));
        PostMessageA(window, WM_CLOSE, 0, 0);
    });
    forms::testing::ShowModalAtMost(form);
    ASSERT_TRUE(driver.Join());

    TfrmPushStatus& status = form.NewStatusWindow();
    // Fills a status window with rows covering each state and image, then takes its screenshot
    // from a driver thread while this thread waits in Join.
    status.SetCaption("Deploying: Backup.  (Started: " + DeployTimeText() + ")");
    status.AddRow("alpha", "Done.", "Task completed.", DoneImage);
    status.AddRow("beta", "Running", "Task is running.", RunningImage);
    status.AddRow("gamma", "Deployed...", "Deploy complete. (" + DeployTimeText() + ")", TransferredImage);
    status.AddRow("delta", "Queued...", "(25%) 512 of 2048 bytes transfered...", TransferringImage);
    status.AddRow("epsilon", "Failed", "Error contacting recipient: connection refused", FailedImage);
    status.Show();
    HWND statusWindow = status.Handle();
    DriverThread shot([&] {
        EXPECT_TRUE(uidriver::SaveScreenshot(statusWindow, ScreenshotPath("console_pushstatus.png")));
    });
    ASSERT_TRUE(shot.Join());
    status.Close();
    testing::PumpApplication(std::chrono::milliseconds(100));
}

} // namespace
} // namespace zv
