#include "service/atoms_win32.h"

#include "base/handles_win32.h"
#include "taskmodel/zvmessages.h"

namespace zv {

namespace {

// A new atom of the text cut to 255 characters, with the lParam that goes with it.
struct TextAtom {
    UniqueGlobalAtom Atom;
    LPARAM Length = 0; // the text's length + 1
};

TextAtom AddTextAtom(HWND window, const std::string& text) {
    if (!window)
        return {};
    const std::string cut = text.substr(0, MaxAtomText);
    return {UniqueGlobalAtom(GlobalAddAtomA(cut.c_str())), static_cast<LPARAM>(cut.size() + 1)};
}

} // namespace

bool PostTextAtom(HWND window, UINT msg, const std::string& text) {
    TextAtom atom = AddTextAtom(window, text);
    if (!atom.Atom || !PostMessageA(window, msg, atom.Atom.get(), atom.Length))
        return false;
    (void)atom.Atom.release(); // the receiver deletes it
    return true;
}

bool SendTextAtom(HWND window, UINT msg, const std::string& text, UINT timeoutMs) {
    TextAtom atom = AddTextAtom(window, text);
    if (!atom.Atom)
        return false;
    DWORD_PTR result = 0;
    SetLastError(0);
    const LRESULT sent = SendMessageTimeoutA(window, msg, atom.Atom.get(), atom.Length,
                                             SMTO_ABORTIFHUNG | SMTO_NORMAL, timeoutMs, &result);
    // Once sent, or after a time-out (the message may still arrive), the receiver deletes the atom.
    if (sent || GetLastError() == ERROR_TIMEOUT)
        (void)atom.Atom.release();
    return sent && result != 0;
}

} // namespace zv
