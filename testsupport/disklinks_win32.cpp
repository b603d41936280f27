#include "testsupport/disklinks_win32.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "base/fileio.h"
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

// Starts a Unix program under Wine (Wine starts programs it finds to be Unix ones) and, with wait,
// waits for it where Wine gives a handle to wait on; false when it could not be started. Wine tells
// nothing of how the program ended: the caller looks at what it did. The command line is UTF-8, as
// Unix paths are: it goes over as UTF-16, which Wine hands to the program in the Unix encoding again.
bool StartUnix(const std::string& commandLine, bool wait) {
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
    // Wine may start a Unix program without filling in what it gives back: only handles that name
    // the started process are this program's to close (closing stray numbers closed its output).
    if (started.dwProcessId == 0 || GetProcessId(started.hProcess) != started.dwProcessId)
        return true;
    const zv::UniqueHandle process(started.hProcess), thread(started.hThread);
    if (process && wait)
        WaitForSingleObject(process.get(), 120000);
    return true;
}

// Waits up to 60 s for what a Unix program was to do (Wine starts one slowly on a busy machine).
bool Eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 1200; ++i) {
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

bool RunUnixCommand(const std::string& commandLine) { return StartUnix(commandLine, true); }

bool FillDisk(const std::string& filler) {
    const zv::UniqueHandle file(CreateFileA(filler.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file)
        return false;
    const std::string chunk(4096, 'f');
    DWORD written = 0;
    for (const DWORD size : {4096u, 512u, 1u})
        while (WriteFile(file.get(), chunk.data(), size, &written, nullptr) && written)
            ;
    return true;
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
    if (!RunUnixCommand("Z:\\bin\\ln -sfn " + Quoted(unixTarget) + " " + Quoted(unixLink)) ||
        !Eventually([&] { return SameFolder(link, target); }))
        return "ln -sfn " + unixTarget + " " + unixLink + " made no link that leads to " + target;
    return {};
}

std::string MakeFileLinks(const std::vector<std::pair<std::string, std::string>>& links) {
    std::string script;
    for (const auto& [link, target] : links) {
        const std::string unixTarget = WineUnixPath(target), unixLink = WineUnixPath(link);
        if (unixTarget.empty() || unixLink.empty())
            return "the system makes no file link here";
        script += (script.empty() ? "" : " && ") + std::string("ln -sf '") + unixTarget + "' '" + unixLink + "'";
    }
    const auto made = [&] {
        return std::all_of(links.begin(), links.end(), [](const auto& l) { return SameFolder(l.first, l.second); });
    };
    if (!RunUnixCommand("Z:\\bin\\sh -c " + Quoted(script)) || !Eventually(made))
        return script + " made no links that lead to their files";
    return {};
}

void RemoveFileLinks(const std::vector<std::string>& links) {
    std::string command = "Z:\\bin\\rm -f";
    for (const std::string& link : links)
        command += " " + Quoted(WineUnixPath(link));
    if (RunUnixCommand(command))
        (void)Eventually([&] {
            return std::all_of(links.begin(), links.end(), [](const std::string& link) {
                WIN32_FIND_DATAA found;
                const zv::UniqueFindHandle find(FindFirstFileA(link.c_str(), &found));
                return !find;
            });
        });
}

namespace {

// The swapping program: exchanges the folder with a link beside it (renameat2 with
// RENAME_EXCHANGE), so that the folder's path names the folder or the link at every moment, each for
// 10 microseconds to 20 milliseconds.
constexpr const char* SwapperScript = R"(import ctypes, os, random, sys, time
folder, target, stop = (os.fsencode(a) for a in sys.argv[1:4])
link = folder + b'.swaplink'
libc = ctypes.CDLL(None, use_errno=True)
def exchange():
    return libc.renameat2(-100, folder, -100, link, 2) == 0
if os.path.lexists(link):
    os.unlink(link)
os.symlink(target, link)
count = 0
ok = exchange()
if ok:
    count = 1
    open(stop + b'.started', 'w').close()
while ok and (count % 16 or not os.path.exists(stop)):
    ok = exchange()
    count += ok
    if ok and count % 32 == 0:
        with open(stop + b'.sofar.new', 'w') as f:
            f.write(str(count))
        os.replace(stop + b'.sofar.new', stop + b'.sofar')
    # Each state held from 10 microseconds to 20 milliseconds, evenly over the orders of magnitude:
    # whatever the other side does between its steps, fast or slow, some swap falls in between.
    time.sleep(10 ** random.uniform(-5, -1.7))
if os.path.islink(folder):
    exchange()
os.unlink(link)
with open(stop + b'.count', 'w') as f:
    f.write(str(count) + ('' if ok else ' failed: ' + os.strerror(ctypes.get_errno())))
)";

} // namespace

std::string FolderSwapper::Start(const std::string& folder, const std::string& linkTarget) {
    (void)Stop();
    const std::string script = folder + ".swap.py", stop = folder + ".swapstop";
    for (const std::string& stale : {stop, stop + ".started", stop + ".count", stop + ".sofar", stop + ".sofar.new"})
        DeleteFileA(stale.c_str());
    {
        const zv::UniqueHandle file(
            CreateFileA(script.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        const DWORD size = static_cast<DWORD>(std::char_traits<char>::length(SwapperScript));
        if (!file || !WriteFile(file.get(), SwapperScript, size, &written, nullptr) || written != size)
            return "the swapping program could not be written to " + script;
    }
    const std::string unixScript = WineUnixPath(script), unixFolder = WineUnixPath(folder),
                      unixTarget = WineUnixPath(linkTarget), unixStop = WineUnixPath(stop);
    if (unixScript.empty() || unixFolder.empty() || unixTarget.empty() || unixStop.empty())
        return "no Unix paths: not under Wine";
    if (!StartUnix("Z:\\usr\\bin\\python3 " + Quoted(unixScript) + " " + Quoted(unixFolder) + " " +
                       Quoted(unixTarget) + " " + Quoted(unixStop),
                   false))
        return "python3 could not be started";
    folder_ = folder;
    const auto exists = [](const std::string& path) {
        return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    if (!Eventually([&] { return exists(stop + ".started") || exists(stop + ".count"); }) || !exists(stop + ".started"))
        return "the swapping program made no swap of " + folder;
    return {};
}

long FolderSwapper::SwapsSoFar() const {
    if (folder_.empty())
        return 0;
    char text[64] = "";
    const zv::UniqueHandle sofar(CreateFileA((folder_ + ".swapstop.sofar").c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD read = 0;
    if (sofar)
        ReadFile(sofar.get(), text, sizeof text - 1, &read, nullptr);
    return std::strtol(text, nullptr, 10);
}

long FolderSwapper::Stop() {
    if (folder_.empty())
        return 0;
    const std::string folder = std::exchange(folder_, std::string()), stop = folder + ".swapstop";
    // Made and closed at once: the program looks for the name.
    (void)zv::UniqueHandle(
        CreateFileA(stop.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    const std::string countFile = stop + ".count";
    (void)Eventually([&] { return GetFileAttributesA(countFile.c_str()) != INVALID_FILE_ATTRIBUTES; });
    char text[64] = "";
    {
        const zv::UniqueHandle count(CreateFileA(countFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD read = 0;
        if (count)
            ReadFile(count.get(), text, sizeof text - 1, &read, nullptr);
    }
    for (const std::string& done :
         {stop, stop + ".started", countFile, stop + ".sofar", stop + ".sofar.new", folder + ".swap.py"})
        DeleteFileA(done.c_str());
    return std::strtol(text, nullptr, 10);
}

std::string ExchangeFolderWithLink(const std::string& folder, const std::string& link, const std::string& target) {
    const std::string unixFolder = WineUnixPath(folder), unixLink = WineUnixPath(link);
    if (unixFolder.empty() || unixLink.empty())
        return "no Unix paths: not under Wine";
    // The Unix program leaves its answer (0 or the error's number) in a file beside the link: Wine
    // may start it without a process to wait for. A failed exchange is tried again; one that gave
    // no answer is not (it may still come).
    const std::string answer = link + ".exchanged", unixAnswer = unixLink + ".exchanged";
    const std::string script = "import ctypes, os, sys; libc = ctypes.CDLL(None, use_errno=True); "
                               "r = libc.renameat2(-100, os.fsencode(sys.argv[1]), -100, os.fsencode(sys.argv[2]), 2); "
                               "e = ctypes.get_errno() if r != 0 else 0; "
                               "open(sys.argv[3] + '.tmp', 'w').write(str(e)); "
                               "os.rename(sys.argv[3] + '.tmp', sys.argv[3]); sys.exit(r != 0)";
    std::string said;
    for (int attempt = 0; attempt < 3; ++attempt) {
        DeleteFileA(answer.c_str());
        if (!RunUnixCommand("Z:\\usr\\bin\\python3 -c " + Quoted(script) + " " + Quoted(unixFolder) + " " +
                            Quoted(unixLink) + " " + Quoted(unixAnswer)))
            return "python3 could not be started: error " + std::to_string(GetLastError());
        std::optional<std::string> text;
        (void)Eventually([&] { return (text = zv::ReadFileBytes(answer)).has_value(); });
        DeleteFileA(answer.c_str());
        if (!text)
            return "the exchange of " + unixFolder + " and " + unixLink + " gave no answer within 60 s";
        said = *text;
        if (said == "0")
            break;
        Sleep(200);
    }
    if (said != "0")
        return "the exchange of " + unixFolder + " and " + unixLink + " failed three times (errno " + said + ")";
    if (!Eventually([&] { return SameFolder(folder, target); }))
        return "the exchange of " + unixFolder + " and " + unixLink + " left no link to " + target + " in its place";
    return {};
}

void RemoveFolderOrLink(const std::string& path) {
    const std::string unixPath = WineUnixPath(path);
    if (unixPath.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
        return;
    }
    if (RunUnixCommand("Z:\\bin\\rm -rf " + Quoted(unixPath)))
        (void)Eventually([&] { return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES; });
}

void RemoveFolderLink(const std::string& link) {
    // Under Wine the link is a Unix one, and removing it as a folder would remove an empty folder
    // it leads to instead.
    const std::string unixLink = WineUnixPath(link);
    if (unixLink.empty()) {
        RemoveDirectoryA(link.c_str());
        return;
    }
    if (RunUnixCommand("Z:\\bin\\rm -f " + Quoted(unixLink)))
        (void)Eventually([&] {
            WIN32_FIND_DATAA found;
            const zv::UniqueFindHandle find(FindFirstFileA(link.c_str(), &found));
            return GetFileAttributesA(link.c_str()) == INVALID_FILE_ATTRIBUTES && !find;
        });
}

} // namespace zvtest
