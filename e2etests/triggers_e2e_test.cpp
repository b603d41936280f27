// The service's event and window triggers, tray icon, own windows, end of the session and
// command line, with the real Zentrova.exe and ZVNT.dll started from a folder of their own.
// Input goes in through SendInput; the hook library and the system hot keys see it as typed.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "base/fileio.h"
#include "base/textconv.h"
#include "base/registrypaths.h"
#include "testsupport/input_win32.h"
#include "testsupport/servicefixture_win32.h"
#include "testsupport/servicesetup_win32.h"
#include "testsupport/standinwindow_win32.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"
#include "uidriver/driver_win32.h"
#include "uidriver/png.h"

using namespace zv;
using namespace zvtest;

namespace {

constexpr const char* WatchedTitle = "Zentrova E2E Watched Window";

void SendKeys(const std::vector<WORD>& modifiers, WORD key) { zv::testing::SendChord(modifiers, key); }

void TypeLetters(const std::string& letters) {
    for (char c : letters) {
        SendKeys({}, static_cast<WORD>(VkKeyScanA(c) & 0xFF));
        Pump(30);
    }
}

using TestWindow = zv::testing::PlainWindow;

struct FindByClass {
    DWORD Pid;
    const char* Class;
    HWND Found = nullptr;
};
BOOL CALLBACK MatchClassInProcess(HWND hwnd, LPARAM param) {
    auto* find = reinterpret_cast<FindByClass*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char name[64] = {};
    GetClassNameA(hwnd, name, sizeof name);
    if (pid == find->Pid && std::string(name) == find->Class) {
        find->Found = hwnd;
        return FALSE;
    }
    return TRUE;
}

bool CaptureScreen(const RECT& r, const std::string& pngPath) { return uidriver::SaveScreenArea(r, pngPath).ok(); }

// The tip that the shell shows for the tray icon under the mouse: the mouse is moved onto
// each icon of Wine's tray window in turn and the tip window's text read.
struct TipSearch {
    std::string Text;
};
BOOL CALLBACK ReadTip(HWND h, LPARAM param) {
    char cls[64] = {};
    GetClassNameA(h, cls, sizeof cls);
    if (std::string(cls) != "tooltips_class32" || !IsWindowVisible(h))
        return TRUE;
    char text[128] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(h, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 1000, &copied);
    if (text[0])
        reinterpret_cast<TipSearch*>(param)->Text = text;
    return TRUE;
}
BOOL CALLBACK CollectTrayIcons(HWND h, LPARAM param) {
    char cls[64] = {};
    GetClassNameA(h, cls, sizeof cls);
    if (std::string(cls).find("tray_icon") != std::string::npos)
        reinterpret_cast<std::vector<HWND>*>(param)->push_back(h);
    return TRUE;
}
std::string TrayTipOnce() {
    HWND trayWindow = FindWindowA(nullptr, "Wine System Tray");
    std::vector<HWND> icons;
    if (trayWindow)
        EnumChildWindows(trayWindow, CollectTrayIcons, reinterpret_cast<LPARAM>(&icons));
    for (HWND icon : icons) {
        RECT r{};
        GetWindowRect(icon, &r);
        SetCursorPos(0, 0);
        Pump(200);
        for (int step = 0; step < 3; ++step) {
            SetCursorPos((r.left + r.right) / 2 + step, (r.top + r.bottom) / 2);
            INPUT in = {};
            in.type = INPUT_MOUSE;
            in.mi.dwFlags = MOUSEEVENTF_MOVE;
            SendInput(1, &in, sizeof in);
            Pump(100);
        }
        TipSearch tip;
        WaitUntil(
            [&] {
                EnumWindows(ReadTip, reinterpret_cast<LPARAM>(&tip));
                return !tip.Text.empty();
            },
            2000);
        if (!tip.Text.empty())
            return tip.Text;
    }
    return {};
}

// Tries until the expected tip shows (the shell adds and changes icons in its own time).
std::string TrayTipUnderMouse(const std::string& expected) {
    std::string tip;
    WaitUntil([&] { return (tip = TrayTipOnce()) == expected; }, 15000);
    return tip;
}

std::string BuildFolder() {
    // Screenshots go beside the test's work folder, in the build tree.
    return std::string(ZV_TEST_WORK_DIR) + "\\..";
}

class TriggersE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::string(ZV_TEST_WORK_DIR) + "\\" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        CreateDirectoryA(folder.c_str(), nullptr);
        for (const char* name : {"TASKS.ZVD", "~TASKS.ZVD", "Zentrova.log", "SETTINGS.EXE"})
            (void)DeleteFileIfExists(Path(name));
        ASSERT_TRUE(CopyProgram("Zentrova.exe", folder));
        ASSERT_TRUE(CopyProgram("ZVNT.dll", folder));
        uidriver::PrepareWineWindows("Zentrova.exe"); // its windows with their title bars
    }
    void TearDown() override { service.Stop(); }

    std::string Path(const std::string& name) const { return folder + "\\" + name; }

    ZVTask& Add(ZVTaskList& list, const std::string& name, int32_t triggers) {
        ZVTask* t = list.AddTask();
        t->Name = name;
        t->Enabled = true;
        t->TriggerFlags = triggers;
        t->Steps = {"REM: \"" + name + "\""};
        t->StepCount = 1;
        return *t;
    }

    void WriteTasks(const std::function<void(ZVTaskList&)>& fill) {
        ZVTaskList list(Path("TASKS.ZVD"));
        fill(list);
        ASSERT_TRUE(list.SaveTaskFile().ok());
    }

    void StartService(const NumberValues& numbers = {}) {
        std::string failure;
        window = StartAnnouncedService(service, settings, folder, folder, failure, {}, numbers);
        ASSERT_NE(window, nullptr) << failure;
    }

    bool WaitRuns(const std::string& name, int count, DWORD timeoutMs = 8000) {
        return WaitUntil([&] { return settings.Count(ZVM_TASKSTART, name) >= count; }, timeoutMs);
    }
    int Runs(const std::string& name) const { return settings.Count(ZVM_TASKSTART, name); }

    // Asks the service to let the session end until it consents (once its log-off tasks have
    // ended), then stops it before its runner asks the system to end this test's session.
    bool ConsentsThenStops() {
        const bool consented = WaitUntil(
            [&] {
                DWORD_PTR a = 0;
                return SendMessageTimeoutA(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 2000,
                                           &a) &&
                       a == 1;
            },
            15000);
        TerminateProcess(service.Process(), 1);
        return consented;
    }

    HWND ServiceWindowOfClass(const char* className) {
        FindByClass find{GetProcessId(service.Process()), className};
        EnumWindows(MatchClassInProcess, reinterpret_cast<LPARAM>(&find));
        return find.Found;
    }

    std::string folder;
    SettingsStandIn settings;
    ServiceProcess service;
    HWND window = nullptr;
};

} // namespace

