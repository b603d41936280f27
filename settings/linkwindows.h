#pragma once
// The windows of the configuration manager that the service link drives but does not own:
// the connection information and log-on progress windows, the log-on and registration
// requests, the recent messages window, the deploy window, the preferences dialog's
// enterprise page, the Net-Update dialog and the open task properties dialog. Each is reached
// through one call; a call nobody filled in does nothing (or answers "absent").
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "settings/enterpriselogon.h"
#include "settings/servicelinkrules.h"

namespace zv {

struct ServiceLinkWindows {
    // TfrmClientStats::RefreshInfo.
    std::function<void()> RefreshClientStats;
    // frmLogonPending, when it exists: its status text, its Cancel button (when given) and
    // whether it finishes (TfrmLogonPending::LogonFinished).
    std::function<void(const std::string& text, std::optional<bool> cancelEnabled, bool finish)> LogonPending;
    // TfrmSettings::RequestLogon (ask, withDialog) and TfrmSettings::ShowNetworkWizard (post, prefill).
    std::function<void(bool ask, bool withDialog)> RequestLogon;
    std::function<int(bool post, bool prefill)> ShowNetworkWizard;
    // TfrmSettings::IsAttemptLogonSet; unset, the stored client value is read.
    std::function<bool()> IsAttemptLogonSet;
    // TfrmRecentMessages::AddMessage.
    std::function<void(const std::string& text)> AddRecentMessage;
    // The deploy window's handler of a deploy message; false when no deploy window exists (the
    // caller then deletes a text atom the message carries).
    std::function<bool(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)> DeployMessage;
    // The preferences dialog shown modally on its enterprise page; unset, the real dialog.
    std::function<void()> ShowEnterprisePreferences;
    // The Net-Update dialog shown modally: the options on OK, nothing on Cancel.
    std::function<std::optional<RemoteUpdateOptionsStruct>()> RemoteUpdateOptions;
    // The open task properties dialog: its state, and adding deployable rows to its list.
    std::function<PropertiesDialogState()> PropertiesState;
    std::function<void(const std::vector<DeployableRow>& rows)> AddDeployables;
};

} // namespace zv
