#pragma once
// The lists of the step parameter dialog that come from the system: top-level window titles,
// installed services and drivers, and dial-up phone-book entries.
//
// Wiring in the dialog: chkFShowOnlyOpenClick calls FillWindowList(cboWindows,
// chkFShowOnlyOpen.Checked()), chkFindTextAllClick the same for cboFindTextWindow; the WAIT and
// DISAPPEAR pages call FillWindowList(list, false); TfrmParameters::FillServiceList calls
// FillServiceList(cboServices); the INTERNET page's set-up calls FillDialUpList(cboDialups,
// Handle()).
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "base/textconv.h"

namespace zv::forms {
class TComboBox;
}

namespace zv {

// Titles are read up to this many characters.
inline constexpr int WindowTitleLength = 254;
// The one buffer the service list is read into; services past it are not listed.
inline constexpr DWORD ServiceListBufferBytes = 36864;

// The titles of the top-level windows that have one (visibleOnly: of the visible ones), sorted,
// each once.
TStrings WindowTitles(bool visibleOnly);
// Replaces the list's items with WindowTitles and keeps the text of its edit field; the mouse
// pointer shows the hourglass meanwhile.
void FillWindowList(forms::TComboBox& list, bool visibleOnly);

// The display names of the services and drivers in any state, sorted, each once, from one
// request into a buffer of that many bytes (what does not fit is left out); empty when the
// service manager cannot be opened.
TStrings ServiceDisplayNames(DWORD bufferBytes = ServiceListBufferBytes);
// Empties the list and appends ServiceDisplayNames.
void FillServiceList(forms::TComboBox& list);

// The phone-book entries; the interpreter's dial-up link by default.
using DialUpEntriesSource = std::function<std::vector<std::string>()>;
// Empties the list and appends every entry with a name. When there is none (no dial-up support,
// or no entries) it tells the user so in a message box owned by owner and answers false.
bool FillDialUpList(forms::TComboBox& list, HWND owner, const DialUpEntriesSource& entries = {});

} // namespace zv
