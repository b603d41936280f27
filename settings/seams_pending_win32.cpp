// Stand-ins until the shortcut and report files join this build; each says so when used.
#include "settings/seams_pending_win32.h"

#include <stdexcept>

#include "forms/dialogs.h"

namespace zv {

namespace {
constexpr const char* NotYet = "This command is not available in this build.";
}

std::string CreateShortcut(HWND, const std::string&, const std::string&, const std::string&, int, const std::string&,
                           int, bool, IShellLinkA**) {
    throw std::runtime_error(NotYet);
}

void PrintTaskListReport(HWND owner, const ZVTaskList&) {
    forms::MessageBox(NotYet, "Print", MB_ICONINFORMATION, owner);
}
void PrintTaskStepsReport(HWND owner, const ZVTask&) {
    forms::MessageBox(NotYet, "Print", MB_ICONINFORMATION, owner);
}
void PrintTaskPropertiesReport(HWND owner, const ZVTask&) {
    forms::MessageBox(NotYet, "Print", MB_ICONINFORMATION, owner);
}

} // namespace zv
