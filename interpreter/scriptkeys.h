#pragma once
// The keystroke text of a script's SendKeys, as the BASIC language writes it: "+", "^" and "%"
// hold Shift, Ctrl and Alt for the next key or for a group in parentheses, "~" is Enter, and a
// brace token names a key ({TAB}, {F5}), types a character that is special otherwise ({(},
// {+}, {{}, {}}) or repeats one ({LEFT 3}, {h 10}). The SEND step keeps its own syntax.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zv {

class Desktop;
class ZVTaskInterpreter;

// Modifier bits of a script key, as VkKeyScan's shift state has them.
enum : int { skShift = 1, skCtrl = 2, skAlt = 4 };

struct ScriptKey {
    // A character (a Unicode code point) typed through the layout's key for it, or as the
    // character itself where no key types it; or a key by its virtual key code.
    char32_t Character = 0;
    uint8_t VirtualKey = 0;
    int Modifiers = 0; // skShift | skCtrl | skAlt held around it
    int Repeat = 1;

    bool operator==(const ScriptKey&) const = default;
};

struct ScriptKeysParse {
    std::vector<ScriptKey> Keys;
    std::string Error; // empty when the text is well formed
};

// The keys of the text (UTF-8; a byte that is not UTF-8 is read as Latin-1) in order; Error
// names what the language refuses (a "{" without its "}", an unknown key name, a repeat count
// that is not a number, parentheses that do not pair).
ScriptKeysParse ParseScriptKeys(const std::string& text);

// Types the keys into the foreground window through the desktop: the modifiers go down before
// a key and stay down while the next key wants them too; every modifier is up at the end. A
// character that no key of the layout types goes in as the character itself. A key delay (the
// key speed preference) comes before every key; the run's end stops the typing.
void TypeScriptKeys(Desktop& desktop, const std::vector<ScriptKey>& keys, uint32_t keyDelayMs,
                    const ZVTaskInterpreter* run);

} // namespace zv