TEST_F(TriggersE2E, HotKeyTypedTextAndWindowStartTheirTasksUntilProcessingStops) {
    WriteTasks([&](ZVTaskList& list) {
        Add(list, "HotKeyTask", tfHotKey).HotKey = "%^f9";
        Add(list, "TypedTask", tfAutoKeys).AutoKeys = "qzx";
        Add(list, "WindowTask", tfWindow).WindowTitle = WatchedTitle;
    });
    StartService();
    TestWindow typing("Zentrova E2E typing");

    SendKeys({VK_CONTROL, VK_MENU}, VK_F9);
    EXPECT_TRUE(WaitRuns("HotKeyTask", 1));

    TypeLetters("aqz");
    Pump(500);
    EXPECT_EQ(Runs("TypedTask"), 0);
    TypeLetters("x");
    EXPECT_TRUE(WaitRuns("TypedTask", 1));

    {
        TestWindow watched(WatchedTitle);
        EXPECT_TRUE(WaitRuns("WindowTask", 1));
        Pump(2000); // the window stays open: no second run
        EXPECT_EQ(Runs("WindowTask"), 1);
    }

    PostMessageA(window, ZVM_STOPPROCESSING, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return settings.Has(ZVM_PROCESSINGOFF); }, 5000));
    typing.Show();
    SendKeys({VK_CONTROL, VK_MENU}, VK_F9);
    TypeLetters("qzx");
    TestWindow watchedAgain(WatchedTitle);
    Pump(2500);
    EXPECT_EQ(Runs("HotKeyTask"), 1);
    EXPECT_EQ(Runs("TypedTask"), 1);
    EXPECT_EQ(Runs("WindowTask"), 1);

    // On again: the window that is still open is new to the trigger's memory only if it was
    // never seen; this one was never seen while processing was off, so it runs now.
    PostMessageA(window, ZVM_STARTPROCESSING, 0, 0);
    EXPECT_TRUE(WaitRuns("WindowTask", 2));
    // The run's end makes the service reload its list, which registers the hot keys anew: a
    // key pressed in between would find none.
    Pump(1500);
    SendKeys({VK_CONTROL, VK_MENU}, VK_F9);
    EXPECT_TRUE(WaitRuns("HotKeyTask", 2));
}

