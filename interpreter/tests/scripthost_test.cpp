// What a SCRIPT step's engine asks of its run: boxes, keystrokes, programs and windows through
// the run's desktop, and the run's current folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "basic/engine.h"
#include "interpreter/interpreter.h"
#include "interpreter/scripthost.h"
#include "tests/fakedesktop.h"
#include "tests/recordingplatform.h"

namespace zv {
namespace {

class ScriptHostTest : public ::testing::Test {
protected:
    ScriptHostTest() : run_(true, Named(task_), test::TestLogger(), nullptr, false), host_(run_, "Zentrova Basic") {}
    static const ZVTask& Named(ZVTask& task) {
        task.Name = "Scripted";
        return task;
    }
    // Runs the code; the error text when it failed, else empty.
    std::string Run(const std::string& code) {
        basic::BasicEngine engine(&host_);
        return engine.RunThis(code) ? std::string() : engine.ErrorText();
    }

    test::RecordingPlatform platform_;
    test::FakeDesktop desk_;
    ZVTask task_;
    ZVTaskInterpreter run_;
    ScriptHost host_;
};

TEST_F(ScriptHostTest, BoxesShowWhatTheScriptAsksAndAnswerWithTheUsersChoice) {
    desk_.Answers = {7, 6};
    desk_.InputAnswer = "Bob";
    ASSERT_EQ(Run("r = MsgBox(\"Go on?\", vbYesNo + vbQuestion, \"Ask\")\r\n"
                  "If r = vbNo Then MsgBox \"said no\"\r\n"
                  "s = InputBox(\"Name?\", \"Who\", \"nobody\")\r\n"
                  "MsgBox \"Hi \" & s, vbCritical\r\n"),
              "");
    EXPECT_EQ(desk_.Boxes, (std::vector<std::string>{"Ask|Go on?|10024", "Zentrova Basic|said no|10000",
                                                     "Zentrova Basic|Hi Bob|10010"}));
    EXPECT_EQ(desk_.Events, (std::vector<std::string>{"input Who|Name?|nobody"}));

    desk_.InputAnswer.reset(); // cancelled: an empty text
    ASSERT_EQ(Run("MsgBox \"[\" & InputBox(\"Again?\") & \"]\""), "");
    EXPECT_EQ(desk_.Boxes.back(), "Zentrova Basic|[]|10000");
}

TEST_F(ScriptHostTest, ShellStartsTheProgramWithItsWindowStyleAndAnswersItsProcessId) {
    ASSERT_EQ(Run("id = Shell(\"notepad.exe x.txt\", vbMaximizedFocus)\r\nMsgBox CStr(id)"), "");
    EXPECT_EQ(desk_.Events, (std::vector<std::string>{"program [notepad.exe x.txt] [] 3"}));
    EXPECT_EQ(desk_.Boxes, (std::vector<std::string>{"Zentrova Basic|4242|10000"}));

    desk_.ProgramId = 0;
    const std::string error = Run("Shell \"nothing.exe\"");
    EXPECT_NE(error.find("nothing.exe"), std::string::npos) << error;
    basic::BasicEngine engine(&host_);
    EXPECT_FALSE(engine.RunThis("Shell \"nothing.exe\""));
    EXPECT_EQ(engine.ErrorNumber(), 53);
}

// The language's keystroke syntax (not the SEND step's): what each text types, modifiers held
// for one key or a group, braces around the characters that are special otherwise.
TEST_F(ScriptHostTest, SendKeysFollowsTheLanguagesBraceAndModifierRules) {
    struct Case {
        const char* Keys;
        const char* Typed;
    };
    const Case cases[] = {
        {"ab", "+A -A +B -B"},
        {"AB", "+SHIFT +A -A +B -B -SHIFT"},
        {"+ab", "+SHIFT +A -A -SHIFT +B -B"},
        {"+(ab)c", "+SHIFT +A -A +B -B -SHIFT +C -C"},
        {"(ab)", "+A -A +B -B"},
        {"^c", "+CTRL +C -C -CTRL"},
        {"^+{F12}", "+SHIFT +CTRL +x7B -x7B -SHIFT -CTRL"},
        {"%{f4}", "+ALT +x73 -x73 -ALT"},
        {"~", "+ENTER -ENTER"},
        {"+~a", "+SHIFT +ENTER -ENTER -SHIFT +A -A"},
        {"{enter}{ENTER 2}", "+ENTER -ENTER +ENTER -ENTER +ENTER -ENTER"},
        {"{(}5{)}", "+SHIFT +9 -9 -SHIFT +5 -5 +SHIFT +0 -0 -SHIFT"},
        {"{{}{}}", "+SHIFT +xDB -xDB +xDD -xDD -SHIFT"},
        {"{} 2}", "+SHIFT +xDD -xDD +xDD -xDD -SHIFT"},
        {"{+}{^}{%}{~}", "+SHIFT +xBB -xBB +6 -6 +5 -5 +xC0 -xC0 -SHIFT"},
        {"{[}{]}", "+xDB -xDB +xDD -xDD"},
        {"{TAB 2}{a 3}", "+TAB -TAB +TAB -TAB +A -A +A -A +A -A"},
        {"{LEFT 0}x", "+X -X"},
        {"", ""},
        // Characters no key of the layout types go in as themselves: another language's letters
        // (UTF-8, also in braces and repeated), a sign the layout lacks, a stray Latin-1 byte.
        {"\xC3\xA9{\xC3\xA9 2}", "+U+00E9 -U+00E9 +U+00E9 -U+00E9 +U+00E9 -U+00E9"},
        {"@", "+U+0040 -U+0040"},
        {"+(a\xE9)", "+SHIFT +A -A +U+00E9 -U+00E9 -SHIFT"},
        {"\xF0\x9F\x98\x80", "+U+D83D -U+D83D +U+DE00 -U+DE00"},
    };
    for (const Case& c : cases) {
        desk_.Keys.clear();
        EXPECT_EQ(Run(std::string("SendKeys \"") + c.Keys + "\""), "") << c.Keys;
        EXPECT_EQ(desk_.KeyText(), c.Typed) << c.Keys;
        EXPECT_TRUE(desk_.Down.empty()) << c.Keys << ": a key stayed down";
    }

    // What the language refuses fails the script's line with error 5 and types nothing.
    for (const char* bad : {"a{(", "{NOSUCH}", "{TAB x}", "(ab", "ab)", "a}", "{}", "+(a{"}) {
        desk_.Keys.clear();
        basic::BasicEngine engine(&host_);
        EXPECT_FALSE(engine.RunThis(std::string("SendKeys \"") + bad + "\"")) << bad;
        EXPECT_EQ(engine.ErrorNumber(), 5) << bad;
        EXPECT_EQ(desk_.KeyText(), "") << bad;
    }
}

TEST_F(ScriptHostTest, AppActivatePicksExactThenBeginningThenEnding) {
    const std::vector<std::string> titles = {"Untitled - Notepad", "Notepad Help", "notepad", "Calculator"};
    struct Case {
        const char* Title;
        const char* Picked;
    };
    const Case cases[] = {{"NOTEPAD", "notepad"}, {"notepad h", "Notepad Help"}, {"- notepad", "Untitled - Notepad"},
                          {"Calc", "Calculator"},  {"Paint", ""},                {"", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(PickWindowTitle(titles, c.Title), c.Picked) << c.Title;

    desk_.Windows = {{"Hidden one", false, {}}, {"Report - Editor", true, {}}};
    EXPECT_TRUE(host_.AppActivate("report", false));
    EXPECT_FALSE(host_.AppActivate("Hidden one", false));
    EXPECT_EQ(desk_.Events, (std::vector<std::string>{"front Report - Editor"}));
}

// A number is the task id Shell answered: the program's window comes forward, also once it has
// shown it while the script waited; a text of digits is still a title.
TEST_F(ScriptHostTest, AppActivateTakesTheTaskIdThatShellAnswers) {
    desk_.Windows = {{"Other", true, {}, 7}, {"Hidden tool", false, {}, 4242}};
    desk_.Processes = {7, 4242};
    int looks = 0;
    desk_.OnLook = [&] {
        if (++looks == 3)
            desk_.Windows.push_back({"Started tool", true, {}, 4242});
    };
    ASSERT_EQ(Run("id = Shell(\"tool.exe\")\r\nAppActivate id\r\nAppActivate 7"), "");
    EXPECT_EQ(desk_.Events, (std::vector<std::string>{"program [tool.exe] [] 2", "front Started tool", "front Other"}));

    for (const char* bad : {"AppActivate 99", "AppActivate \"7\"", "AppActivate 0", "AppActivate -7"}) {
        basic::BasicEngine engine(&host_);
        EXPECT_FALSE(engine.RunThis(bad)) << bad;
        EXPECT_EQ(engine.ErrorNumber(), 5) << bad;
    }
}

// A script's texts reach the desktop in UTF-8 with every character, whether the script holds
// them as UTF-8 or as bytes of the code page; what the desktop gives back (an answer, window
// titles) reaches the script as the engine keeps the system's texts, and Debug.Print lines go to
// the run's log in the code page.
TEST_F(ScriptHostTest, TextsCrossToTheDesktopWithEveryCharacterAndBack) {
    desk_.InputAnswer = "\u00FC日";
    desk_.Windows = {{"Other", true}, {"Grüße 日本 - Editor", true}};
    run_.SetCurrentDir("C:\\Gr\xFC\xDF\x65");
    ASSERT_EQ(Run("MsgBox \"Gr\" & Chr(252) & \"ße 日本\", vbOKOnly, \"日本\"\r\n"
                  "s = InputBox(\"Grüße?\", \"日本\", \"ä\" & Chr(228))\r\n"
                  "MsgBox Len(s) & \"|\" & AscW(s) & \"|\" & AscW(Mid(s, 2)) & \"|\" & (s = \"ü日\")\r\n"
                  "Shell \"\"\"日本\\tool.exe\"\" Grüße\", vbNormalFocus\r\n"
                  "AppActivate \"gr\" & Chr(220) & \"ße 日本\"\r\n"
                  "SendKeys Chr(128) & \"€\"\r\n"
                  "Debug.Print \"Grüße 日本\"\r\n"),
              "");
    EXPECT_EQ(desk_.Boxes, (std::vector<std::string>{"日本|Grüße 日本|10000", "Zentrova Basic|2|252|26085|True|10000"}));
    EXPECT_EQ(desk_.Events, (std::vector<std::string>{"input 日本|Grüße?|ää", "program [\"日本\\tool.exe\" Grüße] [C:\\Grüße] 1",
                                                     "front Grüße 日本 - Editor"}));
    EXPECT_EQ(desk_.KeyText(), "+U+20AC -U+20AC +U+20AC -U+20AC");
    EXPECT_TRUE(platform_.Logged("Scripted::Debug.Print: Gr\xFC\xDF\x65 ??", 0));
}

TEST_F(ScriptHostTest, NamesAreTakenFromTheRunsCurrentFolder) {
    const std::string dir = ZV_TEST_WORK_DIR;
    const std::string sep = dir.find('\\') != std::string::npos ? "\\" : "/";
    std::ofstream(dir + sep + "tool.exe") << "MZ";
    EXPECT_EQ(ProgramInFolder("tool a b", ""), "tool a b"); // no folder set: the system's search
    run_.SetCurrentDir(dir);
    EXPECT_EQ(host_.CurrentFolder(), dir);
    const std::string tool = "\"" + dir + sep + "tool.exe\"";
    EXPECT_EQ(ProgramInFolder("tool a b", dir), tool + " a b");
    EXPECT_EQ(ProgramInFolder("\"tool.exe\" \"a b\"", dir), tool + " \"a b\"");
    EXPECT_EQ(ProgramInFolder("tool.exe", dir), tool);
    EXPECT_EQ(ProgramInFolder("notepad.exe x", dir), "notepad.exe x");
    EXPECT_EQ(ProgramInFolder("C:\\tools\\tool.exe", dir), "C:\\tools\\tool.exe");
    // A program in a folder whose name goes beyond the code page, named in either form a script
    // holds its texts in.
    const std::filesystem::path far = std::filesystem::path(dir) / std::filesystem::path(u8"Grüße 日本");
    std::filesystem::create_directories(far);
    std::ofstream(far / "tool.exe") << "MZ";
    EXPECT_EQ(ProgramInFolder("\"Grüße 日本" + sep + "tool\" x", dir), "\"" + dir + sep + "Grüße 日本" + sep + "tool.exe\" x");
    EXPECT_EQ(ProgramInFolder("tool x", dir + sep + "Gr\xFC\xDF\x65 日本"),
              "\"" + dir + sep + "Gr\xFC\xDF\x65 日本" + sep + "tool.exe\" x");

    ASSERT_EQ(Run("Shell \"tool x\", vbHide"), "");
    EXPECT_EQ(desk_.Events.back(), "program [" + tool + " x] [" + dir + "] 0");
}

} // namespace
} // namespace zv
