// The configuration manager's side of the link to the task service, under Wine: the messages
// the service posts or sends to the main window, the atoms they carry, the shared block and
// its events, the requests to a stand-in service window and the waits for the service.
#include <gtest/gtest.h>

#include <aclapi.h>
#include <commctrl.h>
#include <sddl.h>
#include <shlobj.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "base/atomtext_win32.h"
#include "base/ddeclient_win32.h"
#include "base/fileio.h"
#include "base/textconv.h"
#include "forms/application_win32.h"
#include "settings/mainform_win32.h"
#include "settings/servicelink_win32.h"
#include "settings/tests/fakes.h"
#include "settings/tests/windowtests_win32.h"
#include "base/usersecurity_win32.h"
#include "taskmodel/crc16.h"
#include "taskmodel/zvmessages.h"
#include "uidriver/driver_win32.h"

using namespace zv;
using namespace zvtest;
namespace ui = zv::uidriver;

namespace {

// Runs the work on a thread of its own while this thread handles its messages (and any modal
// loop they open) until it ends.
void DriveWhilePumping(const std::function<void()>& work) {
    // The loop below checks this flag every 10 ms and handles messages between checks, so a modal
    // loop that the work's actions open on this thread keeps running until the work returns.
    bool done = false;
    std::thread driver([&] {
        work();
        done = true;
    });
    while (!done) {
        forms::Application().ProcessMessages();
        Sleep(10);
    }
    // After the join, one more pass handles whatever the work posted just before it ended, so a
    // test sees those effects when this returns.
    driver.join();
    forms::Application().ProcessMessages();
}

// The atoms a test made, with their texts: a number freed by the receiver may soon name
// another atom (window classes are atoms too), so an atom lives while it names its text.
std::map<ATOM, std::string> g_atoms;
// The text is recorded against the number so that AtomAlive can tell the atom still exists from a
// number that was freed and reused.
ATOM NewAtom(const std::string& text) {
    const ATOM atom = GlobalAddAtomA(text.c_str());
    g_atoms[atom] = text;
    return atom;
}
// True only when the atom still has a name and that name equals the recorded text. A freed number
// that is now another atom reads false, and so does a number never made here, whose recorded text
// is empty.
bool AtomAlive(ATOM atom) {
    char buffer[256] = {};
    return GlobalGetAtomNameA(atom, buffer, sizeof buffer) > 0 && g_atoms[atom] == buffer;
}

// A window of the task service's class and caption recording what it is posted, with the
// texts of the atoms it is given (deleted as the service deletes them).
class ServiceStandIn {
public:
    struct Received {
        UINT msg;
        WPARAM wParam;
        std::string text;
    };
    // Registers ServiceWindowClass and creates a small window with ServiceWindowCaption. The
    // object's address goes into GWLP_USERDATA for Proc to find.
    ServiceStandIn() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = ServiceWindowClass;
        RegisterClassA(&wc);
        hwnd_.reset(CreateWindowA(ServiceWindowClass, ServiceWindowCaption, WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                  nullptr, wc.hInstance, nullptr));
        // Messages that arrive during CreateWindowA come before this line, so Proc finds a null
        // pointer for them and hands them to DefWindowProcA.
        SetWindowLongPtrA(hwnd_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    std::vector<Received> messages;
    // Counts the recorded messages with the given number; for example, one remote update among
    // three messages gives 1.
    int Count(UINT msg) const {
        int n = 0;
        for (const auto& m : messages)
            n += m.msg == msg;
        return n;
    }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<ServiceStandIn*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        // Only message numbers from ZVM_BASE through ZVM_RUNTASK are recorded and answered with 0.
        // Run and kill requests carry the task's atom in wParam, and a remote update carries the
        // location's atom in lParam.
        if (self && msg >= ZVM_BASE && msg <= ZVM_RUNTASK) {
            std::string text;
            if (msg == ZVM_RUNTASK || msg == ZVM_KILLTASK)
                text = TakeAtomText(static_cast<ATOM>(wParam));
            if (msg == ZVM_REMOTEUPDATE)
                text = TakeAtomText(static_cast<ATOM>(lParam));
            self->messages.push_back({msg, wParam, text});
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    UniqueWindow hwnd_;
};

// The main window on a task list of two tasks, with every window of other work it drives
// replaced by a recorder.
class ServiceLink : public testing::Test {
protected:
    // Each test gets its own folder, named after the test and emptied first, holding a saved task
    // list of two enabled tasks, Backup then Mail. The in-memory preference store marks its key
    // present and points TaskFile at that list.
    void SetUp() override {
        folder = WorkFile(std::string("link-") + testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // With the trailing backslash, file names can be appended directly, as in folder +
        // "TASKS.ZVD".
        folder += "\\";
        ZVTaskList seed(folder + "TASKS.ZVD");
        for (const char* name : {"Backup", "Mail"}) {
            ZVTask* t = seed.AddTask();
            t->Name = name;
            t->Enabled = true;
        }
        ASSERT_TRUE(seed.SaveTaskFile());
        store = std::make_shared<MemoryPreferenceStore>();
        store->KeyExists = true;
        store->Values["TaskFile"] = {true, 0, folder + "TASKS.ZVD"};
        store->Values["WarnNoZentrova"] = {false, 0, ""};
        store->Values["AlreadyRan"] = {false, 1, ""};
        // The 1 given here is what task error windows need in order to open; one test later sets
        // the preference to false to switch them off.
        store->Values["ShowErrorsDialog"] = {false, 1, ""};
    }
    // The form is closed and destroyed, and its messages are handled before any WM_QUIT left in
    // the queue is drained.
    void TearDown() override {
        if (form)
            form->Close();
        form.reset();
        forms::Application().ProcessMessages();
        // A close request of a test is not for the next one.
        MSG msg;
        while (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }

    // Builds the settings form on the prepared folder and store. A null service makes the form use
    // its real link. The link's windows for other work are replaced by recorders on this fixture:
    // recent texts, counts of stats refreshes, pending log-on lines, and the attempt-logon answer.
    void Open(bool show = true) {
        SettingsEnvironment env;
        env.ProgramFolder = folder;
        env.CommandLine = "Settings.exe";
        env.Store = store;
        env.Service = service;
        form = std::make_unique<TfrmSettings>(std::move(env));
        ASSERT_TRUE(form->Started());
        // Any WM_QUIT that the start-up posted is removed, so that a later message loop does not
        // end at once.
        MSG quit;
        while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        ServiceLinkWindows& w = form->LinkWindows;
        w.AddRecentMessage = [this](const std::string& text) { recent.push_back(text); };
        w.RefreshClientStats = [this] { ++statsRefreshed; };
        // Each report becomes one line. For example, the text "Connected to server" with cancel
        // false and finish true gives "Connected to server -cancel done", while an absent cancel
        // adds nothing.
        w.LogonPending = [this](const std::string& text, std::optional<bool> cancel, bool finish) {
            pending.push_back(text + (cancel ? (*cancel ? " +cancel" : " -cancel") : "") + (finish ? " done" : ""));
        };
        w.IsAttemptLogonSet = [this] { return attemptLogon; };
        // A test passes false to keep the window hidden; the link only acts on messages once the
        // window is shown.
        if (show) {
            form->Show();
            forms::Application().ProcessMessages();
        }
    }
    // Posts to the main window and then handles the queue, so the message's effects are visible
    // when this returns.
    void Post(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
        PostMessageA(form->Handle(), msg, wParam, lParam);
        forms::Application().ProcessMessages();
    }
    // Panel 1 of the status bar is where the link writes service texts.
    std::string Panel() { return form->stbStatusBar.PanelText(1); }

    std::string folder;
    std::shared_ptr<MemoryPreferenceStore> store;
    std::shared_ptr<IServiceLink> service; // the real link unless a test sets one
    std::unique_ptr<TfrmSettings> form;
    std::vector<std::string> recent, pending;
    int statsRefreshed = 0;
    bool attemptLogon = false;
};

// Every visible task error window of this process, by its task name label.
std::vector<HWND> TaskErrorWindowsShown() {
    std::vector<HWND> found;
    // With a null parent, FindWindowExA walks top-level windows of the class, and each call
    // resumes after the window found last. Hidden ones are skipped, so a closed window that still
    // exists is not counted.
    for (HWND w = nullptr; (w = FindWindowExA(nullptr, w, "TfrmTaskError", nullptr)) != nullptr;)
        if (IsWindowVisible(w))
            found.push_back(w);
    return found;
}

} // namespace

TEST_F(ServiceLink, MessagesBeforeTheWindowIsShownAreDroppedWithTheirAtoms) {
    // The window stays hidden here. Every message below, whether posted or sent, must still free
    // its atoms while leaving no trace in the panel, the recorders or error windows.
    Open(false);
    const ATOM status = NewAtom("too early"), line = NewAtom("1|Backup"), error = NewAtom("failed"),
               logon = NewAtom("Attempting"), started = NewAtom("Backup"), sent = NewAtom("sent early");
    Post(ZVM_STATUSTEXT, status, 10);
    Post(ZVM_TASKERROR, line, error);
    Post(ZVM_LOGONSTATUS, 1, logon);
    Post(ZVM_TASKSTART, started, 7);
    SendMessageA(form->Handle(), ZVM_STATUSTEXT, sent, 11);
    for (ATOM atom : {status, line, error, logon, started, sent})
        EXPECT_FALSE(AtomAlive(atom)) << atom;
    // The panel keeps the greeting that the form showed at start-up.
    EXPECT_EQ(Panel(), "Welcome to Zentrova 4");
    EXPECT_TRUE(recent.empty());
    EXPECT_TRUE(pending.empty());
    EXPECT_TRUE(TaskErrorWindowsShown().empty());

    // Once the window is shown, the same kind of message is acted on.
    form->Show();
    Post(ZVM_STATUSTEXT, NewAtom("now shown"), 10);
    EXPECT_EQ(Panel(), "now shown");
    EXPECT_EQ(recent, std::vector<std::string>{"now shown"});
}

TEST_F(ServiceLink, TextsSentOrPostedWhileAMessageBoxRunsItsOwnLoopAreTaken) {
    // A log-on status of 0 opens a message box with the atom's text. The box runs its own loop on
    // this thread while the worker thread below sends and posts.
    Open();
    const ATOM boxText = NewAtom("Your logon needs attention");
    PostMessageA(form->Handle(), ZVM_LOGONSTATUS, 0, boxText);
    ATOM sent = 0, posted = 0;
    LRESULT answer = 0;
    std::string boxShown;
    DriveWhilePumping([&] {
        auto box = ui::FindMessageBox("Zentrova Message", 5000);
        ASSERT_TRUE(box);
        boxShown = box->text;
        // The service's status text is sent (with a time-out), the interpreter's posted.
        sent = NewAtom("sent while the box is open");
        DWORD_PTR result = 0;
        // SendMessageTimeoutA returns nonzero only when the window answered in time, and result
        // then holds the handler's return. The -1 marks a failure or time-out, so the expectation
        // of 1 fails plainly.
        answer = SendMessageTimeoutA(form->Handle(), ZVM_STATUSTEXT, sent, 27, SMTO_NORMAL, 5000, &result)
                     ? static_cast<LRESULT>(result)
                     : -1;
        posted = NewAtom("posted while the box is open");
        PostMessageA(form->Handle(), ZVM_STATUSTEXT, posted, 29);
        // This thread is inside the box's loop, so recent reaches two only if both texts are
        // handled by that loop.
        EXPECT_TRUE(ui::WaitUntil([&] { return recent.size() == 2; }, 5000));
        EXPECT_TRUE(ui::AnswerMessageBox(*box, "OK"));
    });
    EXPECT_EQ(boxShown, "Your logon needs attention");
    EXPECT_EQ(answer, 1) << "the sender learns the text was taken";
    EXPECT_EQ(recent, (std::vector<std::string>{"sent while the box is open", "posted while the box is open"}));
    EXPECT_EQ(Panel(), "posted while the box is open");
    for (ATOM atom : {boxText, sent, posted})
        EXPECT_FALSE(AtomAlive(atom));
    // A box report changes nothing else.
    EXPECT_FALSE(form->Connected);
    EXPECT_TRUE(pending.empty());
    EXPECT_TRUE(form->imgConnectStatus.Visible());
}

// Counts the texts written to a status bar's panels.
LRESULT CALLBACK CountPanelWrites(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    // The int counter's address comes in as the subclass data. Every message is still passed on,
    // so the panel shows the text as usual.
    if (msg == SB_SETTEXTA || msg == SB_SETTEXTW)
        ++*reinterpret_cast<int*>(data);
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

TEST_F(ServiceLink, StatusTextsWaitingTogetherAreAllKeptAndTakenAHundredAtATime) {
    Open();
    // A thousand runs starting and ending post two texts each, faster than they are shown: those
    // waiting are taken together, a hundred at a time, so the loop still comes round to other
    // messages between.
    const struct {
        int posted;
        int panelWrites;
    } cases[] = {{40, 1}, {250, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.posted);
        recent.clear();
        int panelWrites = 0;
        // The subclass uses id 1 and is removed after the batch, so the counter's address is not
        // used once this loop pass ends.
        ASSERT_TRUE(SetWindowSubclass(form->stbStatusBar.Handle(), CountPanelWrites, 1,
                                      reinterpret_cast<DWORD_PTR>(&panelWrites)));
        std::vector<std::string> texts;
        std::vector<ATOM> atoms;
        for (int i = 0; i < c.posted; ++i) {
            // Even i gives a start text and odd i an end text, both numbered i / 2. For example, i
            // = 3 gives "Task ended: Due 1".
            texts.push_back((i % 2 ? "Task ended: Due " : "Task started: Due ") + std::to_string(i / 2));
            atoms.push_back(NewAtom(texts.back()));
            PostMessageA(form->Handle(), ZVM_STATUSTEXT, atoms.back(), static_cast<LPARAM>(texts.back().size()));
        }
        // One pass handles everything that is queued, which is why the texts wait together.
        forms::Application().ProcessMessages();
        RemoveWindowSubclass(form->stbStatusBar.Handle(), CountPanelWrites, 1);
        EXPECT_EQ(recent, texts) << "every text, in the order it came";
        EXPECT_EQ(Panel(), texts.back());
        EXPECT_EQ(panelWrites, c.panelWrites);
        for (ATOM atom : atoms)
            EXPECT_FALSE(AtomAlive(atom));
    }
}

TEST_F(ServiceLink, LogonStatusReportsDriveTheIconThePanelAndTheProgressWindow) {
    Open();
    // Each step gives the status, the text the service sends, and the expected connected flag,
    // icon hint and pending line. Status 4 only reports a text: it keeps the earlier connected
    // state and hint, and does not refresh the stats.
    struct Step {
        WPARAM status;
        const char* text;
        bool connected;
        const char* hint;
        const char* pending;
    } steps[] = {
        {1, "Attempting logon...", false, "Attempting logon...", "Attempting logon... +cancel"},
        {2, "Connected to server", true, "Connected to server", "Connected to server -cancel done"},
        {4, "Still here", true, "Connected to server", "Still here"},
        {3, "Logged out of server.", false, "Logged out of server.", "Logged out of server. -cancel done"},
    };
    int refreshes = 0;
    for (const Step& s : steps) {
        const ATOM atom = NewAtom(s.text);
        Post(ZVM_LOGONSTATUS, s.status, atom);
        EXPECT_FALSE(AtomAlive(atom)) << s.text;
        EXPECT_EQ(Panel(), s.text);
        EXPECT_EQ(form->Connected, s.connected) << s.text;
        EXPECT_EQ(form->imgConnectStatus.Hint(), s.hint) << s.text;
        ASSERT_FALSE(pending.empty());
        EXPECT_EQ(pending.back(), s.pending);
        // The stats refresh is expected once for each step except status 4, so after the four
        // steps the count is 3.
        refreshes += s.status != 4;
        EXPECT_EQ(statsRefreshed, refreshes) << s.text;
        if (s.status == 2) {
            // Only the connected report stamps the connect time.
            EXPECT_GT(form->ConnectTime, 0.0);
        }
    }
    // Without a text the report uses an empty one and the icon its own hint.
    Post(ZVM_LOGONSTATUS, 1, 0);
    EXPECT_EQ(form->imgConnectStatus.Hint(), "Attempting connection...");

    // The online state: on always counts; off only while log-on is configured.
    Post(ZVM_ONLINESTATE, 1);
    EXPECT_TRUE(form->Connected);
    // Off is ignored here because IsAttemptLogonSet answers false, so the state stays connected.
    Post(ZVM_ONLINESTATE, 0);
    EXPECT_TRUE(form->Connected);
    attemptLogon = true;
    Post(ZVM_ONLINESTATE, 0);
    EXPECT_FALSE(form->Connected);
    EXPECT_EQ(form->imgConnectStatus.Hint(), "Not Connected");
}

TEST_F(ServiceLink, EachTaskHasOneErrorWindowShowingItsLatestError) {
    Open();
    // Each error posts a "line|task" atom in wParam and the error text's atom in lParam. Both must
    // be freed once the message is handled.
    const auto error = [&](const std::string& line, const std::string& text) {
        const ATOM a = NewAtom(line), b = NewAtom(text);
        Post(ZVM_TASKERROR, a, b);
        EXPECT_FALSE(AtomAlive(a) || AtomAlive(b)) << text;
    };
    for (int i = 1; i <= 5; ++i)
        error(std::to_string(i) + "|Backup", "Backup failed " + std::to_string(i));
    error("2|Mail", "Mail failed");
    std::vector<HWND> shown = TaskErrorWindowsShown();
    ASSERT_EQ(shown.size(), 2u);
    HWND backup = nullptr;
    for (HWND w : shown)
        if (ui::GetText(ui::FindControl(w, "lblTaskName")) == "Backup")
            backup = w;
    ASSERT_TRUE(backup);
    EXPECT_EQ(ui::GetText(ui::FindControl(backup, "lblLineNo")), "5");
    EXPECT_EQ(ui::GetText(ui::FindControl(backup, "lblError")), "Backup failed 5");

    // Closed, the task's next error opens a window again.
    PostMessageA(backup, WM_CLOSE, 0, 0);
    forms::Application().ProcessMessages();
    EXPECT_EQ(TaskErrorWindowsShown().size(), 1u);
    error("9|Backup", "again");
    EXPECT_EQ(TaskErrorWindowsShown().size(), 2u);
    for (HWND w : TaskErrorWindowsShown())
        PostMessageA(w, WM_CLOSE, 0, 0);
    forms::Application().ProcessMessages();

    // Switched off: the atoms are still taken, no window opens.
    form->Preferences->ShowErrorsDialog = false;
    error("1|Mail", "not shown");
    EXPECT_TRUE(TaskErrorWindowsShown().empty());
}

TEST_F(ServiceLink, TheSharedBlockAndItsEventsAreTheUsersAndTheSystemsOnly) {
    Open();
    ASSERT_TRUE(form->EntMapFile);
    ASSERT_TRUE(form->EntMapView && form->EntMapView2);
    // Both views address the one block the service reads.
    std::strcpy(form->EntMapView, "USER=someone");
    EXPECT_STREQ(form->EntMapView2, "USER=someone");
    UniqueHandle opened(OpenFileMappingA(FILE_MAP_READ, FALSE, "ZVEntMapFile"));
    ASSERT_TRUE(opened) << "the same user opens it by name";

    const std::string sid = CurrentUserSid();
    ASSERT_FALSE(sid.empty());
    // Returns the DACL of a kernel object as SDDL text. Failures return marker words instead of
    // SIDs, so they fail the checks below. A null DACL is reported apart, because it grants access
    // to everyone.
    const auto dacl = [](HANDLE object) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        PACL list = nullptr;
        if (GetSecurityInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list, nullptr,
                            &descriptor) != ERROR_SUCCESS)
            return std::string("unreadable");
        // The descriptor that GetSecurityInfo returns is LocalAlloc memory that also holds the
        // list, so it is freed only when this lambda returns.
        UniqueLocalMemory<PSECURITY_DESCRIPTOR> owned(descriptor);
        if (!list)
            return std::string("null access list");
        UniqueLocalMemory<char*> text;
        if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1,
                                                                  DACL_SECURITY_INFORMATION, text.put(), nullptr))
            return std::string("unconvertible");
        return std::string(text.get());
    };
    // Opening by name with only SYNCHRONIZE shows the event exists under that name for this user.
    UniqueHandle event(OpenEventA(SYNCHRONIZE, FALSE, "ZV_NetworkWaitEvent"));
    ASSERT_TRUE(event);
    // Each ACE in SDDL ends with its trustee, so ";SY)" is an entry for LocalSystem. ";WD)" would
    // be one for Everyone and ";AN)" one for anonymous logons.
    for (HANDLE object :
         {form->EntMapFile.get(), form->EntMapFile2.get(), form->NetworkWaitEvent.get(), form->TimerEvent.get()}) {
        const std::string text = dacl(object);
        EXPECT_NE(text.find(sid), std::string::npos) << text;
        EXPECT_NE(text.find(";SY)"), std::string::npos) << text;
        EXPECT_EQ(text.find(";WD)"), std::string::npos) << "no entry for everyone: " << text;
        EXPECT_EQ(text.find(";AN)"), std::string::npos) << text;
    }
}

TEST_F(ServiceLink, RepliesSetTheirEventsOnlyWhileTheBlockExists) {
    Open();
    // The four enumeration replies set the reply event; the deploy authorization messages set the
    // network wait event.
    struct Case {
        UINT reply;
        bool network; // ZV_NetworkWaitEvent, else the unnamed reply event
    } cases[] = {{ZVM_ENUMCLIENTSREPLY, false},           {ZVM_ENUMCONNECTIONSREPLY, false},
                 {ZVM_ENUMERATECLIENTGROUPSREPLY, false}, {ZVM_ENUMERATEGROUPMEMBERSREPLY, false},
                 {ZVM_AUTHORIZEDEPLOYREPLY, true},        {ZVM_AUTHORIZEDEPLOY, true}};
    // A zero wait only polls the event and does not block.
    const auto signalled = [](const UniqueHandle& event) {
        return WaitForSingleObject(event.get(), 0) == WAIT_OBJECT_0;
    };
    for (const Case& c : cases) {
        Post(c.reply);
        EXPECT_EQ(signalled(form->NetworkWaitEvent), c.network) << c.reply;
        EXPECT_EQ(signalled(form->ReplyEvent), !c.network) << c.reply;
    }
    // Once the block is unmapped, all three handles are null, and the same replies must set
    // neither event.
    form->EnMapFileMemory();
    EXPECT_FALSE(form->EntMapFile || form->EntMapView || form->EntMapView2);
    for (const Case& c : cases)
        Post(c.reply);
    EXPECT_FALSE(signalled(form->NetworkWaitEvent));
    EXPECT_FALSE(signalled(form->ReplyEvent));
    // The deploy messages without a deploy window are taken and their text freed.
    const ATOM text = NewAtom("Sending...");
    // This lParam is a request id rather than an atom; only the wParam atom is freed.
    Post(ZVM_DEPLOYSTATUSTEXT, text, 0x00010002);
    EXPECT_FALSE(AtomAlive(text));
}

TEST_F(ServiceLink, WaitingForTheServiceToStartKeepsTheWindowAnswering) {
    // No service program in the folder: the start brings no window, the wait runs its bound.
    service = std::make_shared<SettingsServiceLink>(folder);
    Open();
    PostMessageA(form->Handle(), ZVM_STATUSTEXT, NewAtom("arrived during the wait"), 24);
    const DWORD start = GetTickCount();
    EXPECT_FALSE(form->Service().StartService(1500, true));
    const DWORD waited = GetTickCount() - start;
    // A start bound of 1500 ms, checked with a lower margin of 100 ms and a generous upper bound
    // for a slow machine.
    EXPECT_GE(waited, 1400u);
    EXPECT_LT(waited, 5000u);
    // The status text posted before the start is shown only if messages were handled during the
    // wait.
    EXPECT_EQ(Panel(), "arrived during the wait") << "handled while the start was waited for";
}

TEST_F(ServiceLink, NetUpdateAsksToStartTheServiceAndSendsTheChosenSource) {
    service = std::make_shared<SettingsServiceLink>(folder);
    Open();
    RemoteUpdateOptionsStruct options;
    options.UseNetworkPath = true;
    // The flags travel in wParam, and the location as an atom in lParam.
    options.Flags = 5;
    options.Location = "\\\\server\\zentrova\\setup";
    form->LinkWindows.RemoteUpdateOptions = [&] { return std::optional<RemoteUpdateOptionsStruct>(options); };
    // Without the service: declined at the question, nothing is sent.
    std::string asked;
    // The click blocks this thread in the question box. The other thread finds the box and answers
    // No, which lets the click return.
    std::thread answer([&] {
        auto box = ui::FindMessageBox("Cannot Start Remote Update", 5000);
        ASSERT_TRUE(box);
        asked = box->text;
        EXPECT_TRUE(ui::AnswerMessageBox(*box, "No"));
    });
    form->itmRemoteUpdateClick();
    answer.join();
    EXPECT_EQ(asked, "The Zentrova Task Service must be running for the Remote Update to function.  Would you "
                     "like to start the Zentrova Task Service now?");

    ServiceStandIn standIn;
    form->itmRemoteUpdateClick();
    forms::Application().ProcessMessages();
    ASSERT_EQ(standIn.Count(ZVM_REMOTEUPDATE), 1);
    EXPECT_EQ(standIn.messages.back().wParam, 5u);
    EXPECT_EQ(standIn.messages.back().text, "\\\\server\\zentrova\\setup");
    // A location no atom can carry whole is not cut short: nothing is sent.
    options.Location = std::string(300, 'x');
    form->itmRemoteUpdateClick();
    EXPECT_EQ(standIn.Count(ZVM_REMOTEUPDATE), 1);
}

TEST_F(ServiceLink, RunStartsTheAbsentServiceFirstAndSendsOnlyWhenItCame) {
    auto fake = std::make_shared<FakeLink>();
    service = fake;
    Open();
    form->lstProcesses.ClearSelection();
    // Both tasks are selected, so two run requests are expected once the service is there.
    form->lstProcesses.SetSelected(0, true);
    form->lstProcesses.SetSelected(1, true);
    // FakeLink records each request as text. With running false, only the start attempt is
    // recorded.
    form->RunOrStopSelectedTasks();
    EXPECT_EQ(fake->requests, std::vector<std::string>{"start"}) << "no window came: nothing sent";
    fake->running = true;
    fake->requests.clear();
    form->RunOrStopSelectedTasks();
    EXPECT_EQ(fake->requests, (std::vector<std::string>{"run Backup", "run Mail"})) << "in list order";

    // End task goes through the service's DDE topic, only while the service is there.
    fake->requests.clear();
    form->lstProcesses.ClearSelection();
    form->lstProcesses.SetSelected(1, true);
    // Mail alone is selected. The first end request goes through because the fake is running; the
    // second, made after running is switched off, must record nothing.
    form->mnuEndTaskClick();
    fake->running = false;
    form->mnuEndTaskClick();
    EXPECT_EQ(fake->requests, std::vector<std::string>{"end Mail"});
}

TEST_F(ServiceLink, AMessageMacroThatMentionsShutdownOnlyShowsItsText) {
    Open();
    // Any earlier WM_QUIT is drained, so that the check below sees only one that the macro itself
    // posted.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    // The MESSAGE line is shown even though its text contains SHUTDOWN, and the separate SHUTDOWN
    // line must not post WM_QUIT.
    form->SystemExecuteMacro({"MESSAGE: server SHUTDOWN at 5", "SHUTDOWN"});
    EXPECT_EQ(Panel(), "server SHUTDOWN at 5");
    EXPECT_EQ(recent, std::vector<std::string>{"server SHUTDOWN at 5"});
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) << "Settings was told to end";
    // An edit macro without a name asks nothing (a question box would hang this call).
    form->SystemExecuteMacro({"[[EDIT]]"});
    // A TASKSTART with no name also changes nothing, so the panel keeps the earlier text.
    form->SystemExecuteMacro({"TASKSTART: "});
    EXPECT_EQ(Panel(), "server SHUTDOWN at 5");
}

