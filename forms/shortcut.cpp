/*
 * Converts between shortcut text such as "Shift+Ctrl+S" and TShortCut. Parsing upper-cases the
 * text, peels off one modifier before each "+", then matches what is left as a letter or digit, an
 * F-key or a name in KeyNames. Writing finds the key's name the same three ways and puts the
 * modifiers in a fixed order.
 */
#include "forms/shortcut.h"

#include "base/textconv.h"

namespace zv::forms {

namespace {

struct KeyName {
    const char* name;
    unsigned short key;
};

// The first name of each key is the one written.
constexpr KeyName KeyNames[] = {
    {"BkSp", 0x08},  {"Backspace", 0x08}, {"Tab", 0x09},  {"Enter", 0x0D},  {"Return", 0x0D}, {"Esc", 0x1B},
    {"Space", 0x20}, {"PgUp", 0x21},      {"PgDn", 0x22}, {"End", 0x23},    {"Home", 0x24},   {"Left", 0x25},
    {"Up", 0x26},    {"Right", 0x27},     {"Down", 0x28}, {"Ins", 0x2D},    {"Insert", 0x2D}, {"Del", 0x2E},
    {"Delete", 0x2E},
};

// F1 to F24 take consecutive virtual-key codes from this one.
constexpr unsigned short KeyF1 = 0x70;

// Upper case only: parsing has upper-cased the text, and virtual-key codes of letters equal their
// upper-case characters.
bool IsLetterOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

} // namespace

std::optional<TShortCut> ParseShortCut(const std::string& text) {
    TShortCut shortcut;
    std::string rest = UpperCase(text);
    for (;;) {
        size_t plus = rest.find('+');
        // A "+" as the last character is kept as the key, not taken as a separator: "Ctrl++"
        // leaves "+", which no key name matches, so it gives nullopt.
        if (plus == std::string::npos || plus + 1 >= rest.size())
            break;
        std::string modifier = rest.substr(0, plus);
        if (modifier == "CTRL")
            shortcut.ctrl = true;
        else if (modifier == "SHIFT")
            shortcut.shift = true;
        else if (modifier == "ALT")
            shortcut.alt = true;
        else
            return std::nullopt;
        rest = rest.substr(plus + 1);
    }
    if (rest.size() == 1 && IsLetterOrDigit(rest[0])) {
        shortcut.key = static_cast<unsigned char>(rest[0]);
        return shortcut;
    }
    if (rest.size() >= 2 && rest[0] == 'F') {
        // Checking rest[1] requires a digit right after the F; e.g. "F12" gives 0x70 + 11 = 0x7B.
        if (auto n = StrToIntOpt(rest.substr(1)); n && *n >= 1 && *n <= 24 && IsLetterOrDigit(rest[1])) {
            shortcut.key = static_cast<unsigned short>(KeyF1 + *n - 1);
            return shortcut;
        }
    }
    for (const KeyName& k : KeyNames) {
        if (rest == UpperCase(k.name)) {
            shortcut.key = k.key;
            return shortcut;
        }
    }
    return std::nullopt;
}

std::string ShortCutToText(const TShortCut& shortcut) {
    std::string name;
    const unsigned short key = shortcut.key;
    if (key < 0x80 && IsLetterOrDigit(static_cast<char>(key))) {
        name = std::string(1, static_cast<char>(key));
    } else if (key >= KeyF1 && key < KeyF1 + 24) {
        name = "F" + IntToStr(key - KeyF1 + 1);
    } else {
        // The scan from the front picks the first name listed for a key, e.g. "BkSp" over
        // "Backspace".
        for (const KeyName& k : KeyNames) {
            if (k.key == key) {
                name = k.name;
                break;
            }
        }
    }
    // A key with no name gives empty text even when modifiers are set.
    if (name.empty())
        return {};
    return std::string(shortcut.shift ? "Shift+" : "") + (shortcut.ctrl ? "Ctrl+" : "") + (shortcut.alt ? "Alt+" : "") +
           name;
}

} // namespace zv::forms
