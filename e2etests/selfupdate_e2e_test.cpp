// The self-update through the real task service: "update.inf" on Python's HTTP server and the
// installer on pyftpdlib on 127.0.0.1 (the service's "UpdateServer" setting points at them), the
// request posted as the configuration manager, a task or the tray does, the progress window, and
// a stand-in update program ZV4RU.EXE that writes down what it was handed.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "base/fileio.h"
#include "base/handles_win32.h"
#include "base/registry_win32.h"
#include "base/registrypaths.h"
#include "enterprise/deployment.h"
#include "enterprise/pushtasks_win32.h"
#include "enterprise/selfupdate.h"
#include "enterprise/selfupdate_win32.h"
#include "enterprise/selfupdatenet.h"
#include "taskmodel/logonrecords.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"
#include "testsupport/servicefixture_win32.h"
#include "testsupport/servicesetup_win32.h"
#include "uidriver/driver_win32.h"

using namespace zv;
using namespace zvtest;
namespace ui = zv::uidriver;

namespace {

int EnvPort(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : 0;
}

class SelfUpdateE2E : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::getenv("ZV_TEST_SERVER_ROOT") ? std::getenv("ZV_TEST_SERVER_ROOT") : "";
        httpPort = EnvPort("ZV_TEST_UPDHTTP_PORT");
        ftpPort = EnvPort("ZV_TEST_UPDFTP_PORT");
        slowFtpPort = EnvPort("ZV_TEST_UPDFTPSLOW_PORT");
        if (root.empty() || !httpPort || !ftpPort || !slowFtpPort)
            GTEST_SKIP() << "runs beside the update servers (e2etests/helpers/updateservers.py)";
        ui::PrepareWineWindows("Zentrova.exe"); // its windows with their title bars
        // The servers sign update.inf with a test key of their own; the service checks it with
        // the public key in its setting.
        serverKey = ReadFileText(root + "\\updatekey.txt");
        while (!serverKey.empty() && (serverKey.back() == '\n' || serverKey.back() == '\r'))
            serverKey.pop_back();
        ASSERT_FALSE(serverKey.empty());
        StartService(AcceptPushedTasks());
    }
    virtual bool AcceptPushedTasks() const { return false; }
    void StartService(bool acceptPushedTasks) {
        folder = std::string(ZV_TEST_WORK_DIR) + "\\update-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(
            PrepareServiceFolder(
                folder, {.Removed = {"TASKS.ZVD", "Zentrova.log", "runupdate.txt", "remoteupdate.log", "update.inf"},
                         .ExtraTexts = {{ent::UpdateServerValue, "http://127.0.0.1:" + std::to_string(httpPort)},
                                        {ent::UpdateKeyValue, serverKey}},
                         .ExtraNumbers = {{AutoAcceptPushedTasksValue, acceptPushedTasks ? 1 : 0}}}),
            "");
        ASSERT_TRUE(CopyProgram("zv4ru_standin.exe", folder));
        ASSERT_TRUE(MoveFileExA(Path("zv4ru_standin.exe").c_str(), Path(ent::UpdateProgramName).c_str(),
                                MOVEFILE_REPLACE_EXISTING));
        (void)DeleteFileIfExists(TempInstaller());
        ASSERT_TRUE(WriteTaskFile(Path("TASKS.ZVD"), {"Idle"}));
        ASSERT_TRUE(service.Start(folder));
        window = service.WaitWindow();
        ASSERT_NE(window, nullptr);
        // The enterprise side, which takes the update requests, is up once its shared block is.
        mapping = WaitEnterpriseBlock();
        ASSERT_TRUE(mapping);
    }
    void TearDown() override {
        service.Stop();
        // The stand-in ends on its own when nothing was handed to it.
    }

    std::string Path(const std::string& name) const { return folder + "\\" + name; }
    static std::string TempInstaller() {
        char temp[MAX_PATH + 1] = {};
        GetTempPathA(MAX_PATH, temp);
        std::string path = temp;
        if (!path.empty() && path.back() != '\\')
            path += '\\';
        return path + ent::InstallerFileName;
    }
    static std::string Shot(const std::string& name) { return std::string(ZV_TEST_WORK_DIR) + "\\..\\" + name; }

    // The installer and update.inf on the servers; the FTP server of the slow kind when asked.
    void Publish(const std::string& installer, const std::string& buildId, const std::string& sha256,
                 bool slow = false) {
        std::ofstream(root + "\\ZV4UP.EXE", std::ios::binary) << installer;
        // Signed by the server, unless a test says otherwise.
        (void)DeleteFileIfExists(root + "\\updates\\zvupdate.inf.sig");
        (void)DeleteFileIfExists(root + "\\updates\\zvupdate.inf.nosig");
        std::ofstream inf(root + "\\updates\\zvupdate.inf", std::ios::binary);
        inf << "SERVER=127.0.0.1:" << (slow ? slowFtpPort : ftpPort) << "\r\n"
            << "FTPPATH=/ZV4UP.EXE\r\nDESCRIPTION=Test update\r\nVERSION=4.6\r\n"
            << "FILESIZE=" << installer.size() << "\r\nREBOOT=0\r\nBUILDID=" << buildId << "\r\n";
        if (!sha256.empty())
            inf << "SHA256=" << sha256 << "\r\n";
    }

    void RequestUpdate(uint32_t options, const std::string& location = " ") {
        const ATOM atom = GlobalAddAtomA(location.c_str());
        ASSERT_NE(atom, 0);
        ASSERT_TRUE(PostMessageA(window, ZVM_REMOTEUPDATE, options, atom));
    }

    bool Logged(const std::string& text, DWORD timeoutMs = 20000) {
        return WaitUntil([&] { return ReadFileText(Path("Zentrova.log")).find(text) != std::string::npos; }, timeoutMs);
    }
    bool StatusSent(const std::string& text) const { return standIn.Has(ZVM_STATUSTEXT, text); }
    std::string Received() const { return ReadFileText(Path("runupdate.txt")); }

    HWND ProgressWindow() { return ui::FindForm("TfrmRUStatus", "Zentrova Net Update", 60000); }
    std::string Label(HWND form, const char* name) { return ui::GetText(ui::FindControl(form, name, 2000)); }
    // Waits until the window's step label reads step.
    bool WaitStep(HWND form, const std::string& step, DWORD timeoutMs = 30000) {
        return WaitUntil([&] { return Label(form, "lblStep") == step; }, timeoutMs);
    }

    SettingsStandIn standIn;
    ServiceProcess service;
    HWND window = nullptr;
    UniqueHandle mapping;
    std::string folder, root, serverKey;
    int httpPort = 0, ftpPort = 0, slowFtpPort = 0;
};

