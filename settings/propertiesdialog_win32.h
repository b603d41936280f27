#pragma once
// The task properties dialog: the steps, triggers with their options, deployable files,
// details and advanced settings of one task, edited on a working copy and saved on OK under
// the task file lock. Its values travel through PropertiesValues (settings/taskproperties.h),
// where the rules of loading, checking and saving live.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "forms/controls_win32.h"
#include "forms/helpkey_win32.h"
#include "forms/helplink.h"
#include "forms/menu_win32.h"
#include "settings/taskproperties.h"

namespace zv {

class TZVTaskController;
class TfrmStepBuilder;
class TStepLinesMemo;

// What the dialog works with besides its task.
struct PropertiesLinks {
    TZVTaskController* Controller = nullptr; // saves on OK; without one OK only closes
    TfrmStepBuilder* StepBuilder = nullptr;  // "&Edit Steps" does nothing without one
    IHelpLink* Help = nullptr;
    KeyScanFn KeyScan; // the keyboard's scan (VkKeyScanA) unless given
    // The titles offered in the window title box (the visible windows unless given).
    std::function<TStrings()> WindowTitles;
    // The remote path asked for dropped files: the path, or empty when cancelled (the input
    // box "Add Deployables" unless given).
    std::function<std::optional<std::string>(const std::string& proposal)> AskRemotePath;
    // Makes the deployable dialog's file picker answer without the system's dialog (tests).
    std::function<std::optional<std::string>(const std::string& title, const std::string& folder)> PickFile;
};

class TfrmProperties : public forms::TForm {
public:
    TfrmProperties(HWND owner, PropertiesLinks links = {});
    ~TfrmProperties() override;

    // Fills the dialog from a copy of the task (the working task); `now` stands for the date
    // pickers of a task without a schedule.
    void LoadTask(const ZVTask& task, TDateTime now);
    // The values the controls hold now; and the reverse.
    PropertiesValues Values() const;
    void SetValues(const PropertiesValues& values);

    std::unique_ptr<ZVTask> Task; // the working copy
    bool Unlocked = true;
    bool TriggersLoaded = false;
    bool TriggerPageFresh = true;
    int MouseX = 0, MouseY = 0;
    forms::TControl* CurrentOptionPanel = nullptr;
    forms::TControl* CurrentTriggerPicture = nullptr;
    // How the last OK ended (Saved when it closed the dialog).
    std::optional<PropertiesSaveResult> LastSave;

    // Pages.
    forms::TPageControl& pgProperties;
    forms::TPanel& tbsSettings;
    forms::TPanel& tbsTriggers;
    forms::TPanel& tbsDeployables;
    forms::TPanel& tbsDetails;
    forms::TPanel& tbsAdvanced;
    forms::TPanel& tbsSecurity;
    enum Page { pgSteps, pgTriggers, pgDeployables, pgDetails, pgAdvanced, pgSecurity };

