/*
 * Turns a task's stored hot key into menu text and checks that a shortcut survives the trip back.
 * The modifier prefix sets the shortcut's flags, and KeyNameToVirtualKey maps the first three
 * letters of the key name. HotKeyReadsBack runs the display text back through that same mapping.
 */
#include "settings/hotkeytext.h"

#include "base/textconv.h"
#include "forms/shortcut.h"

namespace zv {

int16_t PlainKeyScan(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Lower-case letters need no shift, so 'a' gives 65; upper-case ones carry 0x100 for shift, so
    // 'A' gives 0x141.
    if (u >= 'a' && u <= 'z')
        return static_cast<int16_t>(u - 'a' + 'A');
    if (u >= 'A' && u <= 'Z')
        return static_cast<int16_t>(0x100 | u);
    if ((u >= '0' && u <= '9') || u == ' ')
        return static_cast<int16_t>(u);
    static const struct {
        char c;
        int16_t vk;
    } punctuation[] = {{';', 0xBA}, {'=', 0xBB}, {',', 0xBC},  {'-', 0xBD}, {'.', 0xBE}, {'/', 0xBF},
                       {'`', 0xC0}, {'[', 0xDB}, {'\\', 0xDC}, {']', 0xDD}, {'\'', 0xDE}};
    for (const auto& p : punctuation)
        if (p.c == c)
            return p.vk;
    return -1;
}

uint16_t KeyNameToVirtualKey(const std::string& name, const KeyScanFn& scan) {
    static const struct {
        const char* name;
        uint16_t vk;
    } named[] = {{"ins", 45}, {"hom", 36}, {"end", 35}, {"pgd", 34}, {"pgu", 33}};
    const std::string key = name.substr(0, 3);
    // Only an exact "f1" to "f12" matches, so "f5" gives 116; "f13" is none of them and falls
    // through to the scan of 'f'.
    for (int n = 1; n <= 12; ++n)
        if (key == "f" + IntToStr(n))
            return static_cast<uint16_t>(111 + n);
    for (const auto& k : named)
        if (key == k.name)
            return k.vk;
    if (key.empty())
        return 0xFFFF;
    return static_cast<uint16_t>(scan ? scan(key[0]) : PlainKeyScan(key[0]));
}

std::string HotKeyDisplayText(const std::string& hotKey, const KeyScanFn& scan) {
    if (hotKey.empty())
        return {};
    forms::TShortCut shortcut;
    size_t i = 0;
    for (; i < hotKey.size(); ++i) {
        if (hotKey[i] == '%')
            shortcut.ctrl = true;
        else if (hotKey[i] == '^')
            shortcut.alt = true;
        else if (hotKey[i] == '&')
            shortcut.shift = true;
        else
            break;
    }
    const uint16_t vk = KeyNameToVirtualKey(hotKey.substr(i, 3), scan);
    // Rejects a key whose scan needs shift, such as 'A' (0x141), and a -1 scan, which becomes
    // 0xFFFF.
    if ((vk & 0xFF00) != 0 || vk == 0)
        return {};
    shortcut.key = vk;
    return forms::ShortCutToText(shortcut);
}

bool HotKeyReadsBack(const forms::TShortCut& key, const KeyScanFn& scan) {
    if (key.key == 0)
        return false;
    const std::string shown = forms::ShortCutToText(key);
    const size_t plus = shown.rfind('+');
    std::string name = plus == std::string::npos ? shown : shown.substr(plus + 1);
    // Lower-cases only ASCII letters, so "F5" reads back as "f5" and gives the same key.
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return !name.empty() && KeyNameToVirtualKey(name.substr(0, 3), scan) == key.key;
}

} // namespace zv
