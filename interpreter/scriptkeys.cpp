/*
 * Turns a script's SendKeys text into a list of keys, then types that list through the desktop.
 * ParseScriptKeys walks the text once. It tracks the modifiers typed for the next key and a stack
 * of modifier sets for open parentheses, and reads brace tokens and UTF-8 characters with the
 * helpers above it. TypeScriptKeys passes each key, once per repeat, to a sender. The sender
 * queues key-down and key-up strokes in batches, presses or releases Shift, Ctrl and Alt only
 * where they change from one key to the next, and lets go of all of them when it is destroyed.
 */
#include "interpreter/scriptkeys.h"

#include <cctype>

#include "base/textconv.h"
#include "interpreter/desktop.h"
#include "interpreter/interpreter.h"

namespace zv {
namespace {

constexpr uint8_t vkReturn = 0x0D, vkShift = 0x10, vkControl = 0x11, vkMenu = 0x12;

struct KeyName {
    const char* Name;
    uint8_t Vk;
};

const KeyName KeyNames[] = {
    {"BACKSPACE", 0x08}, {"BS", 0x08},         {"BKSP", 0x08},   {"BREAK", 0x03},  {"CAPSLOCK", 0x14},
    {"DELETE", 0x2E},    {"DEL", 0x2E},        {"DOWN", 0x28},   {"END", 0x23},    {"ENTER", 0x0D},
    {"ESC", 0x1B},       {"HELP", 0x2F},       {"HOME", 0x24},   {"INSERT", 0x2D}, {"INS", 0x2D},
    {"LEFT", 0x25},      {"NUMLOCK", 0x90},    {"PGDN", 0x22},   {"PGUP", 0x21},   {"PRTSC", 0x2C},
    {"RIGHT", 0x27},     {"SCROLLLOCK", 0x91}, {"TAB", 0x09},    {"UP", 0x26},     {"ADD", 0x6B},
    {"SUBTRACT", 0x6D},  {"MULTIPLY", 0x6A},   {"DIVIDE", 0x6F},
};

// Table names match with case ignored. Otherwise "F" followed by a number from 1 to 16 maps to
// consecutive codes from 0x70, so "f5" gives 0x74. The check on upper[1] demands a digit right
// after the F, so "F+1" names no key whatever the number conversion accepts.
std::optional<uint8_t> NamedKey(const std::string& name) {
    const std::string upper = UpperCase(name);
    for (const KeyName& key : KeyNames)
        if (upper == key.Name)
            return key.Vk;
    // F1 to F16.
    if (upper.size() >= 2 && upper.size() <= 3 && upper[0] == 'F') {
        const std::optional<int> n = StrToIntOpt(upper.substr(1));
        if (n && *n >= 1 && *n <= 16 && std::isdigit(static_cast<unsigned char>(upper[1])))
            return static_cast<uint8_t>(0x70 + *n - 1);
    }
    return std::nullopt;
}

// The code point that starts at text[i], and its length in bytes; a byte that starts no whole
// UTF-8 sequence is a Latin-1 character of its own.
char32_t DecodeAt(const std::string& text, size_t i, size_t& length) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    length = 1;
    size_t more = 0;
    char32_t c = lead;
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        c = lead & 0x07;
    }
    // Too few bytes left for the sequence gives the lead byte as a Latin-1 character of length 1.
    // So does a lead outside C2 to F4: an ASCII byte, a continuation byte, C0, C1 or F5 to FF.
    if (more == 0 || i + more >= text.size())
        return lead;
    for (size_t k = 1; k <= more; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return lead;
        // C3 A9 gives 3 from the lead, then (3 << 6) | 0x29 = 0xE9, that is é, with length 2.
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no characters.
    static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
    // E0 80 80 would decode to 0, which is below the least value 0x800 for three bytes, so the
    // lead byte stands alone.
    if (c < least[more] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return lead;
    length = more + 1;
    return c;
}

bool AllDigits(const std::string& text) {
    if (text.empty())
        return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// The inside of one brace token ("TAB", "(", "LEFT 3", "} 2") as a key; false with the reason.
bool BraceKey(const std::string& inner, ScriptKey& key, std::string& error) {
    std::string name = inner;
    // The repeat count follows the last blank: "LEFT 3" is LEFT three times and "} 2" is two
    // closing braces. A lone " " has size 1 and is the space character. A blank at position 0
    // never separates a count. A count of 0 is accepted and types nothing.
    const size_t blank = inner.rfind(' ');
    if (inner.size() > 1 && blank != std::string::npos && blank > 0) {
        const std::string count = inner.substr(blank + 1);
        const std::optional<int> repeat = AllDigits(count) ? StrToIntOpt(count) : std::nullopt;
        if (!repeat) {
            error = "'" + count + "' in {" + inner + "} is not a repeat count";
            return false;
        }
        key.Repeat = *repeat;
        name = inner.substr(0, blank);
    }
    size_t length = 0;
    // A name that is exactly one character, as "h" or "(", is that character. Anything longer,
    // such as "TAB", goes to the key table, and Character is reset so a named key never carries
    // both.
    if (!name.empty() && (key.Character = DecodeAt(name, 0, length), length == name.size()))
        return true;
    key.Character = 0;
    if (const std::optional<uint8_t> vk = NamedKey(name)) {
        key.VirtualKey = *vk;
        return true;
    }
    error = "{" + inner + "} names no key";
    return false;
}

} // namespace

ScriptKeysParse ParseScriptKeys(const std::string& text) {
    ScriptKeysParse out;
    std::vector<int> groups; // the modifiers of each open group, outermost first
    int pending = 0;         // modifiers typed for the next key or group
    // Each key takes the innermost group's modifiers plus those typed just before it, then clears
    // the pending ones. In "+(ab)c", a and b get Shift and c gets none.
    auto add = [&](ScriptKey key) {
        key.Modifiers = (groups.empty() ? 0 : groups.back()) | pending;
        pending = 0;
        out.Keys.push_back(key);
    };
    // Any error drops the keys parsed so far, so the caller gets either every key or none.
    auto fail = [&](std::string why) {
        out.Keys.clear();
        out.Error = std::move(why);
        return out;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '+':
            pending |= skShift;
            break;
        case '^':
            pending |= skCtrl;
            break;
        case '%':
            pending |= skAlt;
            break;
        case '~':
            add({.VirtualKey = vkReturn});
            break;
        case '(':
            // A group inherits the enclosing group's modifiers: "^(+(a))" types a with Ctrl and
            // Shift.
            groups.push_back((groups.empty() ? 0 : groups.back()) | pending);
            pending = 0;
            break;
        case ')':
            if (groups.empty())
                return fail("a ')' without its '('");
            groups.pop_back();
            // Modifiers typed right before ")" apply to nothing and are dropped, as are any left
            // at the end of the text.
            pending = 0;
            break;
        case '{': {
            // "{}}" is the closing brace itself (also repeated, "{} 3}"); any other token ends
            // at its first "}".
            const size_t close = text.find('}', text.compare(i, 2, "{}") == 0 ? i + 2 : i + 1);
            if (close == std::string::npos)
                return fail("a '{' without its '}'");
            ScriptKey key;
            std::string why;
            if (!BraceKey(text.substr(i + 1, close - i - 1), key, why))
                return fail(why);
            add(key);
            // The loop's ++i then moves past the closing brace.
            i = close;
            break;
        }
        case '}':
            return fail("a '}' without its '{'");
        default: {
            size_t length = 0;
            add({.Character = DecodeAt(text, i, length)});
            // Skips the continuation bytes of a multi-byte character; ++i steps over the last one.
            i += length - 1;
            break;
        }
        }
    }
    if (!groups.empty())
        return fail("a '(' without its ')'");
    return out;
}

namespace {

// The keys of one SendKeys, sent in batches; the modifiers it holds down.
class ScriptKeySender {
public:
    ScriptKeySender(Desktop& desktop, uint32_t keyDelayMs) : d_(desktop), delay_(keyDelayMs) {}
    // Releasing every held modifier and sending the queue here means an early return from
    // TypeScriptKeys, as when the run ends, still leaves no modifier down.
    ~ScriptKeySender() {
        Hold(0);
        Flush();
    }
    ScriptKeySender(const ScriptKeySender&) = delete;
    ScriptKeySender& operator=(const ScriptKeySender&) = delete;

