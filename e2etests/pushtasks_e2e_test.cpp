// Pushed tasks and deployments through the real task service: logged on to the test enterprise
// server as "Receiver", the service deploys a task to itself, as Settings asks with the
// deployment record and ZVM_STARTDEPLOY: the package goes over port 14001, the push notice
// through the server, the service takes the package its sender delivered, keeps or refuses the
// task, and the reports come back to Settings as deployment messages of each target.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "base/fileio.h"
#include "base/handles_win32.h"
#include "base/registry_win32.h"
#include "base/registrypaths.h"
#include "enterprise/deployment.h"
#include "enterprise/pushtasks_win32.h"
#include "taskmodel/logonrecords.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"
#include "testsupport/pump_win32.h"
#include "testsupport/pushquestion_win32.h"
#include "testsupport/servicefixture_win32.h"
#include "testsupport/servicesetup_win32.h"

using namespace zv;
using namespace zvtest;

namespace {

class PushTaskE2E : public ::testing::Test {
protected:
    void Start(bool autoAccept) {
        folder =
            std::string(ZV_TEST_WORK_DIR) + "\\push-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(PrepareServiceFolder(folder, {.ExtraNumbers = {{AutoAcceptPushedTasksValue, autoAccept ? 1 : 0}}}),
                  "");
        ASSERT_TRUE(WriteTaskFile(Path("TASKS.ZVD"), {"Backup"}));
        {
            // The package Settings would export; it holds a task of another name, so that
            // keeping it shows in the task file.
            ZVTask pushed;
            pushed.Name = "Pushed";
            pushed.Steps = {"REM: \"pushed\""};
            pushed.StepCount = 1;
            ASSERT_TRUE(ZVTaskList().ExportTask(Path("package.zvt"), pushed));
        }
        ASSERT_TRUE(service.Start(folder));
        window = service.WaitWindow();
        ASSERT_NE(window, nullptr);
        view = MapEnterpriseBlock(mapping);
        ASSERT_TRUE(view);
        ASSERT_TRUE(LogOn());
    }
    void TearDown() override { service.Stop(); }

    std::string Path(const std::string& name) const { return folder + "\\" + name; }

    bool LogOn() { return LogOnThroughBlock(view.get(), window, standIn, "Receiver"); }

    // What Settings does: under the mutex, the record into the block, ZVM_STARTDEPLOY with the
    // package's atom, then the wait for the service to have copied the record.
    bool Deploy(const ZVDeployRecord& record, uint16_t options) {
        UniqueHandle mutex(CreateMutexA(nullptr, FALSE, deploy::MutexName));
        UniqueHandle copied(CreateEventA(nullptr, FALSE, FALSE, deploy::EventName));
        if (!mutex || !copied || WaitForSingleObject(mutex.get(), 5000) != WAIT_OBJECT_0)
            return false;
        const std::string text = deploy::BuildDeployRecord(record);
        std::memcpy(view.get(), text.data(), text.size());
        standIn.Messages.clear();
        const ATOM atom = GlobalAddAtomA(Path("package.zvt").c_str());
        PostMessageA(window, ZVM_STARTDEPLOY, options, atom);
        const bool taken = WaitUntil([&] { return WaitForSingleObject(copied.get(), 0) == WAIT_OBJECT_0; }, 15000);
        ReleaseMutex(mutex.get());
        return taken && static_cast<const char*>(view.get())[0] == '\0';
    }

    bool Got(UINT msg, LPARAM id, WPARAM wParam, const std::string& text = {}) const {
        for (const ReceivedMessage& m : standIn.Messages)
            if (m.Msg == msg && m.LParam == id && m.WParam == wParam && (text.empty() || m.Text == text))
                return true;
        return false;
    }
    bool DeployStatusText(LPARAM id, const std::string& text) const {
        for (const ReceivedMessage& m : standIn.Messages)
            if (m.Msg == ZVM_DEPLOYSTATUSTEXT && m.LParam == id && m.Text == text)
                return true;
        return false;
    }

