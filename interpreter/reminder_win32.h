#pragma once
// The reminder window of the REMINDER step: shows the reminder text and the task's launch
// time and date until the user snoozes it or turns it off.
#include "forms/controls_win32.h"

namespace zv {

class TfrmReminder : public forms::TForm {
public:
    explicit TfrmReminder(HWND owner);

    forms::TLabel& lblReminderTitle;
    forms::TLabel& lblRemindText;
    forms::TLabel& lblTimeLabel;
    forms::TLabel& lblTime;
    forms::TLabel& lblDateLabel;
    forms::TLabel& lblDate;
    forms::TEdit& edtHours;
    forms::TEdit& edtMinutes;
    forms::TButton& comAgain;
    forms::TButton& comOFF;

    // Signalled when the window closes; not owned.
    void SetCloseEvent(HANDLE event) { closeEvent_ = event; }

    void comAgainClick() { Close(); }
    void comOFFClick() { Close(); }
    void FormClose(forms::TCloseAction& action);

private:
    HANDLE closeEvent_ = nullptr;
};

} // namespace zv
