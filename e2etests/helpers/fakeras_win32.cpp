// A stand-in for the dial-up library rasapi32.dll, for the dial-up step's tests of the
// success paths (the system's own library cannot dial under Wine). Entries dialled are kept in
// "fakeras.state" beside the library, one per line, so that a later hang-up (with the library
// loaded anew) finds them; every call is written to "fakeras.log". The entry "Busy Line"
// answers ERROR_LINE_BUSY.
#include <windows.h>

#include <ras.h>
#include <raserror.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Finds the library itself rather than the program that loaded it, by asking for the module
// holding this function; the unchanged reference count means nothing has to be released.
std::string Beside(const char* name) {
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&Beside), &self);
    char path[MAX_PATH] = {};
    GetModuleFileNameA(self, path, MAX_PATH);
    std::string file(path);
    // Cutting just after the last backslash keeps the separator, so the name is appended straight
    // to the folder.
    file.resize(file.find_last_of('\\') + 1);
    return file + name;
}

// The stream is opened, written and closed within this one statement, so the log is complete after
// every call.
void Log(const std::string& line) { std::ofstream(Beside("fakeras.log"), std::ios::app | std::ios::binary) << line << "\n"; }

// Read anew on every call so that a copy of the library loaded later sees entries stored by an
// earlier one; blank lines are skipped.
std::vector<std::string> Connected() {
    std::vector<std::string> entries;
    std::ifstream in(Beside("fakeras.state"));
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            entries.push_back(line);
    return entries;
}

// The whole file is rewritten each time, so it always holds exactly the list passed in.
void Store(const std::vector<std::string>& entries) {
    std::ofstream out(Beside("fakeras.state"), std::ios::trunc | std::ios::binary);
    for (const auto& e : entries)
        out << e << "\n";
}

// Handles are one-based positions in the state file so that index 0 does not give a null handle;
// index 0 becomes handle 1 and IndexOf undoes it. A null handle wraps to the largest size_t and so
// counts as unknown in every check below.
HRASCONN HandleOf(size_t index) { return reinterpret_cast<HRASCONN>(static_cast<ULONG_PTR>(index + 1)); }
size_t IndexOf(HRASCONN handle) { return static_cast<size_t>(reinterpret_cast<ULONG_PTR>(handle)) - 1; }

} // namespace

extern "C" {

// Only the entry name and the handle pointer are used; the dial finishes at once and reports
// success with 0.
__declspec(dllexport) DWORD WINAPI RasDialA(LPRASDIALEXTENSIONS, LPCSTR, LPRASDIALPARAMSA params, DWORD, LPVOID,
                                            LPHRASCONN connection) {
    if (!params || !connection)
        return ERROR_INVALID_PARAMETER;
    const std::string entry = params->szEntryName;
    Log("DIAL " + entry);
    // A busy entry is logged but never stored, so no later enumeration lists it.
    if (entry == "Busy Line") {
        *connection = HandleOf(999);
        return ERROR_LINE_BUSY;
    }
    auto entries = Connected();
    entries.push_back(entry);
    Store(entries);
    *connection = HandleOf(entries.size() - 1);
    return 0;
}

__declspec(dllexport) DWORD WINAPI RasHangUpA(HRASCONN connection) {
    auto entries = Connected();
    const size_t index = IndexOf(connection);
    // An unknown handle is logged and still answers success.
    if (index >= entries.size()) {
        Log("HANGUP unknown handle");
        return 0;
    }
    Log("HANGUP " + entries[index]);
    // Erasing shifts later entries down, so their handles, being positions, change after a
    // hang-up.
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
    Store(entries);
    return 0;
}

__declspec(dllexport) DWORD WINAPI RasEnumConnectionsA(LPRASCONNA connections, LPDWORD bytes, LPDWORD count) {
    // The caller must set dwSize of the first element; a null pointer or a wrong size gives
    // ERROR_INVALID_SIZE.
    if (!connections || !bytes || !count || connections->dwSize != sizeof(RASCONNA))
        return ERROR_INVALID_SIZE;
    const auto entries = Connected();
    // For example two stored entries need 2 * sizeof(RASCONNA) bytes; a smaller buffer gets that
    // figure back with a count of 0.
    const DWORD needed = static_cast<DWORD>(entries.size() * sizeof(RASCONNA));
    if (*bytes < needed) {
        *bytes = needed;
        *count = 0;
        return ERROR_BUFFER_TOO_SMALL;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        ZeroMemory(&connections[i], sizeof(RASCONNA));
        connections[i].dwSize = sizeof(RASCONNA);
        // Handles follow the order of the state file, matching what RasDialA handed out.
        connections[i].hrasconn = HandleOf(i);
        // lstrcpynA cuts an over-long name to the field and always terminates it.
        lstrcpynA(connections[i].szEntryName, entries[i].c_str(), sizeof connections[i].szEntryName);
    }
    *count = static_cast<DWORD>(entries.size());
    return 0;
}

__declspec(dllexport) DWORD WINAPI RasGetConnectStatusA(HRASCONN connection, LPRASCONNSTATUSA status) {
    // A handle counts as valid whenever its position is inside the current entry list, and such a
    // connection is always reported as connected.
    if (IndexOf(connection) >= Connected().size())
        return ERROR_INVALID_HANDLE;
    if (status)
        status->rasconnstate = RASCS_Connected;
    return 0;
}

__declspec(dllexport) DWORD WINAPI RasGetErrorStringA(UINT code, LPSTR text, DWORD size) {
    // Only ERROR_LINE_BUSY has its own text; every other code gets the same general message.
    const char* message = code == ERROR_LINE_BUSY ? "The line is busy." : "Unknown dial-up error.";
    if (!text || size == 0)
        return ERROR_INVALID_PARAMETER;
    lstrcpynA(text, message, static_cast<int>(size));
    return 0;
}

// Reports that no password is saved and leaves the dial parameters as they are.
__declspec(dllexport) DWORD WINAPI RasGetEntryDialParamsA(LPCSTR, LPRASDIALPARAMSA, LPBOOL password) {
    if (password)
        *password = FALSE;
    return 0;
}

} // extern "C"
