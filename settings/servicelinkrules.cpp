/*
 * Decides, without any window, how the main window treats the service's messages. It covers
 * whether a message is taken, which parameters hold atoms to delete, the changes each log-on
 * status asks for, where a dropped file goes, and how dropped files become deployable rows. Each
 * function depends only on its arguments.
 */
#include "settings/servicelinkrules.h"

#include <algorithm>
#include <array>

#include "taskmodel/zvmessages.h"

namespace zv {

bool IsSettingsLinkMessage(unsigned message) {
    // A linear search over 25 ids, so their order does not matter.
    static constexpr std::array taken{
        DropFilesMessage,
        ZVM_SHOWLOGON,
        ZVM_SHOWNETWORKWIZARD,
        ZVM_ONLINESTATE,
        ZVM_DEPLOYSTATUSTEXT,
        ZVM_DEPLOYPROGRESS,
        ZVM_DEPLOYSIZE,
        ZVM_DEPLOYSTATE,
        ZVM_DEPLOYUPDONE,
        ZVM_STARTDEPLOYREPLY,
        ZVM_ENUMERATEGROUPMEMBERSREPLY,
        ZVM_ENUMCLIENTSREPLY,
        ZVM_ENUMCONNECTIONSREPLY,
        ZVM_AUTHORIZEDEPLOY,
        ZVM_AUTHORIZEDEPLOYREPLY,
        ZVM_ENUMERATECLIENTGROUPSREPLY,
        ZVM_TASKSTART,
        ZVM_TASKERROR,
        ZVM_STATUSTEXT,
        ZVM_SHOWENTERPRISEPREFS,
        ZVM_LOGONSTATUS,
        ZVM_UPDATE,
        ZVM_CLOSESETTINGS,
        ZVM_PROCESSINGON,
        ZVM_PROCESSINGOFF,
    };
    return std::find(taken.begin(), taken.end(), message) != taken.end();
}

CarriedAtoms AtomsCarriedBy(unsigned message, std::intptr_t lParam) {
    switch (message) {
    // Text reports carry their atom in wParam only, a task error in both parameters, and every
    // message not named here carries none.
    case ZVM_TASKSTART:
    case ZVM_STATUSTEXT:
    case ZVM_DEPLOYSTATUSTEXT:
        return {true, false};
    case ZVM_TASKERROR:
        return {true, true};
    case ZVM_LOGONSTATUS:
        // An lParam of 0 means the report has no text, so there is no atom to delete.
        return {false, lParam != 0};
    default:
        return {};
    }
}

LogonStatusPlan PlanLogonStatus(std::intptr_t status) {
    LogonStatusPlan plan;
    switch (status) {
    // Status 0 asks for the message box alone; nothing else changes.
    case 0:
        plan.MessageBox = true;
        break;
    case 1: // attempting
        plan.StatusPanel = true;
        plan.Connected = false;
        // ConnectStatus 2 is attempting. This is the only status that enables the progress
        // window's Cancel button.
        plan.ConnectStatus = 2;
        plan.RefreshInfo = true;
        plan.PendingText = true;
        plan.PendingCancelEnabled = true;
        break;
    case 2: // connected
        plan.StatusPanel = true;
        plan.Connected = true;
        // Only a connection stamps the connect time and asks for the list click.
        plan.StampConnectTime = true;
        plan.ConnectStatus = 0;
        plan.RefreshInfo = true;
        plan.ListClick = true;
        plan.PendingText = true;
        plan.PendingCancelEnabled = false;
        plan.PendingFinish = true;
        break;
    case 3: // failed
        plan.StatusPanel = true;
        plan.Connected = false;
        plan.ConnectStatus = 1;
        plan.RefreshInfo = true;
        plan.PendingText = true;
        plan.PendingCancelEnabled = false;
        // Connected and failed both finish the progress window; attempting leaves it open.
        plan.PendingFinish = true;
        break;
    case 4: // text only
        plan.StatusPanel = true;
        plan.PendingText = true;
        break;
    // Any other status gives the all-false plan, so nothing changes.
    default:
        break;
    }
    return plan;
}

DropAction PlanDrop(bool mainWindowActive, PropertiesDialogState dialog) {
    // While the main window is active, every drop is ignored, whatever the dialog state.
    if (mainWindowActive)
        return DropAction::Ignore;
    switch (dialog) {
    case PropertiesDialogState::None:
        return DropAction::ImportPackages;
    case PropertiesDialogState::DeployablesPage:
        return DropAction::AddDeployables;
    case PropertiesDialogState::OtherPage:
        return DropAction::ImportTaskFiles;
    case PropertiesDialogState::Hidden:
        return DropAction::Ignore;
    }
    // Reached only for a value outside the four enumerators.
    return DropAction::Ignore;
}

namespace {
size_t NameStart(const std::string& path) {
    // Backslash, slash and colon all end a folder, so "C:b.txt" gives the name "b.txt".
    const size_t separator = path.find_last_of("\\/:");
    return separator == std::string::npos ? 0 : separator + 1;
}
} // namespace

std::string ProposedRemoteFolder(const std::string& firstFile) {
    // "C:\a\b.txt" gives "C:\a\"; a bare "b.txt" gives an empty folder.
    return firstFile.substr(0, NameStart(firstFile));
}

std::vector<DeployableRow> DeployableRowsFor(const std::vector<std::string>& files, const std::string& enteredPath) {
    std::string folder = enteredPath;
    // With entered "D:\out" and file "C:\a\b.txt", the row is {"b.txt", "C:\a\b.txt",
    // "D:\out\b.txt"}; with nothing entered, the remote path is "C:\a\b.txt".
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    std::vector<DeployableRow> rows;
    rows.reserve(files.size());
    for (const std::string& file : files) {
        const std::string name = file.substr(NameStart(file));
        rows.push_back({name, file, folder.empty() ? file : folder + name});
    }
    return rows;
}

} // namespace zv
