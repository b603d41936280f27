// The push-tasks window of the configuration manager against the real task service logged on
// to the test enterprise server: a window of the configuration manager's class in this process
// turns the service's reply messages into the reply event, as Settings' message hook does, and
// the window lists the server's groups and clients with their states, leaving out this machine.
#include <windows.h>

#include <gtest/gtest.h>

#include "base/fileio.h"
#include "base/handles_win32.h"
#include "base/registry_win32.h"
#include "base/registrypaths.h"
#include "console/pushtasks_win32.h"
#include "taskmodel/password.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"
#include "testsupport/pump_win32.h"
#include "testsupport/servicefixture_win32.h"
#include "testsupport/servicesetup_win32.h"

using namespace zv;
using namespace zvtest;

namespace {

HANDLE replyEvent = nullptr;
WNDPROC standInProc = nullptr;

// What Settings' message hook does with the service's list replies, in front of the stand-in's
// own handling (its window class is shared with the other suites, so it is subclassed, not
// registered anew).
LRESULT CALLBACK SettingsProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case ZVM_ENUMCLIENTSREPLY:
    case ZVM_ENUMCONNECTIONSREPLY:
    case ZVM_ENUMERATECLIENTGROUPSREPLY:
    case ZVM_ENUMERATEGROUPMEMBERSREPLY:
        if (replyEvent)
            SetEvent(replyEvent);
        break;
    default:
        break;
    }
    return CallWindowProcA(standInProc, hwnd, msg, wParam, lParam);
}

class EnterpriseConsoleE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::string(ZV_TEST_WORK_DIR) + "\\console-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(PrepareServiceFolder(folder), "");
        ASSERT_TRUE(WriteStoredLogOn());
        ASSERT_TRUE(WriteTaskFile(Path("TASKS.ZVD"), {"alpha"}));
        for (UniqueHandle* event : {&reply, &replyTimeout, &networkWait, &timer})
            event->reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
        replyEvent = reply.get();
        standInProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(standIn.Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SettingsProc)));
        ASSERT_TRUE(service.Start(folder));
        window = service.WaitWindow();
        ASSERT_NE(window, nullptr);
        viewOwner = MapEnterpriseBlock(mapping);
        ASSERT_NE(viewOwner.get(), nullptr);
    }
    void TearDown() override {
        service.Stop();
        SetWindowLongPtrA(standIn.Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(standInProc));
        if (secondClient) {
            if (WaitForSingleObject(secondClient.get(), 5000) != WAIT_OBJECT_0)
                TerminateProcess(secondClient.get(), 1);
        }
        replyEvent = nullptr;
    }

    std::string Path(const std::string& name) const { return folder + "\\" + name; }

    // kvhost.exe as another client of the server, logged on for a while.
    void StartSecondClient() {
        std::string command = "\"" + zv::testing::ProgramFolder() + "kvhost.exe\" " + EnterpriseServerHost() +
                              " 1024 asker \"wait-login:10000\" \"pump:40000\" \"logout\"";
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                   folder.c_str(), &si, &pi));
        secondClient.reset(pi.hProcess);
        UniqueHandle thread(pi.hThread);
    }

    ConsoleHost Host() {
        ConsoleHost host;
        host.EntMapView = host.EntMapView2 = static_cast<char*>(viewOwner.get());
        host.ReplyEvent = reply.get();
        host.ReplyTimeoutEvent = replyTimeout.get();
        host.NetworkWaitEvent = networkWait.get();
        host.TimerEvent = timer.get();
        return host;
    }

    std::string folder;
    UniqueHandle reply, replyTimeout, networkWait, timer;
    SettingsStandIn standIn; // made before the service, so that it is found from the start
    ServiceProcess service;
    HWND window = nullptr;
    UniqueHandle mapping;
    UniqueMappedView viewOwner;
    UniqueHandle secondClient;
};

TEST_F(EnterpriseConsoleE2E, PushWindowListsGroupsAndOtherClientsOfTheServer) {
    StartSecondClient();
    PostMessageA(window, ZVM_ATTEMPTLOGON, 0, 0);
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const ReceivedMessage& m : standIn.Messages)
                if (m.Msg == ZVM_LOGONSTATUS && m.WParam == 2)
                    return true;
            return false;
        },
        40000));
    Pump(3000); // the second client's log-on

    TfrmPushTasks form(nullptr, Host());
    ASSERT_TRUE(form.RefreshClients());
    EXPECT_EQ(form.cboGroupView.Items(),
              (TStrings{"( All Clients )", "( Only Connected Clients )", "( Only Groups )", "ALL_MACHINES"}));
    std::vector<TStrings> rows;
    for (int i = 0; i < form.lstClients.Count(); ++i) {
        TStrings row = form.lstClients.Row(i);
        row.push_back(std::to_string(form.lstClients.ImageIndex(i)));
        rows.push_back(row);
    }
    // This machine ("Desk") is left out; the other client gave the server no identifier, so the
    // connection list cannot tell that it is connected.
    EXPECT_EQ(rows, (std::vector<TStrings>{{"asker", "logged on", "N/A", "2", "1"},
                                           {"ALL_MACHINES", "All machines", "", "1", "2"}}));

    // The group's members, again without this machine.
    form.cboGroupView.SetItemIndex(3);
    ASSERT_TRUE(form.RefreshClients());
    ASSERT_EQ(form.lstClients.Count(), 1);
    EXPECT_EQ(form.lstClients.ItemText(0), "asker");
    EXPECT_EQ(form.lstClients.ItemText(0, 1), "member");
}

} // namespace
