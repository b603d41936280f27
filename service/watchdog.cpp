/*
 * Implements the watchdog tick and the dial-up check against EnterpriseLink, so the logic only
 * reads and sets ConnectionState flags and calls the link.
 */
#include "service/watchdog.h"

#include <algorithm>

#include "taskmodel/logger.h"

namespace zv {

// A negative stored value becomes 0, which stops the watchdog; for example, -5 gives 0.
int WatchdogPeriod(std::optional<int> stored) { return stored ? std::max(*stored, 0) : DefaultWatchdogPeriod; }

void WatchdogTick(ConnectionState& state, EnterpriseLink& link) {
    if (!state.Connected && !state.ReconnectPending)
        return;
    // Each answered ping clears the flag and sends the next one. A tick that still finds the flag
    // false starts the reconnection.
    if (state.PingAnswered) {
        if (state.Connected)
            link.SendPingMyself();
        state.PingAnswered = false;
        return;
    }
    WatchedLogonSettings settings;
    if (!link.GetLogonPreferences(settings) || !settings.AttemptLogon || !link.ReconnectDue())
        return;
    state.ReconnectPending = true;
    link.SendStatusText("(" + FormatDateTimeShort(link.Now()) + wdmsg::ConnectionLost);
    link.AttemptConnect(false, false);
}

bool IsRASConnected(EnterpriseLink& link) {
    WatchedLogonSettings settings;
    // Unreadable settings or no dial-up setting let the log-on run.
    if (!link.GetLogonPreferences(settings) || !settings.DialUp)
        return true;
    const TStrings active = link.GetRASConnections();
    if (std::find(active.begin(), active.end(), settings.RasName) != active.end())
        return true;
    const std::string text = wdmsg::NotLoggingOnBefore + settings.RasName + wdmsg::NotLoggingOnAfter;
    link.Log(text, llNotice);
    link.SendStatusText(text);
    return false;
}

} // namespace zv
