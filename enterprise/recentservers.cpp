#include "enterprise/recentservers.h"

#include <algorithm>

namespace zv {

std::optional<TStrings> AddRecentServer(const TStrings& current, const std::string& server) {
    if (std::any_of(current.begin(), current.end(), [&](const std::string& s) { return SameText(s, server); }))
        return std::nullopt;
    TStrings list = current;
    // Values that other writers left beyond the five are dropped with the oldest.
    while (list.size() >= static_cast<size_t>(RecentServerCount))
        list.erase(list.begin());
    list.push_back(server);
    return list;
}

std::string RecentServerValueName(int j) { return "LastServer" + IntToStr(j); }

} // namespace zv
