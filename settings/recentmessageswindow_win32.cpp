/*
 * Builds the recent-messages window: a header label over a read-only editor, plus a File menu and
 * a popup that offer the same clear, save, print and close actions. Texts go into lines_ through
 * AddRecentMessage. The editor is rewritten only while the window is visible; otherwise
 * linesWaiting_ marks it as behind, and OnShow writes it once. Closing hides the window instead of
 * destroying it. Saving and printing go through the replaceable PickSaveFile and PrintLines, and
 * their failures surface as std::runtime_error.
 */
#include "settings/recentmessageswindow_win32.h"

#include <commctrl.h>

#include <stdexcept>
#include <utility>

#include "base/datetime.h"
#include "base/fileio.h"
#include "settings/recentmessages.h"

namespace zv {

using forms::TPlace;

namespace {
// Height of the header strip; the editor starts at this y, and FormResize lays both out from it.
constexpr int HeaderHeight = 36;

forms::TFormStyle RecentStyle() {
    forms::TFormStyle style;
    style.className = "TfrmRecentMessages";
    style.caption = "Recent Status Messages";
    style.clientWidth = 420;
    style.clientHeight = 220;
    style.borderStyle = forms::TBorderStyle::SizeToolWindow;
    return style;
}

// The read-only editor would open its own editing menu: the window's menu opens instead.
LRESULT CALLBACK MemoProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    if (msg == WM_CONTEXTMENU) {
        auto* form = reinterpret_cast<TfrmRecentMessages*>(data);
        // lParam holds signed screen coordinates, so each word is cast through short to keep
        // negative positions.
        POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        // The point (-1, -1) means the menu was asked for from the keyboard; it then opens at the
        // editor's top-left corner, converted to screen coordinates.
        if (pt.x == -1 && pt.y == -1) {
            pt = {0, 0};
            ClientToScreen(hwnd, &pt);
        }
        form->popMessages.Popup(pt.x, pt.y, form->Handle());
        // Returning 0 without passing the message on keeps the editor's own menu closed.
        return 0;
    }
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}
} // namespace

TfrmRecentMessages::TfrmRecentMessages(HWND owner)
    : forms::TForm(owner, RecentStyle()),
      pnlHeader(Add<forms::TPanel>("pnlHeader", TPlace{0, 0, 420, HeaderHeight})),
      lblHeader(Add<forms::TLabel>("lblHeader", TPlace{6, 3, 408, 30, &pnlHeader},
                                   "This window contains the last fifty messages that were displayed in the Zentrova "
                                   "Configuration Manager's Status bar.",
                                   true)),
      memMessages(Add<forms::TMemo>("memMessages", TPlace{0, HeaderHeight, 420, 220 - HeaderHeight}, false,
                                    forms::TEdit::ReadOnly)) {
    forms::TMenuItem& file = mnuMain.Add("itmFile", "&File");
    file.Add("itmClear", "Clea&r", [this] { itmClearClick(); });
    file.Add("N1", "-");
    file.Add("itmSaveAs", "&Save As...", [this] { itmSaveAsClick(); });
    file.Add("itmPrint", "&Print", [this] { itmPrintClick(); });
    file.Add("N2", "-");
    file.Add("itmClose", "&Close", [this] { itmCloseClick(); });
    mnuMain.AttachTo(*this);
    popMessages.Add("popClear", "Clea&r", [this] { itmClearClick(); });
    popMessages.Add("popSaveAs", "&Save As...", [this] { itmSaveAsClick(); });
    popMessages.Add("popPrint", "&Print", [this] { itmPrintClick(); });
    popMessages.Add("popClose", "&Close", [this] { itmCloseClick(); });
    SetPopupMenu(&popMessages);
    // The form pointer travels as the subclass data under id 1; the destructor removes the
    // subclass with the same procedure and id.
    SetWindowSubclass(memMessages.Handle(), MemoProc, 1, reinterpret_cast<DWORD_PTR>(this));

    svdSaveAs.Filter = "Log Files|*.log|All files|*.*";
    svdSaveAs.DefaultExt = "log";
    svdSaveAs.OverwritePrompt = true;
    PickSaveFile = [this]() -> std::optional<std::string> {
        // Clearing the name before each run keeps the dialog from proposing the last file.
        svdSaveAs.FileName.clear();
        if (!svdSaveAs.Execute(Handle()))
            return std::nullopt;
        return svdSaveAs.FileName;
    };
    PrintLines = [](const std::string& title, const TStrings& lines) { return forms::PrintText(title, lines); };

    OnShow = [this] {
        // std::exchange reads and clears the flag in one step, so the lines are written only when
        // they were behind.
        if (std::exchange(linesWaiting_, false))
            memMessages.SetLines(lines_);
    };
    OnResize = [this] { FormResize(); };
    // Hiding keeps the form and its lines, so texts still collect while the window is closed.
    OnClose = [](forms::TCloseAction& action) { action = forms::TCloseAction::Hide; };
    FormResize();
}

