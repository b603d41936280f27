// The do-nothing parts of the main window, until the enterprise link, the tray icon and
// service windows, and the event triggers replace them; and the stand-in run operation.
#include "service/hostparts.h"

#include "service/atoms_win32.h"
#include "service/servicepreferences_win32.h"
#include "taskmodel/logger.h"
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

class NullEnterpriseSide final : public EnterpriseSide {};
class NullShellSide final : public ShellSide {};

class NullEventTriggerSide final : public EventTriggerSide {
public:
    bool Active() const override { return active_; }
    void SetActive(bool on) override { active_ = on; }

private:
    bool active_ = false;
};

} // namespace

std::unique_ptr<EnterpriseSide> MakeEnterpriseSide() { return std::make_unique<NullEnterpriseSide>(); }
std::unique_ptr<ShellSide> MakeShellSide() { return std::make_unique<NullShellSide>(); }
std::unique_ptr<EventTriggerSide> MakeEventTriggerSide() { return std::make_unique<NullEventTriggerSide>(); }

} // namespace zv
