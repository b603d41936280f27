// The desktop steps against a desktop that records what they ask for: keystrokes, windows,
// mouse and input lock, dialogs, programs and the system.
#include <gtest/gtest.h>

#include <algorithm>

#include "interpreter/desktopsteps.h"
#include "interpreter/interpreter.h"
#include "taskmodel/password.h"
#include "taskmodel/zvmessages.h"
#include "tests/fakedesktop.h"
#include "tests/recordingplatform.h"

namespace zv {
namespace {

using test::FakeDesktop;
using test::FakeSession;

class DesktopSteps : public ::testing::Test {
protected:
    DesktopSteps() {
        task_.Name = "Desk";
        run_ = std::make_unique<ZVTaskInterpreter>(true, task_, test::TestLogger(), nullptr, false);
        run_->SetStepIndex(4);
    }
    // Releases any keyboard or mouse lock a test left on, so hooks do not carry into the next
    // test.
    ~DesktopSteps() override { ReleaseInputLocks(*run_); }

    // Runs one step line through the desktop families' handlers.
    int Step(const std::string& line) {
        // Tries each desktop family in turn and runs the first entry whose keyword matches
        // exactly. A keyword no family has fails the test and returns -1.
        const std::string keyword = GetStepKeyword(line);
        for (auto family : {KeySteps(), WindowSteps(), MouseSteps(), DialogSteps(), ProgramSteps()})
            for (const StepEntry& entry : family)
                if (keyword == entry.Keyword)
                    return entry.Handler(*run_, GetStepParams(line, keyword));
        ADD_FAILURE() << "no handler for " << keyword;
        return -1;
    }
    // The error text the run sent for the configuration manager; empty when none.
    std::string ErrorText() {
        std::string text;
        // Posts accumulate over a test, so this returns the last error posted, even one from an
        // earlier step.
        for (const auto& p : platform_.Posts())
            if (p.Message == ZVM_TASKERROR)
                text = p.Second;
        return text;
    }
    // Log lines carry the task name as a prefix. level is the log level the line must have been
    // written at.
    bool Logged(const std::string& text, int level) { return platform_.Logged("Desk::" + text, level); }

