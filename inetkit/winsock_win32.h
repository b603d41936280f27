#pragma once
// WinSock 2, loaded once for the life of the process by the first socket or ping that needs it.
namespace zv::inet {

// Fails with a NetError (WSASYSNOTREADY) when WinSock 2 cannot be loaded.
void EnsureWinsock();

} // namespace zv::inet
