#pragma once
// Keyboard shortcuts as texts, the way menus show them ("Ctrl+N", "Shift+Ctrl+S", "Del",
// "Ctrl+Alt+F1"): parsing and the text of a key with its modifiers. Key numbers are the
// system's virtual-key codes.
#include <optional>
#include <string>

namespace zv::forms {

struct TShortCut {
    unsigned short key = 0; // virtual-key code
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool operator==(const TShortCut&) const = default;
};

// Modifiers ("Ctrl", "Shift", "Alt", any order and case) joined by "+" before a key name: a
// letter or digit, "F1" to "F24", or one of the names ShortCutToText writes and a few
// others ("Del", "Delete", "Ins", "Enter", "Esc", "PgUp", ...). Empty for anything else.
std::optional<TShortCut> ParseShortCut(const std::string& text);
// "Shift+", "Ctrl+", "Alt+" in this order, then the key name; empty for a key without one.
std::string ShortCutToText(const TShortCut& shortcut);

} // namespace zv::forms