TEST_F(SelfUpdateE2E, NewerBuildWithAGoodHashDownloadsAndHandsOver) {
    const std::string installer(300000, 'Z');
    Publish(installer, "4323", ent::Sha256Hex(installer));
    std::ofstream(TempInstaller(), std::ios::binary) << "left from an earlier update"; // cleared first
    RequestUpdate(ent::UpdateShowProgress);
    HWND form = ProgressWindow();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Received() == "0|"; }, 40000)) << ReadFileText(Path("Zentrova.log"));
    EXPECT_EQ(Label(form, "lblStep"), "Step 5 of 5");
    EXPECT_EQ(Label(form, "lblStepDesc"), "Starting Remote Update...");
    EXPECT_EQ(Label(form, "lblProgress"), "Working...");
    HWND button = ui::FindControl(form, "comCancel", 2000);
    EXPECT_EQ(ui::GetText(button), "Cancel");
    EXPECT_FALSE(ui::IsEnabled(button));
    EXPECT_TRUE(ui::SaveScreenshot(form, Shot("selfupdate-e2e-handed-over.png")).ok());

    EXPECT_EQ(ent::FileSha256(TempInstaller()), ent::Sha256Hex(installer));
    EXPECT_NE(ReadFileText(Path("update.inf")).find("BUILDID=4323"), std::string::npos);
    EXPECT_NE(ReadFileText(Path("remoteupdate.log")).find("RETR /ZV4UP.EXE"), std::string::npos);
    EXPECT_TRUE(Logged("Zentrova Remote Update starting..."));
    EXPECT_TRUE(WaitUntil([&] { return StatusSent("Zentrova Remote Update starting..."); }, 5000));
}

