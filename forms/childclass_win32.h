#pragma once
// Window classes of the controls the forms draw themselves (panels, splitters).
#include <windows.h>

namespace zv::forms {

// Window classes of our own controls, registered on first use; answers the name.
const char* RegisterChildClass(const char* name, WNDPROC proc, LPCSTR cursor);

} // namespace zv::forms
