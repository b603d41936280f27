#pragma once
// Where a control goes: its bounds in the parent's client area and the parent container.
#include <windows.h>

#include "forms/form_win32.h"

namespace zv::forms {

// The parent of a control is the form (null) or a container (panel, tab page); a group box
// is a frame only.
struct TPlace {
    int left = 0, top = 0, width = 75, height = 25;
    TControl* parent = nullptr;
    RECT Rect() const { return RECT{left, top, left + width, top + height}; }
};

} // namespace zv::forms
