// Stands in for the outside update program in the tests: opens its window and, on ZVM_RUNUPDATE,
// writes "<wParam>|<text of the lParam atom>" to runupdate.txt beside itself and ends.
#include <windows.h>

#include <fstream>
#include <string>

#include "taskmodel/zvmessages.h"

namespace {

std::string Folder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path);
    return p.substr(0, p.find_last_of("\\/") + 1);
}

LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == zv::ZVM_RUNUPDATE) {
        std::string text;
        if (lParam != 0) {
            char buffer[256] = {};
            const UINT n = GlobalGetAtomNameA(static_cast<ATOM>(lParam), buffer, sizeof buffer);
            text.assign(buffer, n);
            GlobalDeleteAtom(static_cast<ATOM>(lParam));
        }
        std::ofstream(Folder() + "runupdate.txt", std::ios::binary) << wParam << "|" << text;
        PostQuitMessage(0);
        return 0;
    }
    if (msg == WM_TIMER)
        PostQuitMessage(1);
    return DefWindowProcA(window, msg, wParam, lParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = "TZVRUForm";
    RegisterClassA(&wc);
    HWND window = CreateWindowA("TZVRUForm", "Zentrova Remote Update", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                nullptr, instance, nullptr);
    SetTimer(window, 1, 30000, nullptr); // never outlives a test
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    DestroyWindow(window);
    return 0;
}