namespace {
// Builds HDROP memory: a DROPFILES header, then each path ending in NUL, then one more NUL to end
// the list. For example, {"a", "b"} puts "a\0b\0\0", six bytes, after the header. GMEM_ZEROINIT
// leaves fWide at zero, so the names are read as ANSI.
HGLOBAL DropOf(const std::vector<std::string>& paths) {
    std::string names;
    for (const auto& p : paths)
        names += p + '\0';
    names += '\0';
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + names.size());
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(), names.size());
    GlobalUnlock(memory);
    return memory;
}

// A task's text without its last line, after a "comment" line, is the body. The header names
// format 4 and the CRC16 of that body, so the file passes the reader's check.
std::string SingleTaskFileText(const std::string& name) {
    ZVTask task;
    task.Name = name;
    task.Enabled = true;
    std::string coded;
    task.AppendText(coded, true);
    TStrings lines = SplitLines(coded);
    lines.pop_back(); // the deployable count is not in a single-task file
    const std::string body = "comment\r\n" + JoinLines(lines);
    return "__ZVTTSK__4_" + std::to_string(Crc16OfText(body)) + "_0_\r\n" + body;
}
} // namespace

TEST_F(ServiceLink, FilesDroppedOnAnOpenPropertiesDialogBecomeDeployablesOrImportedTasks) {
    Open();
    forms::TFormStyle style;
    style.className = "TestOtherWindow";
    style.caption = "Other";
    forms::TForm other(nullptr, style);
    other.Show();
    // The drops come from another window (the dialog closed gives our window the focus back).
    const auto dropFromOther = [&](const std::vector<std::string>& files) {
        SetActiveWindow(other.Handle());
        ASSERT_NE(GetActiveWindow(), form->Handle());
        PostMessageA(form->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(files)), 0);
    };

    // The properties dialog is reported open on its deployables page, and the rows it would add
    // are collected into added.
    PropertiesDialogState state = PropertiesDialogState::DeployablesPage;
    std::vector<DeployableRow> added;
    form->LinkWindows.PropertiesState = [&] { return state; };
    form->LinkWindows.AddDeployables = [&](const std::vector<DeployableRow>& rows) {
        added.insert(added.end(), rows.begin(), rows.end());
    };
    const std::string a = folder + "a.txt", b = folder + "b.txt";
    std::string proposed;
    // Each drop opens the input box on this thread, and the driver thread fills it in and presses
    // the given button. The proposed folder is read before the typed text replaces it.
    const auto drop = [&](const char* button, const std::string& typed) {
        dropFromOther({a, b});
        DriveWhilePumping([&] {
            HWND box = ui::FindForm("TInputQuery", "Add Deployables", 5000);
            ASSERT_TRUE(box);
            EXPECT_EQ(ui::GetText(ui::FindControl(box, "lblPrompt")), "Enter the remote path for these deployables");
            HWND edit = ui::FindControl(box, "edtValue");
            proposed = ui::GetText(edit);
            if (std::string(button) == "comOK") {
                // A screenshot is saved only on the OK pass, showing the box with the folder it
                // proposed.
                EXPECT_TRUE(ui::SaveScreenshot(box, ShotPath("settings-add-deployables")));
            }
            ui::SetText(edit, typed);
            ui::Click(ui::FindControl(box, button));
            EXPECT_TRUE(ui::WaitUntilClosed(box));
        });
    };
    drop("comCancel", "ignored");
    // Both files are in the test folder, so the proposed remote folder is that folder with its
    // trailing backslash.
    EXPECT_EQ(proposed, folder);
    EXPECT_TRUE(added.empty()) << "cancelled";
    // Each row gets the file name, its local path, and the entered folder joined with the name.
    drop("comOK", "%ZVPROGDIR%\\data");
    EXPECT_EQ(added, (std::vector<DeployableRow>{{"a.txt", a, "%ZVPROGDIR%\\data\\a.txt"},
                                                 {"b.txt", b, "%ZVPROGDIR%\\data\\b.txt"}}));

    // On another page a single-task file is imported; a package is not.
    state = PropertiesDialogState::OtherPage;
    const std::string single = folder + "single.zvt";
    ASSERT_TRUE(WriteFileReplacing(single, SingleTaskFileText("Dropped single")));
    // On another page, the single-task file is imported as a task named "Dropped single", and
    // a.txt with it.
    dropFromOther({single, a});
    forms::Application().ProcessMessages();
    EXPECT_GE(form->lstProcesses.FindCaption("Dropped single"), 0);
    EXPECT_TRUE(form->GlobalTaskList.FindTask("Dropped single"));

    // A hidden dialog takes nothing.
    state = PropertiesDialogState::Hidden;
    const int before = form->lstProcesses.Count();
    // With the dialog hidden, the drop is ignored and the task list keeps its count.
    dropFromOther({single});
    forms::Application().ProcessMessages();
    EXPECT_EQ(form->lstProcesses.Count(), before);
}
