/*
 * Builds keyboard INPUT records and sends them through SendInput, so the keystrokes reach
 * whichever window has the keyboard focus.
 */
#include "testsupport/input_win32.h"

namespace zv::testing {

INPUT KeyInput(WORD vk, bool up, ULONG_PTR extra) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    // Map type 0 turns the virtual key into its scan code; KEYEVENTF_SCANCODE is not set, so wVk
    // still decides the key.
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, 0));
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    in.ki.dwExtraInfo = extra;
    return in;
}

void TapKey(WORD vk, ULONG_PTR extra) {
    INPUT inputs[] = {KeyInput(vk, false, extra), KeyInput(vk, true, extra)};
    SendInput(2, inputs, sizeof(INPUT));
}

void SendChord(const std::vector<WORD>& modifiers, WORD key) {
    std::vector<INPUT> inputs;
    for (WORD m : modifiers)
        inputs.push_back(KeyInput(m, false));
    inputs.push_back(KeyInput(key, false));
    inputs.push_back(KeyInput(key, true));
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        inputs.push_back(KeyInput(*it, true));
    // One SendInput call keeps the whole chord together, so other input cannot slip in between its
    // events.
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

} // namespace zv::testing
