#pragma once
// The UI test driver: lets a test program use windows the way a person would, in its own
// process or in another one. Forms are found by class and caption, controls by the name the
// window layer gives them; input goes in as window messages through the target's own queue.
// Call it from a thread other than the one whose modal loop is running.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "base/textconv.h"

namespace zv::uidriver {

// How long a wait for a window, a control or a state allows: under a load of 30, Wine has taken
// more than ten seconds to show a window. A wait that holds returns at once.
constexpr DWORD DefaultTimeoutMs = 20000;

// A visible top-level window of that class and caption (an empty text matches any),
// waited for up to timeoutMs. Null when none appeared.
HWND FindForm(const std::string& className, const std::string& caption, DWORD timeoutMs = DefaultTimeoutMs);
// Waits until the window is gone or hidden; false on time-out.
bool WaitUntilClosed(HWND window, DWORD timeoutMs = DefaultTimeoutMs);
// A control of the form by its name (radio-group buttons as "name.index").
HWND FindControl(HWND form, const std::string& name, DWORD timeoutMs = DefaultTimeoutMs);
// The window that has the keyboard focus in the form's thread.
HWND FocusedWindow(HWND form);

// Waits until check() holds, polling; false on time-out.
template <typename Check> bool WaitUntil(Check check, DWORD timeoutMs = DefaultTimeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (check())
            return true;
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(20);
    }
}

// Waits until the thread of the window has taken from its queue every message posted to it
// before this call (the clicks and keys below are posted), and so has handled them or entered a
// loop of its own in handling one (a message box): a marker posted after them is seen by a hook
// on that thread, also in another process. A check that an action changed nothing comes after
// this. False on time-out; never call it on the window's own thread.
bool WaitUntilHandled(HWND window, DWORD timeoutMs = DefaultTimeoutMs);
// Waits until the window and its children are drawn: their thread has handled what was posted to
// it, has painted what was left to paint, and no update region is left.
bool WaitUntilDrawn(HWND window, DWORD timeoutMs = DefaultTimeoutMs);

// Mouse: a left click in the middle of a control (buttons, check boxes, radio buttons,
// labels), at a client point, or a double click.
void Click(HWND control);
void ClickAt(HWND window, int x, int y, WPARAM keys = 0);
void DoubleClickAt(HWND window, int x, int y);
// Keys: a virtual key pressed and released in the window with the focus (Enter, Esc, Tab)
// or in the given window. Characters typed one by one.
void PressKey(HWND form, UINT vk);
void PressKeyIn(HWND window, UINT vk);
void TypeText(HWND control, const std::string& text);

std::string GetText(HWND window);
void SetText(HWND window, const std::string& text);
bool IsChecked(HWND button);
bool IsEnabled(HWND window);
bool IsVisible(HWND window);
// Edit boxes: the character shown in place of each typed one (0: shown in clear).
char PasswordChar(HWND edit);
// Status bars: the text of one part (panel), also of another program's bar.
std::string StatusBarText(HWND bar, int part);

// List views.
int ListViewCount(HWND list);
int ListViewColumnCount(HWND list);
std::vector<TStrings> ListViewRows(HWND list);            // caption and sub-items of each row
std::string ListViewText(HWND list, int row, int column); // one cell, as ListViewRows reads it
std::vector<int> ListViewSelected(HWND list);
bool ListViewChecked(HWND list, int index);
// A click on a row (with Ctrl held: adds to the selection) and on a column header.
void ClickListViewItem(HWND list, int index, bool ctrl = false);
void DoubleClickListViewItem(HWND list, int index);
// A person's right click on a row (RightClickAt, on its text); false as RightClickAt answers.
bool RightClickListViewItem(HWND list, int index);
void ClickListViewColumn(HWND list, int column);

// Tree views: clicks the item at that caption path, parents first ("Flow Control|Loop"),
// expanding the parents on the way; false when the path names no item.
bool ClickTreeItem(HWND tree, const std::string& path);
// The caption of the selected item; empty when none is selected.
std::string TreeSelectedText(HWND tree);

// Chooses the item of that text in a combo box as a person would from its list (the form is
// told of the change); false when the list has no such item.
bool SelectComboItem(HWND combo, const std::string& item);
// Clicks the tab at that place (among the tabs shown) of a tab control.
void ClickTab(HWND tabs, int index);

