#pragma once
// Texts carried by global atoms in the private window messages. The receiver of an atom
// deletes it; a sender deletes it itself when the message could not be handed over.
#include <windows.h>

#include <string>

#include "base/atomtext_win32.h"
#include "taskmodel/mainwindows_win32.h"

namespace zv {

// Posts msg with a new atom of the text (cut to 255 characters) in wParam and the length + 1
// in lParam; the atom is deleted again when the post fails. False when nothing was posted.
bool PostTextAtom(HWND window, UINT msg, const std::string& text);

// Sends msg the same way but gives up after timeoutMs, so a hung receiver never hangs the
// sender. Answers whether the receiver answered non-zero.
bool SendTextAtom(HWND window, UINT msg, const std::string& text, UINT timeoutMs);

} // namespace zv
