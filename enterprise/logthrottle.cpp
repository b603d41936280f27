/*
 * Writes log lines per kind: Note passes the first burst lines of a period and counts the rest,
 * and a summary of those left out comes out once the period is over, at that kind's next Note or
 * at a Flush; one mutex guards the map of kinds.
 */
#include "enterprise/logthrottle.h"

#include <algorithm>

namespace zv {

// Period and burst are raised to at least 1 ms and one line, so every period ends and its first
// line is always written.
TLogThrottle::TLogThrottle(std::chrono::milliseconds period, size_t burst)
    : period_(std::max(period, std::chrono::milliseconds(1))), burst_(std::max<size_t>(burst, 1)) {}

std::string TLogThrottle::Summary(const Kind& kind, std::chrono::milliseconds now) {
    // Whole seconds since the period began, never below 1: 2500 ms gives 2, 400 ms gives 1.
    const auto seconds = std::max<int64_t>((now - kind.Begun).count() / 1000, 1);
    return "Left out of the log in the last " + std::to_string(seconds) + " s: " + std::to_string(kind.LeftOut) +
           (kind.LeftOut == 1 ? " more line" : " more lines") + " like \"" + kind.Latest + "\"";
}

std::vector<std::string> TLogThrottle::Note(const std::string& kind, const std::string& line,
                                            std::chrono::milliseconds now) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> lines;
    auto [it, added] = kinds_.try_emplace(kind);
    Kind& k = it->second;
    // A new kind, or one whose period is over, starts afresh at now; the old period's summary goes
    // first so the log stays in order.
    if (added || now - k.Begun >= period_) {
        if (k.LeftOut > 0)
            lines.push_back(Summary(k, now));
        k = Kind{now, 0, 0, {}};
    }
    // With burst 10, the 11th line of a period is only counted and kept as Latest.
    if (k.Written < burst_) {
        ++k.Written;
        lines.push_back(line);
    } else {
        ++k.LeftOut;
        k.Latest = line;
    }
    return lines;
}

std::vector<std::string> TLogThrottle::Flush(std::chrono::milliseconds now) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> lines;
    for (auto& [name, k] : kinds_) {
        // Only kinds whose period is over and that left lines out are summed up; the rest keep
        // their period unchanged.
        if (k.LeftOut == 0 || now - k.Begun < period_)
            continue;
        lines.push_back(Summary(k, now));
        k = Kind{now, 0, 0, {}};
    }
    return lines;
}

bool TLogThrottle::Holding() const {
    std::lock_guard<std::mutex> guard(lock_);
    return std::any_of(kinds_.begin(), kinds_.end(), [](const auto& k) { return k.second.LeftOut > 0; });
}

} // namespace zv