    // The fakes are declared before run_, so they exist when the run is made and outlive it.
    test::RecordingPlatform platform_;
    FakeDesktop desk_;
    FakeSession session_;
    ZVTask task_;
    std::unique_ptr<ZVTaskInterpreter> run_;
};

// --- SEND ---------------------------------------------------------------------------------

TEST_F(DesktopSteps, SendTypesKeystrokeTextsAsTheKeysSay) {
    struct Case {
        const char* Keys;
        const char* Expected;
    };
    // Key events read +down and -up. Capitals are typed with Shift. The signs + ^ % hold Shift,
    // Ctrl or Alt for the next key or a bracketed group. Both ~ and \x02 give Enter. Braces name a
    // key with an optional count, and a braced word that is no key, such as DELAY without a
    // number, is typed as letters.
    const Case cases[] = {
        {"abc", "+A -A +B -B +C -C"},
        {"ABC", "+SHIFT +A -A -SHIFT +SHIFT +B -B -SHIFT +SHIFT +C -C -SHIFT"},
        {"+abc", "+SHIFT +A -A -SHIFT +B -B +C -C"},
        {"+(abc)", "+SHIFT +A -A +B -B +C -C -SHIFT"},
        {"^c", "+CTRL +C -C -CTRL"},
        {"%{F4}", "+ALT +x73 -x73 -ALT"},
        {"a~b", "+A -A +ENTER -ENTER +B -B"},
        {"a\x02" "b", "+A -A +ENTER -ENTER +B -B"},
        {"+~a", "+SHIFT +ENTER -ENTER +A -A -SHIFT"},
        {"{enter}", "+ENTER -ENTER"},
        {"{TAB 3}", "+TAB -TAB +TAB -TAB +TAB -TAB"},
        {"{TAB 0}", ""},
        {"{abc}", "+A -A +B -B +C -C"},
        {"{DELAY}", "+SHIFT +D -D -SHIFT +SHIFT +E -E -SHIFT +SHIFT +L -L -SHIFT +SHIFT +A -A -SHIFT +SHIFT +Y -Y -SHIFT"},
        {"a{bc", "+A -A +B -B +C -C"},
        {"{QUICKALT}", "+ALT -ALT"},
        {"({QUICKCTRL}a)", "+CTRL +A -A -CTRL"},
        {"{}x", "+X -X"},
        {"a\xB5", "+A -A +xFF -xFF"},
        {"{CAPSON}", "+CAPS -CAPS"},
    };
    // A lone opening brace, as in a{bc, is dropped. Empty braces and a count of 0 type nothing.
    // After each case no key may still be down.
    for (const Case& c : cases) {
        desk_.Keys.clear();
        EXPECT_EQ(Step(std::string("SEND: 0,0,") + c.Keys), 1) << c.Keys;
        EXPECT_EQ(desk_.KeyText(), c.Expected) << c.Keys;
        EXPECT_TRUE(desk_.Down.empty()) << c.Keys << ": a key stayed down";
    }
    // None of the SEND cases may touch windows or the mouse.
    EXPECT_TRUE(desk_.Events.empty()) << desk_.Events.front();
}

TEST_F(DesktopSteps, SendReleasesAllModifiersAtItsEndsAndOnlyHeldOnesBetween) {
    // Between keys only held modifiers are released: Shift around B and Ctrl around c, while a
    // gets no modifier release around it.
    EXPECT_EQ(Step("SEND: 0,0,aB^c"), 1);
    // Three releases, a, Shift+B, Ctrl+C, three releases: no key-up of a key that is not down.
    EXPECT_EQ(desk_.KeyFlags.size(), 3u + 2 + 4 + 4 + 3);
}

TEST_F(DesktopSteps, SendCapsTokensActOnlyWhenTheLockIsTheOtherWay) {
    // With CapsState 1 the lock is on: CAPSON sends nothing, and capsoff, in lower case, toggles
    // the lock once.
    desk_.CapsState = 1;
    EXPECT_EQ(Step("SEND: 0,0,{CAPSON}"), 1);
    EXPECT_EQ(desk_.KeyText(), "");
    EXPECT_EQ(Step("SEND: 0,0,{capsoff}"), 1);
    EXPECT_EQ(desk_.KeyText(), "+CAPS -CAPS");
    // Of the toggle's events, exactly one carries both the extended and key-up flags.
    EXPECT_EQ(std::count(desk_.KeyFlags.begin(), desk_.KeyFlags.end(), kfExtendedKey | kfKeyUp), 1);
}

TEST_F(DesktopSteps, SendTypesVariablesConstantsAndDates) {
    // The variable is stored as NAME and found as name, so lookup ignores case. A missing variable
    // types nothing, and the rest of the text is still typed.
    run_->Variables().push_back({"NAME", "Ab"});
    EXPECT_EQ(Step("SEND: 0,0,{VAR name}"), 1);
    EXPECT_EQ(desk_.KeyText(), "+SHIFT +A -A -SHIFT +B -B");
    desk_.Keys.clear();
    EXPECT_EQ(Step("SEND: 0,0,{VAR missing}x"), 1);
    EXPECT_EQ(desk_.KeyText(), "+X -X");
    // {var x}: lower case with a blank reads as a repeat count.
    EXPECT_THROW(Step("SEND: 0,0,{var x}"), StepError);
    // A count that is not a number throws StepError instead of failing the step.
    EXPECT_THROW(Step("SEND: 0,0,{TAB x}"), StepError);

    desk_.Keys.clear();
    EXPECT_EQ(Step("SEND: 0,0,{SHORTDATE +2}"), 1); // a repeat count: today's date twice
    EXPECT_EQ(desk_.Keys.size(), 2u * 2 * 10) << desk_.KeyText(); // mm/dd/yyyy: ten unshifted keys
}

TEST_F(DesktopSteps, SendPausesWhenAskedAndSleepsTheKeyDelay) {
    // With the pause flag 1, the given 250 ms is slept once and DELAY 500 adds its own sleep. With
    // the flag 0, the 250 is not slept. SendkeysSpeed 20 sleeps once after each of the two keys.
    EXPECT_EQ(Step("SEND: 1,250,a{DELAY 500}b"), 1);
    EXPECT_EQ(desk_.Sleeps, (std::vector<uint32_t>{250, 500}));
    desk_.Sleeps.clear();
    EXPECT_EQ(Step("SEND: 0,250,a"), 1);
    EXPECT_TRUE(desk_.Sleeps.empty());
    run_->SendkeysSpeed = 20;
    EXPECT_EQ(Step("SEND: 0,0,ab"), 1);
    EXPECT_EQ(desk_.Sleeps, (std::vector<uint32_t>{20, 20}));
}

TEST_F(DesktopSteps, SendWithAMisformattedDelayStopsTypingAndFails) {
    // Keys before the bad DELAY are typed and the rest are not. The step returns 0, posts the
    // error and logs it at level 90.
    EXPECT_EQ(Step("SEND: 0,0,a{DELAY x}bc"), 0);
    EXPECT_EQ(desk_.KeyText(), "+A -A");
    EXPECT_EQ(ErrorText(), "Syntax error.  Misformatted DELAY: {DELAY x}");
    EXPECT_TRUE(Logged("Error at Step 4: Syntax error.  Misformatted DELAY: {DELAY x}", 90));
}

TEST_F(DesktopSteps, SendWithAnUnreadablePauseFailsWithoutTyping) {
    // The unreadable pause is found before any key is typed. The posted text quotes the whole
    // line, while the log only says syntax error.
    EXPECT_EQ(Step("SEND: x,0,abc"), 0);
    EXPECT_EQ(desk_.KeyText(), "");
    EXPECT_EQ(ErrorText(), "Invalid syntax: SEND: x,0,abc");
    EXPECT_TRUE(Logged("Critical Error at Step 4: Syntax error.", 90));
}

TEST_F(DesktopSteps, SendStopsTypingWhenTheRunIsTerminated) {
    // Terminating the run during the first key's sleep stops typing before b, yet the step still
    // returns 1.
    desk_.OnSleep = [this](uint32_t) { run_->Terminate(); };
    run_->SendkeysSpeed = 5;
    EXPECT_EQ(Step("SEND: 0,0,abc"), 1);
    EXPECT_EQ(desk_.KeyText(), "+A -A");
}

// --- PASTEKEYS and CLIPBOARD ----------------------------------------------------------------

TEST_F(DesktopSteps, PasteKeysPastesTheTextAndRestoresTheUsersClipboard) {
    // The text goes to the clipboard with \x02 turned into CR LF, and Ctrl+V pastes it. After a
    // 400 ms sleep, the user's text is put back.
    EXPECT_EQ(Step("PASTEKEYS: \"\",a\x02" "b"), 1);
    EXPECT_EQ(desk_.ClipboardHistory, (std::vector<std::string>{"a\r\nb", "user text"}));
    EXPECT_EQ(desk_.KeyText(), "+CTRL +V -V -CTRL");
    EXPECT_EQ(desk_.KeyFlags, (std::vector<uint32_t>{1, 1, 3, 3}));
    EXPECT_EQ(desk_.Sleeps, (std::vector<uint32_t>{400}));

    desk_.ClipboardHasText = false; // a clipboard without text is left empty again
    desk_.ClipboardHistory.clear();
    EXPECT_EQ(Step("PASTEKEYS: \"\",x"), 1);
    EXPECT_EQ(desk_.ClipboardHistory, (std::vector<std::string>{"x", "<empty>"}));
}

TEST_F(DesktopSteps, PasteKeysFailures) {
    // An unclosed {VAR leaves a variable unresolved, so the clipboard is never touched.
    EXPECT_EQ(Step("PASTEKEYS: \"\",a{VAR x"), 0);
    EXPECT_EQ(ErrorText(), "One or more of the task variables could not be resolved.");
    EXPECT_TRUE(desk_.ClipboardHistory.empty());
    // When the clipboard will not open, no paste keys are sent.
    desk_.ClipboardOpens = false;
    EXPECT_EQ(Step("PASTEKEYS: \"\",a"), 0);
    EXPECT_EQ(ErrorText(), "There was an error using the Windows clipboard.");
    EXPECT_EQ(desk_.KeyText(), "");
}

TEST_F(DesktopSteps, ClipboardActions) {
    EXPECT_EQ(Step("CLIPBOARD: Copy"), 1);
    EXPECT_EQ(Step("CLIPBOARD: Cut"), 1);
    EXPECT_EQ(Step("CLIPBOARD: Paste"), 1);
    EXPECT_EQ(desk_.KeyText(), "+CTRL +C -C -CTRL +CTRL +X -X -CTRL +CTRL +V -V -CTRL");
    EXPECT_EQ(Step("CLIPBOARD: Clear"), 1);
    EXPECT_FALSE(desk_.ClipboardHasText);

    // Action names are case-sensitive. An empty action counts as a syntax error and is logged as
    // critical.
    EXPECT_EQ(Step("CLIPBOARD: copy"), 0);
    EXPECT_EQ(ErrorText(), "Unknown CLIPBOARD action 'copy'.");
    EXPECT_EQ(Step("CLIPBOARD: \"\""), 0);
    EXPECT_EQ(ErrorText(), "Syntax error at line 4");
    EXPECT_TRUE(Logged("Critical Error at Step 4: Syntax error.", 90));
}

// --- Window steps ---------------------------------------------------------------------------

class WindowStepsTest : public DesktopSteps {
protected:
    WindowStepsTest() {
        // The second field says whether a window is visible, and the list holds its child texts.
        // Report and Other both have a child reading Total: 12.
        desk_.Windows = {{"Untitled - Notepad", true, {"Edit"}},
                         {"Notepad", false, {}},
                         {"Report", true, {"OK", "Total: 12"}},
                         {"Other", true, {"Total: 12"}}};
    }
};

TEST_F(WindowStepsTest, WindowCommandsFindTheirWindowByTitle) {
    struct Case {
        const char* Line;
        int Result;
        const char* Event;
    };
    // Flag 0 matches part of a title and takes the first match in list order, so Notepad finds
    // Untitled - Notepad; flag 1 needs the whole title. Titles match case-sensitively, so notepad
    // finds nothing and makes no event. The number after show is the system's show command.
    const Case cases[] = {
        {"MAXIMIZE: Notepad,0,0,0", 1, "show Untitled - Notepad 3"},
        {"MAXIMIZE: Notepad,1,0,0", 1, "show Notepad 3"},
        {"MINIMIZE: Notepad", 1, "show Notepad 6"},
        {"RESTORE: Report,1", 1, "show Report 9"},
        {"HIDE: Report,1", 1, "show Report 0"},
        {"UNHIDE: Notepad,1", 1, "show Notepad 5"},
        {"CLOSEWIND: Report,x", 1, "close Report"},
        {"FOCUS: Untitled,0", 1, "front Untitled - Notepad"},
        {"MAXIMIZE: notepad,0", 0, nullptr},
    };
    for (const Case& c : cases) {
        desk_.Events.clear();
        EXPECT_EQ(Step(c.Line), c.Result) << c.Line;
        if (c.Event)
            EXPECT_EQ(desk_.Events, std::vector<std::string>{c.Event}) << c.Line;
        else
            EXPECT_TRUE(desk_.Events.empty()) << c.Line;
    }
}

TEST_F(WindowStepsTest, WindowCommandsNameTheirFailure) {
    // Each command's failure text names that command. FOCUS and UNHIDE ask a different question
    // than the rest.
    const std::pair<const char*, const char*> cases[] = {
        {"FOCUS", "The Window Focus command failed.  Is the window open?"},
        {"UNHIDE", "The Window Unhide command failed.  Is the window hidden?"},
        {"MAXIMIZE", "The Window Maximize command failed.  Does the window exist?"},
        {"MINIMIZE", "The Window Minimize command failed.  Does the window exist?"},
        {"RESTORE", "The Window Restore command failed.  Does the window exist?"},
        {"HIDE", "The Window Hide command failed.  Does the window exist?"},
        {"CLOSEWIND", "The Window Close command failed.  Does the window exist?"},
    };
    for (const auto& [keyword, error] : cases) {
        EXPECT_EQ(Step(std::string(keyword) + ": Missing,1,0,0"), 0);
        EXPECT_EQ(ErrorText(), error);
    }
}

TEST_F(WindowStepsTest, FindTextBringsTheWindowWithTheChildTextToTheFront) {
    // The * matches any title. With the last flag 1, the child text need only contain Total, and
    // Report comes before Other in the list.
    EXPECT_EQ(Step("FINDTEXT: *,1,0,0,Total,1"), 1);
    EXPECT_EQ(desk_.Events, std::vector<std::string>{"front Report"});
    desk_.Events.clear();
    EXPECT_EQ(Step("FINDTEXT: Oth,0,0,0,Total: 12,0"), 1);
    EXPECT_EQ(desk_.Events, std::vector<std::string>{"front Other"});
    // A flag other than 0 or 1 joins the title: "Rep" + "ort", matched exactly.
    EXPECT_EQ(Step("FINDTEXT: Rep,ort,0,0,OK,0"), 1);
    // Notepad's only child reads Edit, so no window qualifies.
    EXPECT_EQ(Step("FINDTEXT: Untitled - Notepad,1,0,0,Total,1"), 0);
    EXPECT_EQ(ErrorText(), "A window with the specified text could not be found.");
    // An unreadable last flag is logged as a critical error, yet the step still finds the window
    // and returns 1.
    EXPECT_EQ(Step("FINDTEXT: Report,1,0,0,OK,x"), 1);
    EXPECT_TRUE(Logged("Critical Error at Step 4: Parameter 5 invalid.", 90));
}

TEST_F(WindowStepsTest, WaitLooksEveryIntervalAndTakesItsOutcome) {
    // 10 seconds, every 3: looks at 0, 3, 6 and 9, then times out after 12 seconds of sleep.
    EXPECT_EQ(Step("WAIT: Absent,10,0,3,2,"), 1);
    EXPECT_EQ(desk_.Looks, 4);
    EXPECT_EQ(desk_.Sleeps, (std::vector<uint32_t>{3000, 3000, 3000, 3000}));

    desk_.Looks = 0;
    // A how-long of 0 never looks. Outcome 1 and the unknown outcome 7 fail, outcome 0 branches to
    // the named task (result 2), and outcome 2 treats the timeout as success.
    EXPECT_EQ(Step("WAIT: Absent,0,0,3,1,"), 0);
    EXPECT_EQ(desk_.Looks, 0);
    EXPECT_EQ(Step("WAIT: Absent,0,0,3,7,"), 0);
    EXPECT_EQ(Step("WAIT: Absent,0,0,3,0,Next Task"), 2);
    EXPECT_EQ(Step("WAIT: Absent,1,1,30,2,"), 1); // one minute: looks at 0 and 30
    EXPECT_EQ(desk_.Looks, 2);

    // A window present at the first look succeeds at once. The extra trailing 1 allows a partial
    // title, but with how-long 0 nothing is looked at.
    EXPECT_EQ(Step("WAIT: Report,10,0,3,1,"), 1);
    EXPECT_EQ(Step("WAIT: Repo,10,0,3,1,,1"), 1);
    EXPECT_EQ(Step("WAIT: Repo,0,0,3,1,,1"), 0);
    EXPECT_EQ(Step("WAIT: Edit,5,0,1,1,,0,0"), 0);   // children not looked at
    EXPECT_EQ(Step("WAIT: Notepad,5,0,1,1,,0,0"), 0); // hidden windows do not count
    EXPECT_EQ(Step("WAIT: Edit,5,0,1,1,,0,1"), 1);
    // An unreadable how-long throws instead of failing the step.
    EXPECT_THROW(Step("WAIT: Report,x,0,3,1,"), StepError);
}

TEST_F(WindowStepsTest, WaitSeesAWindowThatAppearsLater) {
    // The window appears during the third look and is seen by that same look, so no fourth look
    // happens.
    desk_.OnLook = [this] {
        if (desk_.Looks == 3)
            desk_.Windows.push_back({"Late", true, {}});
    };
    EXPECT_EQ(Step("WAIT: Late,30,0,2,1,"), 1);
    EXPECT_EQ(desk_.Looks, 3);
}

TEST_F(WindowStepsTest, DisappearWaitsForTheWindowToGo) {
    desk_.OnLook = [this] {
        if (desk_.Looks == 3)
            desk_.Windows.erase(desk_.Windows.begin() + 2);
    };
    // Report is erased during the third look, and that look already finds it gone.
    EXPECT_EQ(Step("DISAPPEAR: 1,30,0,2,Report,0,1,"), 1);
    EXPECT_EQ(desk_.Looks, 3);

    desk_.OnLook = nullptr;
    // Other never goes. Outcome 1 fails with the step's own text, outcome 2 succeeds, and outcome
    // 0 branches.
    EXPECT_EQ(Step("DISAPPEAR: 1,4,0,2,Other,0,1,"), 0);
    EXPECT_EQ(ErrorText(), "The specified window did not disappear..");
    EXPECT_EQ(Step("DISAPPEAR: 1,4,0,2,Other,0,2,"), 1);
    EXPECT_EQ(Step("DISAPPEAR: 1,4,0,2,Other,0,0,Next"), 2);
    desk_.Looks = 0;
    EXPECT_EQ(Step("DISAPPEAR: 1,0,0,2,Other,0,1,"), 0); // how long 0 never looks
    EXPECT_EQ(desk_.Looks, 0);
    EXPECT_EQ(Step("DISAPPEAR: 0,2,0,5,Other,0,2,"), 1); // no limit, interval >= how long: one look
    EXPECT_EQ(desk_.Looks, 1);
    EXPECT_EQ(Step("DISAPPEAR: 1,4,0,2,Total,1,2,,1"), 1); // children count; partial title
}

TEST_F(WindowStepsTest, DisappearWithoutATimeLimitWaitsUntilStopped) {
    // A first field of 0 sets no time limit, so only terminating the run at the fifth sleep ends
    // the wait, and that ending counts as failure.
    desk_.OnSleep = [this](uint32_t) {
        if (desk_.Sleeps.size() == 5)
            run_->Terminate();
    };
    EXPECT_EQ(Step("DISAPPEAR: 0,10,0,2,Other,0,1,"), 0);
    EXPECT_EQ(desk_.Sleeps.size(), 5u);
}

TEST_F(WindowStepsTest, DisappearWithUnreadableValuesWarnsAndUsesDefaults) {
    // The title was not read yet: no window has the empty title, so the step goes on.
    EXPECT_EQ(Step("DISAPPEAR: 1,x,0,2,Other,0,2,"), 1);
    EXPECT_TRUE(Logged("Warning at Step 4: Syntax error.  Defaults will be used", 90));
    EXPECT_EQ(ErrorText(), "Syntax incorrect.  Defaults will be used.");
    // Read up to the outcome: the window stays, and the stand-in outcome fails the step.
    EXPECT_EQ(Step("DISAPPEAR: 1,2,0,1,Other,0,x,"), 0);
    EXPECT_EQ(ErrorText(), "The specified window did not disappear..");
}

// --- Mouse and SECURITY -----------------------------------------------------------------------

TEST_F(DesktopSteps, MouseClicksAtTheCursor) {
    // A click is a down event and an up event. A double click repeats the pair after a 300 ms
    // sleep.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"Left Click", {"mouse 2", "mouse 4"}},
        {"Right Click", {"mouse 8", "mouse 16"}},
        {"Middle Click", {"mouse 32", "mouse 64"}},
        {"Left DblClick", {"mouse 2", "mouse 4", "sleep 300", "mouse 2", "mouse 4"}},
        {"Right DblClick", {"mouse 8", "mouse 16", "sleep 300", "mouse 8", "mouse 16"}},
        {"Middle DblClick", {"mouse 32", "mouse 64", "sleep 300", "mouse 32", "mouse 64"}},
    };
    for (const auto& [action, events] : cases) {
        desk_.Events.clear();
        EXPECT_EQ(Step(std::string("MOUSE: ") + action), 1);
        EXPECT_EQ(desk_.Events, events) << action;
    }
    desk_.Events.clear();
    // Lower-case action names are unknown, so no event is sent and the step reports a syntax
    // error.
    EXPECT_EQ(Step("MOUSE: left click"), 0);
    EXPECT_TRUE(desk_.Events.empty());
    EXPECT_EQ(ErrorText(), "Syntax error at line 4");
    EXPECT_TRUE(Logged("Critical Error at Step 4: Syntax error.", 90));
}

TEST_F(DesktopSteps, MoveMouseMovesOrFailsOnBadCoordinates) {
    // The cursor is placed first, then one mouse event follows.
    EXPECT_EQ(Step("MOVEMOUSE: 100,200"), 1);
    EXPECT_EQ(desk_.Events, (std::vector<std::string>{"cursor 100 200", "mouse 32768"}));
    desk_.Events.clear();
    EXPECT_EQ(Step("MOVEMOUSE: x,200"), 0);
    EXPECT_TRUE(desk_.Events.empty());
    EXPECT_EQ(ErrorText(), "Syntax error at line 4");
}

TEST_F(DesktopSteps, SecurityLocksAndUnlocksEachDeviceOnce) {
    // A second lock of the same device only warns at level 20 and still succeeds.
    EXPECT_EQ(Step("SECURITY: Lock Mouse"), 1);
    EXPECT_EQ(Step("SECURITY: Lock Mouse"), 1);
    EXPECT_TRUE(Logged("Warning at Step 4: Mouse already locked.  Step ignored.", 20));
    EXPECT_EQ(Step("SECURITY: Lock Keyboard"), 1);
    // Both hooks share one loaded library, counted once. It is released only when the last hook
    // goes.
    EXPECT_EQ(desk_.Hooks, (std::set<uintptr_t>{0x11, 0x22}));
    EXPECT_EQ(desk_.LibraryRefs, 1);
    EXPECT_EQ(Step("SECURITY: Unlock Mouse"), 1);
    EXPECT_EQ(desk_.LibraryRefs, 1) << "the keyboard hook still needs the library";
    EXPECT_EQ(Step("SECURITY: Unlock Keyboard"), 1);
    EXPECT_TRUE(desk_.Hooks.empty());
    EXPECT_EQ(desk_.LibraryRefs, 0);
    // Unlocking a device that is not locked warns and succeeds. An action written in lower case is
    // unknown and fails.
    EXPECT_EQ(Step("SECURITY: Unlock Mouse"), 1);
    EXPECT_TRUE(Logged("Warning at Step 4: Mouse was not locked.  Step ignored.", 20));
    EXPECT_EQ(Step("SECURITY: Unlock Keyboard"), 1);
    EXPECT_TRUE(Logged("Warning at Step 4: Keyboard was not locked.  Step ignored.", 20));
    EXPECT_EQ(Step("SECURITY: lock mouse"), 0);
    EXPECT_EQ(ErrorText(), "Unknown SECURITY action 'lock mouse'.");
}

TEST_F(DesktopSteps, SecurityFailuresSayWhy) {
    // Each failure is set up one check earlier than the last: setting the hook, then finding the
    // entry points, then loading the library. Each failure names its own cause along with the
    // system error.
    desk_.HooksSet = false;
    EXPECT_EQ(Step("SECURITY: Lock Keyboard"), 0);
    EXPECT_TRUE(Logged("Critical Error at Step 4: Couldn't lock keyboard: System error 2.", 90));
    EXPECT_EQ(Step("SECURITY: Lock Mouse"), 0);
    EXPECT_TRUE(Logged("Critical Error at Step 4: Couldn't lock mouse: System error 2.", 90));
    desk_.HasProcedures = false;
    EXPECT_EQ(Step("SECURITY: Lock Mouse"), 0);
    EXPECT_TRUE(Logged("Critical Error at Step 4: Couldn't find DLL entry point: System error 2.", 90));
    desk_.LibraryLoads = false;
    EXPECT_EQ(Step("SECURITY: Lock Mouse"), 0);
    EXPECT_TRUE(Logged("Critical Error at Step 4: Could not open ZVNT.dll: System error 2.", 90));
}

TEST_F(DesktopSteps, LocksLeftOnAreReleasedAtTheEndOfTheRun) {
    // Released by the run itself, before it reports its end, not when its thread ends later.
    for (const char* last : {"REM done", "SETVAR: \"nosuch\",\"1\""}) {
        EXPECT_EQ(Step("SECURITY: Lock Keyboard"), 1);
        EXPECT_EQ(Step("SECURITY: Lock Mouse"), 1);
        task_.Steps = {last};
        run_->RunSteps();
        EXPECT_TRUE(desk_.Hooks.empty()) << last;
        EXPECT_EQ(desk_.LibraryRefs, 0) << last;
    }
}

// --- Dialogs --------------------------------------------------------------------------------

TEST_F(DesktopSteps, MessageShowsAPlainOrForegroundBox) {
    // Flag 0 shows a plain box. Flag 1 shows a box of a different type, and the app is brought to
    // the front and hidden.
    EXPECT_EQ(Step("MESSAGE: Hello,0"), 1);
    EXPECT_EQ(Step("MESSAGE: \"Hi, there\",1"), 1);
    EXPECT_EQ(desk_.Boxes, (std::vector<std::string>{"Zentrova Message|Hello|0", "Zentrova Message|Hi, there|10000"}));
    EXPECT_EQ(desk_.Events, std::vector<std::string>{"front app hide"});
}

TEST_F(DesktopSteps, PromptBranchesOnTheAnswer) {
    struct Case {
        const char* Params;
        int Answer;
        int Result;
        const char* Type;
    };
    // Each case sets the answer the fake box gives, then checks the step's result and the box type
    // it asked for. The parameters choose the buttons and what each answer does, so a prompt can
    // fail (0) or branch (2).
    const Case cases[] = {
        {"Go?,2,2,0,1,", 7, 2, "10024"}, {"Go?,2,2,0,1,", 6, 1, "10024"}, {"Go?,2,0,0,1,Next", 6, 2, "10024"},
        {"Go?,0,1,0,0,", 1, 2, "10020"}, {"Go?,1,2,1,0,", 2, 0, "10021"}, {"Go?,1,2,0,0,", 2, 1, "10021"},
        {"Go?,3,2,1,1,", 2, 0, "10023"}, {"Go?,2,2,0,0,", 7, 1, "10024"}, {"Go?,9,2,0,0,", 1, 1, "10020"},
    };
    for (const Case& c : cases) {
        desk_.Boxes.clear();
        desk_.Answers = {c.Answer};
        EXPECT_EQ(Step(std::string("PROMPT: ") + c.Params), c.Result) << c.Params << " answer " << c.Answer;
        EXPECT_EQ(desk_.Boxes, std::vector<std::string>{std::string("Desk|Go?|") + c.Type}) << c.Params;
    }
    EXPECT_TRUE(Logged("Warning at Step 4: User stopped the task by clicking 'No.'", 20));
    EXPECT_TRUE(Logged("Warning at Step 4: User failed the task by clicking 'Cancel.'", 20));
    // An unreadable button field is logged as a critical syntax error, yet a box is still shown
    // and the step returns 1.
    desk_.Answers = {1};
    EXPECT_EQ(Step("PROMPT: Go?,x,2,0,0,"), 1);
    EXPECT_TRUE(Logged("Critical Error at Step 4: Syntax error.", 90));
}

TEST_F(DesktopSteps, PasswordAllowsItsTriesAndNoMore) {
    // The step line carries the coded password, while the typed answers are plain text.
    const std::string coded = EncodePassword("Secret");
    // Answers are compared case-sensitively: secret is wrong and brings one Incorrect Password
    // box, then Secret passes within the three tries.
    desk_.Passwords = {"secret", "Secret"};
    EXPECT_EQ(Step("PASSWORD: Who?," + coded + ",3"), 1);
    EXPECT_EQ(desk_.Boxes, std::vector<std::string>{"Incorrect Password|Incorrect Password.|10010|owned"});
    EXPECT_TRUE(Logged("Warning at Step 4: Incorrect password entered.", 30));

    desk_.Boxes.clear();
    desk_.Passwords = {"a", "b", "c", "Secret"};
    // An unreadable tries field falls back to the default. Three wrong answers fail the step
    // before the correct one is ever asked for.
    EXPECT_EQ(Step("PASSWORD: Who?," + coded + ",x"), 0);
    EXPECT_EQ(desk_.Boxes.size(), 3u);
    EXPECT_TRUE(Logged("Warning at Step 4: Syntax error at parameter 3.  Using default retry parameter.", 90));

    // A cancelled entry fails the step at once and is logged at level 20.
    desk_.Passwords = {"a", std::nullopt};
    EXPECT_EQ(Step("PASSWORD: Who?," + coded + ",3"), 0);
    EXPECT_TRUE(Logged("Error at Step 4: Password step cancelled.", 20));
}

TEST_F(DesktopSteps, InputToVarStoresTheAnswerUnderTheUpperCasedName) {
    // The name is upper-cased, so abc and Abc are the same variable. A cancelled input stores an
    // empty value rather than keeping the old one.
    desk_.InputAnswer = "typed";
    EXPECT_EQ(Step("INPUTTOVAR: Title,Your name?,abc,0"), 1);
    ASSERT_EQ(run_->Variables().size(), 1u);
    EXPECT_EQ(run_->Variables()[0].Name, "ABC");
    EXPECT_EQ(run_->Variables()[0].Value, "typed");
    desk_.InputAnswer.reset();
    EXPECT_EQ(Step("INPUTTOVAR: Title,Your name?,Abc,0"), 1);
    EXPECT_EQ(run_->Variables().size(), 1u);
    EXPECT_EQ(run_->Variables()[0].Value, "");
    EXPECT_EQ(desk_.Events.front(), "input Title|Your name?");
}

TEST_F(DesktopSteps, ReminderShowsAgainAfterSnoozeUntilTurnedOff) {
    // The fake hands out one answer per showing. The step keeps showing the reminder until the
    // last answer, three showings in all.
    desk_.Reminders = {{1, "0", "0"}, {0, "0", "0"}, {2, "0", "5"}};
    EXPECT_EQ(Step("REMINDER: Call Bob,2"), 1);
    EXPECT_EQ(desk_.Events, (std::vector<std::string>{"reminder Call Bob|2", "reminder Call Bob|2", "reminder Call Bob|2"}));
    desk_.Reminders = {{1, "", "2"}};
    // With an answer that has an empty field, the step throws StepError.
    EXPECT_THROW(Step("REMINDER: Call Bob,2"), StepError);
}

// --- Programs and the system ------------------------------------------------------------------

TEST_F(DesktopSteps, StartBuildsTheCommandLineFolderAndShow) {
    struct Case {
        const char* Params;
        const char* Event;
    };
    // The program path is always quoted. With no folder given, the program's own folder is used
    // when its path has one, and a given folder loses its trailing backslash. The fifth and sixth
    // fields ask to wait for the process to end or to go idle.
    const Case cases[] = {
        {"C:\\Tools\\app.exe,\"\",1,\"\"", "start [\"C:\\Tools\\app.exe\" ] [C:\\Tools] 3"},
        {"C:\\Tools\\app.exe,-x,7,D:\\Work\\", "start [\"C:\\Tools\\app.exe\" -x] [D:\\Work] 0"},
        {"app.exe,\"\",0,\"\"", "start [\"app.exe\" ] [] 5"},
        {"app.exe,,2,,1", "start [\"app.exe\" ] [] 6 wait"},
        {"app.exe,,3,,0,1", "start [\"app.exe\" ] [] 0 idle"},
    };
    for (const Case& c : cases) {
        desk_.Events.clear();
        EXPECT_EQ(Step(std::string("START: ") + c.Params), 1);
        EXPECT_EQ(desk_.Events, std::vector<std::string>{c.Event});
    }
    // A process that will not start fails with the system error. An unreadable show field throws.
    desk_.ProcessStarts = false;
    EXPECT_EQ(Step("START: missing.exe,,0,"), 0);
    EXPECT_EQ(ErrorText(), "Could not start process: System error 2.");
    EXPECT_TRUE(Logged("Critical Error at Step 4: Could not start process. System error 2.", 90));
    EXPECT_THROW(Step("START: app.exe,,x,"), StepError);
}

TEST_F(DesktopSteps, StartExpandsItsCommandOnce) {
    // Environment variables are expanded one level only: %TOOL% becomes %OTHER%, which is left as
    // it is.
    platform_.source.Env["TOOL"] = "%OTHER%";
    platform_.source.Env["OTHER"] = "wrong.exe";
    EXPECT_EQ(Step("START: %TOOL%,,0,\"\""), 1);
    EXPECT_EQ(desk_.Events, std::vector<std::string>{"start [\"%OTHER%\" ] [] 5"});
}

TEST_F(DesktopSteps, OpenPrintAndWebsiteUseTheShell) {
    EXPECT_EQ(Step("OPEN: \"readme.txt\""), 1);
    EXPECT_EQ(Step("OPEN: \"C:\\Docs\\a.txt\""), 1);
    EXPECT_EQ(Step("PRINT: \"C:\\Docs\\a.txt\""), 1);
    EXPECT_EQ(Step("WEBSITE: http://example.com/"), 1);
    // OPEN and PRINT take the folder from the file's path when it has one. Each verb carries its
    // own flags.
    EXPECT_EQ(desk_.Events, (std::vector<std::string>{"shell open [readme.txt] [] 440",
                                                       "shell open [C:\\Docs\\a.txt] [C:\\Docs\\] 440",
                                                       "shell print [C:\\Docs\\a.txt] [] 7C0",
                                                       "shell open [http://example.com/] [] 640"}));
    // With the shell failing, each step fails with its own text, and PRINT also logs at level 30.
    desk_.ShellWorks = false;
    EXPECT_EQ(Step("OPEN: \"missing.txt\""), 0);
    EXPECT_EQ(ErrorText(), "Could not find the file specified.");
    EXPECT_TRUE(Logged("Critical Error at Step 4: Could not find the file specified.", 90));
    EXPECT_EQ(Step("PRINT: \"a.txt\""), 0);
    EXPECT_EQ(ErrorText(), "Could not print document because the System error 2.");
    EXPECT_TRUE(Logged("Task: Desk did not print the document \"a.txt\" because the System error 2.", 30));
    EXPECT_EQ(Step("WEBSITE: http://example.com/"), 0);
    EXPECT_EQ(ErrorText(), "Could not open the web site http://example.com/: System error 2.");
}

TEST_F(DesktopSteps, OsStepsGoThroughTheSessionInterfaceWithoutForcingPrograms) {
    struct Case {
        const char* Action;
        bool NT;
        const char* Call;
    };
    // On NT, both reboot and shutdown go through the shutdown call. Otherwise they use the
    // session's exit call with a code per action, and Logout uses the exit call even on NT.
    const Case cases[] = {
        {"Reboot Computer", true, "shutdown reboot"}, {"Shutdown Windows", true, "shutdown"},
        {"Reboot Computer", false, "exit 18"},        {"Shutdown Windows", false, "exit 17"},
        {"Logout", true, "exit 16"},
    };
    for (const Case& c : cases) {
        session_.Calls.clear();
        session_.NT = c.NT;
        EXPECT_EQ(Step(std::string("OS: ") + c.Action), 1) << c.Action;
        EXPECT_EQ(session_.Calls, std::vector<std::string>{c.Call}) << c.Action;
    }
    session_.Calls.clear();
    // A lower-case action matches nothing and quietly succeeds. Login succeeds only when logon
    // works.
    EXPECT_EQ(Step("OS: reboot computer"), 1);
    EXPECT_TRUE(session_.Calls.empty());
    EXPECT_EQ(Step("OS: Login"), 0);
    session_.LogonWorks = true;
    EXPECT_EQ(Step("OS: Login"), 1);
}

// The log-on form the step editor writes, with its password coded as it writes it now or plain as older
// lines hold it: neither is one of the OS actions, so neither ends or starts a session.
TEST_F(DesktopSteps, OsLogonLinesOfEitherPasswordFormDoNothing) {
    session_.NT = true;
    session_.LogonWorks = false;
    for (const std::string& password : {EncodePassword("secret"), std::string("secret")}) {
        session_.Calls.clear();
        EXPECT_EQ(Step("OS: Login,\"user\",\"" + password + "\",\"dom\""), 1);
        EXPECT_TRUE(session_.Calls.empty());
    }
}

TEST_F(DesktopSteps, OsFailuresAreReportedAsFailures) {
    session_.NT = true;
    // Each failing stage gives its own text along with the system error. The last Result stays
    // set, so Shutdown and Logout after the loop fail with error 1115 in their own wording.
    const std::pair<SessionResult, const char*> cases[] = {
        {{SessionResult::OpenToken, 5}, "Privileges for process adjustment denied: System error 5."},
        {{SessionResult::AdjustPrivilege, 1300}, "Could not adjust privileges: System error 1300."},
        {{SessionResult::Call, 1115}, "Could not restart the computer: System error 1115."},
    };
    for (const auto& [result, text] : cases) {
        session_.Result = result;
        EXPECT_EQ(Step("OS: Reboot Computer"), 0);
        EXPECT_EQ(ErrorText(), text);
        EXPECT_TRUE(Logged(std::string("Critical Error at Step 4: ") + text, 90));
    }
    EXPECT_EQ(Step("OS: Shutdown Windows"), 0);
    EXPECT_EQ(ErrorText(), "Could not shut down Windows: System error 1115.");
    EXPECT_EQ(Step("OS: Logout"), 0);
    EXPECT_EQ(ErrorText(), "Could not log off: System error 1115.");
}

TEST_F(DesktopSteps, ShutdownZentrovaNeedsTheServiceWindow) {
    // Succeeds while the service window is there and fails once it is gone.
    EXPECT_EQ(Step("OS: Shutdown Zentrova"), 1);
    desk_.ServiceThere = false;
    EXPECT_EQ(Step("OS: Shutdown Zentrova"), 0);
}

TEST_F(DesktopSteps, LoginOnlyWarns) {
    // The step only logs a warning and succeeds.
    EXPECT_EQ(Step("LOGIN: user,pass,dom,0,0,0,0,0"), 1);
    EXPECT_TRUE(Logged("Warning at Step 4: Command is available only on Tarnholt Edition.", 90));
}

} // namespace
} // namespace zv