// Picks a menu item of the form's main menu by its caption path, e.g. "File|Exit"
// (ampersands and shortcut texts are ignored). False when there is no such enabled item.
// A form of another process is served with the keyboard: every part of the path must then
// carry its mnemonic ("&File|E&xit"), and whether the item exists is not known here.
bool PickMenuItem(HWND form, const std::string& path);

// Brings the window (a top-level one) to the front, as a person's click on it would, and waits
// until it is the foreground window; false after the time-out. A menu opened while another
// window holds the foreground (a program the test started, say) closes as soon as it arrives.
bool BringToForeground(HWND window, DWORD timeoutMs = DefaultTimeoutMs);
// Opens the control's pop-up menu as a right click at that point of the screen does
// (WM_CONTEXTMENU to its top-level window), once that window is in front; false when it could
// not be brought to the front.
bool OpenContextMenu(HWND control, int screenX, int screenY);

// A right click as a person's mouse makes it at that client point of the window: the pointer
// goes there and the right button is pressed and let go (real input, which the system gives to
// whatever window lies under the point, frame and title bar included, as it would a person's
// click), once the window's top-level window is in front. The point may lie outside the client
// area (negative for the title bar; a minimised window's icon is clicked where it lies). False
// when that window could not be brought to the front or another window stays at the point.
bool RightClickAt(HWND window, int x, int y);
// A person's left click at that point of the screen, given to whatever window lies there then.
bool ClickAtScreen(POINT at);
// The real input that moves the pointer to that point of the screen, to send in one SendInput
// with other input that must come after it in that order.
INPUT PointerMoveTo(POINT at);
// The window of the pop-up menu open on the screen, of any program; null while none is open.
HWND OpenPopupMenu();

// Chooses an item of an open pop-up menu (a context or tray menu) by its place among the
// items shown, separators not counted, with the keyboard as a person would. owner is the
// window that opened the menu. False when no pop-up menu appeared.
bool ChoosePopupMenuItem(HWND owner, int position, DWORD timeoutMs = DefaultTimeoutMs);

// The visible top-level windows, front first.
std::vector<HWND> VisibleTopLevelWindows();
// The same, one "class \"caption\"" per line: what a test that waited in vain tells about the
// screen.
std::string VisibleWindows();

// A message box as it stands on the screen.
struct MessageBoxInfo {
    HWND window = nullptr;
    std::string caption;
    std::string text;
    TStrings buttons; // captions, ampersands removed
    std::string defaultButton;
    // MB_ICONHAND, MB_ICONQUESTION, MB_ICONEXCLAMATION or MB_ICONASTERISK; 0 for none or
    // when the box belongs to another process (its icons are not comparable from here).
    UINT icon = 0;
};
std::optional<MessageBoxInfo> FindMessageBox(const std::string& caption, DWORD timeoutMs = DefaultTimeoutMs);
// Clicks the button of that caption ("OK", "Yes", "No", "Cancel"); false when it has none.
bool AnswerMessageBox(const MessageBoxInfo& box, const std::string& button);

// Wide texts, which keep every character whatever the code page holds: a form found by its
// caption, a window's text, characters typed into a control as the keyboard puts them in its
// queue (one UTF-16 unit after the other; they arrive in the target's own time), and the text a
// message box shows.
HWND FindFormWide(const std::string& className, const std::wstring& caption, DWORD timeoutMs = DefaultTimeoutMs);
std::wstring GetWideText(HWND window);
void TypeWideText(HWND control, const std::wstring& text);
std::wstring MessageBoxWideText(HWND box);

// Under Wine without a window manager, a window left to the (absent) manager gets no
// caption on the screen and each hide waits for the manager in vain. Marks a program so that
// Wine draws its windows itself; takes effect for processes started afterwards. Answers
// whether the mark was new (nothing is done outside Wine).
bool PrepareWineWindows(const std::string& exeName);

// Captures the window as it is on the screen (brought to the front first) into a PNG file.
[[nodiscard]] Status SaveScreenshot(HWND window, const std::string& pngPath);
// Captures the window's area as it stands on the screen, without bringing it forward or drawing
// it anew: what a person sees after a change (a control a resize left undrawn shows as such).
[[nodiscard]] Status SaveScreenshotAsShown(HWND window, const std::string& pngPath);
// Captures a screen rectangle as it stands, touching no window there (bringing a popup menu
// to the front would close it).
[[nodiscard]] Status SaveScreenArea(const RECT& area, const std::string& pngPath);

} // namespace zv::uidriver
