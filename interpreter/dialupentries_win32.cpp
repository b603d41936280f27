// The phone-book entries of the dial-up library rasapi32, loaded by name: it is absent on
// some systems, and a stub under Wine (the list is then empty).
#include <windows.h>

#include <ras.h>
#include <raserror.h>

#include "base/handles_win32.h"
#include "interpreter/systemlinks.h"

namespace zv {

std::vector<std::string> DialUpPhoneBookEntries() {
    using EnumEntriesFn = DWORD(WINAPI*)(LPCSTR, LPCSTR, LPRASENTRYNAMEA, LPDWORD, LPDWORD);
    std::vector<std::string> names;
    const UniqueModule dll(LoadLibraryA("rasapi32.dll"));
    if (!dll)
        return names;
    auto enumEntries =
        reinterpret_cast<EnumEntriesFn>(reinterpret_cast<void*>(GetProcAddress(dll.get(), "RasEnumEntriesA")));
    if (!enumEntries)
        return names;
    // The list grows until every entry fits.
    std::vector<RASENTRYNAMEA> entries(1);
    DWORD bytes = 0, count = 0, rc = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        for (auto& e : entries)
            e.dwSize = sizeof(RASENTRYNAMEA);
        bytes = static_cast<DWORD>(entries.size() * sizeof(RASENTRYNAMEA));
        rc = enumEntries(nullptr, nullptr, entries.data(), &bytes, &count);
        if (rc != ERROR_BUFFER_TOO_SMALL)
            break;
        entries.resize(bytes / sizeof(RASENTRYNAMEA) + 1);
    }
    if (rc != 0)
        return names;
    for (DWORD i = 0; i < count && i < entries.size(); ++i)
        names.emplace_back(entries[i].szEntryName);
    return names;
}

} // namespace zv
