// Desktop steps end to end: tasks run on the interpreter in this process against the test
// recorder window in another process, which writes down every input message it receives.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/atomtext_win32.h"
#include "base/fileio.h"
#include "base/handles_win32.h"
#include "forms/application_win32.h"
#include "interpreter/desktop.h"
#include "interpreter/interpreter.h"
#include "taskmodel/password.h"
#include "taskmodel/zvmessages.h"
#include "uidriver/driver_win32.h"
#include "testsupport/apppump_win32.h"
#include "testsupport/input_win32.h"
#include "testsupport/recorderclient_win32.h"
#include "testsupport/standinwindow_win32.h"

namespace zv {
namespace {

using namespace std::chrono_literals;
using testing::ProgramFolder;
using testing::PumpApplication;
using testing::TapKey;
using testing::TestRecorder;

// Joins the build-time work folder and a file name with a backslash. For example,
// WorkFile("send.log") gives ZV_TEST_WORK_DIR followed by "\send.log". Recorder logs and script
// files of these tests live there.
std::string WorkFile(const std::string& name) { return std::string(ZV_TEST_WORK_DIR) + "\\" + name; }

// The error texts the runs send to the configuration manager's window.
std::vector<std::string> g_errors;

// Narrows a message parameter to an ATOM and answers its text through TakeAtomText. The settings
// procedure calls it for every atom parameter it receives, whether or not the text is kept.
std::string TakeAtom(UINT_PTR atom) { return zv::TakeAtomText(static_cast<ATOM>(atom)); }

// Window procedure of the test's settings window. A task error carries two atoms: the first is
// read and dropped, and the second, the error text, is appended to g_errors for LastError. Status
// and task-start messages have only their wParam atom read. Every other message goes to
// DefWindowProcA.
LRESULT CALLBACK StandInSettingsProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == ZVM_TASKERROR) {
        TakeAtom(wParam);
        g_errors.push_back(TakeAtom(static_cast<UINT_PTR>(lParam)));
        return 0;
    }
    if (msg == ZVM_STATUSTEXT || msg == ZVM_TASKSTART) {
        TakeAtom(wParam);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Each test gets a fresh settings window on the test thread, so that the runs' error texts reach
// g_errors through StandInSettingsProc. The same thread pumps messages while runs go on.
class DesktopE2E : public ::testing::Test {
protected:
    DesktopE2E() {
        forms::Application(); // this thread serves the runs' synchronised calls
        // The window takes the class and caption the runs look for, so their messages reach
        // StandInSettingsProc. g_errors is cleared afterwards, so no text from an earlier test is
        // counted.
        settings_ = testing::StandInWindow(SettingsWindowClass, SettingsWindowCaption, StandInSettingsProc);
        g_errors.clear();
    }
    // The window is destroyed before its class is unregistered, because Windows refuses to
    // unregister a class while a window of it still exists.
    ~DesktopE2E() override {
        // Other tests of this program register the same class with their own procedure.
        settings_.reset();
        UnregisterClassA(SettingsWindowClass, GetModuleHandleA(nullptr));
    }

    // Tests may change it before calling Run. The PROMPT box takes it as its caption, which the
    // caption-width test relies on.
    std::string TaskName = "Desk"; // of the task Run runs
    // Runs the steps as one task on its own thread while this thread keeps serving messages;
    // whileRunning is called once, soon after the start. Answers the run's end state.
    int Run(const TStrings& steps, std::function<void(ZVTaskInterpreter&)> whileRunning = {}) {
        // Held by shared pointer because the finish lambda stored in the task keeps its own copy.
        // The value stays -1 when OnTaskFinished never fires.
        auto state = std::make_shared<std::atomic<int>>(-1);
        ZVTask task;
        task.Name = TaskName;
        task.Steps = steps;
        task.OnTaskFinished = [state](ZVTask*, int s) { *state = s; };
        {
            // Scoped so that the interpreter is destroyed before the final pump and before the end
            // state is read.
            ZVTaskInterpreter run(true, task, nullptr, nullptr, false);
            run.Resume();
            // Gives the run 50 ms to start before whileRunning is called.
            PumpApplication(50ms);
            if (whileRunning)
                whileRunning(run);
            // Pumps in 5 ms slices up to 3000 times, roughly 15 seconds, so the run's synchronised
            // calls keep being served. The loop stops as soon as HasEnded is true.
            for (int i = 0; i < 3000 && !run.HasEnded(); ++i)
                PumpApplication(5ms);
            // The first step's text labels the failure when a run outlives the wait.
            EXPECT_TRUE(run.HasEnded()) << steps.front();
        }
        PumpApplication(50ms);
        // Answers the state OnTaskFinished stored, or -1 if it never fired.
        return state->load();
    }
    // The most recent error text received, or an empty string when none came. Tests read it right
    // after a failing run.
    std::string LastError() const { return g_errors.empty() ? std::string() : g_errors.back(); }

    // Key downs and characters as the recorder got them: "KEYDOWN 65", "CHAR 97", ...
    static std::vector<std::string> Typed(const std::vector<std::string>& lines) {
        // Keeps, in order, only the lines that start with KEYDOWN, CHAR or SYSKEYDOWN. rfind at
        // position 0 is a prefix test, so key-up and button lines are dropped.
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.rfind("KEYDOWN ", 0) == 0 || l.rfind("CHAR ", 0) == 0 || l.rfind("SYSKEYDOWN ", 0) == 0)
                out.push_back(l);
        return out;
    }
    // Exact whole-line match: a line that merely begins with the wanted text does not count.
    static bool Has(const std::vector<std::string>& lines, const std::string& line) {
        for (const auto& l : lines)
            if (l == line)
                return true;
        return false;
    }

    // Owns the settings window; the destructor resets it before unregistering its class.
    UniqueWindow settings_;
};

TEST_F(DesktopE2E, SendTypesSpecialKeysModifiersRepeatsAndPauses) {
    // The recorder process logs each input message its window gets. Activate brings it to the
    // front so that sent keys reach it, and TakeNew drops what was logged before the run.
    TestRecorder recorder(WorkFile("send.log"), "ZV Send Target");
    ASSERT_TRUE(recorder.Started());
    ASSERT_TRUE(recorder.Activate());
    recorder.TakeNew();
    // ^ holds Ctrl and + holds Shift, with parentheses keeping Shift over both x and y. {TAB 2}
    // repeats Tab, {DELAY 150} pauses, ~ is Enter, and {abc} types its three letters, as the
    // expected list shows.
    EXPECT_EQ(Run({"SEND: 1,100,aB{TAB 2}^c+(xy){DELAY 150}~{abc}"}), rsGoOn);
    recorder.Settle();
    const std::vector<std::string> expected = {
        "KEYDOWN 65", "CHAR 97",                                        // a
        "KEYDOWN 16", "KEYDOWN 66", "CHAR 66",                          // B with Shift around it
        "KEYDOWN 9",  "CHAR 9",     "KEYDOWN 9", "CHAR 9",              // {TAB 2}
        "KEYDOWN 17", "KEYDOWN 67", "CHAR 3",                           // ^c
        "KEYDOWN 16", "KEYDOWN 88", "CHAR 88",  "KEYDOWN 89", "CHAR 89", // +(xy)
        "KEYDOWN 13", "CHAR 13",                                        // ~
        "KEYDOWN 65", "CHAR 97",    "KEYDOWN 66", "CHAR 98",  "KEYDOWN 67", "CHAR 99", // {abc}
    };
    EXPECT_EQ(Typed(recorder.TakeNew()), expected);
    // GetKeyState is negative while a key is down, so a value of 0 or more shows that Shift and
    // Ctrl were released after the + and ^ parts.
    EXPECT_GE(GetKeyState(VK_SHIFT), 0) << "Shift stayed down";
    EXPECT_GE(GetKeyState(VK_CONTROL), 0) << "Ctrl stayed down";
}

TEST_F(DesktopE2E, SendWithABadDelayStopsAndSaysWhy) {
    TestRecorder recorder(WorkFile("senddelay.log"), "ZV Send Delay");
    ASSERT_TRUE(recorder.Started());
    ASSERT_TRUE(recorder.Activate());
    recorder.TakeNew();
    // Typing stops at the malformed DELAY: the a arrives, the b never does, and the run ends
    // failed with the syntax error as the last error text.
    EXPECT_EQ(Run({"SEND: 0,0,a{DELAY x}b"}), rsFailed);
    recorder.Settle();
    EXPECT_EQ(Typed(recorder.TakeNew()), (std::vector<std::string>{"KEYDOWN 65", "CHAR 97"}));
    EXPECT_EQ(LastError(), "Syntax error.  Misformatted DELAY: {DELAY x}");
}

TEST_F(DesktopE2E, PasteKeysPastesAndGivesTheClipboardBack) {
    // The clipboard is filled first so that the test can check PASTEKEYS puts this text back after
    // pasting.
    ASSERT_TRUE(CurrentDesktop().SetClipboardText("the user's own"));
    TestRecorder recorder(WorkFile("paste.log"), "ZV Paste Target");
    ASSERT_TRUE(recorder.Started());
    ASSERT_TRUE(recorder.Activate());
    EXPECT_EQ(Run({"PASTEKEYS: \"\",first\x02second"}), rsGoOn);
    EXPECT_TRUE(recorder.WaitFor("PASTE first|second"));
    std::string text;
    bool hasText = false;
    // hasText is filled but not checked; only the restored text is compared.
    ASSERT_TRUE(CurrentDesktop().GetClipboardText(text, hasText));
    EXPECT_EQ(text, "the user's own");
}

// Each step is its own Run, so the window's state is checked between steps. MAXIMIZE names only
// part of the title, "Window Tar", with 0 in the field where the other steps have 1.
TEST_F(DesktopE2E, WindowStepsActOnTheRecorderWindow) {
    TestRecorder recorder(WorkFile("windows.log"), "ZV Window Target");
    ASSERT_TRUE(recorder.Started());
    const HWND w = recorder.Window();
    EXPECT_EQ(Run({"MINIMIZE: ZV Window Target,1,0,0"}), rsGoOn);
    EXPECT_TRUE(IsIconic(w));
    EXPECT_EQ(Run({"MAXIMIZE: Window Tar,0,0,0"}), rsGoOn);
    EXPECT_TRUE(IsZoomed(w));
    EXPECT_EQ(Run({"RESTORE: ZV Window Target"}), rsGoOn);
    EXPECT_FALSE(IsZoomed(w));
    EXPECT_EQ(Run({"HIDE: ZV Window Target,1,0,0"}), rsGoOn);
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_EQ(Run({"UNHIDE: ZV Window Target,1,0,0"}), rsGoOn);
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_EQ(Run({"FOCUS: ZV Window Target,1,0,0"}), rsGoOn);
    // Polled with WaitUntilTrue instead of checked once.
    EXPECT_TRUE(testing::WaitUntilTrue([&] { return GetForegroundWindow() == w; }));
    // FINDTEXT looks for a text inside the window: "Recorder ready" is there and "Recorder gone"
    // is not, so the second run fails.
    EXPECT_EQ(Run({"FINDTEXT: ZV Window,0,0,0,Recorder ready,1"}), rsGoOn);
    EXPECT_EQ(Run({"FINDTEXT: ZV Window,0,0,0,Recorder gone,1"}), rsFailed);
    EXPECT_EQ(LastError(), "A window with the specified text could not be found.");
    // A title no window has makes HIDE fail with its own error text.
    EXPECT_EQ(Run({"HIDE: ZV Window Target (none),1,0,0"}), rsFailed);
    EXPECT_EQ(LastError(), "The Window Hide command failed.  Does the window exist?");
}

TEST_F(DesktopE2E, CloseWindOnlyAsksTheWindowToClose) {
    // Started with true, this recorder must log the close request and still exist afterwards; the
    // test checks both.
    TestRecorder stubborn(WorkFile("keepopen.log"), "ZV Keeps Open", true);
    ASSERT_TRUE(stubborn.Started());
    EXPECT_EQ(Run({"CLOSEWIND: ZV Keeps Open,1,0,0"}), rsGoOn);
    EXPECT_TRUE(stubborn.WaitFor("CLOSE"));
    EXPECT_TRUE(IsWindow(stubborn.Window()));

    TestRecorder willing(WorkFile("closes.log"), "ZV Closes");
    ASSERT_TRUE(willing.Started());
    EXPECT_EQ(Run({"CLOSEWIND: ZV Closes,1,0,0"}), rsGoOn);
    // The willing recorder's process must end within 5 seconds of the step.
    EXPECT_EQ(WaitForSingleObject(willing.Process(), 5000), WAIT_OBJECT_0);
}

TEST_F(DesktopE2E, WaitAndDisappearSeeTheWindowComeAndGoOrTimeOut) {
    auto recorder = std::make_unique<TestRecorder>(WorkFile("wait.log"), "ZV Wait Target");
    ASSERT_TRUE(recorder->Started());
    // The same recorder is found three ways: by its full title, by the title part "ZV Wait", and
    // by the text of a child window.
    EXPECT_EQ(Run({"WAIT: ZV Wait Target,5,0,1,1,"}), rsGoOn);
    EXPECT_EQ(Run({"WAIT: ZV Wait,5,0,1,1,,1"}), rsGoOn);
    EXPECT_EQ(Run({"WAIT: Recorder ready,2,0,1,1,,0,1"}), rsGoOn); // a child window's text

    // Timed from here, the failing WAIT must last at least 1900 ms, so it waits out its time
    // instead of failing at once.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run({"WAIT: ZV Never There,2,0,1,1,"}), rsFailed);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1900ms);
    // The recorder is still open, so DISAPPEAR runs out of time and the run fails.
    EXPECT_EQ(Run({"DISAPPEAR: 1,2,0,1,ZV Wait Target,0,1,"}), rsFailed);
    EXPECT_EQ(LastError(), "The specified window did not disappear..");

    // The window goes while DISAPPEAR watches it.
    EXPECT_EQ(Run({"DISAPPEAR: 1,20,0,1,ZV Wait Target,0,1,"},
                  [&](ZVTaskInterpreter&) { PostMessageA(recorder->Window(), WM_CLOSE, 0, 0); }),
              rsGoOn);
}

TEST_F(DesktopE2E, MouseClicksArriveAtTheRightClientPoint) {
    TestRecorder recorder(WorkFile("mouse.log"), "ZV Mouse Target");
    ASSERT_TRUE(recorder.Started());
    ASSERT_TRUE(recorder.Activate());
    // Client point (30,40) is converted to screen coordinates for MOVEMOUSE. The recorder logs
    // client coordinates, so every click line must read 30 40.
    POINT p = {30, 40};
    ClientToScreen(recorder.Window(), &p);
    const std::string move = "MOVEMOUSE: " + std::to_string(p.x) + "," + std::to_string(p.y);
    recorder.TakeNew();
    // The pauses keep the clicks apart in time. The DblClick shows as a down, an up, a
    // double-click message and a final up, as the expected list gives.
    EXPECT_EQ(Run({move, "MOUSE: Left Click", "PAUSE: 600 milliseconds", "MOUSE: Right Click",
                   "PAUSE: 600 milliseconds", "MOUSE: Left DblClick"}),
              rsGoOn);
    recorder.Settle();
    std::vector<std::string> clicks;
    // Only lines naming a BUTTON are kept, so mouse moves are left out.
    for (const auto& l : recorder.TakeNew())
        if (l.find("BUTTON") != std::string::npos)
            clicks.push_back(l);
    const std::vector<std::string> expected = {
        "LBUTTONDOWN 30 40", "LBUTTONUP 30 40", "RBUTTONDOWN 30 40", "RBUTTONUP 30 40",
        "LBUTTONDOWN 30 40", "LBUTTONUP 30 40", "LBUTTONDBLCLK 30 40", "LBUTTONUP 30 40",
    };
    EXPECT_EQ(clicks, expected);
    EXPECT_EQ(Run({"MOVEMOUSE: x,200"}), rsFailed);
    EXPECT_EQ(LastError(), "Syntax error at line 0");
}

TEST_F(DesktopE2E, SecurityKeepsTheUsersInputFromTheWindowUntilUnlocked) {
    TestRecorder recorder(WorkFile("security.log"), "ZV Security Target");
    ASSERT_TRUE(recorder.Started());
    ASSERT_TRUE(recorder.Activate());
    POINT p = {60, 50};
    ClientToScreen(recorder.Window(), &p);
    // The cursor rests over the recorder, so the user's click, sent without coordinates at the
    // current position, lands at client point (60,50).
    SetCursorPos(p.x, p.y);
    recorder.Settle();
    recorder.TakeNew();

    // The user's own key and click (no mark) while the task holds both locks (it has reached
    // its pause).
    auto userInput = [&](ZVTaskInterpreter& run) {
        // Waits up to 1000 slices of 5 ms until StepIndex reaches 2, the pause step counting from
        // 0, so both locks are already on.
        for (int i = 0; i < 1000 && run.StepIndex() < 2; ++i)
            PumpApplication(5ms);
        // The key and the click are injected as a user would make them; the task's locks must keep
        // both from the window.
        TapKey('Q');
        mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
        recorder.Settle();
    };
    // The right click comes from the task itself while the locks hold, so it must still reach the
    // window. The unlock steps come after it.
    EXPECT_EQ(Run({"SECURITY: Lock Keyboard", "SECURITY: Lock Mouse", "PAUSE: 2 seconds", "MOUSE: Right Click",
                   "SECURITY: Unlock Keyboard", "SECURITY: Unlock Mouse"},
                  userInput),
              rsGoOn);
    recorder.Settle();
    const auto locked = recorder.TakeNew();
    EXPECT_FALSE(Has(locked, "KEYDOWN 81")) << "a key came through the lock";
    EXPECT_FALSE(Has(locked, "LBUTTONDOWN 60 50")) << "a click came through the lock";
    EXPECT_TRUE(Has(locked, "RBUTTONDOWN 60 50")) << "the task's own click was kept away";

    // Unlocked: the user's input arrives again.
    TapKey('W');
    // After the unlocks a fresh key must arrive again; WaitFor gives it time to be logged.
    EXPECT_TRUE(recorder.WaitFor("KEYDOWN 87"));
}

TEST_F(DesktopE2E, ALockLeftOnIsReleasedWhenTheRunEnds) {
    TestRecorder recorder(WorkFile("leftlocked.log"), "ZV Left Locked");
    ASSERT_TRUE(recorder.Started());
    ASSERT_TRUE(recorder.Activate());
    // The SETVAR step makes the run fail while the keyboard is still locked. The key tapped
    // afterwards must still arrive, so the lock ended with the run.
    EXPECT_EQ(Run({"SECURITY: Lock Keyboard", "SETVAR: \"nosuch\",\"1\""}), rsFailed);
    TapKey('E');
    EXPECT_TRUE(recorder.WaitFor("KEYDOWN 69"));
}

TEST_F(DesktopE2E, StartRunsAProgramAndWaitsForItWhenAsked) {
    const std::string program = ProgramFolder() + "zvrecorder.exe";
    const std::string log = WorkFile("started.log");
    // The old log is removed so that the started recorder writes a new one.
    DeleteFileA(log.c_str());
    std::atomic<bool> endedEarly{false};
    // The arguments hold double quotes as the step editor writes them, coded as 0x02.
    const std::string arguments = "\x02" + log + "\x02 \x02ZV Started\x02";
    // With a final 1, START must still be running 300 ms after the program's window appears.
    // whileRunning finds that window by class and title, records whether the run had ended, then
    // closes the program so that START can return.
    const int state = Run({"START: " + program + "," + arguments + ",0,\"\",1"}, [&](ZVTaskInterpreter& run) {
        const HWND started = testing::WaitForWindow("ZVTestRecorder", "ZV Started");
        EXPECT_NE(started, nullptr);
        PumpApplication(300ms);
        endedEarly = run.HasEnded();
        PostMessageA(started, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(state, rsGoOn);
    EXPECT_FALSE(endedEarly) << "START returned before the program ended";

    // A path to a program that does not exist fails the run, with an error text starting with the
    // shown prefix.
    EXPECT_EQ(Run({"START: " + ProgramFolder() + "no-such-program.exe,,0,\"\""}), rsFailed);
    EXPECT_EQ(LastError().rfind("Could not start process: ", 0), 0u) << LastError();
}

// Dialogs are answered through the UI driver from a thread of its own, as a person would,
// while this thread serves the run's windows.
class DialogE2E : public DesktopE2E {
protected:
    // The thread is joined after Run so every answer is finished before the state is returned; a
    // std::thread destroyed while still joinable ends the program.
    int RunAnswered(const TStrings& steps, std::function<void()> answer) {
        // Started first: the windows shown on this thread hold it in their modal loops.
        std::thread person(answer);
        const int state = Run(steps);
        person.join();
        return state;
    }
    static void AnswerBox(const std::string& caption, const std::string& text, const std::string& button) {
        // Waits up to 60 seconds for a box with this caption, checks its text and presses the
        // named button. An ASSERT failure here only returns from this function.
        const auto box = uidriver::FindMessageBox(caption, 60000);
        ASSERT_TRUE(box.has_value()) << caption;
        EXPECT_EQ(box->text, text);
        EXPECT_TRUE(uidriver::AnswerMessageBox(*box, button));
    }
};

TEST_F(DialogE2E, MessageAndPromptAreAnswered) {
    // Answering No to the PROMPT stops the run with rsStopped, while Yes lets it reach the next
    // MESSAGE and end as rsGoOn. The message box has a fixed caption; the prompt's caption is the
    // task name.
    EXPECT_EQ(RunAnswered({"MESSAGE: Hello there,0", "PROMPT: Go on?,2,2,0,1,"},
                          [] {
                              AnswerBox("Zentrova Message", "Hello there", "OK");
                              AnswerBox("Desk", "Go on?", "No");
                          }),
              rsStopped);
    EXPECT_EQ(RunAnswered({"PROMPT: Go on?,2,2,0,1,", "MESSAGE: Went on,1"},
                          [] {
                              AnswerBox("Desk", "Go on?", "Yes");
                              AnswerBox("Zentrova Message", "Went on", "OK");
                          }),
              rsGoOn);
}

TEST_F(DialogE2E, InputToVarKeepsTheAnswerInAVariable) {
    // The typed answer is kept in the variable answer, and !!ANSWER!! writes it into the next
    // message, so the last box must show the typed name.
    EXPECT_EQ(RunAnswered({"INPUTTOVAR: Your Name,Type your name:,answer,0", "MESSAGE: Hi !!ANSWER!!,0"},
                          [] {
                              // The input box is found by form class and caption, and its controls
                              // by name.
                              const HWND box = uidriver::FindForm("TZVInputBox", "Your Name", 60000);
                              ASSERT_NE(box, nullptr);
                              EXPECT_EQ(uidriver::GetText(uidriver::FindControl(box, "lblPrompt")),
                                        "Type your name:");
                              uidriver::TypeText(uidriver::FindControl(box, "edtValue"), "Mia");
                              uidriver::Click(uidriver::FindControl(box, "comOK"));
                              AnswerBox("Zentrova Message", "Hi Mia", "OK");
                          }),
              rsGoOn);
}

TEST_F(DialogE2E, PasswordLetsTheTaskGoOnOnlyWithTheRightPassword) {
    // The step carries the coded form of the password. The typed text must match "Open Sesame"
    // exactly, so the lower-case try counts as wrong.
    const std::string coded = EncodePassword("Open Sesame");
    auto type = [](const std::string& password) {
        const HWND prompt = uidriver::FindForm("TfrmPassword", "", 60000);
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(uidriver::GetText(uidriver::FindControl(prompt, "lblPasswordDesc")), "Say it");
        uidriver::TypeText(uidriver::FindControl(prompt, "edtPassword"), password);
        uidriver::Click(uidriver::FindControl(prompt, "comOK"));
        // Waiting for the prompt to close keeps the next lookup from finding this same prompt
        // again.
        uidriver::WaitUntilClosed(prompt);
    };
    // With 3 in the last field, a wrong answer and its notice are followed by a second prompt.
    // With 1, the single wrong answer fails the run.
    EXPECT_EQ(RunAnswered({"PASSWORD: Say it," + coded + ",3"},
                          [&] {
                              type("open sesame");
                              AnswerBox("Incorrect Password", "Incorrect Password.", "OK");
                              type("Open Sesame");
                          }),
              rsGoOn);
    EXPECT_EQ(RunAnswered({"PASSWORD: Say it," + coded + ",1"},
                          [&] {
                              type("wrong");
                              AnswerBox("Incorrect Password", "Incorrect Password.", "OK");
                          }),
              rsFailed);
}

TEST_F(DialogE2E, ReminderComesBackAfterSnoozeUntilTurnedOff) {
    // The step ends in 0 and the minutes box shows 0. comAgain closes the form and it is shown
    // again at once; comOFF then ends the reminder and the run goes on.
    EXPECT_EQ(RunAnswered({"REMINDER: Call Bob,0"},
                          [] {
                              HWND reminder = uidriver::FindForm("TfrmReminder", "Zentrova Reminder", 60000);
                              ASSERT_NE(reminder, nullptr);
                              EXPECT_EQ(uidriver::GetText(uidriver::FindControl(reminder, "lblRemindText")),
                                        "Call Bob");
                              EXPECT_EQ(uidriver::GetText(uidriver::FindControl(reminder, "edtMinutes")), "0");
                              uidriver::Click(uidriver::FindControl(reminder, "comAgain"));
                              uidriver::WaitUntilClosed(reminder);
                              // Snoozed for 0 minutes: it is shown again at once.
                              reminder = uidriver::FindForm("TfrmReminder", "Zentrova Reminder", 60000);
                              ASSERT_NE(reminder, nullptr);
                              uidriver::Click(uidriver::FindControl(reminder, "comOFF"));
                          }),
              rsGoOn);
}

// A short text under a long caption: the box is wide enough to show its caption whole beside
// the close button.
TEST_F(DialogE2E, ABoxWithAShortTextShowsItsWholeCaption) {
    // A long task name becomes the PROMPT's caption, the case in which a caption could be cut
    // short.
    TaskName = "Back up the documents folder to the office server";
    const struct {
        std::string step, caption, shot;
    } cases[] = {
        {"MESSAGE: Hi,0", "Zentrova Message", "desktop-message-box.png"},
        {"PROMPT: Go on?,2,2,0,1,", TaskName, "desktop-prompt-box.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        (void)RunAnswered({c.step}, [&] {
            const auto box = uidriver::FindMessageBox(c.caption, 60000);
            ASSERT_TRUE(box.has_value());
            // The caption is measured in the system caption font from the non-client metrics, the
            // font used for window title bars.
            NONCLIENTMETRICSA metrics{};
            metrics.cbSize = sizeof metrics;
            ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
            SIZE text{};
            {
                const UniqueFont font(CreateFontIndirectA(&metrics.lfCaptionFont));
                HDC dc = GetDC(nullptr);
                // The font is selected into the screen DC only for the measurement, and the old
                // object is put back before the DC is released.
                HGDIOBJ old = SelectObject(dc, font.get());
                GetTextExtentPoint32A(dc, c.caption.c_str(), static_cast<int>(c.caption.size()), &text);
                SelectObject(dc, old);
                ReleaseDC(nullptr, dc);
            }
            RECT window{}, client{};
            GetWindowRect(box->window, &window);
            GetClientRect(box->window, &client);
            const int width = window.right - window.left;
            // The window must fit the text, the frame (window width minus client width), one
            // caption button and 4 more pixels. Example: a 300-pixel text, a 16-pixel frame and a
            // 36-pixel button need a width of at least 356.
            EXPECT_GE(width, text.cx + (width - client.right) + metrics.iCaptionWidth + 4) << "caption cut";
            // The result is ignored, since CreateDirectoryA fails when the folder already exists.
            CreateDirectoryA(ZV_SCREENSHOT_DIR, nullptr);
            EXPECT_TRUE(uidriver::SaveScreenshot(box->window, std::string(ZV_SCREENSHOT_DIR) + "\\" + c.shot));
            // The first button is pressed, whichever it is, so that the run can end.
            EXPECT_TRUE(uidriver::AnswerMessageBox(*box, box->buttons.front()));
        });
    }
}

// Ending a run (End Task, ending by name, shut-down) takes away the dialog it waits in, and
// the run ends at once, for every dialog step.
TEST_F(DialogE2E, EndingARunClosesTheDialogItWaitsIn) {
    // Builds a finder for a message box by caption; the finder answers null when no such box
    // appears within 60 seconds.
    auto box = [](const char* caption) {
        return [caption] {
            const auto found = uidriver::FindMessageBox(caption, 60000);
            return found ? found->window : HWND{};
        };
    };
    // Each dialog step is followed by a CREATEVAR, so an answered dialog that let the run go on
    // would leave a variable behind.
    struct Case {
        std::string step;
        std::function<HWND()> find;
    } cases[] = {
        {"MESSAGE: Wait for me,0", box("Zentrova Message")},
        {"MESSAGE: Wait in front,1", box("Zentrova Message")},
        {"PROMPT: Go on?,2,2,0,1,", box("Desk")},
        {"PROMPT: Go on?,1,2,1,0,", box("Desk")},
        {"INPUTTOVAR: Your Name,Type your name:,answer,0",
         [] { return uidriver::FindForm("TZVInputBox", "Your Name", 60000); }},
        {"PASSWORD: Say it," + EncodePassword("x") + ",3", [] { return uidriver::FindForm("TfrmPassword", "", 60000); }},
        {"REMINDER: Call Bob,5", [] { return uidriver::FindForm("TfrmReminder", "Zentrova Reminder", 60000); }},
        // A script waits in its boxes as the dialog steps do.
        {"SCRIPT: \"" + WorkFile("waits in msgbox.bas") + "\"", box("Script box")},
        {"SCRIPT: \"" + WorkFile("waits in inputbox.bas") + "\"",
         [] { return uidriver::FindForm("TZVInputBox", "Script input", 60000); }},
    };
    // The scripts are written before the loop. Each waits in one box, with a second MsgBox after
    // it that must never show.
    ASSERT_TRUE(WriteFileReplacing(WorkFile("waits in msgbox.bas"),
                                   "MsgBox \"Wait for me\", vbOKCancel, \"Script box\"\r\nMsgBox \"Not after the end\"\r\n"));
    ASSERT_TRUE(WriteFileReplacing(WorkFile("waits in inputbox.bas"),
                                   "x = InputBox(\"Name?\", \"Script input\")\r\nMsgBox \"Not after the end\"\r\n"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // The interpreter is made here instead of through Run, so the answering thread can call
        // Terminate on it.
        ZVTask task;
        task.Name = "Desk";
        task.Steps = {c.step, "CREATEVAR: \"after\",\"1\""};
        auto state = std::make_shared<std::atomic<int>>(-1);
        task.OnTaskFinished = [state](ZVTask*, int s) { *state = s; };
        ZVTaskInterpreter run(true, task, nullptr, nullptr, false);
        std::atomic<bool> closed{false};
        std::chrono::steady_clock::time_point askedAt;
        // The thread waits for the dialog, notes the time, ends the run, and then waits up to 3
        // seconds for that dialog to close.
        std::thread person([&] {
            const HWND window = c.find();
            EXPECT_NE(window, nullptr);
            askedAt = std::chrono::steady_clock::now();
            run.Terminate();
            closed = window && uidriver::WaitUntilClosed(window, 3000);
        });
        run.Resume();
        for (int i = 0; i < 3000 && !run.HasEnded(); ++i)
            PumpApplication(5ms);
        person.join();
        EXPECT_TRUE(run.HasEnded());
        EXPECT_TRUE(closed);
        // Less than 3 seconds may pass between the Terminate call and this point.
        EXPECT_LT(std::chrono::steady_clock::now() - askedAt, 3s);
        EXPECT_EQ(state->load(), rsGoOn); // ended as asked: a normal end, no answer acted on
        EXPECT_TRUE(run.Variables().empty()) << "the step after the dialog ran";
    }
}

// Records the session calls instead of making them. It registers itself through SetSession on
// construction and clears the registration on destruction. Each call is logged with its arguments
// and answers Result.
class RecordingSession : public SessionControl {
public:
    RecordingSession() { SetSession(this); }
    ~RecordingSession() override { SetSession(nullptr); }
    std::vector<std::string> Calls;
    // Both calls answer it; it stays default-constructed until a test sets it.
    SessionResult Result;
    bool IsWindowsNT() override { return true; }
    SessionResult EndSession(unsigned flags) override {
        Calls.push_back("ExitWindowsEx " + std::to_string(flags));
        return Result;
    }
    SessionResult ShutdownSystem(bool reboot, bool forceApps) override {
        Calls.push_back(std::string("InitiateSystemShutdown") + (reboot ? " reboot" : "") + (forceApps ? " force" : ""));
        return Result;
    }
    bool TryLogon() override { return false; }
};

TEST_F(DesktopE2E, SystemStepsCallTheSessionWithTheRightFlags) {
    RecordingSession session;
    // Three OS steps in one run give one logged call each, in step order; only the log-out goes
    // through EndSession, which logs its flags number.
    EXPECT_EQ(Run({"OS: Reboot Computer", "OS: Shutdown Windows", "OS: Logout"}), rsGoOn);
    EXPECT_EQ(session.Calls, (std::vector<std::string>{"InitiateSystemShutdown reboot", "InitiateSystemShutdown",
                                                        "ExitWindowsEx 16"}));
    // Makes the session answer a privilege failure with ERROR_NOT_ALL_ASSIGNED. The next shutdown
    // step then fails, and its error text starts with the shown prefix.
    session.Result = {SessionResult::AdjustPrivilege, ERROR_NOT_ALL_ASSIGNED};
    EXPECT_EQ(Run({"OS: Shutdown Windows"}), rsFailed);
    EXPECT_EQ(LastError().rfind("Could not adjust privileges: ", 0), 0u) << LastError();
}

} // namespace
} // namespace zv
