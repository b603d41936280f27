/*
 * The service's own preference steps: reading or clearing the shut-down flag under the product
 * key, and handing status texts to the configuration manager's window, either sent with a
 * two-second limit or posted.
 */
#include "service/servicepreferences_win32.h"

#include "base/registry_win32.h"
#include "service/atoms_win32.h"
#include "taskmodel/preferences.h"
#include "taskmodel/zvmessages.h"

namespace zv {

namespace {
constexpr UINT StatusSendTimeoutMs = 2000;
} // namespace

// A product key that cannot be opened answers false, even when asked to clear. An absent value
// reads as false.
bool ShutdownRequested(bool clear) {
    TRegistry registry;
    if (!ZVPreferences::OpenProductKey(registry))
        return false;
    if (clear) {
        registry.WriteBool("ShutdownZentrova", false);
        return true;
    }
    return registry.ReadBool("ShutdownZentrova").value_or(false);
}

bool SendStatusText(const std::string& text) {
    return SendTextAtom(FindSettingsWindow(), ZVM_STATUSTEXT, text, StatusSendTimeoutMs);
}

void SendStatusMessage(const std::string& text) { PostTextAtom(FindSettingsWindow(), ZVM_STATUSTEXT, text); }

} // namespace zv
