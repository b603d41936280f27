/*
 * Sends one echo through the internet kit and records whether a reply came and how long it took;
 * kit errors leave as ETZVPingAction with their code.
 */
#include "interpreter/pingaction.h"

#include "inetkit/icmp.h"

namespace zv {

bool TZVPingAction::Ping(const std::string& host, int timeoutMs) {
    if (!Ready)
        return false;
    // Cleared first, so a failed or timed-out ping keeps no earlier reply's values.
    RoundTrip = 0;
    Replied = false;
    const std::string payload = "0123456789";
    try {
        Trail("sending " + std::to_string(payload.size()) + " bytes to " + host + "...");
        // A limit of zero or below becomes 1 ms.
        const auto reply = inet::SendEcho(host, payload, static_cast<uint32_t>(timeoutMs > 0 ? timeoutMs : 1), Wait);
        if (!reply)
            throw ETZVPingAction("Ping request to " + host + " timed out.", 2);
        Trail(std::to_string(reply->Data.size()) + " bytes received (" + reply->Data + ") from: " + reply->Source);
        Trail("Type:" + std::to_string(reply->Type) + " Subtype: " + std::to_string(reply->Code) +
              "Chksm:" + (reply->ChecksumOk ? "ok" : "false"));
        Replied = true;
        RoundTrip = static_cast<int32_t>(reply->RoundTripMs);
        return true;
    } catch (const inet::NetError& e) {
        throw ETZVPingAction(e.what(), e.Code);
    }
}

} // namespace zv
