#pragma once
// The log-on progress window: a turning clock and the status the task service reports,
// shown without waiting while the service logs on or registers the machine. Made once with
// the main window; shown and hidden.
#include <windows.h>

#include <array>

#include "forms/controls_win32.h"
#include "forms/form_win32.h"

namespace zv {

class TfrmLogonPending : public forms::TForm {
public:
    explicit TfrmLogonPending(HWND owner);

    void FormShow();
    void FormClose(forms::TCloseAction& action);
    void tmrImageChangerTimer();
    void comCancelClick();
    void ResetAnimation();
    void StartAnimation();
    void StopAnimation();
    // The service reported success or failure.
    void LogonFinished();

    std::array<forms::TImage*, 12> Frames{}; // imgTimer1 .. imgTimer12
    int FrameIndex = 0;
    forms::TLabel& lblStatusText;
    forms::TButton& comCancel;
    forms::TTimer tmrImageChanger{500};
};

// The one of the running program (null while there is none).
extern TfrmLogonPending* frmLogonPending;

} // namespace zv
