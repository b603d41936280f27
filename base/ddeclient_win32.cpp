/*
 * Runs one DDE execute as a client on the calling thread. DdeExecuteUntil opens a Conversation,
 * publishes a PendingTransaction through the thread-local t_pending, and sends the macro
 * asynchronously. It then serves the thread's messages until ClientCallback marks the transaction
 * complete, the time runs out or stop() answers true. DdeExecute is the same with no stop, keeping
 * only the text.
 */
#include "base/ddeclient_win32.h"

#include "base/handles_win32.h"

namespace zv {

namespace {

// The asynchronous transaction this thread waits for, and how it ended.
struct PendingTransaction {
    DWORD Id = 0;
    bool Completed = false;
    bool Accepted = false;
};
// Points to the wait of DdeExecuteUntil on this thread, and is null otherwise, so each thread can
// wait for its own transaction.
thread_local PendingTransaction* t_pending = nullptr;

HDDEDATA CALLBACK ClientCallback(UINT type, UINT, HCONV, HSZ, HSZ, HDDEDATA data, ULONG_PTR id, ULONG_PTR) {
    // The id check ignores the completions of other transactions.
    if (type == XTYP_XACT_COMPLETE && t_pending && t_pending->Id == id) {
        t_pending->Completed = true;
        t_pending->Accepted = data != nullptr; // an execute answers TRUE when the server took it
    }
    return nullptr;
}

// One DDEML instance with its two string handles, freed on every way out.
class Conversation {
public:
    // A failed DdeInitializeA leaves the instance empty (NotStarted); a missing server leaves only
    // the conversation empty (NoServer).
    Conversation(const std::string& service, const std::string& topic) {
        DWORD instance = 0;
        if (DdeInitializeA(&instance, &ClientCallback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR)
            return;
        instance_.reset(instance);
        service_ = UniqueDdeString::Create(instance, service.c_str());
        topic_ = UniqueDdeString::Create(instance, topic.c_str());
        if (service_ && topic_)
            conv_.reset(DdeConnect(instance, service_.get(), topic_.get(), nullptr));
    }

    bool Initialised() const { return static_cast<bool>(instance_); }
    DWORD Instance() const { return instance_.get(); }
    HCONV Handle() const { return conv_.get(); }
    UINT LastError() const { return instance_ ? DdeGetLastError(instance_.get()) : 0; }

private:
    // Declared in the order of making: the conversation and the strings go before their instance.
    UniqueDdeInstance instance_;
    UniqueDdeString service_;
    UniqueDdeString topic_;
    UniqueDdeConversation conv_;
};

} // namespace

std::string DdeExecute(const std::string& service, const std::string& topic, const std::string& macro,
                       unsigned timeoutMs) {
    return DdeExecuteUntil(service, topic, macro, timeoutMs, {}).Text;
}

DdeExecuteResult DdeExecuteUntil(const std::string& service, const std::string& topic, const std::string& macro,
                                 unsigned timeoutMs, const std::function<bool()>& stop) {
    Conversation conversation(service, topic);
    if (!conversation.Initialised())
        return {DdeExecuteResult::NotStarted, "DDE could not be started"};
    if (!conversation.Handle())
        return {DdeExecuteResult::NoServer,
                "no DDE server \"" + service + "\" with topic \"" + topic + "\" is running"};
    PendingTransaction pending;
    t_pending = &pending;
    // Clears t_pending on every return, so the callback never reaches this frame's pending after
    // it is gone.
    struct Clear {
        ~Clear() { t_pending = nullptr; }
    } clear;
    DWORD id = 0;
    // The size includes the terminating null, so the server receives a terminated string.
    if (!DdeClientTransaction(reinterpret_cast<LPBYTE>(const_cast<char*>(macro.c_str())),
                              static_cast<DWORD>(macro.size() + 1), conversation.Handle(), nullptr, 0, XTYP_EXECUTE,
                              TIMEOUT_ASYNC, &id))
        return {DdeExecuteResult::Refused,
                "the macro could not be sent (DDE error " + std::to_string(conversation.LastError()) + ")"};
    // The callback matches on Id, so Id is set before the loop dispatches any message.
    pending.Id = id;
    const ULONGLONG until = GetTickCount64() + timeoutMs;
    while (!pending.Completed) {
        if (stop && stop()) {
            // Abandoned before the conversation is closed on return, so no completion for it is
            // awaited.
            DdeAbandonTransaction(conversation.Instance(), conversation.Handle(), id);
            return {DdeExecuteResult::Stopped, "the wait for the server was given up"};
        }
        if (GetTickCount64() >= until) {
            DdeAbandonTransaction(conversation.Instance(), conversation.Handle(), id);
            return {DdeExecuteResult::TimedOut, "the server did not answer in time"};
        }
        // Waits up to 50 ms or until input arrives, then dispatches, since the completion reaches
        // ClientCallback through this thread's messages.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // Data that is null in the completion means the server did not take the macro.
    if (!pending.Accepted)
        return {DdeExecuteResult::Refused, "the server refused the macro"};
    return {};
}

} // namespace zv
