/*
 * Supplies the constant store's system lookups on Windows through one shared instance. Folders
 * come from the current user's Explorer shell-folder registry values, system directories and names
 * from the Win32 API, the script folder from the product's registry key, and the version from
 * RtlGetVersion. Each built-in gives empty text when its source fails, except the version, which
 * falls back to "0.0".
 */
#include "taskmodel/constants.h"
#include "base/registrypaths.h"

#include <windows.h>

#include "base/registry_win32.h"
#include "taskmodel/programfolder.h"

namespace zv {
namespace {

std::string ShellFolder(const char* valueName) {
    TRegistry reg(HKEY_CURRENT_USER, KEY_READ);
    if (!reg.OpenKeyReadOnly("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"))
        return {};
    return reg.ReadString(valueName).value_or(std::string());
}

template <typename Call> std::string SystemText(Call call) {
    std::string buf(MAX_PATH + 1, '\0');
    const UINT n = call(buf.data(), static_cast<UINT>(buf.size()));
    // These calls return the length without the NUL on success and the needed size when the buffer
    // is too small, so a result not below the buffer size means the text did not fit.
    if (n == 0 || n >= buf.size())
        return {};
    buf.resize(n);
    return buf;
}

std::string WindowsVersion() {
    // GetVersionEx reports what the manifest allows; RtlGetVersion gives the real numbers.
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    auto fn = ntdll ? reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                    : nullptr;
    // RtlGetVersion returns zero on success.
    if (!fn || fn(&info) != 0)
        return "0.0";
    return std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion);
}

class WindowsConstantSources : public ConstantSources {
public:
    std::string ProgramFolder() const override { return GetProgramFolder(); }

    std::optional<std::string> Environment(const std::string& name) const override {
        // A zero size means either an unset variable or one set to empty text; only the last error
        // tells the two apart, so the error is reset before the call.
        SetLastError(ERROR_SUCCESS);
        DWORD size = GetEnvironmentVariableA(name.c_str(), nullptr, 0);
        if (size == 0)
            return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional<std::string>("");
        std::string value(size, '\0');
        const DWORD n = GetEnvironmentVariableA(name.c_str(), value.data(), size);
        // The first call counted the terminating NUL; a result not below that size means the value
        // grew between the two calls.
        if (n >= size)
            return std::nullopt;
        value.resize(n);
        return value;
    }

    std::string Builtin(const std::string& name) const override {
        if (name == "ZVDESKTOPDIR")
            return ShellFolder("Desktop");
        if (name == "ZVFONTSDIR")
            return ShellFolder("Fonts");
        if (name == "ZVPROGDIR")
            return ShellFolder("Programs");
        if (name == "ZVSTARTUPDIR")
            return ShellFolder("Startup");
        if (name == "ZVWINDIR")
            return SystemText([](char* b, UINT n) { return GetWindowsDirectoryA(b, n); });
        if (name == "ZVSYSDIR")
            return SystemText([](char* b, UINT n) { return GetSystemDirectoryA(b, n); });
        if (name == "ZVWINVER")
            return WindowsVersion();
        if (name == "ZVWINUSERNAME") {
            char buf[257];
            DWORD n = sizeof buf;
            // The count returned here includes the terminating NUL, which n - 1 drops;
            // GetComputerNameA below returns its count without the NUL.
            return GetUserNameA(buf, &n) && n > 0 ? std::string(buf, n - 1) : std::string();
        }
        if (name == "ZVDIR")
            return GetProgramFolder();
        if (name == "ZVCOMPNAME") {
            char buf[MAX_COMPUTERNAME_LENGTH + 1];
            DWORD n = sizeof buf;
            return GetComputerNameA(buf, &n) ? std::string(buf, n) : std::string();
        }
        if (name == "ZVSCRIPTDIR") {
            TRegistry reg(HKEY_CURRENT_USER, KEY_READ);
            if (!reg.OpenKeyReadOnly(regpath::Product))
                return {};
            return reg.ReadString("DefaultScriptPath").value_or(std::string());
        }
        if (name == "ZVCURDIR")
            return SystemText([](char* b, UINT n) { return static_cast<UINT>(GetCurrentDirectoryA(n, b)); });
        return {};
    }
};

} // namespace

std::shared_ptr<const ConstantSources> SystemConstantSources() {
    static const auto sources = std::make_shared<const WindowsConstantSources>();
    return sources;
}

} // namespace zv
