#pragma once
// A task's hot key ("%^f1": "%" Ctrl, "^" Alt, "&" Shift, then the key's name) as the list
// view and the printed reports show it. No windows here.
#include <cstdint>
#include <functional>
#include <string>

#include "forms/shortcut.h"

namespace zv {

// The keyboard's scan of one character (VkKeyScanA): low byte the virtual key, high byte the
// shift state it needs; -1 when no key types it.
using KeyScanFn = std::function<int16_t(char)>;
// A portable scan of the characters a US keyboard types without a shift key.
int16_t PlainKeyScan(char c);
// The virtual key of a hot-key name ("f1".."f12", "ins", "hom", "end", "pgd", "pgu", or the
// scan of the first character, whole).
uint16_t KeyNameToVirtualKey(const std::string& name, const KeyScanFn& scan);
// The hot key as a menu shows it ("Ctrl+Alt+F5"); empty when it has none or names a key that
// needs a shift state of its own.
std::string HotKeyDisplayText(const std::string& hotKey, const KeyScanFn& scan);
// Whether the shortcut can be a task's hot key: its stored text ("%^f5") reads back as the same
// key. The task service reads only the first three letters of a key name, so "left" would read
// as L and "f13" as F1: such keys are refused (the wizard and the properties dialog alike).
bool HotKeyReadsBack(const forms::TShortCut& key, const KeyScanFn& scan);

} // namespace zv