TEST_F(TriggersE2E, AnotherRunEndingWhileATextIsHalfTypedLeavesTheTypedPartCounted) {
    // A run's end asks the service to reload its list. While the list and its file are as they
    // were, nothing is re-armed: the text typed so far still counts.
    WriteTasks([&](ZVTaskList& list) {
        Add(list, "TypedTask", tfAutoKeys).AutoKeys = "qzx";
        Add(list, "Other", 0);
    });
    StartService();
    TestWindow typing("Zentrova E2E typing");
    TypeLetters("qz");
    const std::string other = "Other";
    PostMessageA(window, ZVM_RUNTASK, GlobalAddAtomA(other.c_str()), static_cast<LPARAM>(other.size() + 1));
    ASSERT_TRUE(WaitUntil([&] { return settings.Count(ZVM_TASKEND) >= 1; }, 8000));
    // Posted after the run's own messages to the service, so answered once they were handled.
    PostMessageA(window, ZVM_QUERYENABLED, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return settings.Has(ZVM_ENABLEDSTATE); }, 5000));
    typing.Show();
    TypeLetters("x");
    EXPECT_TRUE(WaitRuns("TypedTask", 1));
}

TEST_F(TriggersE2E, SystemBroadcastsRunTheirTasksAlsoWithProcessingOff) {
    WriteTasks([&](ZVTaskList& list) {
        Add(list, "TimeTask", tfSystemEvents).EventFlags = efTimeChange;
        Add(list, "SaverTask", tfSystemEvents).EventFlags = efScreenSaver;
    });
    StartService({{"Processing", 0}});
    ASSERT_TRUE(WaitUntil([&] { return settings.Has(ZVM_PROCESSINGOFF); }, 5000));
    SendMessageTimeoutA(window, WM_TIMECHANGE, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
    EXPECT_TRUE(WaitRuns("TimeTask", 1));
    // The screen-saver notice is one of the messages that stop with processing.
    PostMessageA(window, ZVM_SCREENSAVER, 0, 0);
    Pump(1500);
    EXPECT_EQ(Runs("SaverTask"), 0);
    PostMessageA(window, ZVM_STARTPROCESSING, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return settings.Has(ZVM_PROCESSINGON); }, 5000));
    PostMessageA(window, ZVM_SCREENSAVER, 0, 0);
    EXPECT_TRUE(WaitRuns("SaverTask", 1));
}

