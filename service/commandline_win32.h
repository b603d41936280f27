#pragma once
// The service's command line, enterprise watchdog timer and dial-up connection list on the
// real system: the Client registry key, the shared block, the dial-up library.
#include <windows.h>

#include <string>

#include "forms/form_win32.h"
#include "base/registrypaths.h"
#include "service/commandline.h"
#include "service/watchdog.h"

namespace zv {


// Stores the command line's log-on settings under the Client key; false on a registry error
// (the remaining values are then not written).
bool StoreCommandLineSettings(const CommandLineSettings& settings);

// The whole command-line road: parse, store, hand the registration record to the shared block
// (when mapView is set) and log on with registration through the link. True when the command
// line held " /r" (the start-up log-on is then skipped).
bool GetCommandLineParams(const std::string& commandLine, void* mapView, EnterpriseLink* link);

// The watchdog period from the Client key; writes the default when the value is absent.
int GetWatchdogPrefs();

// Entry names of the active dial-up connections; empty without the dial-up library.
TStrings GetRASConnections();

// The watchdog timer of the main window (tmrCheckReg).
class TWatchdogTimer {
public:
    TWatchdogTimer(ConnectionState& state, EnterpriseLink& link);
    // Period in ms; 0 stops the timer.
    void SetPeriod(int ms);
    forms::TTimer tmrCheckReg;

private:
    ConnectionState& state_;
    EnterpriseLink& link_;
};

} // namespace zv
