#pragma once
// The list of recently used enterprise servers ("LastServer1".."LastServer5" of the Servers
// key, oldest first), which the log-on dialog of Settings offers.
#include <optional>
#include <string>

#include "base/textconv.h"

namespace zv {

inline constexpr int RecentServerCount = 5;

// The list with server added: unchanged (nullopt) when it already holds the server in any case
// of letters; otherwise the server appended, the oldest entry dropped when the list was full.
std::optional<TStrings> AddRecentServer(const TStrings& current, const std::string& server);

// The value name of the j-th entry (1-based): "LastServer" + j.
std::string RecentServerValueName(int j);

} // namespace zv
