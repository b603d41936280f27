// The enterprise side's message handling shared by every form of it, and the side a program gets
// when it registers none (the task service registers its enterprise link at start; test programs
// of the main window run with this one).
#include "service/hostparts_win32.h"

#include "service/atoms_win32.h"
#include "service/commandline_win32.h"
#include "taskmodel/zvmessages.h"

namespace zv {

bool EnterpriseSide::HandleMessage(MSG& msg) {
    // Without an enterprise link the atoms that these messages carry are still deleted.
    switch (msg.message) {
    case ZVM_REMOTEUPDATE:
    case ZVM_STARTDEPLOY: TakeAtomText(static_cast<ATOM>(msg.lParam)); break;
    case ZVM_TRANSFERCOMPLETE: TakeAtomText(static_cast<ATOM>(msg.wParam)); break;
    default: break;
    }
    return false;
}

namespace {

// Reads the watchdog period and stores the command line's log-on settings; without an
// enterprise client there is no shared block to hand them to and nobody to log on.
class NullEnterpriseSide final : public EnterpriseSide {
public:
    void GetWatchdogPrefs() override { (void)zv::GetWatchdogPrefs(); }
    bool GetCommandLineParams() override { return zv::GetCommandLineParams(GetCommandLineA(), nullptr, nullptr); }
};

} // namespace

namespace {
std::unique_ptr<EnterpriseSide> (*g_makeEnterpriseSide)() = nullptr;
} // namespace

void UseEnterpriseSide(std::unique_ptr<EnterpriseSide> (*make)()) { g_makeEnterpriseSide = make; }

std::unique_ptr<EnterpriseSide> MakeEnterpriseSide() {
    if (g_makeEnterpriseSide)
        return g_makeEnterpriseSide();
    return std::make_unique<NullEnterpriseSide>();
}

} // namespace zv
