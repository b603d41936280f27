// The native build offers no ICMP echo: its tests never send one.
#include "inetkit/icmp.h"

namespace zv::inet {

std::optional<EchoReply> SendEcho(const std::string&, const std::string&, uint32_t, const WaitPolicy&) {
    throw NetError("ICMP echo is not available on this platform.", errNotAvailable);
}

} // namespace zv::inet
