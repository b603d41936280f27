#pragma once
// The addresses of a host name, looked up on a thread of their own, so that the thread that asks
// (the service's main thread) never waits for a name server: it asks again until the answer is
// there. An answer is kept for a while; one name is looked up at a time.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zv {

class TNameLookup {
public:
    using Resolver = std::function<std::vector<std::string>(const std::string& name)>;
    using Clock = std::function<std::chrono::milliseconds()>;
    static constexpr std::chrono::milliseconds DefaultKeep{60'000};

    // resolve runs on the lookup's thread and must not use this object.
    explicit TNameLookup(Resolver resolve, Clock clock = {}, std::chrono::milliseconds keep = DefaultKeep);
    // Does not wait for a lookup still running: its answer goes nowhere.
    ~TNameLookup();
    TNameLookup(const TNameLookup&) = delete;
    TNameLookup& operator=(const TNameLookup&) = delete;

    // The addresses of the name when a lookup of it ended within the keep time (empty when the
    // name has none); otherwise nothing yet, and a lookup of it is started unless one runs.
    std::optional<std::vector<std::string>> Addresses(const std::string& name);

private:
    struct State;
    Resolver resolve_;
    Clock clock_;
    std::chrono::milliseconds keep_;
    std::shared_ptr<State> state_;
};

} // namespace zv
