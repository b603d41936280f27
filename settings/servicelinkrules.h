#pragma once
// What the configuration manager does with the messages the task service posts (or sends) to
// its main window, decided without the window: which messages it takes, which of their
// parameters carry a global atom that the receiver must delete, what a log-on status report
// changes, and what a file dropped on the window becomes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zv {

// The pauses after starting the service for a request, each an upper bound of the wait for its window.
inline constexpr unsigned RunOrStopStartPauseMs = 2500;
inline constexpr unsigned RemoteUpdateStartPauseMs = 3000;
inline constexpr unsigned RegistrationStartPauseMs = 4000;
// How long ending a task through the service's DDE topic may take.
inline constexpr unsigned EndTaskDdeTimeoutMs = 5000;

// WM_DROPFILES, the one system message of the link.
inline constexpr unsigned DropFilesMessage = 0x0233;

// The messages the configuration manager takes from the service (WM_DROPFILES included);
// ZVM_TASKEND and ZVM_ENABLEDSTATE are not among them.
bool IsSettingsLinkMessage(unsigned message);

// Which parameters of a message carry a global atom the receiver deletes. lParam of a log-on
// status report is an atom only when it is not 0.
struct CarriedAtoms {
    bool InWParam = false;
    bool InLParam = false;
};
CarriedAtoms AtomsCarriedBy(unsigned message, std::intptr_t lParam);

// What a log-on status report (ZVM_LOGONSTATUS, by its wParam) changes, in this order: the
// message box, the message panel, the connected flag (and the time of the connection), the
// connection icon, the connection information window, the task buttons and the log-on
// progress window.
struct LogonStatusPlan {
    bool MessageBox = false;
    bool StatusPanel = false;
    std::optional<bool> Connected;
    bool StampConnectTime = false;
    std::optional<int> ConnectStatus; // 0 connected, 1 not connected, 2 attempting
    bool RefreshInfo = false;
    bool ListClick = false;
    bool PendingText = false;                 // the progress window shows the text
    std::optional<bool> PendingCancelEnabled; // its Cancel button enabled or disabled
    bool PendingFinish = false;
};
LogonStatusPlan PlanLogonStatus(std::intptr_t status);

// The task properties dialog as a drop on the main window finds it.
enum class PropertiesDialogState { None, Hidden, OtherPage, DeployablesPage };
enum class DropAction { Ignore, ImportPackages, AddDeployables, ImportTaskFiles };
DropAction PlanDrop(bool mainWindowActive, PropertiesDialogState dialog);

// A row of the properties dialog's deployable list made from a dropped file.
struct DeployableRow {
    std::string Name;
    std::string LocalPath;
    std::string RemotePath;
    bool operator==(const DeployableRow&) const = default;
};
// The folder of the first dropped file with its trailing backslash: the remote path proposed.
std::string ProposedRemoteFolder(const std::string& firstFile);
// One row per file: its name without folder, its full path, and the entered folder (a
// backslash added when missing) with the name, or the full path when nothing was entered.
std::vector<DeployableRow> DeployableRowsFor(const std::vector<std::string>& files, const std::string& enteredPath);

} // namespace zv
