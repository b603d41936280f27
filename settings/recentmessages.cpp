/*
 * Adds a message's lines on top, and an empty text still adds one blank line, then trims to
 * RecentMessageLines.
 */
#include "settings/recentmessages.h"

namespace zv {

void AddRecentMessage(TStrings& lines, const std::string& text) {
    TStrings added = SplitLines(text);
    if (added.empty())
        added.emplace_back();
    lines.insert(lines.begin(), added.begin(), added.end());
    if (lines.size() > RecentMessageLines)
        lines.resize(RecentMessageLines);
}

} // namespace zv
