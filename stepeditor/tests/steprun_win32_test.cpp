// The test run's macro under Wine: delivered to a DDE server standing in for the task service, and
// the service started by its full path when nothing answers.
#include <gtest/gtest.h>

#include "base/ddeserver_win32.h"
#include "forms/application_win32.h"
#include "stepeditor/steprun.h"
#include "stepeditor/steprun_win32.h"
#include "testsupport/formdriver_win32.h"

using namespace zv;

namespace {

// A message-only window owning the stand-in server on the test thread.
class ServiceStandIn {
public:
    // A message-only window (parent HWND_MESSAGE) is handed to the server, which is started under
    // the service name and topic with message number WM_APP + 7; started records whether this
    // worked.
    ServiceStandIn() {
        window_ = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        started = server.Start("ZentrovaTestRun", "System", window_, WM_APP + 7);
    }
    ~ServiceStandIn() {
        // The server is stopped before the window it was given is destroyed.
        server.Stop();
        DestroyWindow(window_);
    }
    DdeMacroServer server;
    bool started = false;

private:
    HWND window_ = nullptr;
};

TEST(TestRun, TheMacroReachesTheServiceWithTheExactText) {
    ServiceStandIn service;
    ASSERT_TRUE(service.started);
    ZVTask task;
    ZVDeployable* d = task.AddDeployable();
    d->Name = "Setup";
    d->LocalPath = "C:\\local\\setup.exe";
    const std::string macro = PlayStepsMacro({"START: \"||Setup||\",\"\",0,\"\",0,0", "REM: two"}, &task);
    TestRunTarget target;
    target.Service = "ZentrovaTestRun";
    target.StartProgram = [](const std::string&) {
        ADD_FAILURE() << "the running service is not started again";
        return false;
    };
    bool sent = false;
    // SendTestRun runs on another thread while this thread, which owns the server's window, waits
    // in Join; Join's result must be true.
    forms::testing::DriverThread driver([&] { sent = SendTestRun(macro, target); });
    EXPECT_TRUE(driver.Join());
    EXPECT_TRUE(sent);
    TStrings lines;
    // TakeMacro gives the lines without line ends, so CRLF is added back to compare with the exact
    // text sent.
    ASSERT_TRUE(service.server.TakeMacro(lines));
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    EXPECT_EQ(text, "PLAYSTEPS: START: \"C:\\local\\setup.exe\",\"\",0,\"\",0,0\r\nREM: two\r\n");
}

// No server answers this name, so SendTestRun starts ProgramFolder joined with the program's file
// name, yet still reports false. Empty text returns false at once and starts nothing more, as the
// count of 1 shows.
TEST(TestRun, WithoutAServiceItIsStartedByItsFullPath) {
    TestRunTarget target;
    target.Service = "ZentrovaNobodyHome";
    target.ProgramFolder = "C:\\Program Files\\Zentrova\\";
    target.StartWaitMs = 300;
    std::vector<std::string> started;
    target.StartProgram = [&](const std::string& path) {
        started.push_back(path);
        return true;
    };
    EXPECT_FALSE(SendTestRun("PLAYSTEPS: REM: x\r\n", target));
    EXPECT_EQ(started, (std::vector<std::string>{"C:\\Program Files\\Zentrova\\Zentrova.exe"}));
    EXPECT_FALSE(SendTestRun("", target)); // nothing to run sends nothing
    EXPECT_EQ(started.size(), 1u);
    // Starting a program from a folder that doesn't exist reports false.
    EXPECT_FALSE(StartServiceProgram("C:\\no such folder\\Zentrova.exe"));
}

} // namespace
