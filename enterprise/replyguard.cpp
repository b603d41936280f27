/*
 * Decides whether a server reply or a push report may be taken. OutstandingRequests counts, per
 * request number, the requests that were sent and are not yet answered. Sent adds to that count
 * through ReplyNumber of each request, and Take subtracts from it when a reply of that number
 * arrives. SentPushes keeps a bounded log of pushes under a lock, and Refusal checks each report
 * against that log.
 */
#include "enterprise/replyguard.h"

#include <algorithm>
#include <cctype>

namespace zv {

namespace {

constexpr std::string_view IdPrefix = "IDMESSAGE=";

// Aliases compare without regard to case, as names do in the connection list.
bool SameAlias(std::string_view a, std::string_view b) {
    // Compares byte by byte with std::tolower, so only the letters that this function folds
    // compare equal across case.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::optional<int32_t> ReplyNumber(const EntLines& reply) {
    if (reply.empty() || reply.front().rfind(IdPrefix, 0) != 0)
        return std::nullopt;
    const std::string digits = reply.front().substr(IdPrefix.size());
    // The routing compares whole lines with the decimal numbers: "05" or "+5" name no request.
    const std::optional<int32_t> number = entmsg::ParseInt(digits);
    // The digits must survive a round trip: "IDMESSAGE=43" gives 43, while "IDMESSAGE=043" gives
    // nullopt.
    if (!number || std::to_string(*number) != digits)
        return std::nullopt;
    return number;
}

void OutstandingRequests::Sent(const EntLines& request) {
    // A request without a valid number is never counted, so no reply to it can be taken.
    if (const std::optional<int32_t> number = ReplyNumber(request))
        ++waiting_[*number];
}

bool OutstandingRequests::Take(int32_t number) {
    auto it = waiting_.find(number);
    if (it == waiting_.end())
        return false;
    // The entry is removed at zero, so Count then answers 0 and the map holds only numbers that
    // are still waiting.
    if (--it->second == 0)
        waiting_.erase(it);
    return true;
}

void OutstandingRequests::Withdraw(int32_t number) {
    (void)Take(number);
}

void OutstandingRequests::WithdrawAll(std::initializer_list<int32_t> numbers) {
    // Erases the whole count of each number, however many requests are waiting.
    for (int32_t number : numbers)
        waiting_.erase(number);
}

int OutstandingRequests::Count(int32_t number) const {
    auto it = waiting_.find(number);
    return it == waiting_.end() ? 0 : it->second;
}

void SentPushes::Record(int32_t targetId, const std::string& alias) {
    std::lock_guard<std::mutex> lock(mutex_);
    pushes_.push_back({targetId, alias});
    // Keeps at most Capacity entries, dropping the oldest first.
    if (pushes_.size() > Capacity)
        pushes_.pop_front();
}

std::string SentPushes::Refusal(const EntLines& report) const {
    const std::optional<std::string> from = entmsg::ValueByName(report, "FROM");
    // A report counts as a progress report when "DEPLOYPARAMS=" occurs anywhere in its joined
    // lines. The report is read before the lock is taken, since the lock guards only the push log.
    const bool progress = entmsg::JoinLines(report).find("DEPLOYPARAMS=") != std::string::npos;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!progress) {
        if (!from)
            return "a final report that names no sender";
        const bool pushedTo = std::any_of(pushes_.begin(), pushes_.end(),
                                          [&](const Push& p) { return SameAlias(p.Alias, *from); });
        return pushedTo ? std::string() : "no push was made to " + *from;
    }
    const std::string idText = entmsg::ValueByName(report, "DEPLOYPARAMS").value_or("");
    const std::optional<int32_t> id = entmsg::ParseInt(idText);
    if (!id)
        return "its target id '" + idText + "' is not a number";
    // The newest push under an id counts: ids are reused by later deployments.
    auto it = std::find_if(pushes_.rbegin(), pushes_.rend(), [&](const Push& p) { return p.TargetId == *id; });
    if (it == pushes_.rend())
        return "no push was made under the target id " + std::to_string(*id);
    if (from && !SameAlias(it->Alias, *from))
        return "the push under the target id " + std::to_string(*id) + " went to " + it->Alias + ", not to " + *from;
    return {};
}

} // namespace zv
