#include "enterprise/namelookup.h"

#include <mutex>
#include <thread>

namespace zv {

struct TNameLookup::State {
    std::mutex Lock;
    std::string Name;                               // the name of the answer, or being looked up
    std::optional<std::vector<std::string>> Answer; // for Name
    std::optional<std::chrono::milliseconds> SeenAt; // when the asker first had the answer
    bool Running = false;
};

TNameLookup::TNameLookup(Resolver resolve, Clock clock, std::chrono::milliseconds keep)
    : resolve_(std::move(resolve)), clock_(std::move(clock)), keep_(keep), state_(std::make_shared<State>()) {
    if (!clock_)
        clock_ = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch());
        };
}

TNameLookup::~TNameLookup() = default;

std::optional<std::vector<std::string>> TNameLookup::Addresses(const std::string& name) {
    const auto now = clock_();
    std::lock_guard<std::mutex> guard(state_->Lock);
    State& s = *state_;
    if (s.Name == name && s.Answer) {
        if (!s.SeenAt)
            s.SeenAt = now;
        if (now - *s.SeenAt < keep_)
            return s.Answer;
    }
    if (s.Running)
        return std::nullopt;
    s.Name = name;
    s.Answer.reset();
    s.SeenAt.reset();
    s.Running = true;
    // The thread holds the state, not this object: an object gone before the answer came is
    // never touched.
    std::thread([state = state_, resolve = resolve_, name] {
        std::vector<std::string> found;
        try {
            found = resolve(name);
        } catch (...) {
            found.clear();
        }
        std::lock_guard<std::mutex> guard(state->Lock);
        state->Running = false;
        if (state->Name == name)
            state->Answer = std::move(found);
    }).detach();
    return std::nullopt;
}

} // namespace zv
