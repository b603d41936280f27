/*
 * Builds the task priority dialog's controls at fixed places and wires its radio buttons so the
 * run-alone pair and the three conflict choices stay consistent. The conflict choices start
 * disabled and follow rdoRunAlone through rdoRunAloneClick, and Choose leaves only the clicked one
 * of them checked. The properties dialog sets the starting choices, calls rdoRunAloneClick before
 * ShowModal, and reads the checked buttons back after OK.
 */
#include "settings/prioritydialog_win32.h"

#include "forms/formstyle_win32.h"

namespace zv {

using forms::TPlace;

namespace {
// Command id that the WM_COMMAND handler answers; the same id is given to helpKey_.
constexpr WORD kPriorityHelpCommand = 0x7F02;

forms::TFormStyle PriorityStyle() {
    return FixedFormStyle("TfrmPriority", "Task Priority", 375, 259, forms::TBorderStyle::Dialog,
                          forms::TFormPosition::ScreenCenter);
}
} // namespace

TfrmPriority::TfrmPriority(HWND owner, IHelpLink* help)
    : forms::TForm(owner, PriorityStyle()),
      lblTitle(Add<forms::TLabel>("lblTitle", TPlace{12, 10, 351, 18}, "Priority")),
      lblText(Add<forms::TLabel>("lblText", TPlace{12, 30, 351, 60},
                                 "Certain tasks you create will require exclusive use of the system.  By default "
                                 "Zentrova can run an unlimited number of tasks simultaneously.  The options below "
                                 "control how Zentrova will handle a task conflict if one arises.",
                                 true)),
      rdoAllowSimultaneous(Add<forms::TRadioButton>("rdoAllowSimultaneous", TPlace{12, 94, 351, 20},
                                                    "Allow this task to run &simultaneously with other tasks", true)),
      rdoRunAlone(Add<forms::TRadioButton>("rdoRunAlone", TPlace{12, 116, 351, 20}, "This task must run &alone")),
      grpRunAlone(Add<forms::TGroupBox>("grpRunAlone", TPlace{28, 140, 335, 84},
                                        "If another task is running when this task triggers")),
      rdoInterrupt(Add<forms::TRadioButton>("rdoInterrupt", TPlace{38, 158, 320, 20},
                                            "&Interrupt the other task so this task can run", true)),
      rdoLater(Add<forms::TRadioButton>("rdoLater", TPlace{38, 179, 320, 20},
                                        "&Run this task later immediately after the other task finishes")),
      rdoReschedule(Add<forms::TRadioButton>("rdoReschedule", TPlace{38, 200, 320, 20},
                                             "&Do not run this task this time (reschedule if scheduled)")),
      comOK(Add<forms::TButton>("comOK", TPlace{207, 229, 75, 25}, "OK")),
      comCancel(Add<forms::TButton>("comCancel", TPlace{288, 229, 75, 25}, "Cancel")), help_(help),
      helpKey_(Handle(), kPriorityHelpCommand) {
    lblTitle.SetBold(true);
    rdoAllowSimultaneous.SetChecked(true);
    rdoInterrupt.SetChecked(true);
    // Disabled until "run alone" is chosen, which matches the initial "simultaneously" choice.
    for (forms::TRadioButton* b : {&rdoInterrupt, &rdoLater, &rdoReschedule})
        b->SetEnabled(false);
    // Both buttons end the modal loop with their result, so they need no click handlers.
    comOK.ModalResult = forms::mrOk;
    comCancel.ModalResult = forms::mrCancel;
    SetDefaultButton(&comOK);
    SetCancelButton(&comCancel);
    rdoAllowSimultaneous.OnClick = [this] { rdoAllowSimultaneousClick(); };
    rdoRunAlone.OnClick = [this] { rdoRunAloneClick(); };
    rdoInterrupt.OnClick = [this] { rdoInterruptClick(); };
    rdoLater.OnClick = [this] { rdoLaterClick(); };
    rdoReschedule.OnClick = [this] { rdoRescheduleClick(); };
    // Only the help command is consumed; every other message returns false and gets the default
    // handling.
    OnMessage = [this](UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
        if (msg == WM_COMMAND && LOWORD(wParam) == kPriorityHelpCommand) {
            itmHelpClick();
            result = 0;
            return true;
        }
        return false;
    };
}

void TfrmPriority::rdoAllowSimultaneousClick() {
    // The two choices are a pair: one is the opposite of the other.
    const bool simultaneous = rdoAllowSimultaneous.Checked();
    // Flips rdoRunAlone only when both buttons show the same state, then lets rdoRunAloneClick
    // update the conflict choices.
    if (rdoRunAlone.Checked() == simultaneous)
        rdoRunAlone.SetChecked(!simultaneous);
    rdoRunAloneClick();
}

void TfrmPriority::rdoRunAloneClick() {
    const bool alone = rdoRunAlone.Checked();
    // rdoAllowSimultaneous always ends up opposite to rdoRunAlone.
    if (alone)
        rdoAllowSimultaneous.SetChecked(false);
    else
        rdoAllowSimultaneous.SetChecked(true);
    for (forms::TRadioButton* b : {&rdoInterrupt, &rdoLater, &rdoReschedule})
        b->SetEnabled(alone);
}

void TfrmPriority::Choose(forms::TRadioButton& chosen) {
    // Unchecks every other conflict choice; the chosen button's own state is left to the click.
    for (forms::TRadioButton* b : {&rdoInterrupt, &rdoLater, &rdoReschedule})
        if (b != &chosen)
            b->SetChecked(false);
}

void TfrmPriority::rdoInterruptClick() {
    Choose(rdoInterrupt);
}
void TfrmPriority::rdoLaterClick() {
    Choose(rdoLater);
}
void TfrmPriority::rdoRescheduleClick() {
    Choose(rdoReschedule);
}

void TfrmPriority::itmHelpClick() {
    // Without a help link, the command does nothing.
    if (help_)
        help_->ShowHelpTopic("Priority");
}

} // namespace zv
