/*
 * Builds three fixed dialogs on the forms library, each laying out its controls in its constructor
 * at fixed pixel places. The details question grows by the height its message needs, switches
 * between a collapsed and an expanded height, and keeps that growth in both. The refusal dialog
 * offers preset reasons in a drop-down that also takes typing. The update progress window keeps
 * its one button's caption as its state: "Cancel" asks before cancelling and "OK" closes at once.
 * A cancel is only flagged, and the update thread closes the window.
 */
#include "service/servicedialogs_win32.h"

#include <algorithm>

#include "forms/formstyle_win32.h"

namespace zv {

using forms::TPlace;

namespace {

// The details question's width; its label and memo run from x 10 to 375 inside it.
constexpr int DialogWidth = 385;

// Centred dialogs open at the screen's centre; the others keep the place the form style was
// designed with.
forms::TFormStyle DialogStyle(const char* className, const std::string& caption, int width, int height,
                              bool centred) {
    return FixedFormStyle(className, caption, width, height, forms::TBorderStyle::Dialog,
                          centred ? forms::TFormPosition::ScreenCenter : forms::TFormPosition::Designed);
}

} // namespace

// --- question with details ---------------------------------------------------------------------

TfrmDetailsMessage::TfrmDetailsMessage(HWND owner, const std::string& caption, const std::string& message,
                                       const std::string& details, bool cancelFirst)
    : forms::TForm(owner, DialogStyle("TfrmDetailsMessage", caption, DialogWidth, 100, true)),
      lblMessageText(Add<forms::TLabel>("lblMessageText", TPlace{10, 8, 365, 89}, message, true)),
      comOK(Add<forms::TButton>("comOK", TPlace{110, 70, 80, 25}, "&OK")),
      comCancel(Add<forms::TButton>("comCancel", TPlace{200, 70, 80, 25}, "&Cancel")),
      comDetails(Add<forms::TButton>("comDetails", TPlace{290, 70, 85, 25}, "&Details >>")),
      // Below the collapsed window's edge until the details are shown.
      memDetails(Add<forms::TMemo>("memDetails", TPlace{10, 110, 365, 110}, false, forms::TEdit::ReadOnly)) {
    lblMessageText.SetAlignment(SS_CENTER);
    memDetails.SetText(details);
    // Scroll bars are added to the memo's current style, which is read first so that no other
    // style bit is lost.
    LONG style = GetWindowLongA(memDetails.Handle(), GWL_STYLE);
    SetWindowLongA(memDetails.Handle(), GWL_STYLE, style | WS_VSCROLL | WS_HSCROLL);
    comOK.ModalResult = forms::mrOk;
    comCancel.ModalResult = forms::mrCancel;
    SetDefaultButton(cancelFirst ? &comCancel : &comOK);
    SetCancelButton(&comCancel);
    // First in the tab order, it has the focus when the window shows.
    if (cancelFirst)
        SetWindowPos(comCancel.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    comDetails.OnClick = [this] { comDetailsClick(); };
    // FitMessage runs only after every control is placed, because it moves the buttons and the
    // memo by the growth. The growth is kept so that both heights of the window include it.
    extra_ = FitMessage();
    SetHeight(CollapsedHeight + extra_);
}

// DrawTextA with DT_CALCRECT only measures. Given the label's width, it sets needed.bottom to the
// height the wrapped text takes in the label's own font. If no device context is had,
// needed.bottom stays 0 and nothing moves.
int TfrmDetailsMessage::FitMessage() {
    const std::string text = lblMessageText.Text();
    const RECT place = lblMessageText.Bounds();
    RECT needed{0, 0, place.right - place.left, 0};
    if (HDC dc = GetDC(lblMessageText.Handle())) {
        const HGDIOBJ old =
            SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(lblMessageText.Handle(), WM_GETFONT, 0, 0)));
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &needed,
                  DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
        SelectObject(dc, old);
        ReleaseDC(lblMessageText.Handle(), dc);
    }
    // The buttons stand below the message, which has the place above them.
    const RECT buttons = comOK.Bounds();
    // Room runs from the label's top to the buttons' top, less a 6-pixel gap. At the designed
    // places that is 70 - 8 - 6 = 56. A message needing 80 gives extra 24: the label becomes 80
    // high, the buttons move to 94, the memo to 134, and the window opens 134 + 24 = 158 high.
    const int room = buttons.top - place.top - 6;
    const int extra = std::max(0, static_cast<int>(needed.bottom) - room);
    if (extra == 0)
        return 0;
    lblMessageText.SetBounds(place.left, place.top, place.right - place.left, needed.bottom);
    // The memo moves with the buttons so that it stays below the collapsed window's edge.
    for (forms::TControl* below : {static_cast<forms::TControl*>(&comOK), static_cast<forms::TControl*>(&comCancel),
                                   static_cast<forms::TControl*>(&comDetails), static_cast<forms::TControl*>(&memDetails)}) {
        const RECT r = below->Bounds();
        below->SetBounds(r.left, r.top + extra, r.right - r.left, r.bottom - r.top);
    }
    return extra;
}

