/*
 * Backs the preference store with the registry under HKEY_CURRENT_USER, and builds the product and
 * IPC keys one level at a time. RegistryPreferenceStore holds one TRegistry whose current key
 * every value read and write uses, so OpenProductKey has to succeed before them. The subkey calls
 * use a fresh TRegistry and leave that key where it is. Each SystemPreferenceStore call makes a
 * new store, each with its own TRegistry.
 */
#include "taskmodel/preferences.h"
#include "base/registrypaths.h"

#include <windows.h>

#include "base/registry_win32.h"
#include "taskmodel/zvmessages.h"
#include "taskmodel/mainwindows_win32.h"

namespace zv {
namespace {


class RegistryPreferenceStore : public PreferenceStore {
public:
    // Checks with a separate TRegistry, so it works before OpenProductKey and does not move reg_.
    bool ProductKeyExists() override { return TRegistry(HKEY_CURRENT_USER).KeyExists(regpath::Product); }

    bool OpenProductKey(bool create) override {
        if (create)
            return ZVPreferences::OpenProductKey(reg_);
        // Without create, a missing key is not made and the open fails.
        return reg_.OpenKey(regpath::Product, false);
    }

    bool ValueExists(const std::string& name) override { return reg_.ValueExists(name); }
    std::optional<int> ReadInteger(const std::string& name) override { return reg_.ReadInteger(name); }
    std::optional<std::string> ReadString(const std::string& name) override { return reg_.ReadString(name); }
    bool WriteInteger(const std::string& name, int value) override { return reg_.WriteInteger(name, value); }
    bool WriteString(const std::string& name, const std::string& value) override {
        return reg_.WriteString(name, value);
    }

    bool DeleteSubKey(const std::string& subKey) override {
        TRegistry reg(HKEY_CURRENT_USER);
        const std::string path = std::string(regpath::Product) + "\\" + subKey;
        // A missing subkey gives false without trying the delete.
        return reg.KeyExists(path) && reg.DeleteKey(path);
    }

    bool WriteSubKeyInteger(const std::string& subKey, const std::string& name, int value) override {
        TRegistry reg(HKEY_CURRENT_USER);
        // The product key is built first, so the subkey can be created even on a first run.
        return ZVPreferences::OpenProductKey(reg) && reg.OpenKey(std::string(regpath::Product) + "\\" + subKey, true) &&
               reg.WriteInteger(name, value);
    }

    // When the service window is not found, nothing is posted and nothing reports it.
    void PostServiceUpdate() override {
        if (HWND service = FindServiceWindow())
            PostMessageA(service, ZVM_UPDATE, 0, 0);
    }

private:
    TRegistry reg_{HKEY_CURRENT_USER};
};

} // namespace

std::shared_ptr<PreferenceStore> SystemPreferenceStore() { return std::make_shared<RegistryPreferenceStore>(); }

bool ZVPreferences::OpenProductKey(TRegistry& registry) {
    // One level at a time, as the key has always been made.
    return registry.OpenKey("Software", true) && registry.OpenKey(regpath::Vendor, true) &&
           registry.OpenKey(regpath::Product, true);
}

bool ZVPreferences::OpenIpcKey(TRegistry& registry) {
    return OpenProductKey(registry) && registry.OpenKey(std::string(regpath::Product) + "\\IPC", true);
}

} // namespace zv
