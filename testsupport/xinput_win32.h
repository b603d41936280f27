#pragma once
// Input as the X server's own events, the way a keyboard and a mouse give it: Wine takes such
// events only through the X window that holds the X input focus (keys) or lies under the pointer
// (clicks), as a person's input, where SendInput and posted messages go straight to Wine.
// A small Python program makes them through the X test extension on the display Wine draws on.
#include <windows.h>

#include <string>
#include <vector>

namespace zv::testing {

// Presses and lets go each key in turn, by its X key name ("Down", "Return", "Escape", "a",
// "space"); false when the keys could not be sent (no X display, no test extension).
bool SendXKeys(const std::vector<std::string>& keys);
// The keys pressed once the top-level window holds the X input focus, as a person answers a
// window only once it is on the screen. Wine moves the X focus to a window it shows only when the
// X server has shown it: keys sent sooner go to the window that held the focus, and the X
// server's word of the focus moving to the window reaches its thread after it may have gone,
// when Wine tells the window then in front to cancel its modes (WM_CANCELMODE, which ends a
// drag there). False when the window did not take the focus within the time or the keys could
// not be sent (not under Wine, no X display, no test extension).
bool SendXKeysOnceFocused(HWND window, const std::vector<std::string>& keys, int timeoutMs = 20000);
// Clicks of the button (1 left, 3 right) at that point of the screen: one, or two for a
// double click; the last press is held for holdMs, as a person's finger holds it a moment.
bool SendXClick(int x, int y, int button, int times = 1, int holdMs = 30);
// The pointer moved to that point of the screen, then the keys pressed, as one stream of events:
// the keys come after the move wherever Wine takes them (a menu takes a move off it as leaving
// its lit item, and a move that came after the first key would undo what the keys chose).
bool MoveXPointerThenKeys(int x, int y, const std::vector<std::string>& keys);
// Characters typed as keys (letters, digits and spaces).
bool TypeXText(const std::string& text);

} // namespace zv::testing
