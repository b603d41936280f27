#pragma once
// One ICMP echo for the PING step: the request with the payload "0123456789", the wait for
// its reply up to a time limit, and the round-trip time. Failures travel as ETZVPingAction.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "inetkit/neterror.h"

namespace zv {

class ETZVPingAction : public std::runtime_error {
public:
    // Code 2: timed out; otherwise the kit's error code.
    ETZVPingAction(const std::string& message, int code) : std::runtime_error(message), Code(code), Text(message) {}
    int Code;
    std::string Text;
};

class TZVPingAction {
public:
    TZVPingAction() = default;
    // True after a reply (RoundTrip then holds the time); false when the action could not
    // be made ready. ETZVPingAction on a time-out or an error of the kit.
    bool Ping(const std::string& host, int timeoutMs);

    int32_t RoundTrip = 0;
    bool Replied = false;
    bool Ready = true;
    // The end of the run ends the wait for a reply.
    inet::WaitPolicy Wait;
    std::function<void(const std::string&)> OnTrail;

private:
    void Trail(const std::string& text) {
        if (OnTrail)
            OnTrail(text);
    }
};

} // namespace zv
