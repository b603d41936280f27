#pragma once
// Texts of the window layer that need no window: hints and file-dialog filters.
#include <string>

namespace zv::forms {

// A hint is "short|long": tool tips show the short part, the status line the long part
// (the whole hint when it has no "|").
std::string ShortHint(const std::string& hint);
std::string LongHint(const std::string& hint);

// "Task files (*.zvt)|*.zvt|All files (*.*)|*.*" in Windows' form: NUL separators and a
// final double NUL. Empty stays empty.
std::string FilterToWindows(const std::string& filter);

} // namespace zv::forms