// Keeps the window's outer width and position and changes only its outer height.
void TfrmDetailsMessage::SetHeight(int height) {
    RECT r{};
    GetWindowRect(Handle(), &r);
    SetWindowPos(Handle(), nullptr, 0, 0, r.right - r.left, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Each click flips the state; the caption's arrows point the way the next click goes.
void TfrmDetailsMessage::comDetailsClick() {
    expanded_ = !expanded_;
    comDetails.SetText(expanded_ ? "&Details <<" : "&Details >>");
    SetHeight((expanded_ ? ExpandedHeight : CollapsedHeight) + extra_);
}

// --- reason for a refusal ------------------------------------------------------------------------

TfrmReason::TfrmReason(HWND owner)
    : forms::TForm(owner, DialogStyle("TfrmReason", "Reason for task refusal", 330, 110, false)),
      cboReason(Add<forms::TComboBox>("cboReason", TPlace{10, 46, 310, 150}, forms::TComboBox::Style::DropDown)),
      comOk(Add<forms::TButton>("comOk", TPlace{125, 78, 80, 25}, "OK")) {
    Add<forms::TLabel>("lblDesc", TPlace{10, 8, 310, 32},
                       "You can select a predefined reason for refusing the task, or type your own .", true);
    // The combo box is a drop-down with an edit field, so a typed reason can stand instead of
    // these.
    cboReason.SetItems({"No reason", "Not accepting tasks at this time", "Unacceptable task steps",
                        "Unacceptable recipient", "Unacceptable sender", "Not interested", "Already have this task"});
    comOk.ModalResult = forms::mrOk;
    SetDefaultButton(&comOk);
}

// --- self-update progress -------------------------------------------------------------------------

TfrmRUStatus::TfrmRUStatus(HWND owner)
    : forms::TForm(owner, [] {
          // The same centred dialog style, plus a minimise box.
          forms::TFormStyle s = DialogStyle("TfrmRUStatus", "Zentrova Net Update", 330, 170, true);
          s.minimizeBox = true;
          return s;
      }()),
      lblTitle(Add<forms::TLabel>("lblTitle", TPlace{10, 8, 310, 18}, "Zentrova Remote Update")),
      lblStep(Add<forms::TLabel>("lblStep", TPlace{10, 32, 310, 16}, "Step 0 of 3")),
      lblStepDesc(Add<forms::TLabel>("lblStepDesc", TPlace{10, 50, 310, 16}, "Initializing Updater...")),
      prbProgress(Add<forms::TProgressBar>("prbProgress", TPlace{10, 72, 310, 18}, 0, 100)),
      lblProgress(Add<forms::TLabel>("lblProgress", TPlace{10, 96, 310, 30}, "Working...", true)),
      comCancel(Add<forms::TButton>("comCancel", TPlace{125, 136, 80, 25}, "Cancel")) {
    lblTitle.SetBold(true);
    SetDefaultButton(&comCancel);
    SetCancelButton(&comCancel);
    comCancel.OnClick = [this] { comCancelClick(); };
    OnClose = [this](forms::TCloseAction& action) { FormClose(action); };
}

// Only the "Cancel" caption asks. Any other caption, such as "OK" once the update has finished,
// answers true at once. The question's default button is No.
bool TfrmRUStatus::ConfirmCancel() {
    if (comCancel.Text() != "Cancel")
        return true;
    return MessageBoxA(Handle(), "Are you sure you want to cancel the remote update?", "Cancel Remote Update?",
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_SETFOREGROUND) == IDYES;
}

void TfrmRUStatus::comCancelClick() {
    if (!ConfirmCancel())
        return;
    // The flag is set before Close, so FormClose, reached through it, sees the flag and hides the
    // window instead of asking again.
    cancel_ = true;
    comCancel.SetEnabled(false);
    Close();
}

void TfrmRUStatus::FormClose(forms::TCloseAction& action) {
    // Once the update has finished (the button reads "OK") the close box closes, as the button does.
    if (cancel_ || comCancel.Text() == "OK") {
        action = forms::TCloseAction::Hide;
        return;
    }
    // Confirming only flags the cancel and disables the button, and declining changes nothing.
    // Either way the window stays open.
    if (ConfirmCancel()) {
        cancel_ = true;
        comCancel.SetEnabled(false);
    }
    // The update thread closes the window once it has stopped.
    action = forms::TCloseAction::None;
}

// The button is enabled whichever caption it gets; after "OK" the next click or close box skips
// the question.
void TfrmRUStatus::SetButtonCaption(bool finished) {
    comCancel.SetText(finished ? "OK" : "Cancel");
    comCancel.SetEnabled(true);
}

// Back to "Cancel" but disabled: the button cannot be clicked, but the close box still goes
// through FormClose and its question.
void TfrmRUStatus::DisableButton() {
    comCancel.SetText("Cancel");
    comCancel.SetEnabled(false);
}

} // namespace zv
