/*
 * Finds or makes shell shortcut files in a special folder, and reads their fields, through the
 * shell's link object and its persist-file interface. CreateShortcut gets the folder path from
 * SpecialFolderPath and cleans the name. It then tries up to 100 numbered file names with LookUp.
 * It either loads the file of the exact name or, when asked, fills in a new link and saves it.
 * ComRef releases each interface on every way out, thrown ShortcutErrors included, and each public
 * call opens its own COM scope.
 */
#include "settings/shortcut_win32.h"

#include <objbase.h>

#include <utility>
#include <vector>

#include "base/handles_win32.h"
#include "base/widetext_win32.h"
#include "base/win32error_win32.h"
#include "settings/filename.h"

namespace zv {

namespace {

// Owns one COM interface pointer.
template <typename I> class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() { reset(); }
    I* get() const { return p_; }
    I* operator->() const { return p_; }
    // Any interface already held is released first, so filling it again through an out-parameter
    // drops the old pointer instead of overwriting it.
    I** put() {
        reset();
        return &p_;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }
    // Gives up ownership without calling Release; the ComRef is left null, so its destructor does
    // nothing.
    I* release() { return std::exchange(p_, nullptr); }
    void reset() {
        if (p_)
            std::exchange(p_, nullptr)->Release();
    }

private:
    I* p_ = nullptr;
};

std::string HresultText(HRESULT hr) {
    return SystemErrorMessage(static_cast<DWORD>(hr));
}

// Missing: nothing matches. Exact: a plain file of the identical name. Taken: a folder, or a file
// matched only by case or by its short name.
enum class NameState { Missing, Exact, Taken };

// Whether a file of exactly that name is there; a file or folder whose name matches only
// without regard to case (or by its short name) belongs to something else.
NameState LookUp(const std::string& folder, const std::string& fileName) {
    WIN32_FIND_DATAA found{};
    const std::string path = folder + "\\" + fileName;
    // No match at all counts as Missing, and the name is free to use.
    if (!UniqueFindHandle(FindFirstFileA(path.c_str(), &found)))
        return NameState::Missing;
    // Plain case-sensitive string equality: asking for "Notes.lnk" and finding "notes.lnk" gives
    // Taken.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && fileName == found.cFileName)
        return NameState::Exact;
    return NameState::Taken;
}

// Ownership moves to *out only when out is given; otherwise the ComRef releases the link when it
// goes out of scope.
void HandOver(ComRef<IShellLinkA>& link, IShellLinkA** out) {
    if (out)
        *out = link.release();
}

} // namespace

std::optional<std::string> SpecialFolderPath(int specialFolder) {
    UniqueCoTaskMem<LPITEMIDLIST> items;
    // The item list is held by the wrapper, which frees it with the task allocator.
    if (FAILED(SHGetSpecialFolderLocation(nullptr, specialFolder, items.put())) || !items)
        return std::nullopt;
    char path[MAX_PATH] = {};
    const bool ok = SHGetPathFromIDListA(items.get(), path) != FALSE;
    if (!ok || path[0] == '\0')
        return std::nullopt;
    std::string folder = path;
    // Trailing separators are trimmed, but a drive root such as "C:\" (three characters) is kept
    // whole.
    while (folder.size() > 3 && folder.back() == '\\')
        folder.pop_back();
    return folder;
}

