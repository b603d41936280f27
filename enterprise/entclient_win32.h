#pragma once
// ZVEntClient: the task service's client of the enterprise server. It loads Kelvash at run time
// by file name, logs on with the fixed log-in text, sends the catalogue's messages to the server
// or to other clients, waits for the replies of its requests, and hands each received message
// to one of its event slots. ZVEntClientList holds the service's clients; TZVLoginThread logs
// client 0 on from a thread of its own, through the main thread.
//
// Everything but TZVLoginThread runs on the main thread. The notifications (window messages
// ClientId, posted to the application window) reach HandleServerMessage through the
// application's message hook.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/handles_win32.h"
#include "forms/form_win32.h"
#include "enterprise/entclientlist.h"
#include "enterprise/entdispatch.h"
#include "enterprise/entmessages.h"
#include "enterprise/logthrottle.h"
#include "enterprise/replyguard.h"
#include "kelvash/kelvash_win32.h"

namespace zv {

// The kind of the main thread's waits for an answer of the enterprise server (a polled request, the
// connection list, the log-on's answers). Work that would start such a wait while one runs (a
// request of Settings, a log-on, a notice's handling) waits for it to end instead of nesting.
inline constexpr const char* ServerReplyWait = "enterprise server reply";

class ZVEntClient {
public:
    // Slot 1: the lines of the server's answer (null when the library is not bound) and the
    // server text (Server, or "0" when not bound).
    using LoginSlot = std::function<void(const EntLines* lines, const std::string& server)>;
    // Slots with the message's lines; the list belongs to the dispatcher (copy what you keep).
    using LinesSlot = std::function<void(const EntLines& lines)>;
    using PlainSlot = std::function<void()>;
    // A notice from another client, with the sender the server's relay header names (none when
    // it names nobody).
    using NoticeSlot = std::function<void(const EntLines& lines, const std::optional<std::string>& sender)>;
    // A line for the service's log: a message dropped because a number in it does not convert,
    // a machine-information request answered (with the asker's alias). Never holds a password.
    using LogSlot = std::function<void(const std::string& text)>;

    // Loads "kelvash.dll" by the system's search order and binds its five entry points; with
    // logOnNow set it logs on at once (the service passes false).
    explicit ZVEntClient(bool logOnNow = false);
    // The same with another library file name (tests load one from a chosen folder, or none).
    ZVEntClient(bool logOnNow, const std::string& libraryName);
    // Logs off when ConnectionHandle is above 0; unloads the library.
    ~ZVEntClient();
    ZVEntClient(const ZVEntClient&) = delete;
    ZVEntClient& operator=(const ZVEntClient&) = delete;

    // 1 once the log-in was handed to the library (the outcome comes as a type-7 answer to
    // OnLoginResponse), 0 when not bound (OnLoginResponse then gets null and "0").
    int LogInClient();
    // RIPCLogout's result; false when not bound.
    bool LogOutClient();

    // The lines (each followed by CR LF) as one type-10000 message to "entserv"; the library's result.
    bool SendToServer(const EntLines& lines);
    // The same, its result ignored: true (false only when not bound).
    bool SendListToServer(const EntLines& lines);
    // The requests answered through an event slot (5, 43, 17, 18, 31) stop waiting: their
    // owner's wait ended, so a reply that comes later is not taken.
    void WithdrawSlotRequests();
    // The lines as a type-10000 message to a client's alias.
    bool SendToClient(const EntLines& lines, const std::string& addressee);

    // Puts "IDMESSAGE=" n, "USERNAME=" UserName, "VERSION=4.2" in front of lines; answers 3.
    int AddRequestHeader(EntLines& lines, int32_t requestNumber) const;

    // Requests 5 and 43 (authorisation, reply through OnAuthorize); no entry point of their own
    // in the client: the service builds them with entmsg::BuildAuthorizeRequest and SendToServer.
    // Request 18: the caller's lines (entmsg::AddClientLines) behind the header with the
    // administrator name; reply through OnAddClient.
    bool RequestAddClient(const EntLines& lines, const std::string& adminName);
    // Request 17: "ENABLED=1" and the caller's lines (entmsg::AddUserLines); reply through OnAddUser.
    bool RequestAddUser(const EntLines& lines, const std::string& adminName);