TEST_F(SelfUpdateE2E, BadHashRefusesAndRemovesTheDownload) {
    const std::string installer(50000, 'Z');
    Publish(installer, "4400", ent::Sha256Hex("something else"));
    RequestUpdate(ent::UpdateShowProgress);
    HWND form = ProgressWindow();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(Logged("Zentrova Remote Update failed because the downloaded update file does not match the SHA256 "
                       "of the .inf file."));
    ASSERT_TRUE(WaitStep(form, "Step 5 of 5"));
    EXPECT_EQ(Label(form, "lblStepDesc"), "Remote Update Failed");
    EXPECT_EQ(Label(form, "lblProgress"), "Installer hash mismatch.");
    HWND button = ui::FindControl(form, "comCancel", 2000);
    EXPECT_EQ(ui::GetText(button), "OK");
    EXPECT_TRUE(ui::IsEnabled(button));
    EXPECT_TRUE(ui::SaveScreenshot(form, Shot("selfupdate-e2e-bad-hash.png")).ok());
    EXPECT_FALSE(FileExists(TempInstaller()));
    Pump(3000); // no hand-over follows
    EXPECT_EQ(Received(), "");

    // The finished window closes with its button.
    ui::Click(button);
    EXPECT_TRUE(WaitUntil([&] { return !ui::IsVisible(form); }, 5000));
}

// A newer build with a good hash, but update.inf not signed by the key of the setting: nothing is
// downloaded, kept or handed over, whatever the server says.
TEST_F(SelfUpdateE2E, UnsignedOrWronglySignedUpdateOrNoKeyRunsNothing) {
    const std::string installer(50000, 'Z');
    const std::string refused = "Zentrova Remote Update refused the update because ";
    const std::string mismatch = refused + "the signature of update.inf does not match the update key.";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string log;
        bool showProgress = false;
    };
    TRegistry settings;
    ASSERT_TRUE(settings.OpenKey(regpath::Product, false));
    const Case cases[] = {
        {"no signature", [&] { std::ofstream(root + "\\updates\\zvupdate.inf.nosig") << ""; },
         refused + "the server gave no signature of update.inf."},
        // A signature file there is, but of a megabyte: refused for what it is.
        {"signature file of a megabyte",
         [&] { std::ofstream(root + "\\updates\\zvupdate.inf.sig") << std::string(1 << 20, 'A'); },
         refused + "the signature file of update.inf is larger than 1024 bytes."},
        // 64 bytes that are no signature of this file.
        {"wrong signature",
         [&] {
             std::ofstream(root + "\\updates\\zvupdate.inf.sig")
                 << "ZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXp7fH1+f4CBgoOEhYaHiImKi4yNjo+QkZKTlJWWl5iZmpucnZ6foKGiow==";
         },
         mismatch, true},
        // Signed by the server, but the setting holds another key.
        {"other key",
         [&] {
             ASSERT_TRUE(settings.WriteString(ent::UpdateKeyValue, "BIWsLMKorZOdZxV9/B2nm7bK6Q0AOx/amQ/yFZW6yiWis8bM8Z"
                                                                   "OvPbJnSYzJyviUWJViYe6fgcYLl5EvBUivVcg="));
         },
         mismatch},
        {"no key", [&] { ASSERT_TRUE(settings.DeleteValue(ent::UpdateKeyValue)); },
         refused + "no key to check its signature is set (UpdatePublicKey)."},
    };
    auto count = [&](const std::string& text) {
        const std::string log = ReadFileText(Path("Zentrova.log"));
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    };
    for (const Case& c : cases) {
        Publish(installer, "4400", ent::Sha256Hex(installer));
        c.arrange();
        const size_t before = count(c.log);
        RequestUpdate(c.showProgress ? ent::UpdateShowProgress : 0);
        ASSERT_TRUE(WaitUntil([&] { return count(c.log) > before; }, 20000)) << c.name;
        EXPECT_TRUE(WaitUntil([&] { return StatusSent(c.log); }, 5000)) << c.name;
        if (c.showProgress) {
            HWND form = ProgressWindow();
            ASSERT_NE(form, nullptr);
            EXPECT_TRUE(WaitStep(form, "Step 5 of 5"));
            EXPECT_EQ(Label(form, "lblStepDesc"), "Remote Update Failed");
            EXPECT_EQ(Label(form, "lblProgress"), "Signature check failed.");
            EXPECT_TRUE(ui::SaveScreenshot(form, Shot("selfupdate-e2e-bad-signature.png")).ok());
            ui::Click(ui::FindControl(form, "comCancel", 2000));
            EXPECT_TRUE(WaitUntil([&] { return !ui::IsVisible(form); }, 5000));
        }
        Pump(1000); // the update thread ends; no hand-over follows
        EXPECT_FALSE(FileExists(TempInstaller())) << c.name;
        EXPECT_FALSE(FileExists(Path("remoteupdate.log"))) << c.name << ": the FTP server was asked";
        EXPECT_FALSE(FileExists(Path("update.inf"))) << c.name << ": an unchecked update.inf was kept";
        EXPECT_EQ(Received(), "") << c.name;
    }
}

