#pragma once
// The Net-Update dialog: where the task service takes the new version from (the maker's
// server or an install file on the network), whether it shows its progress and what it does
// when a restart is needed. The choice of source is kept for the next time.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "forms/controls_win32.h"
#include "forms/form_win32.h"
#include "settings/enterpriselogon.h"

namespace zv {

// The maker's update server, the source of the first choice.
inline constexpr const char* UpdateFtpServer = "ftp.velisk.example";

class TfrmRemoteUpdateParams : public forms::TForm {
public:
    // options: filled on OK; values: where the last choice is kept (the registry unless a test
    // gives its own).
    TfrmRemoteUpdateParams(HWND owner, RemoteUpdateOptionsStruct* options, ProductValues* values = nullptr);

    void FormCreate();
    void FormClose(forms::TCloseAction& action);
    void rdoFTPServerClick();
    void rdoNetworkClick();
    void comDirBrowseClick();
    void comOKClick();

    RemoteUpdateOptionsStruct* UpdateOptions;
    forms::TRadioButton& rdoFTPServer;
    forms::TEdit& edtFTPServer; // hidden
    forms::TRadioButton& rdoNetwork;
    forms::TEdit& edtNetwork;
    forms::TButton& comDirBrowse;
    forms::TCheckBox& chkShowProgress;
    forms::TRadioGroup& rdgIfReboot;
    forms::TButton& comOK;
    forms::TButton& comCancel;
    // The install file chosen in the file dialog from a starting folder; empty when cancelled.
    std::function<std::optional<std::string>(const std::string& initialDir)> PickInstallFile;

private:
    ProductValues* values_;
};

} // namespace zv