    // Polled requests: empty Replies, send, then wait up to ReplyTimeoutMs in 100 ms slices
    // that process the main thread's messages. The reply (or nothing when the time ran out)
    // replaces the caller's list. The result is the send's.
    // Request 6: lines holds the console's request lines on entry and the reply on return.
    bool RequestDeployAuthorization(EntLines& lines);
    bool RequestClientList(EntLines& reply);
    bool RequestClientGroups(EntLines& reply);
    bool RequestGroupMembers(EntLines& reply, int32_t group);

    // Sends the connection-list request (type 8, empty client and text) and remembers target;
    // the server's answer replaces target's content when it comes (ReceiveConnectionList).
    // The client keeps only a weak reference, so a caller that gives up may drop its list.
    bool RequestConnectionList(const std::shared_ptr<EntLines>& target);
    // RequestConnectionList and a wait of up to ReplyTimeoutMs (100 ms slices, messages
    // processed) until the list holds lines; empty when none came.
    EntLines FetchConnectionList();
    // The server's connection list: copied into the waiting target, which is then forgotten;
    // dropped when none waits, and logged unless it answers a request whose asker gave up
    // (the first answer fills every list that waits, the later ones find none). Answers true.
    bool ReceiveConnectionList(const EntLines& lines);

    // Notices to other clients.
    bool SendPingMyself();
    // Answers a "MACHINEINFO" request to the alias of its first "FROM" line.
    bool AnswerMachineInfo(const EntLines& request);
    // "PUSHTASKSTATUS", "FROM=" Alias, then lines, to the addressee.
    bool SendPushTaskStatus(const std::string& addressee, const EntLines& lines);
    bool SendPushTask(const std::string& addressee, const ZVPushRecord& record);

    // The server's text for a result code ("Transaction Refused" for unknown codes).
    static std::string GetServerErrorText(int32_t code);
    // The machine's client ID, empty when it has none.
    static std::string ReadClientID();
    // The first count characters of text.
    static std::string HeaderField(const std::string& text, size_t count);

    // A notification of the library (message ClientId; wParam the message's position, lParam
    // its data length + 103): fetches, frees and dispatches the message. False only for types
    // the client does not take.
    bool HandleServerMessage(const MSG& msg);
    // Whether a window message number is one of the enterprise notification ranges.
    static bool IsServerNotification(UINT message);

    bool Bound() const { return bound_; }
    bool LibraryLoaded() const { return static_cast<bool>(module_); }

    int32_t ConnectionHandle = 0;
    std::string DisplayName = "Zentrova on ";
    std::string ClientName = "EntClient";
    std::string Alias = "EntClient";
    std::string Server = "localhost";
    // The server's port (the enterprise server listens on 1024; tests use another).
    int32_t Port = kelvash::ServerPort;
    std::string UserName;
    int32_t ClientId = 0;
    std::string LocalIP;
    std::string MachineId;
    // The list of the connection-list request that waits for the server's answer.
    std::weak_ptr<EntLines> ConnectionTarget;
    // The lists of earlier requests still waiting beneath it (a request made while another
    // waits, from the messages handled during that wait): every answer fills them all.
    std::vector<std::weak_ptr<EntLines>> NestedConnectionTargets;
    // The reply to the latest polled request.
    EntLines Replies;
    // The requests sent to the server whose reply has not come: a reply is taken only for one
    // of them, and only once; any other is dropped and logged.
    OutstandingRequests Outstanding;
    // The pushes this client sent: only reports about them are handed to OnPushTaskStatus.
    SentPushes PushesSent;
    bool Authorized = false;
    // The name under which an answer to the latest log-in came that was dropped because it did
    // not come under the server's name; empty when none was.
    std::string LoginAnswerDroppedFrom;
    // The window the library posts its notifications to; the application's window when null.
    HWND NotifyWindow = nullptr;
    // How long a polled request waits for its reply.
    DWORD ReplyTimeoutMs = 10000;

