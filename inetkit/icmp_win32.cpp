// ICMP echo through the ICMP helper functions: the request is sent with an event and the
// wait for it goes in slices, so that the end of the run is noticed.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <icmpapi.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "base/handles_win32.h"
#include "inetkit/icmp.h"
#include "inetkit/winsock_win32.h"

namespace zv::inet {
namespace {

// Lets UniqueResource own a handle from IcmpCreateFile and release it with IcmpCloseHandle, so
// each early return or throw below still closes it.
struct IcmpHandleTraits {
    using Type = HANDLE;
    static Type Invalid() { return INVALID_HANDLE_VALUE; }
    // Both INVALID_HANDLE_VALUE and null count as no handle, so the check after IcmpCreateFile
    // fails on either.
    static bool IsValid(Type h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
    static void Close(Type h) { IcmpCloseHandle(h); }
};
using UniqueIcmpHandle = UniqueResource<IcmpHandleTraits>;

// Asks only for IPv4 results, since IcmpSendEcho2 takes the address as one 32-bit value. The first
// result is used, and an empty name fails without a lookup.
IN_ADDR Resolve(const std::string& host) {
    EnsureWinsock();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        throw NetError(SocketErrorText(errHostNotFound), errHostNotFound);
    const IN_ADDR address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return address;
}

std::string AddressText(ULONG address) {
    IN_ADDR a;
    a.S_un.S_addr = address;
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

} // namespace

std::optional<EchoReply> SendEcho(const std::string& host, const std::string& payload, uint32_t timeoutMs,
                                  const WaitPolicy& wait) {
    // The name is resolved before any handle is opened, so an unknown host costs no ICMP or event
    // handle.
    const IN_ADDR address = Resolve(host);
    UniqueIcmpHandle icmp(IcmpCreateFile());
    if (!icmp)
        throw NetError("The ICMP service could not be opened.", static_cast<int>(GetLastError()));
    UniqueHandle done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!done)
        throw NetError("The ICMP service could not be opened.", static_cast<int>(GetLastError()));
    // Room for one reply record followed by the echoed payload, with spare bytes. The helper
    // writes its reply here.
    std::vector<char> replies(sizeof(ICMP_ECHO_REPLY) + payload.size() + 8 + 64);
    const DWORD sent = IcmpSendEcho2(icmp.get(), done.get(), nullptr, nullptr, address.S_un.S_addr,
                                     const_cast<char*>(payload.data()), static_cast<WORD>(payload.size()), nullptr,
                                     replies.data(), static_cast<DWORD>(replies.size()), timeoutMs);
    DWORD count = sent;
    // With an event given, the helper returns 0 and ERROR_IO_PENDING at once, and the reply
    // arrives later.
    if (sent == 0) {
        const DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING) {
            // A time-out reported straight away means no reply, not an error.
            if (error == IP_REQ_TIMED_OUT || error == ERROR_TIMEOUT)
                return std::nullopt;
            throw NetError("The echo request could not be sent (error " + std::to_string(error) + ").",
                           static_cast<int>(error));
        }
        // The reply or the helper's own time-out sets the event; a little more than the
        // time-out is allowed for the helper to answer.
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            // With timeoutMs 1000, the policy is asked about every 50 ms, and the loop gives up by
            // itself after 3000 ms.
            if (WaitForSingleObject(done.get(), 50) == WAIT_OBJECT_0)
                break;
            if (!wait.Continue())
                ThrowInterrupted();
            if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs + 2000))
                return std::nullopt;
        }
        // The buffer is complete only once the event is set. IcmpParseReplies then gives the
        // number of replies in it.
        count = IcmpParseReplies(replies.data(), static_cast<DWORD>(replies.size()));
    }
    if (count == 0)
        return std::nullopt;
    const auto* reply = reinterpret_cast<const ICMP_ECHO_REPLY*>(replies.data());
    // A reply with any other status, such as an unreachable destination, counts as no reply.
    if (reply->Status != IP_SUCCESS)
        return std::nullopt;
    EchoReply out;
    out.RoundTripMs = reply->RoundTripTime;
    out.Source = AddressText(reply->Address);
    if (reply->Data && reply->DataSize > 0)
        out.Data.assign(static_cast<const char*>(reply->Data), reply->DataSize);
    out.Type = 0;
    out.ChecksumOk = true;
    return out;
}

} // namespace zv::inet