    void Press(const ScriptKey& key) {
        uint8_t vk = key.VirtualKey;
        uint8_t scan = 0;
        int modifiers = key.Modifiers;
        if (vk) {
            scan = d_.ScanCode(vk);
        } else if (key.Character < 0x80) {
            // The layout's key for the character, with the Shift, Ctrl and Alt it needs.
            const char c = static_cast<char>(key.Character);
            // CharacterKey gives the key in the low byte and its shift state in the high byte, or
            // -1. A result of 0x0141 would be key 0x41 with Shift added. Only ASCII characters are
            // looked up; every other character is typed as UTF-16 units.
            const int16_t code = d_.CharacterKey(c);
            if (code != -1) {
                vk = static_cast<uint8_t>(code & 0xFF);
                modifiers |= (code >> 8) & (skShift | skCtrl | skAlt);
                scan = d_.OemScanCode(c);
            }
        }
        // Modifiers change before the delay, so the pause falls between the modifier changes and
        // the key. With a delay, each Press sends everything queued before it waits.
        Hold(modifiers);
        if (delay_ > 0) {
            Flush();
            d_.Sleep(delay_);
        }
        if (vk) {
            Queue(vk, scan, 0);
            Queue(vk, scan, kfKeyUp);
            return;
        }
        // No key types it (a letter of another language, or a sign the layout lacks): the
        // character itself, in UTF-16 units.
        for (const char16_t unit : Utf16Units(key.Character)) {
            QueueUnit(unit, 0);
            QueueUnit(unit, kfKeyUp);
        }
    }

private:
    static constexpr size_t BatchSize = 64;

