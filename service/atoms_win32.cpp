#include "service/atoms_win32.h"

#include "taskmodel/zvmessages.h"

namespace zv {

namespace {

ATOM AddTextAtom(const std::string& text) {
    const std::string cut = text.substr(0, MaxAtomText);
    return GlobalAddAtomA(cut.c_str());
}

} // namespace

std::string TakeAtomText(ATOM atom) {
    if (atom == 0)
        return {};
    char buffer[256] = {};
    const UINT n = GlobalGetAtomNameA(atom, buffer, sizeof buffer);
    GlobalDeleteAtom(atom);
    return std::string(buffer, n);
}

bool PostTextAtom(HWND window, UINT msg, const std::string& text) {
    if (!window)
        return false;
    const ATOM atom = AddTextAtom(text);
    if (atom == 0)
        return false;
    const size_t length = std::min<size_t>(text.size(), MaxAtomText);
    if (!PostMessageA(window, msg, atom, static_cast<LPARAM>(length + 1))) {
        GlobalDeleteAtom(atom);
        return false;
    }
    return true;
}

bool SendTextAtom(HWND window, UINT msg, const std::string& text, UINT timeoutMs) {
    if (!window)
        return false;
    const ATOM atom = AddTextAtom(text);
    if (atom == 0)
        return false;
    const size_t length = std::min<size_t>(text.size(), MaxAtomText);
    DWORD_PTR result = 0;
    SetLastError(0);
    const LRESULT sent = SendMessageTimeoutA(window, msg, atom, static_cast<LPARAM>(length + 1),
                                             SMTO_ABORTIFHUNG | SMTO_NORMAL, timeoutMs, &result);
    // After a time-out the message may still reach the receiver, which then deletes the atom.
    if (!sent && GetLastError() != ERROR_TIMEOUT)
        GlobalDeleteAtom(atom);
    return sent && result != 0;
}

HWND FindSettingsWindow() { return FindWindowA(SettingsWindowClass, SettingsWindowCaption); }
HWND FindServiceWindow() { return FindWindowA(ServiceWindowClass, ServiceWindowCaption); }

} // namespace zv
