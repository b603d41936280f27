/*
 * On Windows the client settings are kept in the current user's registry hive, and each call to
 * SystemClientSettings returns a fresh store. ReadRaw finds nothing until Open has opened a key.
 */
#include "settings/prefsvalues.h"

#include <windows.h>

#include "base/registry_win32.h"
#include "base/registrypaths.h"
#include "taskmodel/preferences.h"

namespace zv {
namespace {

class RegistryClientSettings : public ClientSettingsStore {
public:
    // For reading, the client key is opened only if it already exists. For creating, the product
    // key must open first, and then the client key is opened with creation allowed.
    bool Open(bool create) override {
        if (!create)
            return reg_.OpenKey(regpath::Client, false);
        return ZVPreferences::OpenProductKey(reg_) && reg_.OpenKey(regpath::Client, true);
    }
    std::optional<std::string> ReadRaw(const std::string& name) override {
        HKEY key = reg_.CurrentKey();
        if (!key)
            return std::nullopt;
        // The first query asks only for the size. The second fills a buffer of that size, and the
        // string is cut to the size that query reports. The bytes come back as stored, including
        // any terminating zero.
        DWORD size = 0;
        if (RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
            return std::nullopt;
        std::string bytes(size, '\0');
        if (size != 0 && RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(bytes.data()),
                                          &size) != ERROR_SUCCESS)
            return std::nullopt;
        bytes.resize(size);
        return bytes;
    }
    bool ValueExists(const std::string& name) override { return reg_.ValueExists(name); }
    bool WriteString(const std::string& name, const std::string& value) override {
        return reg_.WriteString(name, value);
    }
    bool WriteInteger(const std::string& name, int value) override { return reg_.WriteInteger(name, value); }
    bool WriteBool(const std::string& name, bool value) override { return reg_.WriteBool(name, value); }

private:
    TRegistry reg_{HKEY_CURRENT_USER};
};

} // namespace

std::shared_ptr<ClientSettingsStore> SystemClientSettings() { return std::make_shared<RegistryClientSettings>(); }

} // namespace zv
