#pragma once
// A modal box that asks for one line of text, proposing a value: OK answers what is in the
// box, Cancel nothing.
#include <windows.h>

#include <optional>
#include <string>

namespace zv {

std::optional<std::string> InputQuery(HWND owner, const std::string& caption, const std::string& prompt,
                                      const std::string& proposal);

} // namespace zv
