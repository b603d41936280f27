#pragma once
// One ICMP echo request and its reply (the ICMP helper functions of Windows). The host name
// is resolved first: a name that does not resolve fails with errHostNotFound.
#include <cstdint>
#include <optional>
#include <string>

#include "inetkit/neterror.h"

namespace zv::inet {

struct EchoReply {
    uint32_t RoundTripMs = 0;
    std::string Source;   // the replying address
    std::string Data;     // the payload that came back
    uint8_t Type = 0;     // ICMP message type of the reply (0 echo reply)
    uint8_t Code = 0;
    bool ChecksumOk = true;
};

// Sends the payload to the host and waits up to timeoutMs (in slices, asking the policy's
// KeepGoing); no value when no reply came in time. NetError for a name that does not
// resolve or a request that cannot be sent.
std::optional<EchoReply> SendEcho(const std::string& host, const std::string& payload, uint32_t timeoutMs,
                                  const WaitPolicy& wait);

} // namespace zv::inet
