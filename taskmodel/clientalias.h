#pragma once
// The name a machine logs on to the enterprise server under (its alias). Every message the server
// relays carries its sender's alias in the 32-character client field of its header, and that
// field is all a receiver has to tell who sent it; so an alias must fill the field exactly: no
// longer than it, no blank at either end (the field is padded with blanks), no control character,
// and not the server's own name, which marks the messages the server sends itself.
#include <cstddef>
#include <string>
#include <string_view>

namespace zv {

// The client field of the wire header, and the longest alias therefore.
inline constexpr std::size_t ClientFieldWidth = 32;
// The name the server writes in the client field of the messages it sends itself, and to which
// requests are addressed.
inline constexpr const char* EnterpriseServerName = "entserv";

// Why a name cannot be logged on under ("it begins or ends with a blank"); empty when it can. The
// empty name is no alias either, but callers treat it as "not set up" and never ask.
std::string ClientNameProblem(std::string_view name);

// Two aliases that differ only in the case of their letters or in blanks are one name to the
// people who read them: the key under which the server keeps an alias apart from the others.
std::string AliasKey(std::string_view name);

// The name as a message or a log line can show it: control characters as '?'.
std::string PrintableName(std::string_view name);

} // namespace zv
