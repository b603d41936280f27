#include "stepeditor/systemlists_win32.h"

#include <winsvc.h>

#include "base/handles_win32.h"
#include "forms/dialogs_win32.h"
#include "forms/lists_win32.h"
#include "interpreter/systemlinks.h"
#include "stepeditor/commandtexts.h"
#include "stepeditor/sortednames.h"

namespace zv {

namespace {

struct TitleSearch {
    TStrings titles;
    bool visibleOnly = false;
};

BOOL CALLBACK CollectTitle(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<TitleSearch*>(param);
    if (search->visibleOnly && !IsWindowVisible(window))
        return TRUE;
    char title[WindowTitleLength + 1] = {};
    const int length = GetWindowTextA(window, title, sizeof(title));
    if (length > 0)
        search->titles.emplace_back(title, static_cast<size_t>(length));
    return TRUE;
}

// The hourglass while a list is filled; the previous pointer afterwards.
class WaitCursor {
public:
    WaitCursor() : previous_(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(previous_); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR previous_;
};

} // namespace

TStrings WindowTitles(bool visibleOnly) {
    TitleSearch search;
    search.visibleOnly = visibleOnly;
    EnumWindows(CollectTitle, reinterpret_cast<LPARAM>(&search));
    return SortedNames(search.titles);
}

void FillWindowList(forms::TComboBox& list, bool visibleOnly) {
    const WaitCursor wait;
    // Emptying a combo box's list empties its edit field too; the title typed or read back from
    // a step line is the page's value and stays.
    const std::string text = list.Text();
    list.Clear();
    list.SetItems(WindowTitles(visibleOnly));
    list.SetText(text);
}

TStrings ServiceDisplayNames(DWORD bufferBytes) {
    const UniqueServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE));
    if (!manager)
        return {};
    // ENUM_SERVICE_STATUSA records hold pointers: the buffer is aligned for them.
    std::vector<ENUM_SERVICE_STATUSA> buffer((bufferBytes + sizeof(ENUM_SERVICE_STATUSA) - 1) /
                                             sizeof(ENUM_SERVICE_STATUSA));
    DWORD needed = 0, count = 0, resume = 0;
    const BOOL ok = EnumServicesStatusA(manager.get(), SERVICE_DRIVER | SERVICE_WIN32, SERVICE_STATE_ALL, buffer.data(),
                                        bufferBytes, &needed, &count, &resume);
    // More services than fit: the records that did fit are listed.
    if (!ok && GetLastError() != ERROR_MORE_DATA)
        return {};
    TStrings names;
    for (DWORD i = 0; i < count && i < buffer.size(); ++i)
        if (buffer[i].lpDisplayName)
            names.emplace_back(buffer[i].lpDisplayName);
    return SortedNames(names);
}

void FillServiceList(forms::TComboBox& list) {
    list.Clear();
    for (const std::string& name : ServiceDisplayNames())
        list.AddItem(name);
}

bool FillDialUpList(forms::TComboBox& list, HWND owner, const DialUpEntriesSource& entries) {
    list.Clear();
    bool any = false;
    for (const std::string& name : entries ? entries() : DialUpPhoneBookEntries()) {
        if (name.empty())
            continue;
        list.AddItem(name);
        any = true;
    }
    if (!any)
        forms::MessageBox(cmdtext::NoDialUp, cmdtext::NoDialUpTitle, MB_OK | MB_ICONINFORMATION, owner);
    return any;
}

} // namespace zv
