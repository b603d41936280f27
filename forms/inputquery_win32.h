#pragma once
// A small modal box that asks for one line of text: a caption, a prompt, an edit box with a
// proposal, OK and Cancel. Its window class is "TInputQuery".
#include <windows.h>

#include <optional>
#include <string>

namespace zv::forms {

// The text entered, or empty when the user cancelled.
std::optional<std::string> InputQuery(HWND owner, const std::string& caption, const std::string& prompt,
                                      const std::string& proposal);

} // namespace zv::forms
