// Without COM no class can be created by name.
#include "basic/automation.h"

namespace zv::basic {

ObjectRef CreateAutomationObject(const std::string& progId) {
    throw BasicError(ErrCannotCreateObject, "ActiveX component can't create object: '" + progId + "'");
}

ObjectRef GetAutomationObject(const std::string& path, const std::string& progId) {
    throw BasicError(ErrCannotCreateObject,
                     "ActiveX component can't create object: '" + (progId.empty() ? path : progId) + "'");
}

} // namespace zv::basic
