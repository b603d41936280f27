/*
 * Moves short texts between windows as global atoms: PostAtomText adds the atom through
 * AddExactAtom and posts it, and the receiver's TakeAtomText reads the text and deletes the atom.
 */
#include "base/atomtext_win32.h"

#include "base/handles_win32.h"

namespace zv {

std::string TakeAtomText(ATOM atom) {
    if (atom == 0)
        return {};
    // The owner deletes the atom on every return; a name that cannot be read gives n = 0 and so an
    // empty text.
    const UniqueGlobalAtom owned(atom);
    char buffer[256] = {};
    const UINT n = GlobalGetAtomNameA(atom, buffer, sizeof buffer);
    return std::string(buffer, n);
}

UniqueGlobalAtom AddExactAtom(const std::string& text, const std::function<void(DWORD ms)>& pause) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        UniqueGlobalAtom atom(GlobalAddAtomA(text.c_str()));
        if (!atom)
            return {};
        char stored[256] = {};
        GlobalGetAtomNameA(atom.get(), stored, sizeof stored);
        // A different stored text means an atom of other case answered us; our reference is let go
        // and the loop looks again after 100 ms, 20 times in all.
        if (text == stored)
            return atom;
        atom.reset();
        if (pause)
            pause(100);
        else
            Sleep(100);
    }
    SetLastError(ERROR_ALREADY_EXISTS);
    return {};
}

bool PostAtomText(HWND window, UINT message, const std::string& text, const std::function<void(DWORD ms)>& pause) {
    UniqueGlobalAtom atom = AddExactAtom(text, pause);
    if (!atom || !PostMessageA(window, message, atom.get(), static_cast<LPARAM>(text.size() + 1)))
        return false;
    // Only after a successful post does the receiver own the atom; a failed post leaves it to the
    // owner here, which deletes it.
    static_cast<void>(atom.release()); // the receiver deletes it
    return true;
}

} // namespace zv
