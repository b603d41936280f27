#pragma once
// Registry access in the manner the programs use it: open a key under a root, read and
// write typed values. A value of the wrong type reads as absent.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "base/handles_win32.h"

namespace zv {

class TRegistry {
public:
    explicit TRegistry(HKEY root = HKEY_CURRENT_USER, REGSAM access = KEY_READ | KEY_WRITE);

    [[nodiscard]] bool OpenKey(const std::string& path, bool create);
    [[nodiscard]] bool OpenKeyReadOnly(const std::string& path);
    void CloseKey();
    bool KeyExists(const std::string& path) const;
    bool DeleteKey(const std::string& path);
    bool ValueExists(const std::string& name) const;
    bool DeleteValue(const std::string& name);
    std::vector<std::string> GetValueNames() const;
    std::vector<std::string> GetKeyNames() const;

    std::optional<std::string> ReadString(const std::string& name) const;
    std::optional<int> ReadInteger(const std::string& name) const;
    // Stored as REG_DWORD 0/1 by WriteBool; a REG_DWORD of any value counts.
    std::optional<bool> ReadBool(const std::string& name) const;
    std::optional<std::string> ReadBinary(const std::string& name) const;

    bool WriteString(const std::string& name, const std::string& value);
    bool WriteInteger(const std::string& name, int value);
    bool WriteBool(const std::string& name, bool value);
    bool WriteBinary(const std::string& name, const std::string& bytes);

    HKEY CurrentKey() const { return key_.get(); }
    HKEY RootKey() const { return root_; }

private:
    HKEY root_;
    REGSAM access_;
    UniqueRegKey key_;
};

} // namespace zv
