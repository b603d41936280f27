/*
 * Draws and runs the progress window's clock. Twelve bitmaps of a clock face, each with the hand a
 * twelfth of a turn further on, are made once in the constructor, stacked at one place and hidden,
 * and a 500 ms timer shows one frame after the other in a circle. FormShow starts again from the
 * first frame and starts the timer; closing only stops the timer and hides the window, so the same
 * window serves every log-on. Cancel posts the abort message to the service window only while the
 * button reads "Cancel", then closes.
 */
#include "settings/logonpending_win32.h"

#include <cmath>
#include <string>

#include "forms/formstyle_win32.h"
#include "taskmodel/zvmessages.h"
#include "taskmodel/mainwindows_win32.h"

namespace zv {

// Set by the main window when it creates its connection windows and set back to null before they
// are destroyed.
TfrmLogonPending* frmLogonPending = nullptr;

namespace {

using forms::TPlace;

constexpr int FrameSize = 40;

// A clock face whose hand has turned frame twelfths of a circle.
HBITMAP CreateTimerFrame(int frame) {
    // The bitmap is made compatible with the screen, not with the memory DC, whose own starting
    // bitmap is a one-pixel monochrome one.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, FrameSize, FrameSize);
    ReleaseDC(nullptr, screen);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    RECT all{0, 0, FrameSize, FrameSize};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    HPEN rim = CreatePen(PS_SOLID, 2, RGB(0, 64, 128));
    HBRUSH face = CreateSolidBrush(RGB(255, 255, 255));
    HGDIOBJ oldPen = SelectObject(dc, rim);
    HGDIOBJ oldBrush = SelectObject(dc, face);
    Ellipse(dc, 2, 2, FrameSize - 2, FrameSize - 2);
    HPEN hand = CreatePen(PS_SOLID, 3, RGB(192, 32, 32));
    SelectObject(dc, hand);
    // The angle is in radians: frame 3 gives pi/2 and points the hand right; frame 0 points
    // straight up because the cosine is subtracted from y.
    const double angle = frame * 3.14159265358979 / 6.0;
    const int c = FrameSize / 2;
    MoveToEx(dc, c, c, nullptr);
    // The hand is 13 pixels long from the centre (20, 20): frame 3 ends at (33, 20), frame 6 at
    // (20, 33).
    LineTo(dc, c + static_cast<int>(std::lround(13 * std::sin(angle))),
           c - static_cast<int>(std::lround(13 * std::cos(angle))));
    // The DC's original objects go back in before the created pen, brush and DC are deleted;
    // deselecting the bitmap leaves it usable after the DC is gone.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldBitmap);
    DeleteObject(hand);
    DeleteObject(rim);
    DeleteObject(face);
    DeleteDC(dc);
    return bitmap;
}

} // namespace

TfrmLogonPending::TfrmLogonPending(HWND owner)
    : forms::TForm(owner, FixedFormStyle("TfrmLogonPending", "Logging on...", 280, 140, forms::TBorderStyle::Dialog,
                                         forms::TFormPosition::ScreenCenter)),
      lblStatusText(Add<forms::TLabel>("lblStatusText", TPlace{10, 58, 260, 40}, "", true)),
      comCancel(Add<forms::TButton>("comCancel", TPlace{102, 105, 75, 25}, "Cancel")) {
    for (int i = 0; i < 12; ++i) {
        // All twelve images share one place, centred across the 280-wide window: (280 - 40) / 2 =
        // 120.
        forms::TImage& image = Add<forms::TImage>("imgTimer" + std::to_string(i + 1),
                                                  TPlace{(280 - FrameSize) / 2, 10, FrameSize, FrameSize});
        image.SetBitmap(CreateTimerFrame(i));
        image.SetVisible(false);
        Frames[static_cast<size_t>(i)] = &image;
    }
    lblStatusText.SetAlignment(SS_CENTER);
    SetCancelButton(&comCancel);
    comCancel.OnClick = [this] { comCancelClick(); };
    tmrImageChanger.OnTimer = [this] { tmrImageChangerTimer(); };
    OnShow = [this] { FormShow(); };
    OnClose = [this](forms::TCloseAction& action) { FormClose(action); };
}

void TfrmLogonPending::ResetAnimation() {
    FrameIndex = 0;
    // A window closed halfway through still shows its last frame: start from a clean face.
    for (forms::TImage* frame : Frames)
        frame->SetVisible(false);
}

void TfrmLogonPending::StartAnimation() {
    tmrImageChanger.SetEnabled(true);
}

void TfrmLogonPending::StopAnimation() {
    tmrImageChanger.SetEnabled(false);
}

void TfrmLogonPending::FormShow() {
    ResetAnimation();
    Frames[0]->SetVisible(true);
    SetWindowPos(Frames[0]->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    comCancel.SetText("Cancel");
    StartAnimation();
}

void TfrmLogonPending::tmrImageChangerTimer() {
    // Wraps to the first frame after the twelfth.
    if (FrameIndex >= 12)
        FrameIndex = 0;
    forms::TImage* frame = Frames[static_cast<size_t>(FrameIndex)];
    frame->SetVisible(true);
    // Raised to the top because the frames overlap exactly.
    SetWindowPos(frame->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Hides the frame before this one, frame 11 for index 0. On the first tick after FormShow
    // frame 0 is shown again, so it stays up for about two intervals before frame 1.
    Frames[static_cast<size_t>(FrameIndex == 0 ? 11 : FrameIndex - 1)]->SetVisible(false);
    ++FrameIndex;
}

void TfrmLogonPending::FormClose(forms::TCloseAction& action) {
    StopAnimation();
    // The window is hidden, not destroyed, so the constructor's frames and handlers stay for the
    // next show.
    action = forms::TCloseAction::Hide;
}

void TfrmLogonPending::comCancelClick() {
    // FormShow sets the caption back to "Cancel"; with any other caption a click only closes the
    // window and sends nothing to the service.
    if (comCancel.Text() == "Cancel") {
        if (HWND service = FindServiceWindow())
            PostMessageA(service, ZVM_ABORTLOGONATTEMPT, 0, 0);
    }
    Close();
}

void TfrmLogonPending::LogonFinished() {
    // The timer is stopped here as well as in FormClose, so the clock stops even if the close is
    // refused.
    StopAnimation();
    Close();
}

} // namespace zv