    // Steps.
    forms::TLabel& lblTaskName;
    forms::TEdit& edtTaskName;
    TStepLinesMemo& edtMacroView;
    forms::TButton& comEditTask;
    // Triggers.
    forms::TPanel& pnlTriggers;
    forms::TListView& lstTriggers;
    forms::TGroupBox& grpParameters;
    forms::TPanel& pnlDefault;
    forms::TPanel& pnlInstructions;
    forms::TPanel& pnlNoOptions;
    std::array<forms::TImage*, TriggerRowCount> NoOptionPictures{}; // null for rows with options
    forms::TPanel& pnlSchedule;
    forms::TPageControl& pgcSchedule;
    enum SchedulePage { spFrequency, spStartTime, spLateHandling, spRescheduling, spMisc, spDays };
    forms::TRadioButton& radEvery;
    forms::TEdit& edtScalar;
    forms::TRadioGroup& rdgDivision;
    forms::TRadioButton& radOnce;
    forms::TDateTimePicker& dtpLaunchDate;
    forms::TDateTimePicker& dtpLaunchTime;
    forms::TCheckBox& chkEndingOn;
    forms::TDateTimePicker& dtpEndingDate;
    forms::TDateTimePicker& dtpEndingTime;
    forms::TRadioGroup& rdgWhenToRun;
    forms::TRadioGroup& rdgRescheduling;
    forms::TCheckBox& chkPowerManagement;
    forms::TCheckBox& chkStopOnBattery;
    forms::TPanel& pnlDays;
    std::array<forms::TCheckBox*, 7> DayBoxes{}; // Sunday first
    forms::TPanel& pnlMonths;
    std::array<forms::TCheckBox*, 12> MonthBoxes{};
    forms::TPanel& pnlWeeks;
    std::array<forms::TCheckBox*, 5> WeekBoxes{};
    forms::TPanel& pnlHotkey;
    forms::THotKey& htkHotkeyS;
    forms::TPanel& pnlShortkey;
    forms::TEdit& edtShortkey;
    forms::TCheckBox& chkEraseText;
    forms::TPanel& pnlWindowWatcher;
    forms::TComboBox& cboWindows;
    forms::TCheckBox& chkWFWExactMatch;
    forms::TPanel& pnlIdle;
    forms::TEdit& edtIdleTime;
    forms::TPanel& pnlScreenSaver;
    forms::TPanel& pnlLogon;
    forms::TEdit& edtLogonUsername;
    std::array<forms::TPanel*, TriggerRowCount> OptionPanels{}; // null for rows without options
    forms::TPopupMenu popDays;
    // Deployables.
    forms::TListView& ltvDeployables;
    forms::TButton& comAddDeployable;
    forms::TButton& comDelete;
    forms::TButton& comDProps;
    // Details.
    forms::TMemo& edtDetails;
    forms::TButton& comClear;
    // Advanced.
    forms::TButton& comSecurity;
    forms::TButton& comPriority;
    forms::TCheckBox& chkDeleteOnFinish;
    // The hidden security page.
    forms::TCheckBox& chkEnablePassword;
    forms::TEdit& edtTaskPassword;
    forms::TEdit& edtConfirmTaskPassword;
    forms::TCheckBox& chkAllowReadAccess;
    forms::TCheckBox& chkManualPassword;
    forms::TRadioButton& rdoAllowSimultaneous;
    forms::TRadioButton& rdoRunAlone;
    forms::TRadioButton& rdoInterrupt;
    forms::TRadioButton& rdoLater;
    forms::TRadioButton& rdoReschedule;
    // Under the pages.
    forms::TButton& OKBtn;
    forms::TButton& CancelBtn;
    forms::TCheckBox& chkStatus;

    // Handlers.
    void FormCreate();
    void pgPropertiesChange();
    void LoadTriggerControls();
    void lstTriggersChange();
    void lstTriggersClick();
    void radEveryClick();
    void radOnceClick();
    void rdgDivisionClick();
    void chkEndingOnClick();
    void chkEnablePasswordClick();
    void itmDaysClick(DaysMenuItem item);
    void cboWindowsEnter();
    void comEditTaskClick();
    void comSecurityClick();
    void comPriorityClick();
    void comClearClick();
    void tbsDetailsShow();
    void comAddDeployableClick();
    void EditDeployable();
    void comDeleteClick();
    void ltvDeployablesClick();
    void AddDroppedFiles(const TStrings& files);
    void OKBtnClick();
    void itmHelpClick();
    static uint16_t KeyNameToVirtualKey(const std::string& name, const KeyScanFn& scan);

private:
    void ShowPanel(forms::TControl& panel);
    void ShowProblem(const PropertiesProblem& problem);
    void SelectTriggerRow(int row);
    forms::TControl* FieldControl(PropertiesField field);
    PropertiesLinks links_;
    forms::TImageList ilTriggers_{16, 16};
    forms::TImageList ilDeployables_{16, 16};
    forms::THelpKey helpKey_;
    TStrings originalDeployableNames_;
    std::string originalName_;
    PropertiesOpening opening_; // what OK compares with to tell what the user changed
    bool loadingRows_ = false;
};

} // namespace zv
