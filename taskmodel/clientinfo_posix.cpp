#include "taskmodel/clientinfo.h"

namespace zv {

// The native build has no machine registry: no identity.
TZVClientInfo::TZVClientInfo() {}
std::string TZVClientInfo::GetClientID() { return {}; }
std::string TZVClientInfo::MakeFallbackID() { return std::string(12, '0'); }

} // namespace zv