TEST_F(TriggersE2E, IdleTaskRunsAfterItsPeriodAndActivityRestartsTheCountdown) {
    WriteTasks([&](ZVTaskList& list) { Add(list, "IdleTask", tfIdle).IdleMinutes = 1; });
    StartService();
    const DWORD start = GetTickCount();
    // Activity at 40 s restarts the one-minute countdown: no run before 100 s.
    Pump(40000);
    PostMessageA(window, ZVM_HOOKACTIVITY, 0, 0);
    Pump(50000);
    EXPECT_EQ(Runs("IdleTask"), 0);
    EXPECT_TRUE(WaitRuns("IdleTask", 1, 25000));
    EXPECT_GE(GetTickCount() - start, 95000u);
}

TEST_F(TriggersE2E, TrayIconShowsItsMenuWhoseItemsWork) {
    WriteTasks([&](ZVTaskList& list) { Add(list, "Nothing", 0); });
    ASSERT_TRUE(WriteFileReplacing(Path("SETTINGS.EXE"), "MZ"));
    StartService({{"ShowTrayIcon", 1}});
    HWND tray = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (tray = ServiceWindowOfClass("TTrayCompWindow")) != nullptr; }, 5000));
    EXPECT_EQ(TrayTipUnderMouse("Zentrova (Enabled)"), "Zentrova (Enabled)");

    PostMessageA(tray, ZVM_TRAYCALLBACK, 0, WM_RBUTTONDOWN);
    HWND menu = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (menu = ServiceWindowOfClass("#32768")) != nullptr && IsWindowVisible(menu); },
                          5000));
    Pump(500);
    RECT r{};
    GetWindowRect(menu, &r);
    EXPECT_TRUE(CaptureScreen(r, BuildFolder() + "\\tray-menu.png"));
    // "&Enable Automated Processing" by its access key: processing goes off.
    PostMessageA(menu, WM_CHAR, 'e', 0);
    EXPECT_TRUE(WaitUntil([&] { return settings.Has(ZVM_PROCESSINGOFF); }, 5000));
    EXPECT_TRUE(WaitUntil([&] { return ServiceWindowOfClass("#32768") == nullptr || !IsWindowVisible(menu); }, 5000));
    EXPECT_EQ(TrayTipUnderMouse("Zentrova (Disabled)"), "Zentrova (Disabled)");
    if (HWND trayWindow = FindWindowA(nullptr, "Wine System Tray")) {
        RECT all{};
        GetWindowRect(trayWindow, &all);
        EXPECT_TRUE(CaptureScreen(all, BuildFolder() + "\\tray-icon.png"));
    }

    // Exit from the menu: the warning is asked; Yes ends the service.
    PostMessageA(tray, ZVM_TRAYCALLBACK, 0, WM_RBUTTONDOWN);
    ASSERT_TRUE(WaitUntil([&] { return (menu = ServiceWindowOfClass("#32768")) != nullptr && IsWindowVisible(menu); },
                          5000));
    PostMessageA(menu, WM_KEYDOWN, VK_UP, 0); // the last item, "Exit"
    PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 0);
    auto box = uidriver::FindMessageBox("Quit Zentrova", 60000);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, "If you close Zentrova your tasks will not be performed! Are you sure you want to quit?");
    EXPECT_TRUE(uidriver::AnswerMessageBox(*box, "Yes"));
    EXPECT_EQ(service.WaitExit(10000), 0u);
}

