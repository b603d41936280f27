#include "testsupport/disklinks_win32.h"

#include <windows.h>

#include <functional>
#include <vector>

#include "base/handles_win32.h"

namespace zvtest {

namespace {

using WineUnixFileName = char*(__cdecl*)(const wchar_t*);

std::wstring WidePath(const std::string& path) {
    const int length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 1), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), length);
    wide.resize(wide.size() - 1);
    return wide;
}

// Starts a Unix program under Wine (Wine starts programs it finds to be Unix ones) and waits for it
// where Wine gives a handle to wait on; false when it could not be started. Wine tells nothing of
// how the program ended: the caller looks at what it did. The command line is UTF-8, as Unix paths
// are: it goes over as UTF-16, which Wine hands to the program in the Unix encoding again.
bool RunUnix(const std::string& commandLine) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, commandLine.c_str(), -1, nullptr, 0);
    if (length <= 0)
        return false;
    std::wstring line(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, commandLine.c_str(), -1, line.data(), length);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &started))
        return false;
    const zv::UniqueHandle process(started.hProcess), thread(started.hThread);
    if (process)
        WaitForSingleObject(process.get(), 30000);
    return true;
}

// Waits up to 10 s for what a Unix program was to do.
bool Eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 200; ++i) {
        if (done())
            return true;
        Sleep(50);
    }
    return done();
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

bool SameFolder(const std::string& a, const std::string& b) {
    auto identity = [](const std::string& path) {
        const zv::UniqueHandle h(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        BY_HANDLE_FILE_INFORMATION info{};
        if (!h || !GetFileInformationByHandle(h.get(), &info))
            return std::string();
        return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
               std::to_string(info.nFileIndexLow);
    };
    const std::string ia = identity(a);
    return !ia.empty() && ia == identity(b);
}

} // namespace

std::string WineUnixPath(const std::string& path) {
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    const auto unixName = kernel ? reinterpret_cast<WineUnixFileName>(
                                       reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")))
                                 : nullptr;
    if (!unixName)
        return {};
    char* name = unixName(WidePath(path).c_str());
    if (!name)
        return {};
    std::string result(name);
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

std::string ThroughZDrive(const std::string& path) {
    const std::string unixPath = WineUnixPath(path);
    if (unixPath.empty() || unixPath[0] != '/' || GetDriveTypeA("Z:\\") == DRIVE_NO_ROOT_DIR)
        return {};
    // The Unix path is UTF-8; the Windows one is in the system code page.
    const int length = MultiByteToWideChar(CP_UTF8, 0, unixPath.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 1), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, unixPath.c_str(), -1, wide.data(), length);
    const int narrowLength = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(narrowLength > 0 ? narrowLength : 1), '\0');
    if (narrowLength > 0)
        WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, narrow.data(), narrowLength, nullptr, nullptr);
    narrow.resize(narrow.size() - 1);
    std::string z = "Z:" + narrow;
    for (char& c : z)
        if (c == '/')
            c = '\\';
    return z;
}

std::string MakeFolderLink(const std::string& link, const std::string& target) {
    RemoveFolderLink(link);
    if (CreateSymbolicLinkA(link.c_str(), target.c_str(),
                            SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
        SameFolder(link, target))
        return {};
    RemoveFolderLink(link);
    const std::string unixTarget = WineUnixPath(target), unixLink = WineUnixPath(link);
    if (unixTarget.empty() || unixLink.empty())
        return "the system makes no folder link here (error " + std::to_string(GetLastError()) + ")";
    if (!RunUnix("Z:\\bin\\ln -s " + Quoted(unixTarget) + " " + Quoted(unixLink)) ||
        !Eventually([&] { return SameFolder(link, target); }))
        return "ln -s " + unixTarget + " " + unixLink + " made no link that leads to " + target;
    return {};
}

void RemoveFolderLink(const std::string& link) {
    if (RemoveDirectoryA(link.c_str()))
        return;
    const std::string unixLink = WineUnixPath(link);
    if (!unixLink.empty() && RunUnix("Z:\\bin\\rm -f " + Quoted(unixLink)))
        (void)Eventually([&] { return GetFileAttributesA(link.c_str()) == INVALID_FILE_ATTRIBUTES; });
}

} // namespace zvtest
