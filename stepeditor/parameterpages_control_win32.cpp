// The step parameter dialog's pages of the task's own flow: Wait (PAUSE), Comment, Loop, the
// variables (CREATEVAR, SETVAR, SENDVAR) and Start Another Task (STARTTASK).
#include "stepeditor/parametersdialog_win32.h"

#include "stepeditor/parameterpages_win32.h"

namespace zv {

using namespace parameterpages;

namespace parameterpages {

// With the list "milliseconds|seconds|minutes", the index 1 that SetupControlPages picks for a new
// step is seconds.
void BuildWaitPage(forms::TForm& f) {
    BuildPage(f, "pnlWait",
              {{K::Bold, "lblWaitTitle", 8, 6, 370, 18, "Wait"},
               {K::Wrap, "lblWaitDesc", 8, 26, 410, 32,
                "Use this step to pause the task for a set time before its next step runs."},
               {K::Label, "lblScalar", 8, 76, 200, 16, "&Wait for:"},
               {K::Digits, "edtScalar", 8, 92, 80, 22},
               {K::List, "cboDivision", 96, 92, 140, 22, "milliseconds|seconds|minutes"}});
}

void BuildCommentPage(forms::TForm& f) {
    BuildPage(f, "pnlComment",
              {{K::Bold, "lblCommentTitle", 8, 6, 370, 18, "Comment Your Task"},
               {K::Wrap, "lblCommentDesc", 8, 26, 410, 32,
                "A comment does nothing when the task runs; use it to say what the steps around it do."},
               {K::Label, "lblComment", 8, 72, 200, 16, "&Comment:"},
               {K::Edit, "edtComment", 8, 88, 410, 22}});
}

void BuildLoopPage(forms::TForm& f) {
    BuildPage(f, "pnlLoop",
              {{K::Bold, "lblLoopTitle", 8, 6, 370, 18, "Loop"},
               {K::Wrap, "lblLoopDesc", 8, 26, 410, 32,
                "The steps from the start of the loop up to this step run the given number of times."},
               {K::Label, "lblLoop", 8, 75, 130, 16, "&Number of passes:"},
               {K::Digits, "edtLoop", 140, 72, 70, 22}});
}

// One panel serves step types 62 to 64. The create controls and the set controls sit at the same
// positions, and ShowControlPages shows and enables only the group for the current type.
void BuildCreateVariablePage(forms::TForm& f) {
    BuildPage(f, "pnlCreateVariable",
              {{K::Image, "imgCreateVariable", Pic, 4, 32, 32},
               {K::Image, "imgSetVariable", Pic, 4, 32, 32},
               {K::Image, "imgSendVariable", Pic, 4, 32, 32},
               {K::Bold, "lblSetVariableTitle", 8, 6, 370, 18, "Create Variable"},
               {K::Wrap, "lblCreateVariableDesc", 8, 26, 370, 32,
                "Use this step to create a variable of the task and give it its first value."},
               {K::Wrap, "lblSetVarDesc", 8, 26, 370, 32, "Use this step to give a variable of the task a new value."},
               {K::Wrap, "lblSendVarDesc", 8, 26, 370, 32,
                "Use this step to type the value of a variable into the active window."},
               {K::Label, "lblVarName", 8, 68, 200, 16, "Variable &Name:"},
               {K::Edit, "edtVarName", 8, 84, 410, 22},
               {K::Label, "lblInitialValue", 8, 114, 200, 16, "&Initial Value:"},
               {K::Edit, "edtInitialValue", 8, 130, 410, 22},
               {K::Label, "lblSetVarName", 8, 68, 200, 16, "Variable &Name:"},
               {K::Combo, "cboVarNameToSet", 8, 84, 410, 22},
               {K::Label, "lblSetVarValue", 8, 114, 200, 16, "&New Value:"},
               {K::Edit, "edtNewValue", 8, 130, 410, 22},
               {K::Button, "comSetVarField", 8, 162, 90, 25, "&Field   "}});
}

// chkFailTask sits indented under the wait option. rdoContinueThisTaskClick enables it only while
// cboWaitToFinish is checked.
void BuildStartAnotherTaskPage(forms::TForm& f) {
    BuildPage(f, "pnlStartAnotherTask",
              {{K::Bold, "lblStartAnotherTaskTitle", 8, 6, 370, 18, "Start Another Task"},
               {K::Label, "lblStartAnotherTask", 8, 34, 200, 16, "&Task to start:"},
               {K::Combo, "cboStartAnotherTask", 8, 50, 410, 22},
               {K::Radio1, "rdoContinueThisTask", 8, 84, 410, 20, "&Continue on with this task immediately"},
               {K::Radio, "cboWaitToFinish", 8, 108, 410, 20, "&Wait for the task to finish"},
               {K::Check, "chkFailTask", 24, 132, 394, 20, "Fail this task if the started task fails"}});
}

} // namespace parameterpages

// Resets the page of a new step of type t to its defaults and shows its panel. Returns false for
// any type not listed here, and then changes nothing.
bool TfrmParameters::SetupControlPages(unsigned t) {
    switch (t) {
    case 5:
        SetCaption("Wait");
        // A new Wait defaults to 1 second, which already passes the unit and amount checks.
        Edit("edtScalar").SetText("1");
        Combo("cboDivision").SetItemIndex(1);
        ShowPanel("pnlWait");
        return true;
    case 36:
        SetCaption("Comment Your Task");
        ClearFields({"edtComment"});
        ShowPanel("pnlComment");
        return true;
    case 38:
        SetCaption("Loop");
        Edit("edtLoop").SetText("1");
        ShowPanel("pnlLoop");
        return true;
    case 62:
    case 63:
    case 64:
        // Create, set and send share pnlCreateVariable; ShowControlPages decides which of its
        // controls are visible.
        SetCaption(t == 62 ? "Create Variable" : t == 63 ? "Set Variable" : "Send Variable");
        if (t == 63) {
            Combo("cboVarNameToSet").SetText("");
            // Set clears its name combo and new value. Create and send clear edtVarName and
            // edtInitialValue instead.
            ClearFields({"edtNewValue"});
        } else {
            ClearFields({"edtVarName", "edtInitialValue"});
        }
        // The field button is hidden for Send Variable.
        Button("comSetVarField").SetVisible(t != 64);
        ShowPanel("pnlCreateVariable");
        return true;
    case 68:
        SetCaption("Start Another Task");
        FillTaskList("cboStartAnotherTask");
        Combo("cboStartAnotherTask").SetItemIndex(0);
        Check("chkFailTask").SetChecked(false);
        Radio("rdoContinueThisTask").SetChecked(true);
        // Called by hand so that chkFailTask starts disabled, matching the continue option just
        // checked.
        rdoContinueThisTaskClick();
        ShowPanel("pnlStartAnotherTask");
        return true;
    default:
        return false;
    }
}

// Adjusts the shown page for the types listed and returns false for the others. For Wait it only
// resets the caption.
bool TfrmParameters::ShowControlPages(unsigned t) {
    switch (t) {
    case 5:
        SetCaption("Wait");
        return true;
    case 62:
    case 63:
    case 64: {
        static const char* const create[] = {"lblVarName", "edtVarName", "lblInitialValue", "edtInitialValue",
                                             "lblCreateVariableDesc"};
        static const char* const set[] = {"lblSetVarDesc", "lblSetVarName", "lblSetVarValue", "cboVarNameToSet",
                                          "edtNewValue"};
        Label("lblSetVariableTitle").SetText(t == 62 ? "Create Variable" : t == 63 ? "Set Variable" : "Send Variable");
        // Each create control is hidden and disabled unless t is 62, and each set control unless t
        // is 63, so a hidden control cannot take input.
        for (const char* n : create) {
            FindControl(n)->SetVisible(t == 62);
            FindControl(n)->SetEnabled(t == 62);
        }
        for (const char* n : set) {
            FindControl(n)->SetVisible(t == 63);
            FindControl(n)->SetEnabled(t == 63);
        }
        Label("lblSendVarDesc").SetVisible(t == 64);
        // Send Variable reuses the set group's name label and combo, turning them back on after
        // the loop above hid and disabled them.
        if (t == 64) {
            ShowControls({"lblSetVarName", "cboVarNameToSet"}, true);
            Combo("cboVarNameToSet").SetEnabled(true);
            Label("lblSetVarName").SetEnabled(true);
        }
        Image("imgCreateVariable").SetVisible(t == 62);
        Image("imgSetVariable").SetVisible(t == 63);
        Image("imgSendVariable").SetVisible(t == 64);
        // Refills the variable names for set and send. The typed name is saved before SetItems and
        // put back after it, so it survives the refill.
        if (t != 62) {
            TStrings names;
            GetVariableNames(names);
            auto& list = Combo("cboVarNameToSet");
            const std::string text = list.Text();
            list.SetItems(names);
            list.SetText(text);
        }
        // The first field to fill: the name edit for create, the name combo for set and send.
        FocusControl(t == 62 ? "edtVarName" : "cboVarNameToSet");
        return true;
    }
    default:
        return false;
    }
}

// chkFailTask is usable only while the wait option is checked.
void TfrmParameters::rdoContinueThisTaskClick() {
    Check("chkFailTask").SetEnabled(Radio("cboWaitToFinish").Checked());
}

} // namespace zv
