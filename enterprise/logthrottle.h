#pragma once
// Log lines that can come in floods (replies nobody asked for, refused connections): of each kind
// only the first few of a period are written; the rest are counted, and once the period is over
// one line says how many were left out and which came last. Nothing is dropped without a trace,
// and a flood costs a few lines a period instead of one line a message. Thread-safe.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zv {

class TLogThrottle {
public:
    static constexpr std::chrono::milliseconds DefaultPeriod{10'000};
    static constexpr size_t DefaultBurst = 10;

    explicit TLogThrottle(std::chrono::milliseconds period = DefaultPeriod, size_t burst = DefaultBurst);

    // The lines to write now for a line of that kind at that (monotonic) time: the summary of an
    // earlier period that left lines out, then the line itself while its period has room for it.
    [[nodiscard]] std::vector<std::string> Note(const std::string& kind, const std::string& line,
                                                std::chrono::milliseconds now);
    // The summaries of the kinds whose period is over with lines left out.
    [[nodiscard]] std::vector<std::string> Flush(std::chrono::milliseconds now);
    // Some kind has lines left out that a later Flush will sum up.
    bool Holding() const;

private:
    struct Kind {
        std::chrono::milliseconds Begun{0};
        size_t Written = 0;
        uint64_t LeftOut = 0;
        std::string Latest;
    };
    static std::string Summary(const Kind& kind, std::chrono::milliseconds now);

    const std::chrono::milliseconds period_;
    const size_t burst_;
    mutable std::mutex lock_;
    std::map<std::string, Kind> kinds_; // guarded by lock_
};

} // namespace zv
