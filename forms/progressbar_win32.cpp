/*
 * Wraps the common progress bar: the constructor creates it at its TPlace and sets its range, and
 * position and range then go straight to the control by message.
 */
#include "forms/progressbar_win32.h"

#include <algorithm>
#include <cstdlib>

#include "forms/application_win32.h"

namespace zv::forms {

// ---- TProgressBar ----

TProgressBar::TProgressBar(TForm& form, std::string name, const TPlace& place, int min, int max)
    : TControl(form, std::move(name)) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    Create(PROGRESS_CLASSA, "", WS_VISIBLE, 0, r, parent);
    SetRange(min, max);
}

int TProgressBar::Position() const { return static_cast<int>(SendMessageA(hwnd_, PBM_GETPOS, 0, 0)); }

void TProgressBar::SetPosition(int position) { SendMessageA(hwnd_, PBM_SETPOS, static_cast<WPARAM>(position), 0); }

// PBM_SETRANGE32 takes full 32-bit bounds, where a MAKELPARAM range packs each into 16 bits.
void TProgressBar::SetRange(int min, int max) { SendMessageA(hwnd_, PBM_SETRANGE32, static_cast<WPARAM>(min), max); }

} // namespace zv::forms
