#pragma once
// Keyboard input records for SendInput: one key going down or up, and a whole chord typed.
#include <windows.h>

#include <vector>

namespace zv::testing {

// One key event with its scan code, as a real keyboard would report it; extra is the mark hooks see.
INPUT KeyInput(WORD vk, bool up, ULONG_PTR extra = 0);
// Presses and lets go one key, in one call.
void TapKey(WORD vk, ULONG_PTR extra = 0);
// Presses the modifiers in order, types the key, lets the modifiers go in reverse.
void SendChord(const std::vector<WORD>& modifiers, WORD key);

} // namespace zv::testing
