#include "service/atoms_win32.h"

#include "taskmodel/zvmessages.h"

namespace zv {

namespace {

// A new atom of the text cut to 255 characters, with the lParam that goes with it.
struct TextAtom {
    ATOM Atom = 0;
    LPARAM Length = 0; // the text's length + 1
};

TextAtom AddTextAtom(HWND window, const std::string& text) {
    if (!window)
        return {};
    const std::string cut = text.substr(0, MaxAtomText);
    return {GlobalAddAtomA(cut.c_str()), static_cast<LPARAM>(cut.size() + 1)};
}

} // namespace

bool PostTextAtom(HWND window, UINT msg, const std::string& text) {
    const TextAtom atom = AddTextAtom(window, text);
    if (atom.Atom == 0)
        return false;
    if (!PostMessageA(window, msg, atom.Atom, atom.Length)) {
        GlobalDeleteAtom(atom.Atom);
        return false;
    }
    return true;
}

bool SendTextAtom(HWND window, UINT msg, const std::string& text, UINT timeoutMs) {
    const TextAtom atom = AddTextAtom(window, text);
    if (atom.Atom == 0)
        return false;
    DWORD_PTR result = 0;
    SetLastError(0);
    const LRESULT sent = SendMessageTimeoutA(window, msg, atom.Atom, atom.Length, SMTO_ABORTIFHUNG | SMTO_NORMAL,
                                             timeoutMs, &result);
    // After a time-out the message may still reach the receiver, which then deletes the atom.
    if (!sent && GetLastError() != ERROR_TIMEOUT)
        GlobalDeleteAtom(atom.Atom);
    return sent && result != 0;
}

HWND FindSettingsWindow() { return FindWindowA(SettingsWindowClass, SettingsWindowCaption); }
HWND FindServiceWindow() { return FindWindowA(ServiceWindowClass, ServiceWindowCaption); }

} // namespace zv
