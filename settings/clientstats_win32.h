#pragma once
// The connection information window: this machine's ID, the saved user and server, and
// since when and for how long the task service has been logged on. Made once with the main
// window; shown and hidden.
#include <windows.h>

#include <functional>
#include <string>

#include "base/datetime.h"
#include "forms/controls_win32.h"
#include "forms/form_win32.h"
#include "settings/enterpriselogon.h"

namespace zv {

class TfrmClientStats : public forms::TForm {
public:
    // The connection state as the main window knows it.
    struct ConnectionState {
        bool Connected = false;
        TDateTime ConnectTime = 0;
    };
    TfrmClientStats(HWND owner, std::function<ConnectionState()> state, ProductValues& values);

    void FormShow();
    void FormClose(forms::TCloseAction& action);
    void RefreshInfo();
    void tmrElapsedTimer();
    void txtClientIDKeyUp(WORD key, bool ctrl);
    void comCancelClick();

    forms::TEdit& txtClientID;
    forms::TLabel& lblUsername;
    forms::TLabel& lblServer;
    forms::TLabel& lblLoggedOn;
    forms::TLabel& lblElapsed;
    forms::TButton& comCancel;
    forms::TTimer tmrElapsed{1000};

    // The machine's ID, empty when it has none (the client identity unless a test says).
    std::function<std::string()> ReadClientID;
    std::function<TDateTime()> Clock;
    // Runs when the window closes (the main window enables its menu command again).
    std::function<void()> OnClosed;

private:
    std::function<ConnectionState()> state_;
    ProductValues& values_;
};

extern TfrmClientStats* frmClientStats;

} // namespace zv
