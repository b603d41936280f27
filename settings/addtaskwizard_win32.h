#pragma once
// The new-task wizard: a welcome page, the steps, the triggers, the pages of each chosen
// trigger, the name and a closing page, one panel each. What the pages decide (the walk, the
// checks, the task built) is settings/wizardmodel.h; this is the window around it.
#include <array>
#include <functional>
#include <memory>

#include "base/handles_win32.h"
#include "forms/controls_win32.h"
#include "forms/helplink.h"
#include "settings/wizardmodel.h"
#include "taskmodel/preferences.h"
#include "taskmodel/tasklist.h"

namespace zv {

// A combo box that tells when it receives the focus.
class TEnterComboBox : public forms::TComboBox {
public:
    using forms::TComboBox::TComboBox;
    std::function<void()> OnEnter;

protected:
    void Command(WORD code, WORD id) override;
};

class TfrmAddTaskWizard : public forms::TForm {
public:
    explicit TfrmAddTaskWizard(HWND owner);
    ~TfrmAddTaskWizard() override;

    // Set by the caller before the wizard is shown; each may be left empty.
    ZVPreferences* Preferences = nullptr; // "Do not show me this wizard again" writes UseWizard here
    const ZVTaskList* Tasks = nullptr;    // the names taken
    IHelpLink* Help = nullptr;
    std::function<int(ZVTask& task)> EditSteps;                 // the step builder
    std::function<WizardCommit(const ZVTask& task)> Commit;     // adds the task; none: Finish only closes
    std::function<TStrings(bool visibleOnly)> ListWindowTitles; // none: the desktop's windows

    // State.
    std::unique_ptr<ZVTask> Task;
    TDateTime OpenedAt = 0; // the first start's default; a start since then is not a missed run
    forms::TPanel* CurrentPage = nullptr;
    bool Finished = false;
    WizardNavigator Navigator;

    // Pages.
    std::array<forms::TPanel*, WizardPageCount> Pages{};
    forms::TCheckBox* chkNoMoreWizard = nullptr;
    forms::TButton* comCreateMacro = nullptr;
    forms::TLabel* lblVisitNow = nullptr;
    forms::TListView* lstTriggers = nullptr;
    forms::TRadioButton* radOnce = nullptr;
    forms::TRadioButton* radEvery = nullptr;
    forms::TEdit* edtScalar = nullptr;
    forms::TRadioGroup* rdgDivision = nullptr;
    std::array<forms::TCheckBox*, 7> chkDays{}; // chkSunday .. chkSaturday
    forms::TDateTimePicker* dtpFirstDate = nullptr;
    forms::TDateTimePicker* dtpFirstTime = nullptr;
    forms::TCheckBox* chkEndingOn = nullptr;
    forms::TDateTimePicker* dtpLastDate = nullptr;
    forms::TDateTimePicker* dtpLastTime = nullptr;
    forms::TRadioGroup* rdgWhenToRun = nullptr;
    forms::TRadioGroup* rdgRescheduling = nullptr;
    forms::THotKey* htkHotkeyS = nullptr;
    TEnterComboBox* cboWindows = nullptr;
    forms::TCheckBox* chkShowVisible = nullptr;
    forms::TEdit* edtIdleTime = nullptr;
    forms::TEdit* edtShortkey = nullptr;
    forms::TCheckBox* chkEraseText = nullptr;
    forms::TEdit* edtName = nullptr;
    forms::TCheckBox* chkOpenAdvanced = nullptr;
    forms::TCheckBox* chkCreateShortcut = nullptr;
    forms::TCheckBox* chkDeleteOnFinish = nullptr;
    forms::TButton& comBack;
    forms::TButton& comNext;
    forms::TButton& comCancel;

    // What the pages hold now.
    WizardAnswers Answers() const;
    // The trigger rows checked now.
    WizardTriggerChecks CheckedTriggers() const;

    // Event handlers.
    void comNextClick();
    void comBackClick();
    void comCreateMacroClick();
    void radEveryClick();
    void rdgDivisionClick();
    void chkEndingOnClick();
    void cboWindowsEnter();
    void lblVisitNowClick();
    void chkNoMoreWizardClick();
    void itmHelpClick();
    // Checks the page being left; shows why not and focuses the field.
    bool ValidatePage(int page);
    void Finish();

private:
    void BuildPages();
    forms::TPanel& AddPage(int page, const char* name);
    void ShowPage(int page);
    void Refuse(const WizardRefusal& refusal);
    UniqueAccelerators accelerators_;
};

} // namespace zv
