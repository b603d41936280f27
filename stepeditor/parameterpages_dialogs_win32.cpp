// The step parameter dialog's pages of what a step shows the user: Display a Message, Display a
// Reminder, Password, Prompt User and Input Value To Variable.
#include "stepeditor/parametersdialog_win32.h"

#include "stepeditor/parameterpages_win32.h"

namespace zv {

using namespace parameterpages;

namespace parameterpages {

// Each entry gives a control kind, the control's name, four numbers for its position and size, and
// an optional caption. The message box and the bring-to-front check are the only inputs on this
// page.
void BuildMessagePage(forms::TForm& f) {
    BuildPage(f, "pnlMessage",
              {{K::Bold, "lblMessageTitle", 8, 6, 370, 18, "Display a Message"},
               {K::Wrap, "lblMessageDesc", 8, 26, 410, 32,
                "Use this step to show a message; the task goes on once the message is closed."},
               {K::Label, "lblMessage", 8, 72, 200, 16, "&Message:"},
               {K::Edit, "edtMessage", 8, 88, 410, 22},
               {K::Check, "chkWaitForAck", 8, 118, 410, 20, "&Bring the message to the front"}});
}

// The reminder interval sits in a digits-only box at x 160, between its label and the fixed
// "minutes" unit label.
void BuildReminderPage(forms::TForm& f) {
    BuildPage(f, "pnlReminder",
              {{K::Bold, "lblReminderTitle", 8, 6, 370, 18, "Display a Reminder"},
               {K::Wrap, "lblReminderDesc", 8, 26, 410, 32,
                "Use this step to show a reminder that comes back after the given minutes until it is dismissed."},
               {K::Label, "lblReminder", 8, 72, 200, 16, "&Reminder Text:"},
               {K::Edit, "edtReminder", 8, 88, 410, 22},
               {K::Label, "lblRewaitFor", 8, 123, 150, 16, "Remind &again after:"},
               {K::Digits, "edtRewaitFor", 160, 120, 60, 22},
               {K::Label, "lblRewaitUnit", 226, 123, 100, 16, "minutes"}});
}

// Prompt, password, confirmation and tries-allowed rows are spaced 28 apart (y 66, 94, 122, 150).
// The password and its confirmation both use masked Password boxes.
void BuildPasswordPage(forms::TForm& f) {
    BuildPage(f, "pnlPassword",
              {{K::Bold, "lblPasswordTitle", 8, 6, 370, 18, "Password"},
               {K::Wrap, "lblPasswordDesc", 8, 26, 410, 32,
                "The task asks for this password and stops when it is not given within the tries allowed."},
               {K::Label, "lblPasswordText", 8, 69, 110, 16, "&Prompt:"},
               {K::Edit, "edtPasswordText", 120, 66, 298, 22},
               {K::Label, "lblStepPassword", 8, 97, 110, 16, "P&assword:"},
               {K::Password, "edtStepPassword", 120, 94, 200, 22},
               {K::Label, "lblConfirmStepPassword", 8, 125, 110, 16, "&Confirm:"},
               {K::Password, "edtConfirmStepPassword", 120, 122, 200, 22},
               {K::Label, "lblRetries", 8, 153, 110, 16, "&Tries allowed:"},
               {K::Digits, "edtRetries", 120, 150, 60, 22}});
}

// In each group's text, the part before the first "|" is the group caption and the rest are its
// items, indexed from 0. rdoPromptType's items run OK Only 0, OK Cancel 1, Yes No 2, Yes No Cancel
// 3. Item 0 of rdoPromptOnOK is "Start:", which is the item that goes with cboPromptStartTask.
void BuildPromptPage(forms::TForm& f) {
    BuildPage(f, "pnlPrompt",
              {{K::Bold, "lblPromptTitle", 8, 6, 370, 18, "Prompt User"},
               {K::Label, "lblPromptText", 8, 30, 200, 16, "&Message:"},
               {K::Edit, "edtPromptText", 8, 46, 410, 22},
               {K::Group, "rdoPromptType", 8, 76, 200, 100, "Buttons|OK Only|OK, Cancel|Yes, No|Yes, No, Cancel"},
               {K::Group, "rdoPromptOnOK", 218, 76, 200, 78, "On OK: |Start:|Stop task|Continue"},
               {K::Combo, "cboPromptStartTask", 218, 158, 200, 22},
               {K::Check, "chkPromptFailOnCancel", 8, 184, 200, 20, "Fail the task on &Cancel"},
               {K::Check, "chkPromptFailOnNo", 8, 206, 200, 20, "Fail the task on &No"}});
}

void BuildInputToVarPage(forms::TForm& f) {
    BuildPage(f, "pnlInputToVar",
              {{K::Bold, "lblInputToVarTitle", 8, 6, 370, 18, "Input Value To Variable"},
               {K::Label, "lblITVTitle", 8, 37, 100, 16, "&Title:"},
               {K::Edit, "edtITVTitle", 110, 34, 308, 22},
               {K::Label, "lblITVText", 8, 65, 100, 16, "&Prompt:"},
               {K::Edit, "edtITVText", 110, 62, 308, 22},
               {K::Label, "lblVarNameToInput", 8, 93, 100, 16, "&Variable:"},
               {K::Combo, "cboVarNameToInput", 110, 90, 308, 22},
               {K::List, "cboITVIcon", 110, 118, 200, 22, "Question|Asterisk|Exclamation|Warning|Information|Stop"}});
}

} // namespace parameterpages

// Loads the defaults for a new step of type t into its page and shows that page. Returns false for
// any type other than 14, 15, 49, 50 and 66.
bool TfrmParameters::SetupDialogPages(unsigned t) {
    switch (t) {
    case 14:
        SetCaption("Display a message");
        ClearFields({"edtMessage"});
        // A new message step starts with bring-to-front turned on.
        Check("chkWaitForAck").SetChecked(true);
        ShowPanel("pnlMessage");
        return true;
    case 15:
        SetCaption("Display a reminder");
        ClearFields({"edtReminder"});
        // The default interval is written as text into the digits box, so a new reminder repeats
        // every 2 minutes.
        Edit("edtRewaitFor").SetText("2");
        ShowPanel("pnlReminder");
        return true;
    case 49:
        SetCaption("Password");
        // The prompt, the password and its confirmation are all cleared, so no earlier password
        // stays behind in either masked box.
        ClearFields({"edtPasswordText", "edtStepPassword", "edtConfirmStepPassword"});
        Edit("edtRetries").SetText("3");
        ShowPanel("pnlPassword");
        return true;
    case 50:
        SetCaption("Prompt User");
        ClearFields({"edtPromptText"});
        // Index 0 is OK Only. rdoPromptTypeClick is then called directly so the dependent controls
        // match it: the caption becomes "On OK: " and both fail checks are disabled.
        Group("rdoPromptType").SetItemIndex(0);
        rdoPromptTypeClick();
        // The task list is filled first, and then the combo's enabled state is synced with
        // rdoPromptOnOK. This case leaves rdoPromptOnOK's selected item unchanged.
        FillTaskList("cboPromptStartTask");
        rdoPromptOnOKClick();
        ShowPanel("pnlPrompt");
        return true;
    case 66:
        SetCaption("Input Value To Variable");
        ClearFields({"edtITVTitle", "edtITVText"});
        // Clears the variable name and resets the icon list to its first item, Question.
        Combo("cboVarNameToInput").SetText("");
        Combo("cboITVIcon").SetItemIndex(0);
        ShowPanel("pnlInputToVar");
        return true;
    default:
        return false;
    }
}

// Runs when a page is displayed rather than reset. Types 14 and 15 only restore the caption, 66
// refreshes its variable list, and every other type returns false.
bool TfrmParameters::ShowDialogPages(unsigned t) {
    switch (t) {
    case 14:
        SetCaption("Display a message");
        return true;
    case 15:
        SetCaption("Display a reminder");
        return true;
    case 66: {
        TStrings names;
        GetVariableNames(names);
        auto& list = Combo("cboVarNameToInput");
        // The current text is saved before the items are replaced and written back afterwards, so
        // a variable name that was typed or loaded survives the refresh.
        const std::string text = list.Text();
        list.SetItems(names);
        list.SetText(text);
        FocusControl("edtITVTitle");
        return true;
    }
    default:
        return false;
    }
}

// Sets the On-Yes/On-OK caption and which fail-on checks apply from the button style. For example,
// style 3 (Yes No Cancel) gives "On Yes: " with both checks enabled, style 1 enables only Cancel,
// and style 0 enables neither.
void TfrmParameters::rdoPromptTypeClick() {
    const int style = Group("rdoPromptType").ItemIndex();
    Group("rdoPromptOnOK").SetText(style >= 2 ? "On Yes: " : "On OK: ");
    Check("chkPromptFailOnCancel").SetEnabled(style == 1 || style == 3);
    Check("chkPromptFailOnNo").SetEnabled(style == 2 || style == 3);
}

// The start-task combo is usable only while "Start:", item 0, is selected.
void TfrmParameters::rdoPromptOnOKClick() {
    Combo("cboPromptStartTask").SetEnabled(Group("rdoPromptOnOK").ItemIndex() == 0);
}

} // namespace zv
