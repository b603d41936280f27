#pragma once
// The recent status messages window: the last fifty texts of the main window's status bar,
// newest first, which the user can clear, save or print. Created once with the main window and
// only shown and hidden after that.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "forms/controls_win32.h"
#include "forms/dialogs_win32.h"
#include "forms/menu_win32.h"

namespace zv {

class TfrmRecentMessages : public forms::TForm {
public:
    explicit TfrmRecentMessages(HWND owner);
    ~TfrmRecentMessages() override;

    forms::TMainMenu mnuMain;
    forms::TPopupMenu popMessages;
    forms::TPanel& pnlHeader;
    forms::TLabel& lblHeader;
    forms::TMemo& memMessages;
    forms::TSaveDialog svdSaveAs;

    // The file to save to (the save dialog unless a test answers), and where the lines are
    // printed (the default printer unless a test records them).
    std::function<std::optional<std::string>()> PickSaveFile;
    std::function<Status(const std::string& title, const TStrings& lines)> PrintLines;

    void AddMessage(const std::string& text);
    // The texts in the order they came (the last on top), the editor written once (while the window
    // is hidden, as it is shown).
    void AddMessages(const std::vector<std::string>& texts);
    const TStrings& Messages() const { return lines_; }

    void itmClearClick();
    void itmSaveAsClick();
    void itmPrintClick();
    void itmCloseClick();
    void FormResize();

private:
    TStrings lines_;
    bool linesWaiting_ = false; // the editor lags the lines while the window is hidden
};

// The smallest width of the window, in pixels.
inline constexpr int RecentMessagesMinWidth = 375;

} // namespace zv
