#pragma once
// The machine registration wizard: six pages (introduction, server and connection, machine,
// user, administrator, finish) moved through by Back and Next; Next checks the page it leaves.
// The wizard only collects: the main window reads the fields and WizardResult afterwards.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/netwizardmodel.h"
#include "forms/controls_win32.h"
#include "forms/form_win32.h"
#include "forms/keyhook_win32.h"

namespace zv {

// The dial-up phone book of this system through "rasapi32.dll".
DialUpPhoneBook ReadDialUpPhoneBook();

class TfrmNetSettingsWizard : public forms::TForm {
public:
    // phoneBook: what the dial-up library offers (the system's phone book when empty).
    explicit TfrmNetSettingsWizard(HWND owner, std::function<DialUpPhoneBook()> phoneBook = {});
    ~TfrmNetSettingsWizard() override;

    void ShowPage(int index);
    bool ValidatePage();
    void FillDialUpList();
    void FinishWizard();
    void CancelWizard();
    void comNextClick();
    void comBackClick();
    void comCancelClick();
    void rdoDialUpClick();
    void pnlConnectionTypeEnter();
    void pnlUserNameEnter();

    // What the main window hands to the task service: the fields and the connection chosen.
    RegistrationChoice Choice() const;
    NetWizardTexts Texts() const;

    forms::TImage& imgLogo;
    forms::TPanel& pnlIntroduction;
    forms::TPanel& pnlConnectionType;
    forms::TPanel& pnlMachineName;
    forms::TPanel& pnlUserName;
    forms::TPanel& pnlAdminDetails;
    forms::TPanel& pnlFinished;
    forms::TEdit& edtServer;
    forms::TRadioButton& rdoLAN;
    forms::TRadioButton& rdoDialUp;
    forms::TComboBox& cboDialUps;
    forms::TEdit& edtMachineName;
    forms::TEdit& edtMachineDescription;
    forms::TEdit& edtUserName;
    forms::TEdit& edtUserPassword;
    forms::TEdit& edtUserConfirmPassword;
    forms::TEdit& edtUserDescription;
    forms::TEdit& edtAdminName;
    forms::TEdit& edtAdminPassword;
    forms::TButton& comBack;
    forms::TButton& comNext;
    forms::TButton& comCancel;

    bool RasAvailable = false;
    int PageIndex = 0;
    int PageCount = nwPageCount;
    std::vector<forms::TPanel*> Pages;
    int WizardResult = 2; // 1 finished, 0 cancelled, 2 closed otherwise

private:
    forms::TEdit& Field(NetWizardField field) const;
    void FormCreate();

    std::function<DialUpPhoneBook()> phoneBook_;
    std::vector<std::unique_ptr<forms::TKeyHook>> keyHooks_;
};

} // namespace zv
