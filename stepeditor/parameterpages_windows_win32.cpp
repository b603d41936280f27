// The step parameter dialog's pages of Focus, Maximize, Minimize, Restore, Close, Hide and Unhide
// a Window, Focus Window Containing, Wait for a Window and Wait for a Window to Disappear.
#include "stepeditor/parametersdialog_win32.h"

#include "stepeditor/parameterpages_win32.h"

namespace zv {

using namespace parameterpages;

namespace {

// Covers types 6 and 40 to 46 except 43, which has its own panel. All seven share pnlFocus and
// differ only in picture, title and description.
constexpr WindowPageText WindowPages[] = {
    {6, "imgFocus", "Focus a Window",
     "Use this step to focus a window.  The window must be open and available while the task is running, or the task "
     "will fail."},
    {40, "imgMaximize", "Maximize a Window",
     "Use this step to resize a window to its maximize state.  The window must be open and available while the task is "
     "running, or the task will fail."},
    {41, "imgMinimize", "Minimize a Window",
     "Use this step to resize a window to its minimized state.  The window must be open and available while the task "
     "is running, or the task will fail."},
    {42, "imgRestore", "Restore a Window",
     "Use this step to restore a window to its normal state.  The window must be open and available while the task is "
     "running, or the task will fail."},
    {44, "imgCloseWind", "Close a Window",
     "Use this step to close a window.  The window must be open and available while the task is running, or the task "
     "will fail."},
    {45, "imgHide", "Hide a Window",
     "Use this step to hide a window.  The window must be open while the task is running.  Note that some hidden "
     "windows can only be closed with Ctrl-Alt-Del."},
    {46, "imgUnhide", "Unhide a Window",
     "Use this step to unhide an invisible window.  The window must be open and available while the task is running, "
     "or the task will fail."},
};

} // namespace

namespace parameterpages {

// Seven pictures are stacked at Pic; SetupWindowPages hides them all and then shows the one for
// the type. lblFocusDesc has no text until ShowWindowPages fills it.
void BuildFocusPage(forms::TForm& f) {
    BuildPage(f, "pnlFocus",
              {{K::Image, "imgFocus", Pic, 4, 32, 32},
               {K::Image, "imgMaximize", Pic, 4, 32, 32},
               {K::Image, "imgMinimize", Pic, 4, 32, 32},
               {K::Image, "imgRestore", Pic, 4, 32, 32},
               {K::Image, "imgCloseWind", Pic, 4, 32, 32},
               {K::Image, "imgHide", Pic, 4, 32, 32},
               {K::Image, "imgUnhide", Pic, 4, 32, 32},
               {K::Bold, "lblFocusTitle", 8, 6, 370, 18, "Focus a Window"},
               {K::Wrap, "lblFocusDesc", 8, 26, 370, 44},
               {K::Label, "lblWindowTitle", 8, 80, 200, 16, "&Window Title:"},
               {K::Combo, "cboWindows", 8, 96, 410, 22},
               {K::Check, "chkFocusExact", 8, 126, 410, 20, "Window title must match &exactly"},
               {K::Check, "chkFShowOnlyOpen", 8, 150, 410, 20, NotHidden}});
}

// cboTaskToStart sits beside cboIfNoWindow and is visible only when item 0, "Start this task:", is
// picked.
void BuildConditionPage(forms::TForm& f) {
    BuildPage(f, "pnlCondition",
              {{K::Bold, "lblConditionTitle", 8, 6, 370, 18, "Wait for a Window"},
               {K::Label, "lblWaitWindow", 8, 28, 200, 16, "&Window Title:"},
               {K::Combo, "cboWaitWindow", 8, 44, 410, 22},
               {K::Check, "chkWaitMatchSubstring", 8, 72, 200, 20, "&Match a substring of the title"},
               {K::Check, "chkEnumAllWindows", 216, 72, 200, 20, "Include &child windows"},
               {K::Label, "lblHowLong", 8, 103, 80, 16, "Wait &for:"},
               {K::Digits, "edtHowLong", 96, 100, 60, 22},
               {K::List, "cboUnits", 162, 100, 110, 22, "seconds|minutes"},
               {K::Label, "lblCheckInterval", 8, 131, 80, 16, "Check &every:"},
               {K::Digits, "edtCheckInterval", 96, 128, 60, 22},
               {K::Label, "lblCheckUnit", 162, 131, 100, 16, "seconds"},
               {K::Label, "lblIfNoWindow", 8, 158, 300, 16, "&If the window does not appear:"},
               {K::List, "cboIfNoWindow", 8, 174, 200, 22, ActionItems},
               {K::Combo, "cboTaskToStart", 216, 174, 202, 22}});
}

void BuildFindTextPage(forms::TForm& f) {
    BuildPage(f, "pnlFindText",
              {{K::Bold, "lblFindTextTitle", 8, 6, 370, 18, "Focus Window Containing"},
               {K::Label, "lblFindTextWindow", 8, 30, 200, 16, "&Window Title:"},
               {K::Combo, "cboFindTextWindow", 8, 46, 410, 22},
               {K::Check, "chkFindTextExact", 8, 74, 410, 20, "Window title must match &exactly"},
               {K::Check, "chkFindTextAll", 8, 96, 410, 20, NotHidden},
               {K::Label, "lblTextToFind", 8, 126, 200, 16, "&Text to find:"},
               {K::Edit, "edtTextToFind", 8, 142, 410, 22},
               {K::Check, "chkTextMatchExact", 8, 170, 410, 20, "The text may match &partially"}});
}

// Here the wait is optional: chkDisappearCheck enables edtDisappearWait and cboDisappearUnits,
// while the wait page's duration edit has no such box.
void BuildDisappearPage(forms::TForm& f) {
    BuildPage(f, "pnlDisappear",
              {{K::Bold, "lblDisappearTitle", 8, 6, 370, 18, "Wait for a Window to Disappear"},
               {K::Label, "lblDisappearWindows", 8, 28, 200, 16, "&Window Title:"},
               {K::Combo, "cboDisappearWindows", 8, 44, 410, 22},
               {K::Check, "chkDisappearSubstring", 8, 72, 200, 20, "&Match a substring of the title"},
               {K::Check, "chkEnumDisappearWindows", 216, 72, 200, 20, "Include &child windows"},
               {K::Check, "chkDisappearCheck", 8, 102, 86, 20, "&Wait for:"},
               {K::Digits, "edtDisappearWait", 96, 100, 60, 22},
               {K::List, "cboDisappearUnits", 162, 100, 110, 22, "seconds|minutes"},
               {K::Label, "lblDisappearInterval", 8, 131, 84, 16, "Check &every:"},
               {K::Digits, "edtDisappearInterval", 96, 128, 60, 22},
               {K::Label, "lblDisappearUnit", 162, 131, 100, 16, "seconds"},
               {K::Label, "lblWindowStillThere", 8, 158, 300, 16, "&If the window is still there:"},
               {K::List, "cboWindowStillThere", 8, 174, 200, 22, ActionItems},
               {K::Combo, "cboDisappearTasks", 216, 174, 202, 22}});
}

// Searches WindowPages in order and returns nullptr for types without a row, such as 9, 43 or 51.
const WindowPageText* WindowPageOf(unsigned type) {
    for (const auto& p : WindowPages)
        if (p.type == type)
            return &p;
    return nullptr;
}

} // namespace parameterpages

bool TfrmParameters::SetupWindowPages(unsigned t) {
    switch (t) {
    case 6:
    case 40:
    case 41:
    case 42:
    case 44:
    case 45:
    case 46:
        // Hiding all seven pictures first leaves only the current type's picture visible after
        // ShowPicture.
        for (const auto& p : WindowPages)
            Image(p.picture).SetVisible(false);
        ShowPicture(WindowPageOf(t)->picture);
        // The list follows the current state of chkFShowOnlyOpen, which is not reset here. The
        // typed title is cleared afterwards.
        FillWindowList(Combo("cboWindows"), Check("chkFShowOnlyOpen").Checked());
        Combo("cboWindows").SetText("");
        ShowPanel("pnlFocus");
        return true;
    // ShowWindowPages sets no caption for type 9, so the caption is set here.
    case 9:
        SetCaption("Wait for a window");
        FillWindowList(Combo("cboWaitWindow"), false);
        FillTaskList("cboTaskToStart");
        Combo("cboUnits").SetItemIndex(0);
        Check("chkWaitMatchSubstring").SetChecked(false);
        Check("chkEnumAllWindows").SetChecked(false);
        // Index 2 is "Continue the current task" in ActionItems, so the change handler then hides
        // the task combo.
        Combo("cboIfNoWindow").SetItemIndex(2);
        cboIfNoWindowChange();
        ShowPanel("pnlCondition");
        return true;
    // Type 43 gets its caption from ShowWindowPages instead.
    case 43:
        FillWindowList(Combo("cboFindTextWindow"), Check("chkFindTextAll").Checked());
        ClearFields({"edtTextToFind"});
        Check("chkTextMatchExact").SetChecked(false);
        Combo("cboFindTextWindow").SetText("");
        ShowPanel("pnlFindText");
        return true;
    case 51:
        SetCaption("Wait for a window to disappear");
        FillWindowList(Combo("cboDisappearWindows"), false);
        FillTaskList("cboDisappearTasks");
        Combo("cboDisappearUnits").SetItemIndex(0);
        Check("chkDisappearSubstring").SetChecked(false);
        Check("chkEnumDisappearWindows").SetChecked(false);
        Combo("cboWindowStillThere").SetItemIndex(2);
        // Both handlers run after the defaults so that the task combo's visibility and the wait
        // fields' enabled state match the reset controls. chkDisappearCheck itself is not reset,
        // so its last state decides whether the wait fields are enabled.
        cboWindowStillThereClick();
        chkDisappearCheckClick();
        ShowPanel("pnlDisappear");
        return true;
    default:
        return false;
    }
}

// Sets the captions and focus of the window pages. Types 9 and 51 refill their window lists here
// as well; any other type returns false.
bool TfrmParameters::ShowWindowPages(unsigned t) {
    switch (t) {
    case 6:
    case 40:
    case 41:
    case 42:
    case 44:
    case 45:
    case 46: {
        const WindowPageText* w = WindowPageOf(t);
        SetCaption(w->title);
        Label("lblFocusTitle").SetText(w->title);
        Label("lblFocusDesc").SetText(w->description);
        FocusControl("cboWindows");
        // Refills cboWindows from chkFShowOnlyOpen, as SetupWindowPages already does for the same
        // types.
        chkFShowOnlyOpenClick();
        return true;
    }
    case 43:
        SetCaption("Focus Window Containing");
        FocusControl("cboFindTextWindow");
        chkFindTextAllClick();
        return true;
    case 9:
        FillWindowList(Combo("cboWaitWindow"), false);
        FocusControl("edtHowLong");
        return true;
    case 51:
        FillWindowList(Combo("cboDisappearWindows"), false);
        // Focus goes to the wait edit only when chkDisappearCheck has enabled it; otherwise it
        // goes to the window combo.
        FocusControl(Edit("edtDisappearWait").Enabled() ? "edtDisappearWait" : "cboDisappearWindows");
        return true;
    default:
        return false;
    }
}

void TfrmParameters::chkFShowOnlyOpenClick() {
    FillWindowList(Combo("cboWindows"), Check("chkFShowOnlyOpen").Checked());
}

void TfrmParameters::chkFindTextAllClick() {
    FillWindowList(Combo("cboFindTextWindow"), Check("chkFindTextAll").Checked());
}

// Only item 0, "Start this task:", needs a task, so the task combo is shown only then.
void TfrmParameters::cboIfNoWindowChange() {
    Combo("cboTaskToStart").SetVisible(Combo("cboIfNoWindow").ItemIndex() == 0);
}

void TfrmParameters::chkDisappearCheckClick() {
    const bool on = Check("chkDisappearCheck").Checked();
    Edit("edtDisappearWait").SetEnabled(on);
    Combo("cboDisappearUnits").SetEnabled(on);
}

// Works like cboIfNoWindowChange for the disappear page: the task combo is shown only for item 0.
void TfrmParameters::cboWindowStillThereClick() {
    Combo("cboDisappearTasks").SetVisible(Combo("cboWindowStillThere").ItemIndex() == 0);
}

} // namespace zv
