#pragma once
// Shell shortcuts (".lnk" files) in the user's special folders, made through the shell's link
// object, and the task shortcuts that start the task launcher with a task's name.
#include <windows.h>

#include <shlobj.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace zv {

// The special folders of the shortcut commands (the system's CSIDL numbers).
enum ShortcutFolder : int {
    sfDesktop = 0,   // CSIDL_DESKTOP
    sfPersonal = 5,  // CSIDL_PERSONAL, My Documents
    sfStartup = 7,   // CSIDL_STARTUP
    sfStartMenu = 11 // CSIDL_STARTMENU
};

// A shortcut that could not be found or made; the message is the one to show.
class ShortcutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* TaskLauncherFile = "Quorrin.exe";
inline constexpr const char* TaskShortcutIconFile = "Zentrova.ico";

// Finds the shortcut named shortcutName (cleaned into a file name, ".lnk" appended) in the
// special folder, or creates it there when createIfMissing is set. Answers the full path of
// the shortcut found or created, or "0" when none was found and none was to be made. A file of
// that name found is used as it is; a file whose name differs only in case belongs to another
// name, so the new shortcut then takes the name with " (2)", " (3)", ... appended. When link
// is given it receives the loaded or created IShellLinkA, which the caller releases while its
// thread still has COM initialised (the main thread of the programs keeps it for its life).
// Throws ShortcutError when the folder is unknown or the shortcut cannot be loaded or saved.
std::string CreateShortcut(HWND owner, const std::string& target, const std::string& arguments,
                           const std::string& iconPath, int iconIndex, const std::string& shortcutName,
                           int specialFolder, bool createIfMissing, IShellLinkA** link = nullptr);

// The shortcut of a task: the task launcher in the program folder (with its trailing
// separator) started with the task's name in double quotes, the program's icon; created
// when missing. Answers the shortcut's path; throws ShortcutError.
std::string CreateTaskShortcut(HWND owner, const std::string& taskName, int specialFolder,
                               const std::string& programFolder);

// The path of a special folder, when the system knows it.
std::optional<std::string> SpecialFolderPath(int specialFolder);

// What a shortcut file holds, read through the shell's link object.
struct ShortcutInfo {
    std::string Target;
    std::string Arguments;
    std::string WorkingFolder;
    std::string Description;
    std::string IconPath;
    int IconIndex = 0;
};
std::optional<ShortcutInfo> ReadShortcut(const std::string& path);

} // namespace zv
