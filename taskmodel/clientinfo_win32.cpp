#include "taskmodel/clientinfo.h"
#include "base/registrypaths.h"

#include <windows.h>

#include <rpc.h>

#include "base/fileio.h"
#include "base/registry_win32.h"

namespace zv {
namespace {

constexpr const char* ClientIDValue = "ClientID";

std::optional<std::string> ReadStoredID() {
    TRegistry reg(HKEY_LOCAL_MACHINE, KEY_READ);
    if (!reg.OpenKeyReadOnly(regpath::Client))
        return std::nullopt;
    return reg.ReadString(ClientIDValue);
}

bool ValuePresent() {
    TRegistry reg(HKEY_LOCAL_MACHINE, KEY_READ);
    return reg.OpenKeyReadOnly(regpath::Client) && reg.ValueExists(ClientIDValue);
}

std::string UuidCore(UUID& uuid) {
    RPC_CSTR text = nullptr;
    if (UuidToStringA(&uuid, &text) != RPC_S_OK || !text)
        return {};
    std::string core = clientid::CoreFromUuidText(reinterpret_cast<const char*>(text));
    RpcStringFreeA(&text);
    return core;
}

} // namespace

TZVClientInfo::TZVClientInfo() {
    ID = GetClientID();
    Valid = !ID.empty();
}

std::string TZVClientInfo::GetClientID() {
    UUID uuid{};
    UuidStatus = static_cast<int32_t>(UuidCreate(&uuid));

    // Reading needs no write access: a user without it still gets the stored identity.
    if (auto stored = ReadStoredID(); stored && !stored->empty())
        return *stored;
    if (ValuePresent())
        return {}; // a value of another kind is left as it is

    std::string core;
    if (UuidStatus == RPC_S_OK)
        core = UuidCore(uuid);
    else if (UuidStatus == RPC_S_UUID_LOCAL_ONLY)
        core = MakeFallbackID();
    if (core.empty())
        return {};
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const std::string id = clientid::WithMonthAndSecond(core, now.wMonth, now.wSecond);

    TRegistry reg(HKEY_LOCAL_MACHINE, KEY_READ | KEY_WRITE);
    if (!reg.OpenKey("Software", true) || !reg.OpenKey(regpath::Vendor, true) ||
        !reg.OpenKey(regpath::Product, true) || !reg.OpenKey(regpath::Client, true))
        return {};
    // Another program may have stored one meanwhile: only an absent value is created.
    if (!reg.ValueExists(ClientIDValue) && !reg.WriteString(ClientIDValue, id))
        return {};
    return ReadStoredID().value_or(std::string());
}

std::string TZVClientInfo::MakeFallbackID() {
    char path[MAX_PATH + 1] = {};
    std::string name;
    if (GetTempFileNameA(".", "ZV", 0, path) != 0) {
        name = ExtractFileName(path);
        // The system made the file only to reserve the name; nothing is left behind.
        (void)DeleteFileIfExists(path);
    }
    if (name.empty())
        return std::string(12, '0');
    SYSTEMTIME today{};
    GetLocalTime(&today);
    return clientid::FallbackCore(today.wYear, today.wMonth, today.wDay, name);
}

} // namespace zv
