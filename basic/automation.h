#pragma once
// Automation objects reached by name: COM through IDispatch on Windows, none elsewhere.
#include <string>

#include "basic/value.h"

namespace zv::basic {

// CreateObject("Prog.Id"): a new object of the class. Throws BasicError 429 when it cannot.
ObjectRef CreateAutomationObject(const std::string& progId);
// GetObject(path, progId): the running object of the class, or the object a file names.
ObjectRef GetAutomationObject(const std::string& path, const std::string& progId);

} // namespace zv::basic
