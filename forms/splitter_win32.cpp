/*
 * Implements the draggable splitter bar. Its window class sends mouse messages to SplitterProc,
 * which finds the TSplitter through GWLP_USERDATA. A press captures the mouse, moves slide the bar
 * directly, and the release calls MoveTo, which clamps the edge, sets the bounds and reports
 * OnMoved.
 */
#include "forms/splitter_win32.h"

#include <algorithm>
#include <cstdlib>

#include "forms/application_win32.h"
#include "forms/childclass_win32.h"

namespace zv::forms {

// ---- TSplitter ----

const char* TSplitter::WindowClass() { return RegisterChildClass("TZVSplitter", SplitterProc, IDC_SIZEWE); }

TSplitter::TSplitter(TForm& form, std::string name, const TPlace& place, int minLeft)
    : TControl(form, std::move(name)), MinLeft(minLeft) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    Create(WindowClass(), "", WS_VISIBLE, 0, r, parent);
    // Until this is stored, SplitterProc finds no object and leaves every message to
    // DefWindowProcA, those sent during Create included.
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void TSplitter::MoveTo(int left) {
    left = std::max(left, MinLeft);
    RECT r = Bounds();
    SetBounds(left, r.top, r.right - r.left, r.bottom - r.top);
    if (OnMoved)
        Application().Guard([&] { OnMoved(left); });
}

LRESULT CALLBACK TSplitter::SplitterProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<TSplitter*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self) {
        switch (msg) {
        case WM_LBUTTONDOWN:
            // Keeps the grab point under the cursor: grabbed at x=3 with the cursor at parent
            // x=200, the left edge goes to 197.
            self->dragOffset_ = static_cast<short>(LOWORD(lParam));
            SetCapture(hwnd);
            return 0;
        case WM_MOUSEMOVE:
            if (GetCapture() == hwnd) {
                POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
                MapWindowPoints(hwnd, GetParent(hwnd), &pt, 1);
                RECT r = self->Bounds();
                int left = std::max(static_cast<int>(pt.x) - self->dragOffset_, self->MinLeft);
                // The drag moves the window without OnMoved; only the release reports, once.
                MoveWindow(hwnd, left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
            }
            return 0;
        case WM_LBUTTONUP:
            if (GetCapture() == hwnd) {
                ReleaseCapture();
                self->MoveTo(self->Bounds().left);
            }
            return 0;
        default:
            break;
        }
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

} // namespace zv::forms
