/*
 * Turns the kit's error codes into message texts and throws the NetError for time-outs and
 * interrupted waits. Codes without their own text fall back to a generic text that carries the
 * number.
 */
#include "inetkit/neterror.h"

namespace zv::inet {

std::string SocketErrorText(int code) {
    switch (code) {
    case errInterrupted: return "The operation was interrupted because the task is ending.";
    case 10013: return "Permission denied.";
    case 10022: return "Invalid argument.";
    case 10048: return "Address already in use.";
    case 10049: return "Cannot assign requested address.";
    case 10050: return "Network is down.";
    case 10051: return "Network is unreachable.";
    case 10053: return "Software caused connection abort.";
    case errConnReset: return "Connection reset by peer.";
    case 10057: return "Socket is not connected.";
    case errTimedOut: return "Connection timed out.";
    case errConnRefused: return "Connection refused.";
    case 10064: return "Host is down.";
    case 10065: return "No route to host.";
    case errHostNotFound: return "Host not found.";
    case 11002: return "Host not found (temporary failure).";
    case 11004: return "The host name has no address.";
    // For example, code 12345 gives "Socket error 12345.".
    default: return "Socket error " + std::to_string(code) + ".";
    }
}

void ThrowTimedOut(const std::string& what) {
    // what completes the sentence: "while reading" gives "Timed out while reading.".
    throw NetError("Timed out " + what + ".", errTimedOut);
}

void ThrowInterrupted() { throw NetError(SocketErrorText(errInterrupted), errInterrupted); }

} // namespace zv::inet