TEST_F(TriggersE2E, RunningTaskManagerListsARunningTaskAndEndsItAndTheCornerNoticeShows) {
    WriteTasks([&](ZVTaskList& list) {
        ZVTask& t = Add(list, "LongTask", 0);
        t.Steps = {"PAUSE: 30 seconds", "REM: \"after\""};
        t.StepCount = 2;
    });
    StartService();
    const ATOM name = GlobalAddAtomA("LongTask");
    PostMessageA(window, ZVM_RUNTASK, name, 9);
    ASSERT_TRUE(WaitRuns("LongTask", 1));

    HWND notice = uidriver::FindForm("TfrmTaskRunning", "Zentrova Task Running...");
    ASSERT_NE(notice, nullptr);
    RECT r{};
    GetWindowRect(notice, &r);
    EXPECT_EQ(r.top, GetSystemMetrics(SM_CYSCREEN) - 110);
    EXPECT_EQ(r.left, GetSystemMetrics(SM_CXSCREEN) - 270);
    // The notice paints its text after it shows: the picture waits until the service's thread
    // has painted it.
    RedrawWindow(notice, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(notice, WM_NULL, 0, 0, SMTO_BLOCK, 2000, &ignored);
    Pump(200);
    EXPECT_TRUE(CaptureScreen(r, BuildFolder() + "\\corner-notice.png"));

    SendKeys({VK_CONTROL, VK_MENU}, VK_NEXT);
    HWND manager = uidriver::FindForm("TfrmRunningTasks", "Zentrova Tasks");
    ASSERT_NE(manager, nullptr);
    HWND list = uidriver::FindControl(manager, "lstRunningTasks");
    ASSERT_NE(list, nullptr);
    auto rows = uidriver::ListViewRows(list);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "LongTask");
    EXPECT_EQ(rows[0][1], "1/2");
    Pump(300);
    GetWindowRect(manager, &r);
    EXPECT_TRUE(CaptureScreen(r, BuildFolder() + "\\running-tasks.png"));
    // A second press while it is open does nothing.
    SendKeys({VK_CONTROL, VK_MENU}, VK_NEXT);
    Pump(500);

    uidriver::ClickListViewItem(list, 0);
    uidriver::Click(uidriver::FindControl(manager, "comKillTask"));
    auto box = uidriver::FindMessageBox("Stop task?");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, "Are you sure you want stop task LongTask?");
    EXPECT_TRUE(uidriver::AnswerMessageBox(*box, "Yes"));
    EXPECT_TRUE(uidriver::WaitUntil([&] { return uidriver::ListViewCount(list) == 0; }));
    uidriver::Click(uidriver::FindControl(manager, "comCancel"));
    EXPECT_TRUE(uidriver::WaitUntilClosed(manager));
    // The run ends (long before its pause would) and the notice closes with the last run.
    EXPECT_TRUE(WaitUntil([&] { return settings.Has(ZVM_TASKEND); }, 10000));
    EXPECT_TRUE(uidriver::WaitUntilClosed(notice, 10000));
}

// The corner notice stays up while any run is open and closes as the last one ends, whatever
// names the runs share: two tasks of one name run twice each, on their schedule and asked by
// name, overlapping; and a run ended while it waited for its turn (it never started) does not
// close the notice over a run that goes on.
TEST_F(TriggersE2E, TheCornerNoticeClosesWithTheLastRunWhateverNamesTheRunsShare) {
    const TDateTime due = Now() + 4.0 / 86400.0;
    WriteTasks([&](ZVTaskList& list) {
        for (const char* pause : {"PAUSE: 1 seconds", "PAUSE: 2 seconds"}) {
            ZVTask& t = Add(list, "Twin", tfSchedule);
            t.StartTime = due;
            t.Repeating = 1;
            t.Interval = 1;
            t.IntervalUnit = iuHour;
            t.Steps = {pause};
        }
        Add(list, "Long", 0).Steps = {"PAUSE: 60 seconds"};
        Add(list, "Alone", 0).Options = opRunAlone | opWaitForOthers;
    });
    StartService();
    const auto runTask = [&](const char* name) { PostMessageA(window, ZVM_RUNTASK, GlobalAddAtomA(name), 9); };
    ASSERT_TRUE(WaitRuns("Twin", 2, 30000)) << "both tasks ran on their schedule";
    HWND notice = uidriver::FindForm("TfrmTaskRunning", "Zentrova Task Running...");
    ASSERT_NE(notice, nullptr);
    // Asked by name twice while the scheduled runs are still open: the first of the name runs.
    runTask("Twin");
    runTask("Twin");
    ASSERT_TRUE(WaitRuns("Twin", 4, 30000));
    ASSERT_TRUE(WaitUntil([&] { return settings.Count(ZVM_TASKEND) == 4; }, 30000)) << settings.Count(ZVM_TASKEND);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(notice); }, 2000)) << "the notice stayed up after the last run";

    // A run that goes on, and one that waits for it to end and is ended while it waits.
    runTask("Long");
    ASSERT_TRUE(WaitRuns("Long", 1));
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(notice) != FALSE; }, 10000));
    runTask("Alone");
    PostMessageA(window, ZVM_KILLTASK, GlobalAddAtomA("Alone"), 0);
    ASSERT_TRUE(WaitUntil([&] { return settings.Count(ZVM_TASKEND) == 5; }, 30000));
    // The service has taken the end (it answers a question posted after it), and the notice's
    // thread has taken what the service handed it then.
    PostMessageA(window, ZVM_QUERYENABLED, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return settings.Has(ZVM_ENABLEDSTATE); }, 10000));
    EXPECT_TRUE(uidriver::WaitUntilHandled(notice));
    EXPECT_TRUE(uidriver::WaitUntilHandled(notice));
    EXPECT_EQ(Runs("Alone"), 0);
    EXPECT_TRUE(IsWindowVisible(notice)) << "the notice closed while a run went on";
    PostMessageA(window, ZVM_KILLTASK, GlobalAddAtomA("Long"), 0);
    ASSERT_TRUE(WaitUntil([&] { return settings.Count(ZVM_TASKEND) == 6; }, 30000));
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(notice); }, 2000)) << "the notice stayed up after the last run";
}