TfrmRecentMessages::~TfrmRecentMessages() { RemoveWindowSubclass(memMessages.Handle(), MemoProc, 1); }

void TfrmRecentMessages::AddMessage(const std::string& text) { AddMessages({text}); }

void TfrmRecentMessages::AddMessages(const std::vector<std::string>& texts) {
    for (const std::string& text : texts)
        AddRecentMessage(lines_, text);
    // Every run's start and end brings a text: a hidden window's editor is written as it is shown
    // (rewriting its fifty lines at every pass of status texts took the main window 6-7 ms a pass,
    // up to 59, while a thousand runs started).
    if (Visible())
        memMessages.SetLines(lines_);
    else
        linesWaiting_ = true;
}

void TfrmRecentMessages::itmClearClick() {
    // MB_DEFBUTTON2 makes No the default, so pressing Enter does not clear the lines.
    if (forms::MessageBox("Clear all recent status messages?", "Clear Messages?",
                          MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, Handle()) != IDYES)
        return;
    lines_.clear();
    // The editor is written right away below, so no write stays pending.
    linesWaiting_ = false;
    memMessages.SetLines(lines_);
}

void TfrmRecentMessages::itmSaveAsClick() {
    const auto path = PickSaveFile();
    if (!path)
        return;
    // The lines are saved in the order held, newest first.
    if (!WriteFileReplacing(*path, JoinLines(lines_)))
        throw std::runtime_error("Cannot create file \"" + *path + "\".");
}

void TfrmRecentMessages::itmPrintClick() {
    const Status printed = PrintLines("Zentrova Status Messages (" + FormatDateTimeShort(Now()) + ")", lines_);
    if (!printed)
        throw std::runtime_error(printed.message());
}

void TfrmRecentMessages::itmCloseClick() { Hide(); }

void TfrmRecentMessages::FormResize() {
    const RECT bounds = WindowBounds();
    // The minimum width applies only in the normal state; for example, a window dragged to 300
    // pixels wide is set back to 375, and layout is skipped on that pass.
    if (bounds.right - bounds.left < RecentMessagesMinWidth && WindowState() == forms::TWindowState::Normal) {
        SetWindowBounds(bounds.left, bounds.top, RecentMessagesMinWidth, bounds.bottom - bounds.top);
        return;
    }
    RECT client{};
    GetClientRect(Handle(), &client);
    pnlHeader.SetBounds(0, 0, client.right, HeaderHeight);
    lblHeader.SetBounds(6, 3, client.right - 12, HeaderHeight - 6);
    // std::max keeps the editor's height at zero or more when the client area is shorter than the
    // header.
    memMessages.SetBounds(0, HeaderHeight, client.right, std::max<int>(client.bottom - HeaderHeight, 0));
}

} // namespace zv