    std::string Log() const { return ReadFileText(Path("Zentrova.log")); }

    std::string folder;
    SettingsStandIn standIn;
    ServiceProcess service;
    HWND window = nullptr;
    UniqueHandle mapping;
    UniqueMappedView view;
};

} // namespace

TEST_F(PushTaskE2E, ADeploymentToTwoTargetsIsKeptOnceAndReportedPerTarget) {
    Start(true);
    // Both targets are this machine, by name and by address: the first push keeps the task, the
    // second finds it kept and may not overwrite it.
    const ZVDeployRecord record{1, 0, "Backup", {"Receiver", "Receiver"}, {"LOCALHOST", "127.0.0.1"}};
    ASSERT_TRUE(Deploy(record, doKeepCopy | doLastTask));
    const LPARAM first = 1, second = 1 + 65536;
    EXPECT_TRUE(WaitUntil(
        [&] {
            return DeployStatusText(first, "Transfer complete.") && DeployStatusText(second, "Transfer complete.") &&
                   Got(ZVM_DEPLOYSTATE, first, prsDone) && Got(ZVM_DEPLOYSTATE, second, prsDone);
        },
        60000));
    EXPECT_TRUE(Got(ZVM_DEPLOYUPDONE, first, 0));
    EXPECT_TRUE(Got(ZVM_DEPLOYUPDONE, second, 0));
    EXPECT_TRUE(WaitUntil([&] { return Log().find("status 140 reported.") != std::string::npos; }, 15000));

    const std::string log = Log();
    const size_t kept = log.find("Pushed task Pushed from Receiver: status 130 reported.");
    const size_t exists = log.find("Pushed task Pushed from Receiver: status 140 reported.");
    EXPECT_NE(kept, std::string::npos);
    EXPECT_NE(exists, std::string::npos);
    EXPECT_LT(kept, exists);
    EXPECT_EQ(log.find("status 120"), std::string::npos) << "auto-accept asks nobody";

    ZVTaskList list(Path("TASKS.ZVD"));
    ASSERT_TRUE(list.LoadTaskFile().ok());
    EXPECT_GE(list.IndexOfTask("Pushed"), 0);
    EXPECT_GE(list.IndexOfTask("Backup"), 0);
    // The last task of a deployment: the package file is deleted once every target was served.
    EXPECT_TRUE(WaitUntil([&] { return !FileExists(Path("package.zvt")); }, 5000));
}

TEST_F(PushTaskE2E, APushTheUserRefusesIsReportedWithTheReasonAndNotKept) {
    Start(false);
    const ZVDeployRecord record{2, 0, "Backup", {"Receiver"}, {"LOCALHOST"}};
    ASSERT_TRUE(Deploy(record, doKeepCopy | doRunImmediately));

    HWND question = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (question = FindWindowA(nullptr, push::AskCaption)) != nullptr; }, 60000));
    ASSERT_EQ(AnswerPushQuestion(question, false, "Busy Now"), "");

    EXPECT_TRUE(WaitUntil([&] { return Log().find("status 121 reported.") != std::string::npos; }, 15000));
    const std::string log = Log();
    const size_t asking = log.find("Pushed task Pushed from Receiver: status 120 reported.");
    const size_t refused = log.find("Pushed task Pushed from Receiver: status 121 reported.");
    EXPECT_NE(asking, std::string::npos);
    EXPECT_LT(asking, refused);
    EXPECT_NE(log.find("Receiver has refused your pushed task 'Pushed' because busy now."), std::string::npos);
    EXPECT_EQ(log.find("Launching deployed task..."), std::string::npos);
    // Nothing of the refused run reaches Settings.
    Pump(500);
    EXPECT_FALSE(Got(ZVM_DEPLOYSTATE, 2, prsDone));
    ZVTaskList list(Path("TASKS.ZVD"));
    ASSERT_TRUE(list.LoadTaskFile().ok());
    EXPECT_LT(list.IndexOfTask("Pushed"), 0);
}