// The example list that `make run` gives a new user: its minute task appends its line without
// showing a window, so whatever the user types into meanwhile keeps the keyboard. Its first run
// is brought forward to a few seconds from now.
TEST_F(TriggersE2E, TheExampleListsMinuteTaskWritesItsLineWithoutShowingAWindow) {
    const std::string written = Path("hello.txt");
    ASSERT_TRUE(DeleteFileIfExists(written));
    ASSERT_EQ(WriteExampleList(folder, written, 3), "");
    // Without a console of its own, as a person starts it: the task's program would get a console
    // window.
    ResetServiceKey(folder, {}, {});
    ASSERT_TRUE(service.Start(folder, {}, true));
    ASSERT_NE(window = service.WaitWindow(), nullptr);
    // A window of the user's in front, where the keys go: it keeps the foreground throughout.
    TestWindow typing("Zentrova E2E typing");
    ASSERT_TRUE(uidriver::BringToForeground(typing.Handle()));
    std::vector<std::string> shown;
    const auto lookForNewWindows = [&] {
        const HWND front = GetForegroundWindow();
        if (front == typing.Handle())
            return;
        char title[128] = {};
        GetWindowTextA(front, title, sizeof title);
        char className[64] = {};
        GetClassNameA(front, className, sizeof className);
        const std::string seen = std::string(className) + " \"" + title + "\"";
        if (std::find(shown.begin(), shown.end(), seen) == shown.end())
            shown.push_back(seen);
    };
    ASSERT_TRUE(WaitUntil(
        [&] {
            lookForNewWindows();
            return settings.Has(ZVM_TASKEND) && ReadFileBytes(written).value_or("").size() > 0;
        },
        60000))
        << "the task did not write its line";
    lookForNewWindows();
    EXPECT_EQ(ReadFileBytes(written).value_or(""), "Zentrova ran this task.\r\n");
    EXPECT_TRUE(shown.empty()) << "in front while the task ran: " << JoinLines(shown);
}

TEST_F(TriggersE2E, EndOfSessionIsRefusedOnceWhileLogoffTasksRunThenConsented) {
    WriteTasks([&](ZVTaskList& list) { Add(list, "LogoffTask", tfSystemEvents).EventFlags = efLogOff; });
    StartService();
    DWORD_PTR answer = 99;
    ASSERT_TRUE(SendMessageTimeoutA(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 10000, &answer));
    EXPECT_EQ(answer, 0u);
    EXPECT_TRUE(WaitRuns("LogoffTask", 1));
    // Consent follows once the task has ended.
    EXPECT_TRUE(ConsentsThenStops());
    EXPECT_EQ(Runs("LogoffTask"), 1);
}

