#pragma once
// Reading a text that arrived as a global atom. The receiver of an atom deletes it.
#include <windows.h>

#include <functional>
#include <string>

#include "base/handles_win32.h"

namespace zv {

// Reads the atom's text into a buffer of 256 characters, whatever the message said about its
// length, and deletes the atom. An atom that cannot be read gives an empty text.
std::string TakeAtomText(ATOM atom);

// Adds a global atom whose stored text is exactly the text given. Atoms match without regard to
// case, so while an atom of the same letters in another case lives, adding ours would answer that
// one and the receiver would read the other text; such atoms live only until their message is
// taken, so this waits up to 2 s for it to go. An empty owner when no exact atom could be made
// (GetLastError tells why).
// pause waits between the looks (Sleep when empty; a window's thread passes a wait that keeps
// handling its messages).
UniqueGlobalAtom AddExactAtom(const std::string& text, const std::function<void(DWORD ms)>& pause = {});

// Posts the message with the text as an atom in wParam and its length + 1 in lParam; the
// receiver deletes the atom. False (and the atom deleted here) when it could not be posted.
bool PostAtomText(HWND window, UINT message, const std::string& text,
                  const std::function<void(DWORD ms)>& pause = {});

} // namespace zv