    // Lets go of the modifiers no longer wanted, then presses the ones newly wanted.
    void Hold(int wanted) {
        // Releases are queued before presses, so switching from Shift to Ctrl never has both down
        // at once.
        static constexpr struct {
            int Bit;
            uint8_t Vk;
        } modifierKeys[] = {{skShift, vkShift}, {skCtrl, vkControl}, {skAlt, vkMenu}};
        for (const auto& m : modifierKeys)
            if ((held_ & m.Bit) && !(wanted & m.Bit))
                Queue(m.Vk, d_.ScanCode(m.Vk), kfKeyUp);
        for (const auto& m : modifierKeys)
            if (!(held_ & m.Bit) && (wanted & m.Bit))
                Queue(m.Vk, d_.ScanCode(m.Vk), 0);
        held_ = wanted;
    }
    // U+1F600 becomes 0xF600 after the subtraction, giving 0xD83D (0xD800 + 0x3D) and 0xDE00
    // (0xDC00 + 0x200).
    static std::u16string Utf16Units(char32_t c) {
        if (c < 0x10000)
            return std::u16string(1, static_cast<char16_t>(c));
        c -= 0x10000;
        return {static_cast<char16_t>(0xD800 + (c >> 10)), static_cast<char16_t>(0xDC00 + (c & 0x3FF))};
    }
    void Queue(uint8_t vk, uint8_t scan, uint32_t flags) { Add({vk, scan, flags, 0}); }
    void QueueUnit(char16_t unit, uint32_t flags) { Add({0, 0, flags | kfUnicode, static_cast<uint16_t>(unit)}); }
    void Add(const KeyStroke& stroke) {
        pending_.push_back(stroke);
        // A batch goes out once it reaches 64 strokes, so a long text reaches KeyEvents in several
        // calls.
        if (pending_.size() >= BatchSize)
            Flush();
    }
    void Flush() {
        if (!pending_.empty())
            d_.KeyEvents(pending_);
        pending_.clear();
    }

    Desktop& d_;
    uint32_t delay_;
    // The skShift, skCtrl and skAlt bits currently down.
    int held_ = 0;
    std::vector<KeyStroke> pending_;
};

} // namespace

void TypeScriptKeys(Desktop& desktop, const std::vector<ScriptKey>& keys, uint32_t keyDelayMs,
                    const ZVTaskInterpreter* run) {
    ScriptKeySender sender(desktop, keyDelayMs);
    for (const ScriptKey& key : keys)
        for (int r = 0; r < key.Repeat; ++r) {
            // The run's end is checked before every press, each repeat included. Returning here
            // runs the sender's destructor, which releases the modifiers.
            if (run && run->IsTerminated())
                return;
            sender.Press(key);
        }
}

} // namespace zv