std::string CreateShortcut(HWND /*owner*/, const std::string& target, const std::string& arguments,
                           const std::string& iconPath, int iconIndex, const std::string& shortcutName,
                           int specialFolder, bool createIfMissing, IShellLinkA** link) {
    // Cleared first so that *link is null after any throw or a "0" answer.
    if (link)
        *link = nullptr;
    // Declared before every ComRef, so it is destroyed after them and each interface is released
    // while COM is still initialised.
    ComInitScope com;
    const std::optional<std::string> folder = SpecialFolderPath(specialFolder);
    if (!folder)
        throw ShortcutError("The folder for the shortcut could not be found (folder " + std::to_string(specialFolder) +
                            ").  No shortcut was made.");
    const std::string baseName = CleanFileName(shortcutName);
    // Folder, separator, name and ".lnk" must stay below MAX_PATH: a 250-character folder and a
    // 5-character name give 250+1+5+4 = 260, which throws.
    if (folder->size() + 1 + baseName.size() + 4 >= MAX_PATH)
        throw ShortcutError("Unable to create shortcut file: the name \"" + baseName +
                            ".lnk\" is too long for the folder " + *folder + ".");

    // The first name that is either this shortcut's file or still free.
    std::string fileName;
    NameState state = NameState::Taken;
    // n = 1 tries the bare name, then "Name (2).lnk" up to "Name (100).lnk". The loop stops at the
    // first name that is Missing or Exact.
    for (int n = 1; n <= 100 && state == NameState::Taken; ++n) {
        fileName = baseName + (n == 1 ? "" : " (" + std::to_string(n) + ")") + ".lnk";
        state = LookUp(*folder, fileName);
    }
    if (state == NameState::Taken)
        throw ShortcutError("Unable to create shortcut file");
    const std::string path = *folder + "\\" + fileName;

    // An existing file of the exact name is loaded as it is; target, arguments and icon are not
    // applied to it.
    if (state == NameState::Exact) {
        ComRef<IShellLinkA> shellLink;
        HRESULT hr =
            CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, shellLink.putVoid());
        if (FAILED(hr) || !shellLink.get()) {
            char text[160];
            // The message shows the HRESULT in hex and in decimal, plus the pointer's value.
            wsprintfA(text, "Couldn't get IShellLink to existing file. hres=%lx %lu. psl=%lx. ",
                      static_cast<unsigned long>(hr), static_cast<unsigned long>(hr),
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(shellLink.get())));
            throw ShortcutError(std::string(text) + ": " + SystemErrorMessage(GetLastError()));
        }
        ComRef<IPersistFile> persist;
        if (FAILED(shellLink->QueryInterface(IID_IPersistFile, persist.putVoid())) || !persist.get())
            throw ShortcutError("Couldn't get a persist-file interface to the IShellLink for existing file");
        if (FAILED(persist->Load(WideFromAnsi(path).c_str(), STGM_READ | STGM_SHARE_DENY_WRITE)))
            throw ShortcutError("Error loading the existing IShellLink");
        HandOver(shellLink, link);
        return path;
    }
    // "0" is the answer for a shortcut that was not found and was not to be made.
    if (!createIfMissing)
        return "0";

    ComRef<IShellLinkA> shellLink;
    if (FAILED(
            CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, shellLink.putVoid())) ||
        !shellLink.get())
        throw ShortcutError("Unable to create shortcut file");
    // The working folder is the target's directory: "C:\Apps\run.exe" gives "C:\Apps", and a
    // target without a backslash gives none.
    const size_t slash = target.find_last_of('\\');
    const std::string workingFolder = slash == std::string::npos ? std::string() : target.substr(0, slash);
    if (!target.empty())
        shellLink->SetPath(target.c_str());
    shellLink->SetDescription("");
    if (!arguments.empty())
        shellLink->SetArguments(arguments.c_str());
    if (!iconPath.empty())
        shellLink->SetIconLocation(iconPath.c_str(), iconIndex);
    if (!workingFolder.empty())
        shellLink->SetWorkingDirectory(workingFolder.c_str());
    ComRef<IPersistFile> persist;
    if (FAILED(shellLink->QueryInterface(IID_IPersistFile, persist.putVoid())) || !persist.get())
        throw ShortcutError("Unable to get IPersistFile interface on shortcut just created");
    const HRESULT saved = persist->Save(WideFromAnsi(path).c_str(), FALSE);
    if (FAILED(saved))
        throw ShortcutError("Unable to save the shortcut file " + path + ": " + HresultText(saved));
    HandOver(shellLink, link);
    return path;
}

std::string CreateTaskShortcut(HWND owner, const std::string& taskName, int specialFolder,
                               const std::string& programFolder) {
    std::string folder = programFolder;
    // The separator is added only when missing, so "C:\Prog" and "C:\Prog\" both give "C:\Prog\".
    // An empty folder stays empty, and the launcher is then named bare.
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    return CreateShortcut(owner, folder + TaskLauncherFile, "\"" + taskName + "\"", folder + TaskShortcutIconFile, 0,
                          taskName, specialFolder, true);
}

std::optional<ShortcutInfo> ReadShortcut(const std::string& path) {
    ComInitScope com;
    ComRef<IShellLinkA> shellLink;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, shellLink.putVoid())))
        return std::nullopt;
    ComRef<IPersistFile> persist;
    if (FAILED(shellLink->QueryInterface(IID_IPersistFile, persist.putVoid())) ||
        FAILED(persist->Load(WideFromAnsi(path).c_str(), STGM_READ)))
        return std::nullopt;
    ShortcutInfo info;
    // One 1024-character buffer is reused for every field.
    std::vector<char> text(1024);
    const int size = static_cast<int>(text.size());
    auto take = [&](std::string& into) { into = text.data(); };
    // Emptied before each getter, so a getter that succeeds without writing gives an empty field,
    // not the previous field's text.
    text[0] = '\0';
    // SLGP_RAWPATH returns the path as stored, without expanding environment variables.
    if (SUCCEEDED(shellLink->GetPath(text.data(), size, nullptr, SLGP_RAWPATH)))
        take(info.Target);
    text[0] = '\0';
    if (SUCCEEDED(shellLink->GetArguments(text.data(), size)))
        take(info.Arguments);
    text[0] = '\0';
    if (SUCCEEDED(shellLink->GetWorkingDirectory(text.data(), size)))
        take(info.WorkingFolder);
    text[0] = '\0';
    if (SUCCEEDED(shellLink->GetDescription(text.data(), size)))
        take(info.Description);
    text[0] = '\0';
    int index = 0;
    if (SUCCEEDED(shellLink->GetIconLocation(text.data(), size, &index))) {
        take(info.IconPath);
        info.IconIndex = index;
    }
    // Fields whose getter failed stay empty, and IconIndex stays 0.
    return info;
}

} // namespace zv
