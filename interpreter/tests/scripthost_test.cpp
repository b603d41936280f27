// What a SCRIPT step's engine asks of its run: boxes, keystrokes, programs and windows through
// the run's desktop, and the run's current folder.
#include <gtest/gtest.h>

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

TEST_F(ScriptHostTest, SendKeysTypesThroughTheSendStepsMachinery) {
    ASSERT_EQ(Run("SendKeys \"a{ENTER}\""), "");
    EXPECT_EQ(desk_.KeyText(), "+A -A +ENTER -ENTER");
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

TEST_F(ScriptHostTest, NamesAreTakenFromTheRunsCurrentFolder) {
    const std::string dir = ZV_TEST_WORK_DIR;
    const std::string sep = dir.find('\\') != std::string::npos ? "\\" : "/";
    std::ofstream(dir + sep + "tool.exe") << "MZ";
    EXPECT_EQ(ProgramInFolder("tool a b", run_), "tool a b"); // no folder set: the system's search
    run_.SetCurrentDir(dir);
    EXPECT_EQ(host_.CurrentFolder(), dir);
    const std::string tool = "\"" + dir + sep + "tool.exe\"";
    EXPECT_EQ(ProgramInFolder("tool a b", run_), tool + " a b");
    EXPECT_EQ(ProgramInFolder("\"tool.exe\" \"a b\"", run_), tool + " \"a b\"");
    EXPECT_EQ(ProgramInFolder("tool.exe", run_), tool);
    EXPECT_EQ(ProgramInFolder("notepad.exe x", run_), "notepad.exe x");
    EXPECT_EQ(ProgramInFolder("C:\\tools\\tool.exe", run_), "C:\\tools\\tool.exe");

    ASSERT_EQ(Run("Shell \"tool x\", vbHide"), "");
    EXPECT_EQ(desk_.Events.back(), "program [" + tool + " x] [" + dir + "] 0");
}

} // namespace
} // namespace zv
