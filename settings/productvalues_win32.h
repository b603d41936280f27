#pragma once
// The product key of HKEY_CURRENT_USER and its subkeys as the enterprise windows read them.
#include "base/registry_win32.h"
#include "settings/enterpriselogon.h"

namespace zv {

class RegistryProductValues : public ProductValues {
public:
    bool Open(const std::string& subKey, bool create) override;
    std::optional<std::string> ReadText(const std::string& name) override;
    std::optional<int> ReadNumber(const std::string& name) override;
    bool WriteText(const std::string& name, const std::string& value) override;
    bool WriteNumber(const std::string& name, int value) override;
    bool WriteBool(const std::string& name, bool value) override;

private:
    TRegistry registry_{HKEY_CURRENT_USER, KEY_READ | KEY_WRITE};
};

} // namespace zv
