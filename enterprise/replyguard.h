#pragma once
// What the service takes as an answer. A reply comes from the server itself (the client field of
// its header tells, see entdispatch.h), and is taken only when it answers a request this service
// still has outstanding, once; a push report comes from another client, and is taken only when it
// is about a push this machine made to the client that reports it.
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "enterprise/entmessages.h"

namespace zv {

// The request number of a reply: the number after "IDMESSAGE=" in its first line.
std::optional<int32_t> ReplyNumber(const EntLines& reply);

// The requests sent to the server whose reply has not come yet, by request number (a number
// may be outstanding more than once: a request made while another of its kind waits).
// Main thread only.
class OutstandingRequests {
public:
    // A request went out: its first line is "IDMESSAGE=" and its number (other lines are ignored).
    void Sent(const EntLines& request);
    // A reply came: true, and the request answered, when one of that number is outstanding.
    [[nodiscard]] bool Take(int32_t number);
    // The request gave up waiting; a reply to it that comes later is not taken.
    void Withdraw(int32_t number);
    // Withdraws every outstanding request of these numbers.
    void WithdrawAll(std::initializer_list<int32_t> numbers);
    int Count(int32_t number) const;

private:
    std::map<int32_t, int> waiting_;
};

// The pushes this machine made: each target id with the alias the notice was sent to. Written
// by the deployment's thread, read on the main thread.
class SentPushes {
public:
    // Remembered are the latest pushes; the oldest are forgotten beyond this many.
    static constexpr size_t Capacity = 4096;

    void Record(int32_t targetId, const std::string& alias);
    // Empty when the report may be taken; otherwise why it is not. A progress report
    // ("DEPLOYPARAMS=") names the target id of a push made to the alias in its "FROM" line (when
    // it has one); a final report has no id and must come from an alias pushed to.
    std::string Refusal(const EntLines& report) const;

private:
    struct Push {
        int32_t TargetId;
        std::string Alias;
    };
    mutable std::mutex mutex_;
    std::deque<Push> pushes_; // oldest first
};

} // namespace zv
