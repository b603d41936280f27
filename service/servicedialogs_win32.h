#pragma once
// The service's dialogs for its enterprise side: a question with expandable details
// (TfrmDetailsMessage), the reason for refusing a pushed task (TfrmReason) and the progress of
// a self-update (TfrmRUStatus).
#include <windows.h>

#include <atomic>
#include <string>

#include "forms/controls_win32.h"
#include "forms/form_win32.h"

namespace zv {

class TfrmDetailsMessage final : public forms::TForm {
public:
    static constexpr int CollapsedHeight = 134;
    static constexpr int ExpandedHeight = 259;

    // A message longer than the window's place for it makes the window taller, so that all of it
    // shows above the buttons; with cancelFirst Cancel is the default button and has the focus.
    TfrmDetailsMessage(HWND owner, const std::string& caption, const std::string& message,
                       const std::string& details, bool cancelFirst = false);
    void comDetailsClick();
    bool Expanded() const { return expanded_; }

    forms::TLabel& lblMessageText;
    forms::TButton& comOK;
    forms::TButton& comCancel;
    forms::TButton& comDetails;
    forms::TMemo& memDetails;

private:
    void SetHeight(int height);
    // Makes room for the whole message: the height the window grows by.
    int FitMessage();
    bool expanded_ = false;
    int extra_ = 0;
};

class TfrmReason final : public forms::TForm {
public:
    explicit TfrmReason(HWND owner);
    forms::TComboBox& cboReason;
    forms::TButton& comOk;
};

class TfrmRUStatus final : public forms::TForm {
public:
    explicit TfrmRUStatus(HWND owner);
    // Asks before cancelling while the button reads "Cancel"; true to cancel.
    bool ConfirmCancel();
    void comCancelClick();
    void FormClose(forms::TCloseAction& action);
    void SetButtonCaption(bool finished);
    void DisableButton();
    // Read by the self-update thread.
    bool Cancelled() const { return cancel_.load(); }

    forms::TLabel& lblTitle;
    forms::TLabel& lblStep;
    forms::TLabel& lblStepDesc;
    forms::TProgressBar& prbProgress;
    forms::TLabel& lblProgress;
    forms::TButton& comCancel;

private:
    std::atomic<bool> cancel_{false};
};

} // namespace zv
