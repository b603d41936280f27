// The step parameter dialog's pages of Move Mouse To Location.
#include "stepeditor/parametersdialog_win32.h"

#include <memory>

#include "base/textconv.h"
#include "stepeditor/parameterpages_win32.h"

namespace zv {

using namespace parameterpages;

namespace parameterpages {

void BuildMousePage(forms::TForm& f) {
    BuildPage(f, "pnlMouse",
              {{K::Bold, "lblMouseTitle", 8, 6, 370, 18, "Move Mouse To Location"},
               {K::Wrap, "lblMouseDesc", 8, 26, 410, 32,
                "Use this step to move the mouse pointer to a point of the screen, in pixels from its top left."},
               {K::Label, "lblX", 8, 75, 20, 16, "&X:"},
               {K::Edit, "edtX", 30, 72, 70, 22},
               {K::Label, "lblY", 116, 75, 20, 16, "&Y:"},
               {K::Edit, "edtY", 138, 72, 70, 22},
               {K::Label, "lblCapture", 8, 102, 300, 16, "(Press the insert key to capture)"},
               {K::Label, "lblCurrentCaption", 8, 130, 110, 16, "Current location:"},
               {K::Label, "lblCurrentLocation", 120, 130, 150, 16, "0, 0"}});
}

} // namespace parameterpages

// Creating a new timer on each setup replaces and destroys any timer that an earlier setup
// created.
bool TfrmParameters::SetupMousePages(unsigned t) {
    switch (t) {
    case 52:
        SetCaption("Move Mouse To Location");
        CursorTimer = std::make_unique<forms::TTimer>();
        CursorTimer->SetInterval(10);
        // The callback captures this. That works because the timer is owned by this dialog through
        // CursorTimer.
        CursorTimer->OnTimer = [this] { ShowCursorPosition(); };
        ShowPanel("pnlMouse");
        // The timer is enabled only after the panel is shown, so the location label starts
        // updating once it is visible.
        CursorTimer->SetEnabled(true);
        return true;
    default:
        return false;
    }
}

// Pressing Insert copies the last polled CursorX and CursorY, which can be up to one timer
// interval old, into the X and Y boxes. Every other key is ignored.
void TfrmParameters::edtXKeyUp(WORD key) {
    if (key != VK_INSERT)
        return;
    Edit("edtX").SetText(IntToStr(CursorX));
    Edit("edtY").SetText(IntToStr(CursorY));
}

void TfrmParameters::ShowCursorPosition() {
    POINT p{};
    // If the position cannot be read, the previous CursorX and CursorY are kept.
    if (!GetCursorPos(&p))
        return;
    CursorX = p.x;
    CursorY = p.y;
    const std::string text = IntToStr(CursorX) + ", " + IntToStr(CursorY);
    auto& label = Label("lblCurrentLocation");
    // The label is rewritten only when the text changes, so a mouse that is not moving causes no
    // writes on each timer tick.
    if (label.Text() != text)
        label.SetText(text);
}

} // namespace zv
