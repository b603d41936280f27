#pragma once
// A bar the user drags to resize the control on its left.
#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/textconv.h"
#include "forms/place_win32.h"

namespace zv::forms {

// A bar the user drags to resize the control on its left: it moves sideways, never nearer to
// the parent's left edge than minLeft, and tells OnMoved its new left edge.
class TSplitter : public TControl {
public:
    TSplitter(TForm& form, std::string name, const TPlace& place, int minLeft = 30);
    int MinLeft = 30;
    void MoveTo(int left); // as a drag to that left edge would
    std::function<void(int left)> OnMoved;
    static const char* WindowClass();

private:
    static LRESULT CALLBACK SplitterProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    int dragOffset_ = 0;
};

} // namespace zv::forms
