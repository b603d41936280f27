#pragma once
// The lines of the recent status messages window: the newest message on top, at most fifty lines.
#include <string>

#include "base/textconv.h"

namespace zv {

inline constexpr size_t RecentMessageLines = 50;

// Puts the text on top (a text with line breaks takes a line for each) and drops the oldest
// lines beyond the limit.
void AddRecentMessage(TStrings& lines, const std::string& text);

} // namespace zv