    // Event slots (empty ones are skipped).
    LoginSlot OnLoginResponse;
    NoticeSlot OnPushTask;
    LinesSlot OnPushTaskStatus;
    LinesSlot OnMessageBox;
    LinesSlot OnRequestTaskList;
    LinesSlot OnMachineInfoResult;
    LinesSlot OnType5;
    LinesSlot OnMsgType1;
    LinesSlot OnMsgType2;
    LinesSlot OnAuthorize;
    LinesSlot OnAddClient;
    LinesSlot OnAddUser;
    LinesSlot OnIdMessage31;
    LinesSlot OnServerShutdown;
    PlainSlot OnType9;
    PlainSlot OnPingMyself;
    // Written to the debugger output when empty.
    LogSlot OnLog;

private:
    void Bind(const std::string& libraryName);
    bool SendText(int32_t type, const std::string& client, const std::string& text);
    bool PolledRequest(EntLines request, EntLines& reply);
    // A reply of the server: taken when it answers an outstanding request, else logged.
    bool TakeReply(const EntLines& lines);
    void FillPolledRequest(const EntLines& lines);
    void WaitSlices(const std::function<bool()>& done);
    void Dispatch(EntRoute route, const EntLines& lines, const std::optional<std::string>& sender);
    void Log(const std::string& text) const;
    // A message dropped as unasked for: logged through the throttle, whose count of the lines it
    // left out is written once its period is over.
    void LogDropped(const std::string& kind, const std::string& text);

    // The polled requests still waiting, innermost last, each with the list its reply goes to.
    struct PolledWait {
        int32_t Number;
        std::shared_ptr<EntLines> Reply;
    };
    std::vector<PolledWait> polled_; // oldest first
    // Connection-list requests sent whose answers have not come.
    size_t connectionListsAsked_ = 0;
    TLogThrottle droppedLog_;
    forms::TTimer droppedFlush_;
    bool bound_ = false;
    UniqueModule module_;
    kelvash::RIPCLoginProc RIPCLogin = nullptr;
    kelvash::RIPCLogoutProc RIPCLogout = nullptr;
    kelvash::RIPCGetMessageProc RIPCGetMessage = nullptr;
    // Where the library has it: the body copied, not published in a section (optional).
    kelvash::RIPCGetMessageTextProc RIPCGetMessageText = nullptr;
    kelvash::RIPCSendMessageProc RIPCSendMessage = nullptr;
    kelvash::RIPCFreeMsgProc RIPCFreeMsg = nullptr;
};

using ZVEntClientList = ZVEntClientTable<ZVEntClient>;

// Logs client 0 of the table on, through the main thread's synchronised call, and ends.
class TZVLoginThread {
public:
    // Not suspended: the thread starts at once (the table must be given here then).
    explicit TZVLoginThread(bool createSuspended, ZVEntClientList* table = nullptr);
    // Waits for a thread that was started with Resume; on the main thread it serves the
    // thread's synchronised call meanwhile.
    ~TZVLoginThread();
    TZVLoginThread(const TZVLoginThread&) = delete;
    TZVLoginThread& operator=(const TZVLoginThread&) = delete;

    void SetTable(ZVEntClientList* table) { table_ = table; }
    // Starts a suspended thread (once); the object waits for it when destroyed.
    void Resume();
    // Starts a suspended thread that owns its object and frees it when it ends (the service's
    // way: created suspended, freed on termination, given its table, resumed).
    static void StartFreeOnTerminate(std::unique_ptr<TZVLoginThread> thread);

    // The work: LogInClient of client 0 on the main thread; nothing without a table or client.
    void Execute();

private:
    ZVEntClientList* table_ = nullptr;
    std::thread thread_;
    std::atomic<bool> done_{false};
};

} // namespace zv