TEST_F(SelfUpdateE2E, OlderOrSameBuildDoesNothing) {
    const std::string installer(50000, 'Z');
    Publish(installer, "4322", ent::Sha256Hex(installer));
    RequestUpdate(0); // as the tray menu asks: no progress window
    ASSERT_TRUE(Logged("Zentrova Remote Update finished.  No new versions on the server."));
    EXPECT_TRUE(WaitUntil(
        [&] { return StatusSent("Zentrova Remote Update finished.  No new versions on the server."); }, 5000));
    EXPECT_EQ(FindWindowA("TfrmRUStatus", "Zentrova Net Update"), nullptr);
    EXPECT_FALSE(FileExists(TempInstaller()));
    EXPECT_FALSE(FileExists(Path("remoteupdate.log"))); // the FTP server was never asked
    EXPECT_EQ(Received(), "");
}

TEST_F(SelfUpdateE2E, CancelInTheProgressWindowStopsTheDownload) {
    const std::string installer(1000000, 'Z'); // about a minute at the slow server's pace
    Publish(installer, "4323", ent::Sha256Hex(installer), true);
    RequestUpdate(ent::UpdateShowProgress);
    HWND form = ProgressWindow();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(WaitStep(form, "Step 4 of 5"));
    EXPECT_EQ(Label(form, "lblStepDesc"), "Downloading version 4.6 update...");
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::string progress = Label(form, "lblProgress");
            return progress.rfind("Downloaded ", 0) == 0 && progress.rfind("Downloaded 0 ", 0) != 0;
        },
        20000));
    EXPECT_NE(Label(form, "lblProgress").find(" of 1000000 bytes"), std::string::npos);
    EXPECT_TRUE(ui::SaveScreenshot(form, Shot("selfupdate-e2e-downloading.png")).ok());

    // The close box asks; No keeps the window and the download.
    PostMessageA(form, WM_CLOSE, 0, 0);
    auto question = ui::FindMessageBox("Cancel Remote Update?", 60000);
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text, "Are you sure you want to cancel the remote update?");
    EXPECT_EQ(question->defaultButton, "No");
    ASSERT_TRUE(ui::AnswerMessageBox(*question, "No"));
    ASSERT_TRUE(ui::WaitUntilHandled(form, 10000));
    EXPECT_TRUE(ui::IsVisible(form));

    // Cancel, confirmed: the window goes, the download stops and its part is removed.
    ui::Click(ui::FindControl(form, "comCancel", 2000));
    question = ui::FindMessageBox("Cancel Remote Update?", 60000);
    ASSERT_TRUE(question);
    ASSERT_TRUE(ui::AnswerMessageBox(*question, "Yes"));
    ASSERT_TRUE(Logged("Zentrova Remote Update failed because the download was aborted.", 15000));
    EXPECT_FALSE(ui::IsVisible(form));
    EXPECT_FALSE(FileExists(TempInstaller()));
    EXPECT_EQ(Received(), "");
}

