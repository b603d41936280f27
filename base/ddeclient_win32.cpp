#include "base/ddeclient_win32.h"

#include <windows.h>

#include <ddeml.h>

namespace zv {

namespace {

HDDEDATA CALLBACK ClientCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

// One DDEML instance with its two string handles, freed on every way out.
class Conversation {
public:
    Conversation(const std::string& service, const std::string& topic) {
        if (DdeInitializeA(&instance_, &ClientCallback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) {
            instance_ = 0;
            return;
        }
        service_ = DdeCreateStringHandleA(instance_, service.c_str(), CP_WINANSI);
        topic_ = DdeCreateStringHandleA(instance_, topic.c_str(), CP_WINANSI);
        if (service_ && topic_)
            conv_ = DdeConnect(instance_, service_, topic_, nullptr);
    }
    ~Conversation() {
        if (conv_)
            DdeDisconnect(conv_);
        if (service_)
            DdeFreeStringHandle(instance_, service_);
        if (topic_)
            DdeFreeStringHandle(instance_, topic_);
        if (instance_)
            DdeUninitialize(instance_);
    }
    Conversation(const Conversation&) = delete;
    Conversation& operator=(const Conversation&) = delete;

    bool Initialised() const { return instance_ != 0; }
    HCONV Handle() const { return conv_; }
    UINT LastError() const { return instance_ ? DdeGetLastError(instance_) : 0; }

private:
    DWORD instance_ = 0;
    HSZ service_ = nullptr;
    HSZ topic_ = nullptr;
    HCONV conv_ = nullptr;
};

} // namespace

std::string DdeExecute(const std::string& service, const std::string& topic, const std::string& macro,
                       unsigned timeoutMs) {
    Conversation conversation(service, topic);
    if (!conversation.Initialised())
        return "DDE could not be started";
    if (!conversation.Handle())
        return "no DDE server \"" + service + "\" with topic \"" + topic + "\" is running";
    DWORD result = 0;
    const HDDEDATA done = DdeClientTransaction(reinterpret_cast<LPBYTE>(const_cast<char*>(macro.c_str())),
                                               static_cast<DWORD>(macro.size() + 1), conversation.Handle(), nullptr,
                                               0, XTYP_EXECUTE, timeoutMs, &result);
    if (!done)
        return "the server refused the macro or did not answer in time (DDE error " +
               std::to_string(conversation.LastError()) + ")";
    return {};
}

} // namespace zv
