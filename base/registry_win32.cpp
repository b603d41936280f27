/*
 * Wraps the ANSI registry calls around one open key held in key_, under a root fixed at
 * construction. OpenKey or OpenKeyReadOnly must succeed before any value call; with no key open,
 * each value call returns false or none. A failed open leaves key_ as it was. KeyExists and
 * DeleteKey take paths under the root and do not touch key_.
 */
#include "base/registry_win32.h"

namespace zv {

TRegistry::TRegistry(HKEY root, REGSAM access) : root_(root), access_(access) {}

bool TRegistry::OpenKey(const std::string& path, bool create) {
    HKEY key = nullptr;
    // With create, an existing key is opened as well as a missing one made; the access asked is
    // access_ from the constructor.
    LONG rc = create ? RegCreateKeyExA(root_, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access_, nullptr,
                                       &key, nullptr)
                     : RegOpenKeyExA(root_, path.c_str(), 0, access_, &key);
    if (rc != ERROR_SUCCESS)
        return false;
    // key_ takes the new handle only once the open has succeeded.
    key_.reset(key);
    return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& path) {
    HKEY key = nullptr;
    // Always KEY_READ, whatever access_ was given.
    if (RegOpenKeyExA(root_, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    key_.reset(key);
    return true;
}

void TRegistry::CloseKey() { key_.reset(); }

bool TRegistry::KeyExists(const std::string& path) const {
    UniqueRegKey key;
    return RegOpenKeyExA(root_, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

bool TRegistry::DeleteKey(const std::string& path) {
    // Subkeys first: RegDeleteKey removes only a key without children.
    UniqueRegKey key;
    if (RegOpenKeyExA(root_, path.c_str(), 0, KEY_READ | KEY_WRITE, key.put()) == ERROR_SUCCESS) {
        // sub takes the opened key as its root, so child names resolve below it and the recursion
        // removes grandchildren first.
        TRegistry sub(key.get());
        char name[256];
        for (;;) {
            // The length is reset each round because the call overwrites it. Index 0 is asked
            // every time since deleting a child moves the rest down. The loop ends when no child
            // is left or one will not go, and RegDeleteKeyA then fails on a key that still has
            // children.
            DWORD len = sizeof name;
            if (RegEnumKeyExA(key.get(), 0, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            if (!sub.DeleteKey(name))
                break;
        }
    }
    return RegDeleteKeyA(root_, path.c_str()) == ERROR_SUCCESS;
}

bool TRegistry::ValueExists(const std::string& name) const {
    return key_ && RegQueryValueExA(key_.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool TRegistry::DeleteValue(const std::string& name) {
    return key_ && RegDeleteValueA(key_.get(), name.c_str()) == ERROR_SUCCESS;
}

std::vector<std::string> TRegistry::GetValueNames() const {
    std::vector<std::string> names;
    if (!key_)
        return names;
    char name[16384];
    for (DWORD i = 0;; ++i) {
        // In: the buffer size. Out: the characters written without the terminator, which is why
        // emplace_back takes len.
        DWORD len = sizeof name;
        if (RegEnumValueA(key_.get(), i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, len);
    }
    return names;
}

std::vector<std::string> TRegistry::GetKeyNames() const {
    std::vector<std::string> names;
    if (!key_)
        return names;
    char name[256];
    for (DWORD i = 0;; ++i) {
        DWORD len = sizeof name;
        if (RegEnumKeyExA(key_.get(), i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, len);
    }
    return names;
}

std::optional<std::string> TRegistry::ReadString(const std::string& name) const {
    if (!key_)
        return std::nullopt;
    DWORD type = 0, size = 0;
    // This first query only learns the type and the byte size, terminators included.
    if (RegQueryValueExA(key_.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return std::nullopt;
    std::string value(size, '\0');
    if (size && RegQueryValueExA(key_.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                                 &size) != ERROR_SUCCESS)
        return std::nullopt;
    // The second call reports the bytes actually written, which the string is cut to.
    value.resize(size);
    // A stored string may carry one terminator, several or none; all trailing zeros go.
    while (!value.empty() && value.back() == '\0')
        value.pop_back();
    return value;
}

std::optional<int> TRegistry::ReadInteger(const std::string& name) const {
    if (!key_)
        return std::nullopt;
    DWORD type = 0, value = 0, size = sizeof value;
    // Only a REG_DWORD of exactly four bytes counts; any other type or size reads as absent.
    if (RegQueryValueExA(key_.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
        return std::nullopt;
    // A stored value above INT_MAX wraps: 0xFFFFFFFF reads as -1.
    return static_cast<int>(value);
}

std::optional<bool> TRegistry::ReadBool(const std::string& name) const {
    auto value = ReadInteger(name);
    if (!value)
        return std::nullopt;
    return *value != 0;
}

std::optional<std::string> TRegistry::ReadBinary(const std::string& name) const {
    if (!key_)
        return std::nullopt;
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key_.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_BINARY)
        return std::nullopt;
    // The raw bytes go into a std::string, zeros included.
    std::string value(size, '\0');
    if (size && RegQueryValueExA(key_.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                                 &size) != ERROR_SUCCESS)
        return std::nullopt;
    value.resize(size);
    return value;
}

bool TRegistry::WriteString(const std::string& name, const std::string& value) {
    // The size counts the terminator, so the stored value ends in one zero.
    return key_ && RegSetValueExA(key_.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

bool TRegistry::WriteInteger(const std::string& name, int value) {
    // A negative int is stored as its two's-complement DWORD (-1 as 0xFFFFFFFF), and ReadInteger
    // turns it back into -1.
    DWORD v = static_cast<DWORD>(value);
    return key_ && RegSetValueExA(key_.get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v),
                                  sizeof v) == ERROR_SUCCESS;
}

bool TRegistry::WriteBool(const std::string& name, bool value) { return WriteInteger(name, value ? 1 : 0); }

bool TRegistry::WriteBinary(const std::string& name, const std::string& bytes) {
    return key_ && RegSetValueExA(key_.get(), name.c_str(), 0, REG_BINARY,
                                  reinterpret_cast<const BYTE*>(bytes.data()),
                                  static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

} // namespace zv
