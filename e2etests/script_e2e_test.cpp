// The script engine inside the real task service: the cases of the engine's own test, each run
// by a task's SCRIPT step in Zentrova.exe, give the results the engine gives alone.
#include <gtest/gtest.h>

#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <filesystem>

#include "base/fileio.h"
#include "basic/tests/scriptcases.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"
#include "testsupport/servicefixture_win32.h"
#include "testsupport/servicesetup_win32.h"
#include "uidriver/driver_win32.h"

using namespace zv;
using namespace zvtest;

namespace {

class ScriptE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::string(ZV_TEST_WORK_DIR) + "\\" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        std::filesystem::create_directories(folder, ec);
        for (const char* name : {"Zentrova.exe", "ZVNT.dll", "Tindrel.dll"})
            ASSERT_TRUE(CopyProgram(name, folder));
        uidriver::PrepareWineWindows("Zentrova.exe");
    }
    void TearDown() override { service.Stop(); }

    std::string Path(const std::string& name) const { return folder + "\\" + name; }

    void StartService() {
        std::string failure;
        window = StartAnnouncedService(service, settings, folder, folder, failure);
        ASSERT_NE(window, nullptr) << failure;
    }

    // Runs the stored task and waits for the log to say how it ended; true when it ended well.
    // A case may fill a gigabyte of fresh memory: 20 s on a quiet machine, and minutes on one
    // where another test suite fills its own beside it.
    bool Run(const std::string& name) {
        EXPECT_TRUE(PostRunTask(window, name));
        bool ok = false;
        const bool ended = WaitUntil(
            [&] {
                const std::string log = ReadFileText(Path("Zentrova.log"));
                ok = log.find(name + "::Task ended: " + name) != std::string::npos;
                return ok || log.find(name + "::Task \"" + name + "\" failed at line") != std::string::npos;
            },
            240000);
        EXPECT_TRUE(ended) << name << " did not end";
        return ok;
    }

    std::string folder;
    HWND window = nullptr;
    SettingsStandIn settings;
    ServiceProcess service;
};

} // namespace

TEST_F(ScriptE2E, TheEnginesCasesGiveTheSameResultsThroughATasksScriptStep) {
    using basic::testcases::kScriptCases;
    std::vector<std::string> names;
    {
        ZVTaskList list(Path("TASKS.ZVD"));
        for (const auto& c : kScriptCases) {
            const std::string caseFolder = Path(c.Name);
            CreateDirectoryA(caseFolder.c_str(), nullptr);
            const std::string script = caseFolder + "\\case.bas";
            ASSERT_TRUE(WriteFileReplacing(script, basic::testcases::ScriptCaseText(caseFolder, c)));
            ZVTask* t = list.AddTask();
            t->Name = "Script case " + std::to_string(names.size() + 1);
            t->StartTime = Now() + 1;
            t->Enabled = true;
            t->Steps = {"SCRIPT: \"" + script + "\""};
            t->StepCount = 1;
            names.push_back(t->Name);
        }
        ASSERT_TRUE(list.SaveTaskFile().ok());
    }
    StartService();
    for (size_t k = 0; k < names.size(); ++k) {
        const auto& c = kScriptCases[k];
        EXPECT_TRUE(Run(names[k])) << c.Name << "\n" << ReadFileText(Path("Zentrova.log"));
        EXPECT_EQ(ReadFileText(Path(c.Name) + "\\result.txt"), c.Expected) << c.Name;
    }
    // The cases that reach the bound of what a run holds leave the service up and well below
    // 1.5 GB.
    EXPECT_EQ(FindService(), window);
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    ASSERT_TRUE(K32GetProcessMemoryInfo(service.Process(), &counters, sizeof counters));
    std::printf("peak memory of the service: %llu MiB\n", static_cast<unsigned long long>(counters.PeakWorkingSetSize >> 20));
    EXPECT_GT(counters.PeakWorkingSetSize, 0u);
    EXPECT_LT(counters.PeakWorkingSetSize, size_t{1536} << 20);
}
