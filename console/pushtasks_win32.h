#pragma once
// The push-tasks window "Deploy Tasks": the clients and groups of the enterprise network as the
// local task service lists them, the deployment options, and the start of a deployment. While
// deployments run it writes the service's progress reports into the rows of their status windows.
// Every request is a private message to the task service's main window; every answer comes back
// in the shared block, announced by a reply message that the main window turns into an event.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/handles_win32.h"
#include "console/assembledeploy.h"
#include "console/consolehost_win32.h"
#include "console/pushreplies.h"
#include "console/pushstatus_win32.h"
#include "forms/controls_win32.h"
#include "forms/form_win32.h"
#include "forms/menu_win32.h"

namespace zv {

class ZVTaskList;

class TfrmPushTasks : public forms::TForm, public TDeployHost {
public:
    TfrmPushTasks(HWND owner, ConsoleHost host);
    ~TfrmPushTasks() override;

    // Components.
    forms::TPanel& pnlClientCaption;
    forms::TComboBox& cboGroupView;
    forms::TButton& comRefresh;
    forms::TListView& lstClients;
    forms::TGroupBox& grpOptions;
    forms::TCheckBox& chkRunImmediately;
    forms::TCheckBox& chkKeepCopy;
    forms::TCheckBox& chkOverwrite;
    forms::TCheckBox& chkAskPermission;
    forms::TButton& comPush;
    forms::TButton& comCancel;
    forms::TPopupMenu popShortcuts;
    forms::TImageList imlImages{16, 16};

    // The task list the deployment finds its tasks in (set before every showing).
    ZVTaskList* TaskList = nullptr;
    bool FirstActivation = true;
    // The status windows opened by deployments; an entry is null once its window closed.
    std::shared_ptr<StatusWindowList> StatusWindows = std::make_shared<StatusWindowList>();
    // Starts the deployment of the selected tasks to the selected entries (the assembler unless a
    // test records it).
    std::function<void(TfrmPushTasks&)> StartDeployment;

    const ConsoleHost& Host() const { return host_; }

    bool RefreshClients();
    // The enterprise server of the log-on settings, empty when not stored.
    static std::string ServerNameFromRegistry();
    void StartDeploy();
    // 1 reply, 2 time-out, 0 the wait failed (the program is ending).
    int WaitForListReply();

    // A new status window registered at the end of the list: owned by the main window, freed
    // when closed, not yet shown. Its index is its ListIndex.
    TfrmPushStatus& NewStatusWindow();

    // What the deployment asks of this window (TDeployHost), all on the main thread.
    std::vector<ChosenRow> SelectedClients() override;
    uint16_t DeployOptions() override;
    ZVTaskList* DeployTaskList() override { return TaskList; }
    // groups: one group number per line in; the members' names out. ids: their identifiers
    // appended in the same order.
    void GetGroupMembers(TStrings& groups, TStrings& ids) override;
    std::string GetServerName() override { return ServerNameFromRegistry(); }
    int32_t OpenStatusWindow(const std::string& caption) override;
    bool StatusWindowOpen(int32_t index) override { return StatusWindowAt(index) != nullptr; }
    void SetStatusRows(int32_t index, const std::vector<StatusRow>& rows) override;
    int StatusRowCount(int32_t index);
    StatusRow GetStatusRow(int32_t index, int row);
    void SetStatusRow(int32_t index, int row, const StatusRow& value);
    TfrmPushStatus* StatusWindowAt(int32_t index) const;

    // Deployment progress reports (the main window's message hook hands them on).
    void ShowDeployState(std::uintptr_t wParam, std::intptr_t lParam);
    void ShowDeployProgress(std::uintptr_t wParam, std::intptr_t lParam);
    void ShowDeploySize(std::uintptr_t wParam, std::intptr_t lParam);
    void ShowDeployStatusText(std::uintptr_t wParam, std::intptr_t lParam);
    void ShowDeployDone(std::uintptr_t wParam, std::intptr_t lParam);
    // Routes one deploy message to its handler; false for any other message.
    bool HandleDeployMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

    // Events.
    void FormShow();
    void FormClose(forms::TCloseAction& action);
    void FormActivate();
    void FormResize();
    void comRefreshClick();
    void cboGroupViewChange();
    void comPushClick();
    void lsvClientsDblClick();
    void chkKeepCopyClick();
    void itmSelectallClick();
    void itmRefreshClick();
    void pnlClientCaptionResize();

    // What the window shows now (for the deployment and for tests).
    const ClientDirectory& Directory() const { return directory_; }

private:
    TfrmPushStatus* StatusWindowOf(std::intptr_t lParam, int& row) const;
    void Layout(int width, int height);
    // Posts a request to the service and waits for its reply; the reply's lines, or nothing
    // (after the time-out message when one is given).
    void PostRequest(HWND service, UINT message, LPARAM lParam);

    ConsoleHost host_;
    ClientDirectory directory_;
    std::vector<ClientRow> rows_;
    UniqueAccelerators shortcuts_;
    UniqueIcon refreshIcon_;
};

// The window of the running program (null until the first deploy command); kept until the
// program ends.
extern TfrmPushTasks* frmPushTasks;

} // namespace zv
