#pragma once
// The service's enterprise connection watchdog and the dial-up test before the start-up
// log-on. The watchdog pings the service's own connection every period and starts a
// reconnection when a ping goes unanswered.
#include <optional>
#include <string>

#include "base/datetime.h"
#include "base/textconv.h"

namespace zv {

inline constexpr int DefaultWatchdogPeriod = 180000; // milliseconds

namespace wdmsg {
inline constexpr const char* ConnectionLost = ") Connection with server lost... trying to reestablish connection.";
inline constexpr const char* NotLoggingOnBefore = "Zentrova Launcher not logging on because the connection ";
inline constexpr const char* NotLoggingOnAfter = " has not been established.";
} // namespace wdmsg

// The flags the main window shares with its enterprise side.
struct ConnectionState {
    bool Connected = false;
    bool PingAnswered = false;
    bool ReconnectPending = false;
};

// What the watchdog reads of the stored enterprise log-on settings.
struct WatchedLogonSettings {
    bool AttemptLogon = false;
    bool DialUp = false;
    std::string RasName;
};

// The enterprise side and the system, as the watchdog uses them.
class EnterpriseLink {
public:
    virtual ~EnterpriseLink() = default;
    // Reads the stored log-on settings; false when they cannot be read.
    virtual bool GetLogonPreferences(WatchedLogonSettings& out) = 0;
    // Logs on with the settings last read.
    virtual bool AttemptConnect(bool answerYes, bool useRegistration) = 0;
    // Whether a reconnection with the settings last read is due at this tick (a refused log-on
    // is tried again at growing intervals).
    virtual bool ReconnectDue() { return true; }
    virtual void SendPingMyself() = 0;
    virtual void SendStatusText(const std::string& text) = 0;
    virtual void Log(const std::string& text, int level) = 0;
    // Entry names of the active dial-up connections (empty without the dial-up library).
    virtual TStrings GetRASConnections() = 0;
    virtual TDateTime Now() = 0;
};

// The period from the stored "Watchdog" value; absent means the default (which the caller
// then stores). 0 stops the watchdog.
int WatchdogPeriod(std::optional<int> stored);

// One watchdog tick.
void WatchdogTick(ConnectionState& state, EnterpriseLink& link);

// Whether the start-up log-on may run as far as the dial-up connection goes.
bool IsRASConnected(EnterpriseLink& link);

} // namespace zv
