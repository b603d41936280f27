/*
 * The connection information window and its helpers. The constructor lays out title and value rows
 * and sets replaceable hooks for the machine ID and the clock; the connection state comes from the
 * function passed in. On show, RefreshInfo fills every value from the stored logon preferences and
 * the current state. It starts the one-second elapsed timer only while connected. Closing stops
 * the timer and only hides the window, so the same instance can be shown again.
 */
#include "settings/clientstats_win32.h"

#include <commctrl.h>

#include "forms/formstyle_win32.h"
#include "settings/reportprinter_win32.h"
#include "taskmodel/clientinfo.h"

namespace zv {

TfrmClientStats* frmClientStats = nullptr;

namespace {

using forms::TPlace;

// Titles sit in a column at x 10 and values at x 126. Title row i is at y 14 + 24*i, so the fifth
// title (i = 4) lands at 110, level with lblElapsed.
constexpr int TitleLeft = 10, TitleWidth = 112, ValueLeft = 126, ValueWidth = 264;

// Ctrl+C in the ID field copies the whole ID, selected or not.
LRESULT CALLBACK ClientIDProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    // A negative GetKeyState means Ctrl is held when the key is released. data is the form pointer
    // passed to SetWindowSubclass. Every message still goes on to the default edit handling.
    if (msg == WM_KEYUP)
        reinterpret_cast<TfrmClientStats*>(data)->txtClientIDKeyUp(static_cast<WORD>(wParam),
                                                                   GetKeyState(VK_CONTROL) < 0);
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

void CopyToClipboard(HWND owner, const std::string& text) {
    if (!OpenClipboard(owner))
        return;
    EmptyClipboard();
    // The buffer includes the terminating zero that CF_TEXT needs. Once SetClipboardData succeeds
    // the system owns the memory, so it is freed only when locking or the hand-over fails.
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
        if (void* p = GlobalLock(memory)) {
            memcpy(p, text.c_str(), text.size() + 1);
            GlobalUnlock(memory);
            if (!SetClipboardData(CF_TEXT, memory))
                GlobalFree(memory);
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

} // namespace

TfrmClientStats::TfrmClientStats(HWND owner, std::function<ConnectionState()> state, ProductValues& values)
    : forms::TForm(owner, FixedFormStyle("TfrmClientStats", "Server Connection Information", 400, 178,
                                         forms::TBorderStyle::Dialog, forms::TFormPosition::ScreenCenter)),
      txtClientID(Add<forms::TEdit>("txtClientID", TPlace{ValueLeft, 12, ValueWidth, 18})),
      lblUsername(Add<forms::TLabel>("lblUsername", TPlace{ValueLeft, 38, ValueWidth, 16}, "N/A")),
      lblServer(Add<forms::TLabel>("lblServer", TPlace{ValueLeft, 62, ValueWidth, 16}, "N/A")),
      lblLoggedOn(Add<forms::TLabel>("lblLoggedOn", TPlace{ValueLeft, 86, ValueWidth, 16}, "N/A")),
      lblElapsed(Add<forms::TLabel>("lblElapsed", TPlace{ValueLeft, 110, ValueWidth, 16}, "N/A")),
      comCancel(Add<forms::TButton>("comCancel", TPlace{315, 143, 75, 25}, "Close")), state_(std::move(state)),
      values_(values) {
    const char* titles[] = {"This Machine ID:", "User name:", "Server:", "Logged On Since:", "Elapsed Time:"};
    for (int i = 0; i < 5; ++i)
        Add<forms::TLabel>("lblTitle" + std::to_string(i + 1), TPlace{TitleLeft, 14 + 24 * i, TitleWidth, 16},
                           titles[i]);
    // Read-only and without a border, so that the ID can be selected and copied.
    txtClientID.SetReadOnly(true);
    SetWindowLongA(txtClientID.Handle(), GWL_EXSTYLE,
                   GetWindowLongA(txtClientID.Handle(), GWL_EXSTYLE) & ~WS_EX_CLIENTEDGE);
    SetWindowLongA(txtClientID.Handle(), GWL_STYLE, GetWindowLongA(txtClientID.Handle(), GWL_STYLE) & ~WS_BORDER);
    // Style bits changed with SetWindowLong reach the drawn frame only after SWP_FRAMECHANGED.
    SetWindowPos(txtClientID.Handle(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    SetWindowSubclass(txtClientID.Handle(), ClientIDProc, 1, reinterpret_cast<DWORD_PTR>(this));
    // With no prefix, an ampersand in a user or server name shows as typed. Long values end in an
    // ellipsis instead of being cut off.
    for (forms::TLabel* value : {&lblUsername, &lblServer, &lblLoggedOn, &lblElapsed})
        SetWindowLongA(value->Handle(), GWL_STYLE,
                       GetWindowLongA(value->Handle(), GWL_STYLE) | SS_NOPREFIX | SS_ENDELLIPSIS);
    SetDefaultButton(&comCancel);
    SetCancelButton(&comCancel);
    ReadClientID = [] {
        TZVClientInfo info;
        return info.Valid ? info.ID : std::string();
    };
    Clock = [] { return Now(); };
    comCancel.OnClick = [this] { comCancelClick(); };
    tmrElapsed.OnTimer = [this] { tmrElapsedTimer(); };
    OnShow = [this] { FormShow(); };
    OnClose = [this](forms::TCloseAction& action) { FormClose(action); };
}

void TfrmClientStats::FormShow() {
    RefreshInfo();
}

void TfrmClientStats::RefreshInfo() {
    // Each field is reset to N/A first, so values from an earlier showing do not remain when the
    // ID, the preferences or the connection are missing now.
    txtClientID.SetText("N/A");
    const std::string id = ReadClientID ? ReadClientID() : std::string();
    if (!id.empty())
        txtClientID.SetText(id);
    LogonPrefsStruct stored;
    if (GetLogonPreferences(values_, stored)) {
        lblUsername.SetText(stored.UserName);
        lblServer.SetText(stored.Server);
    } else {
        lblUsername.SetText("N/A");
        lblServer.SetText("N/A");
    }
    // Without a state function, the default state shows Not connected and the timer stays off.
    const ConnectionState state = state_ ? state_() : ConnectionState{};
    if (state.Connected) {
        lblLoggedOn.SetText(SystemDateTimeText(state.ConnectTime));
        tmrElapsed.SetEnabled(true);
    } else {
        lblLoggedOn.SetText("Not connected");
        tmrElapsed.SetEnabled(false);
    }
}

void TfrmClientStats::tmrElapsedTimer() {
    // Each tick asks the state function afresh. With none, the start is 0 and the elapsed text
    // counts from that.
    lblElapsed.SetText(ElapsedText(state_ ? state_().ConnectTime : 0, Clock()));
}

void TfrmClientStats::txtClientIDKeyUp(WORD key, bool ctrl) {
    if (key == 'C' && ctrl)
        CopyToClipboard(Handle(), txtClientID.Text());
}

void TfrmClientStats::comCancelClick() {
    Close();
}

void TfrmClientStats::FormClose(forms::TCloseAction& action) {
    tmrElapsed.SetEnabled(false);
    // Hiding instead of freeing keeps this one instance for the next showing. OnClosed runs after
    // the timer has stopped.
    action = forms::TCloseAction::Hide;
    if (OnClosed)
        OnClosed();
}

} // namespace zv