// A file another program wrote gives two window-triggered tasks one name, and two log-off tasks
// another: each task runs, and once.
TEST_F(TriggersE2E, TasksSharingANameEachRunOnceForTheirWindowAndAtLogOff) {
    ASSERT_TRUE(WriteFileReplacing(Path("note.txt"), "a note\r\n"));
    const char* const marks[] = {"win-1.txt", "win-2.txt", "off-1.txt", "off-2.txt"};
    for (const char* mark : marks)
        ASSERT_TRUE(DeleteFileIfExists(Path(mark)));
    WriteTasks([&](ZVTaskList& list) {
        for (int i = 0; i < 4; ++i) {
            ZVTask& t = i < 2 ? Add(list, "WinTwin", tfWindow) : Add(list, "OffTwin", tfSystemEvents);
            t.WindowTitle = "Zentrova E2E twin " + std::to_string(i + 1);
            t.EventFlags = efLogOff;
            t.Steps = {"COPY: \"" + Path("note.txt") + "\",\"" + Path(marks[i]) + "\""};
        }
    });
    StartService();
    const auto made = [&](int first, int last) {
        return WaitUntil(
            [&] {
                for (int i = first; i <= last; ++i)
                    if (!FileExists(Path(marks[i])))
                        return false;
                return true;
            },
            20000);
    };
    {
        TestWindow one("Zentrova E2E twin 1");
        TestWindow two("Zentrova E2E twin 2");
        EXPECT_TRUE(made(0, 1)) << "each window ran its own task";
        EXPECT_TRUE(WaitRuns("WinTwin", 2));
        Pump(2000); // the windows stay open: no further run
        EXPECT_EQ(Runs("WinTwin"), 2);
    }

    DWORD_PTR answer = 99;
    ASSERT_TRUE(SendMessageTimeoutA(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 10000, &answer));
    EXPECT_EQ(answer, 0u);
    EXPECT_TRUE(made(2, 3)) << "each log-off task ran";
    EXPECT_TRUE(ConsentsThenStops());
    EXPECT_EQ(Runs("OffTwin"), 2);
}

TEST_F(TriggersE2E, EndSessionMessageDoesNotEndTheService) {
    WriteTasks([&](ZVTaskList& list) { Add(list, "Nothing", 0); });
    StartService();
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutA(window, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer));
    EXPECT_EQ(answer, 1u);
    SendMessageTimeoutA(window, WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, 5000, &answer);
    EXPECT_EQ(service.WaitExit(2000), static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_NE(FindService(), nullptr);
}

TEST_F(TriggersE2E, RegistrationCommandLineStoresItsSettingsUnderClient) {
    WriteTasks([&](ZVTaskList& list) { Add(list, "Nothing", 0); });
    ResetProductKey({{"TaskFile", Path("TASKS.ZVD")}, {"LogFile", Path("Zentrova.log")}},
                    {{"ShowTrayIcon", 0}, {"FirstRun", 0}, {"LogEvents", 1}, {"LogThreshold", 0}});
    std::string command = "\"" + Path("Zentrova.exe") +
                          "\" /r /sn=ent.example.com /un=joe /up=secret /mn=\"Front Desk\" /al=1";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi));
    const UniqueHandle process(pi.hProcess), thread(pi.hThread);
    ASSERT_TRUE(WaitUntil([&] { return settings.Has(ZVM_STATUSTEXT, "Zentrova Launcher started."); }, 15000));
    auto text = [](const char* name) {
        char value[256] = {};
        DWORD size = sizeof value;
        if (RegGetValueA(HKEY_CURRENT_USER, regpath::Client, name, RRF_RT_REG_SZ, nullptr, value,
                         &size) != ERROR_SUCCESS)
            return std::string("<absent>");
        return std::string(value);
    };
    // The command line is read after the start-up has announced itself; its last value
    // written is "FirstNetworkRun".
    EXPECT_TRUE(WaitUntil([&] { return ReadProductDword("FirstNetworkRun", "Client").has_value(); }, 10000));
    EXPECT_EQ(text("Server"), "ent.example.com");
    EXPECT_EQ(text("Username"), "joe");
    EXPECT_EQ(text("ClientName"), "Front Desk");
    EXPECT_EQ(text("AttemptLogon"), "1");
    EXPECT_EQ(text("Remember"), "1");
    EXPECT_NE(text("Password"), "secret"); // stored coded
    EXPECT_NE(text("Password"), "<absent>");
    EXPECT_EQ(ReadProductDword("FirstNetworkRun", "Client"), std::optional<DWORD>(0));
    EXPECT_EQ(ReadFileText(Path("Zentrova.log")).find("secret"), std::string::npos);
    PostMessageA(FindService(), ZVM_KILLZENTROVA, 0, 0);
    WaitForSingleObject(process.get(), 10000);
}

