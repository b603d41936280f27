#pragma once
// The preferences dialog: the shared preferences, the task service's display options, the user
// constants of "constants.ini", the enterprise log-on settings and the task list's password, on
// one modal form with tabbed pages. OK checks, writes everything, tells the running task service
// and closes; Cancel changes nothing.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/textconv.h"
#include "forms/controls_win32.h"
#include "settings/prefsvalues.h"
#include "taskmodel/constanttable.h"
#include "taskmodel/preferences.h"
#include "taskmodel/tasklist.h"

namespace zv {

class TfrmPrefs : public forms::TForm {
public:
    enum Page { tbsTolerances = 0, tbsOptions, tbsFilepaths, tbsConstants, tbsEnterprise, tbsSecurity };

    // Loads the constants list from "constants.ini" in programFolder (with its separator).
    explicit TfrmPrefs(HWND owner, std::string programFolder);

    // Set by the opener before LoadFromPreferences.
    bool RasAvailable = false;
    bool RasEnumEntries = false; // the dial-up entries can be listed
    ZVTaskList* TaskList = nullptr;
    ZVPreferences* Prefs = nullptr;
    std::string ProgramFolder;

    // What the dialog asks of the outside; each is the real thing unless a test answers it.
    std::shared_ptr<ClientSettingsStore> ClientSettings;
    // The dial-up entries of the phone book; none when they cannot be listed.
    std::function<std::optional<TStrings>()> EnumDialUps;
    // A file chosen in the open dialog (which may name a new file), none when cancelled.
    std::function<std::optional<std::string>(const std::string& filter, const std::string& defaultExt)> PickFile;
    // A folder chosen in the shell's folder browser, none when cancelled.
    std::function<std::optional<std::string>(const std::string& title)> BrowseFolder;
    // Posts a message to the task service's window when it exists.
    std::function<void(UINT msg, WPARAM wParam)> PostToService;
    // The main window's first status panel.
    std::function<void(const std::string& text)> SetScanStatus;
    std::function<void(const std::string& topic)> ShowHelp;

    forms::TPageControl& pgcPreferences;
    // Tolerances
    forms::TTrackBar& tbrTaskSpeed;
    forms::TLabel& lblTaskSpeed;
    forms::TTrackBar& tbrSendkeysSpeed;
    forms::TLabel& lblSendKeysSpeed;
    forms::TTrackBar& tbrScanTime;
    forms::TLabel& lblScanRate;
    forms::TTrackBar& tbrLoggingLevel;
    forms::TLabel& lblLoggingLevel;
    // Options
    forms::TCheckBox& chkWarnNoZentrova;
    forms::TCheckBox& chkWarnOnShutdown;
    forms::TCheckBox& chkWarnOnDelete;
    forms::TCheckBox& chkEnableDragAndDrop;
    forms::TCheckBox& chkShowTaskWindow;
    forms::TCheckBox& chkTrayIcon;
    forms::TCheckBox& chkUseWizard;
    forms::TCheckBox& chkShowErrorsDialog;
    // Folder / File Locations
    forms::TEdit& edtTaskfile;
    forms::TButton& comBrowse;
    forms::TEdit& edtLogFilename;
    forms::TButton& comLEBrowse;
    forms::TEdit& edtDefaultScriptPath;
    forms::TButton& comSPBrowse;
    // Constants
    forms::TListView& lsvConstants;
    forms::TButton& comAddConstant;
    forms::TButton& comModifyConstant;
    forms::TButton& comDeleteConstant;
    // Zentrova Enterprise
    forms::TRadioButton& rdoStandalone;
    forms::TRadioButton& rdoConnect;
    forms::TGroupBox& grpConnect;
    forms::TLabel& lblServer;
    forms::TEdit& edtServer;
    forms::TLabel& lblClientName;
    forms::TEdit& edtClientName;
    forms::TLabel& lblUsername;
    forms::TEdit& edtUsername;
    forms::TLabel& lblPassword;
    forms::TEdit& edtPassword;
    forms::TCheckBox& chkRemember;
    forms::TCheckBox& chkOnlyIfConnection;
    forms::TComboBox& cboDialUps;
    // Security
    forms::TGroupBox& grpProtection;
    forms::TRadioButton& rdoNoPassword;
    forms::TRadioButton& rdoPassword;
    forms::TEdit& edtTaskListPassword;
    forms::TEdit& edtConfirmPassword;

    forms::TButton& comOK;
    forms::TButton& comCancel;

    const TConstantTable& Constants() const { return constants_; }

    void LoadFromPreferences(ZVPreferences* prefs);
    void LoadConstantList();
    void LoadLogonSettings();
    void LoadShowOptions();
    void LoadListPassword();
    void FillDialUpList();
    [[nodiscard]] bool ValidatePrefs();
    [[nodiscard]] bool SaveConstantList();
    void SaveLogonSettings();
    void SaveShowOptions();
    void SaveListPassword();
    // row -1 adds a constant.
    void EditConstant(int row);

    void comOKClick();
    void comAddConstantClick();
    void comModifyConstantClick();
    void comDeleteConstantClick();
    void lsvConstantsDblClick();
    void RefreshConstantButtons();
    void rdoConnectClick();
    void rdoStandaloneClick();
    void chkOnlyIfConnectionClick();
    void rdoPasswordClick();
    void comBrowseClick();
    void comLEBrowseClick();
    void comSPBrowseClick();
    void tbrScanTimeChange();
    void tbrTaskSpeedChange();
    void tbrSendkeysSpeedChange();
    void tbrLoggingLevelChange();

private:
    void ShowConstantRows(int select);
    void PageChanged();
    TConstantTable constants_;
};

} // namespace zv
