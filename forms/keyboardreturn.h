#pragma once
// Where no window manager gives the keyboard to a window (Wine's windows unmanaged), a window
// of another program that shows and closes leaves the keyboard to nobody: the keys typed next
// reach no window until a click. KeyboardReturn follows the front window and says when the
// window of ours that had the keyboard should take it back.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace zv::forms {

// One look at the front window.
struct FrontLook {
    uintptr_t Window = 0; // the front window; 0 when nobody (or the desktop) holds it
    bool Ours = false;    // a window of this program
    // A window of another program that a person opens to act there and that takes the front for
    // that while (a menu's, a tool window): the keyboard is left to what comes after it.
    bool Passing = false;
};

class KeyboardReturn {
public:
    // Takes one look; answers the window of ours that takes the keyboard back now, or 0.
    // usable(w): w is still a window that can take the keyboard (shown, not minimised, enabled);
    // shown(w): w is still shown.
    template <typename Usable, typename Shown>
    uintptr_t Look(const FrontLook& now, Usable usable, Shown shown) {
        // Nobody must hold it at two looks in a row: a window that takes the front as it opens
        // (a menu's) may have been between, and is then seen in the second look.
        nobodyBefore_ = now.Window == 0 && !nobodyBefore_;
        if (now.Window != 0) {
            if (now.Ours) {
                ours_ = now.Window;
                others_.clear();
            } else if (now.Passing) {
                ours_ = 0;
                others_.clear();
            } else if (ours_ != 0 && others_.size() < MaxOthers &&
                       std::find(others_.begin(), others_.end(), now.Window) == others_.end()) {
                others_.push_back(now.Window);
            }
            return 0;
        }
        // Nobody holds the keyboard. Ours takes it back when it lost it to nobody, or to windows
        // of other programs that have all closed meanwhile; never while one of them is still on
        // the screen (the user may have moved on to it, or it holds the keyboard in a way that
        // does not show, as an open menu's window), nor when ours went away.
        if (nobodyBefore_)
            return 0;
        const uintptr_t back = ours_;
        const bool otherShown = std::any_of(others_.begin(), others_.end(), shown);
        if (back == 0 || otherShown || !usable(back)) {
            if (!otherShown)
                ours_ = 0;
            return 0;
        }
        others_.clear();
        return back;
    }

private:
    static constexpr size_t MaxOthers = 16;
    uintptr_t ours_ = 0;             // the window of ours that last held the front
    std::vector<uintptr_t> others_; // windows of other programs that held it after ours
    bool nobodyBefore_ = false;     // the last look found nobody and did not act
};

} // namespace zv::forms