// An end asked for while the start-up's log-on waits for its server (whose wait serves the
// window's messages) ends the service there; the rest of the start-up is not carried out on
// the parts the end has taken down.
TEST_F(TriggersE2E, AnEndAskedWhileTheStartUpLogOnWaitsEndsTheServiceCleanly) {
    WSADATA wsa{};
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
    struct WinsockEnd {
        ~WinsockEnd() { WSACleanup(); }
    } winsockEnd;
    // A server that takes the connection and never answers, on a loopback address of its own:
    // the log-on's port is always 1024, and another clone's run of this test may hold one.
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(listener, INVALID_SOCKET);
    struct SocketEnd {
        SOCKET s;
        ~SocketEnd() { closesocket(s); }
    } listenerEnd{listener};
    std::mt19937 pick(std::random_device{}());
    std::string address;
    for (int tries = 0; tries < 50 && address.empty(); ++tries) {
        const std::string candidate =
            "127.77." + std::to_string(pick() % 254 + 1) + "." + std::to_string(pick() % 254 + 1);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(1024);
        inet_pton(AF_INET, candidate.c_str(), &at.sin_addr);
        if (bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0)
            address = candidate;
    }
    if (address.empty())
        GTEST_SKIP() << "port 1024 is taken on every loopback address tried";
    ASSERT_EQ(listen(listener, 4), 0);

    ASSERT_TRUE(CopyProgram("Kelvash.dll", folder));
    WriteTasks([&](ZVTaskList& list) { Add(list, "AtStart", tfServiceStart); });
    ResetProductKey({{"TaskFile", Path("TASKS.ZVD")}, {"LogFile", Path("Zentrova.log")}},
                    {{"ShowTrayIcon", 0}, {"FirstRun", 0}, {"LogEvents", 1}, {"LogThreshold", 0}});
    ASSERT_TRUE(service.Start(folder, std::string("/r /sn=") + address + " /un=joe /up=pw /mn=Desk7 /al=1"));
    // The log-on has connected and sent its first message: the start-up now waits for the reply.
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener, &readable);
    timeval wait{60, 0};
    ASSERT_EQ(select(0, &readable, nullptr, nullptr, &wait), 1) << "the service never connected";
    SOCKET connection = accept(listener, nullptr, nullptr);
    ASSERT_NE(connection, INVALID_SOCKET);
    SocketEnd connectionEnd{connection};
    FD_ZERO(&readable);
    FD_SET(connection, &readable);
    ASSERT_EQ(select(0, &readable, nullptr, nullptr, &wait), 1) << "the log-on sent nothing";
    HWND main = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (main = FindService()) != nullptr; }, 60000));
    PostMessageA(main, ZVM_KILLZENTROVA, 0, 0);
    EXPECT_EQ(service.WaitExit(60000), 0u);
    EXPECT_EQ(FindService(), nullptr);
}