// A task pushed through the test enterprise server (the service, logged on as "Receiver",
// deploys to itself) whose RUPDATE step names an install file by a network path.
class SelfUpdatePushE2E : public SelfUpdateE2E {
protected:
    bool AcceptPushedTasks() const override { return true; }
    void SetUp() override {
        SelfUpdateE2E::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        view.reset(MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, SharedBlockSize));
        ASSERT_TRUE(view);
        ASSERT_TRUE(LogOn());
    }

    bool LogOn() { return LogOnThroughBlock(view.get(), window, standIn, "Receiver"); }

    // Settings' deployment of the package to this machine, to be run at once.
    bool PushToSelf(const std::string& package) {
        UniqueHandle mutex(CreateMutexA(nullptr, FALSE, deploy::MutexName));
        UniqueHandle copied(CreateEventA(nullptr, FALSE, FALSE, deploy::EventName));
        if (!mutex || !copied || WaitForSingleObject(mutex.get(), 5000) != WAIT_OBJECT_0)
            return false;
        const ZVDeployRecord record{1, 0, "Update", {"Receiver"}, {"LOCALHOST"}};
        const std::string text = deploy::BuildDeployRecord(record);
        std::memcpy(view.get(), text.data(), text.size());
        const ATOM atom = GlobalAddAtomA(package.c_str());
        PostMessageA(window, ZVM_STARTDEPLOY, doRunImmediately, atom);
        const bool taken = WaitUntil([&] { return WaitForSingleObject(copied.get(), 0) == WAIT_OBJECT_0; }, 15000);
        ReleaseMutex(mutex.get());
        return taken;
    }

    UniqueMappedView view;
};

TEST_F(SelfUpdatePushE2E, APushedTasksUpdateFromANetworkPathIsRefused) {
    std::ofstream(Path("ZV4UP.EXE"), std::ios::binary) << "installer";
    const std::string location = "\\\\?\\" + Path("ZV4UP.EXE"); // two leading separators, as a share's path
    {
        ZVTaskList list(Path("TASKS.ZVD"));
        ZVTask* local = list.AddTask(); // the task the deployment names
        local->Name = "Update";
        local->Steps = {"RUPDATE: 1,\"\",\"" + location + "\",1,0"};
        local->StepCount = 1;
        ASSERT_TRUE(list.SaveTaskFile().ok());
        ZVTask pushed;
        pushed.Name = "Update";
        pushed.Steps = {"RUPDATE: 1,\"\",\"" + location + "\",1,0"};
        pushed.StepCount = 1;
        ASSERT_TRUE(list.ExportTask(Path("package.zvt"), pushed));
    }
    ASSERT_TRUE(PushToSelf(Path("package.zvt")));
    ASSERT_TRUE(Logged("Launching deployed task...", 60000));
    ASSERT_TRUE(Logged("Zentrova Remote Update failed because a pushed task may not install from the network path " +
                       location + "."));
    HWND form = ProgressWindow();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(WaitStep(form, "Step 5 of 5"));
    EXPECT_EQ(Label(form, "lblProgress"), "Network path refused.");
    EXPECT_TRUE(ui::SaveScreenshot(form, Shot("selfupdate-e2e-pushed-refused.png")).ok());
    Pump(3000);
    EXPECT_EQ(Received(), "");
}

} // namespace
