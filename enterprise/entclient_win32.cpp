#include "enterprise/entclient_win32.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "enterprise/errorlist.h"
#include "enterprise/pushtasks.h"
#include "forms/application_win32.h"
#include "kelvash/sharedstring_win32.h"
#include "kelvash/streamsplit.h"
#include "taskmodel/clientinfo.h"

namespace zv {

namespace {

constexpr size_t HeaderSize = 100;
// The longest notification the library makes: a message as long as it receives, and a NUL.
constexpr uint64_t MostMessageSize = kelvash::ReceiveCap + 1;
constexpr DWORD WaitSliceMs = 100;

// Hands a failure of a worker thread to the application's error handling on the main thread.
void ReportOnMainThread(const std::string& what) {
    forms::Application().Queue([what] { throw std::runtime_error(what); });
}

template <class Proc>
Proc Entry(HMODULE module, const char* name) {
    // The library's exports are plain functions; GetProcAddress hands them back untyped.
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

} // namespace

ZVEntClient::ZVEntClient(bool logOnNow) : ZVEntClient(logOnNow, kelvash::LibraryFileName) {}

ZVEntClient::ZVEntClient(bool logOnNow, const std::string& libraryName) {
    Bind(libraryName);
    if (logOnNow)
        LogInClient();
}

ZVEntClient::~ZVEntClient() {
    if (ConnectionHandle > 0) {
        try {
            LogOutClient();
        } catch (...) {
            // A destructor must not throw; the connection goes with the library anyway.
        }
    }
}

void ZVEntClient::Bind(const std::string& libraryName) {
    module_.reset(LoadLibraryA(libraryName.c_str()));
    if (!module_)
        return;
    RIPCLogin = Entry<kelvash::RIPCLoginProc>(module_.get(), "RIPCLogin");
    RIPCLogout = Entry<kelvash::RIPCLogoutProc>(module_.get(), "RIPCLogout");
    RIPCGetMessage = Entry<kelvash::RIPCGetMessageProc>(module_.get(), "RIPCGetMessage");
    RIPCSendMessage = Entry<kelvash::RIPCSendMessageProc>(module_.get(), "RIPCSendMessage");
    RIPCFreeMsg = Entry<kelvash::RIPCFreeMsgProc>(module_.get(), "RIPCFreeMsg");
    RIPCGetMessageText = Entry<kelvash::RIPCGetMessageTextProc>(module_.get(), "RIPCGetMessageText");
    bound_ = RIPCLogin && RIPCLogout && RIPCGetMessage && RIPCSendMessage && RIPCFreeMsg;
}

void ZVEntClient::Log(const std::string& text) const {
    if (OnLog)
        OnLog(text);
    else
        OutputDebugStringA((text + "\n").c_str());
}

int ZVEntClient::LogInClient() {
    if (!bound_) {
        if (OnLoginResponse)
            OnLoginResponse(nullptr, "0");
        return 0;
    }
    MachineId = ReadClientID();
    LoginAnswerDroppedFrom.clear();
    OutputDebugStringA("Attempting to connect to server in LogInClient()\n");
    const std::string text = entmsg::LoginText(ClientName, DisplayName, MachineId);
    HWND window = NotifyWindow ? NotifyWindow : forms::Application().Handle();
    try {
        ConnectionHandle = RIPCLogin(Server.c_str(), Port, text.c_str(), window, static_cast<UINT>(ClientId));
    } catch (...) {
        // The outcome comes (or does not) as the server's answer; the watchdog decides.
    }
    return 1;
}

bool ZVEntClient::LogOutClient() {
    if (!bound_)
        return false;
    return RIPCLogout(ConnectionHandle) != FALSE;
}

bool ZVEntClient::SendText(int32_t type, const std::string& client, const std::string& text) {
    if (!bound_)
        return false;
    return RIPCSendMessage(ConnectionHandle, type, client.c_str(), text.c_str()) != FALSE;
}

bool ZVEntClient::SendToServer(const EntLines& lines) {
    if (!bound_)
        return false;
    // Counted before it goes: its reply is handled on this thread, after the send returned.
    Outstanding.Sent(lines);
    return SendText(entmsg::TypeText, entmsg::ServerName, entmsg::JoinLines(lines));
}

bool ZVEntClient::SendListToServer(const EntLines& lines) {
    if (!bound_)
        return false;
    (void)SendToServer(lines);
    return true;
}

bool ZVEntClient::SendToClient(const EntLines& lines, const std::string& addressee) {
    if (!bound_)
        return false;
    try {
        return SendText(entmsg::TypeText, addressee, entmsg::JoinLines(lines));
    } catch (const std::exception&) {
        return false;
    }
}

void ZVEntClient::WithdrawSlotRequests() {
    Outstanding.WithdrawAll({5, 43, 17, 18, 31});
}

int ZVEntClient::AddRequestHeader(EntLines& lines, int32_t requestNumber) const {
    entmsg::AddRequestHeader(lines, requestNumber, UserName);
    return 3;
}

bool ZVEntClient::RequestAddClient(const EntLines& lines, const std::string& adminName) {
    if (!bound_)
        return false;
    return SendToServer(entmsg::BuildAddClientRequest(adminName, lines));
}

bool ZVEntClient::RequestAddUser(const EntLines& lines, const std::string& adminName) {
    if (!bound_)
        return false;
    return SendToServer(entmsg::BuildAddUserRequest(adminName, lines));
}

void ZVEntClient::WaitSlices(const std::function<bool()>& done) {
    // Slices of at most 100 ms; the notifications of the reply are handled as they come, and the
    // wait looks at its reply after each message: anyone logged on to the server can keep this
    // client's queue from ever being empty, and a wait for an empty queue would hold the reply
    // (and Settings) for as long as that goes on. The limit is time passed, not slices counted:
    // handling the queue takes time of its own, and on a busy machine counted slices would wait
    // long enough to take a reply already given up.
    // Marked, so that a message handled here that would wait for the server too waits its turn.
    const forms::TApplication::TWaitScope scope(ServerReplyWait);
    const ULONGLONG end = ::GetTickCount64() + ReplyTimeoutMs;
    while (!done()) {
        const ULONGLONG now = ::GetTickCount64();
        if (now >= end)
            break;
        const DWORD slice = static_cast<DWORD>(std::min<ULONGLONG>(WaitSliceMs, end - now));
        ::MsgWaitForMultipleObjectsEx(0, nullptr, slice, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        forms::Application().ProcessMessagesUntil(done, slice);
    }
}

bool ZVEntClient::PolledRequest(EntLines request, EntLines& reply) {
    if (!bound_)
        return false;
    Replies.clear();
    // Each waiting request has a list of its own: a request made during another's wait (from the
    // messages handled meanwhile) must not end the other's wait with its own reply.
    const int32_t number = ReplyNumber(request).value_or(0);
    auto own = std::make_shared<EntLines>();
    polled_.push_back({number, own});
    const bool sent = SendToServer(request);
    WaitSlices([&] { return !own->empty(); });
    std::erase_if(polled_, [&](const PolledWait& waiting) { return waiting.Reply == own; });
    if (own->empty())
        Outstanding.Withdraw(number); // gave up: a late reply is not taken for a later request
    reply = *own;
    return sent;
}

void ZVEntClient::FillPolledRequest(const EntLines& lines) {
    Replies = lines;
    const int32_t number = ReplyNumber(lines).value_or(0);
    // The server answers in the order it was asked, and a reply names only its request's number:
    // it belongs to the oldest request of that number still waiting, not to one made during that
    // request's wait.
    for (PolledWait& waiting : polled_)
        if (waiting.Number == number && waiting.Reply->empty()) {
            *waiting.Reply = lines;
            return;
        }
}

bool ZVEntClient::TakeReply(const EntLines& lines) {
    const std::optional<int32_t> number = ReplyNumber(lines);
    if (number && Outstanding.Take(*number))
        return true;
    LogDropped("reply", "Dropped a reply that answers no request of this service: " +
                            (lines.empty() ? std::string() : lines[0]));
    return false;
}

void ZVEntClient::LogDropped(const std::string& kind, const std::string& text) {
    // Anyone logged on to the server can send this client as many of these as it likes.
    for (const std::string& line : droppedLog_.Note(kind, text, std::chrono::milliseconds(::GetTickCount64())))
        Log(line);
    if (droppedLog_.Holding() && !droppedFlush_.Enabled()) {
        droppedFlush_.SetInterval(static_cast<UINT>(TLogThrottle::DefaultPeriod.count()));
        droppedFlush_.OnTimer = [this] {
            for (const std::string& line : droppedLog_.Flush(std::chrono::milliseconds(::GetTickCount64())))
                Log(line);
            if (!droppedLog_.Holding())
                droppedFlush_.SetEnabled(false);
        };
        droppedFlush_.SetEnabled(true);
    }
}

bool ZVEntClient::RequestDeployAuthorization(EntLines& lines) {
    if (!bound_)
        return false;
    return PolledRequest(entmsg::BuildDeployAuthorizationRequest(UserName, lines), lines);
}

bool ZVEntClient::RequestClientList(EntLines& reply) {
    return PolledRequest(entmsg::BuildClientListRequest(UserName), reply);
}

bool ZVEntClient::RequestClientGroups(EntLines& reply) {
    return PolledRequest(entmsg::BuildClientGroupsRequest(UserName), reply);
}

bool ZVEntClient::RequestGroupMembers(EntLines& reply, int32_t group) {
    return PolledRequest(entmsg::BuildGroupMembersRequest(UserName, group), reply);
}

bool ZVEntClient::RequestConnectionList(const std::shared_ptr<EntLines>& target) {
    if (!bound_)
        return false;
    if (!ConnectionTarget.expired())
        NestedConnectionTargets.push_back(ConnectionTarget);
    ConnectionTarget = target;
    const bool sent = SendText(entmsg::TypeConnectionList, "", "");
    if (sent)
        ++connectionListsAsked_;
    return sent;
}

EntLines ZVEntClient::FetchConnectionList() {
    auto target = std::make_shared<EntLines>();
    if (!RequestConnectionList(target))
        return {};
    WaitSlices([&] { return !target->empty(); });
    // An answer after the wait finds no target and is dropped.
    if (ConnectionTarget.lock() == target)
        ConnectionTarget.reset();
    std::erase_if(NestedConnectionTargets,
                  [&](const std::weak_ptr<EntLines>& waiting) { return waiting.lock() == target; });
    return *target;
}

bool ZVEntClient::ReceiveConnectionList(const EntLines& lines) {
    const bool asked = !ConnectionTarget.expired() ||
                       std::any_of(NestedConnectionTargets.begin(), NestedConnectionTargets.end(),
                                   [](const std::weak_ptr<EntLines>& waiting) { return !waiting.expired(); });
    const bool answersOurs = connectionListsAsked_ > 0;
    if (answersOurs)
        --connectionListsAsked_;
    if (!asked) {
        if (!answersOurs)
            LogDropped("connection list", "Dropped a connection list that no request of this service waits for.");
        ConnectionTarget.reset();
        NestedConnectionTargets.clear();
        return true;
    }
    // The list is the server's as it stands: it answers every request still waiting, so that a
    // request made during another's wait does not leave the other without an answer.
    NestedConnectionTargets.push_back(ConnectionTarget);
    ConnectionTarget.reset();
    for (const std::weak_ptr<EntLines>& waiting : NestedConnectionTargets)
        if (std::shared_ptr<EntLines> target = waiting.lock())
            *target = lines;
    NestedConnectionTargets.clear();
    return true;
}

bool ZVEntClient::SendPingMyself() {
    if (!bound_)
        return false;
    try {
        return SendToClient(entmsg::BuildPingMyself(Alias), Alias);
    } catch (const std::exception&) {
        return false;
    }
}

bool ZVEntClient::AnswerMachineInfo(const EntLines& request) {
    if (!bound_)
        return false;
    try {
        const std::string asker = entmsg::MachineInfoRequester(request);
        Log("Answering the machine information request of " + asker);
        return SendToClient(entmsg::BuildMachineInfoResult(LocalIP, Alias), asker);
    } catch (const std::exception&) {
        return false;
    }
}

bool ZVEntClient::SendPushTaskStatus(const std::string& addressee, const EntLines& lines) {
    if (!bound_)
        return false;
    try {
        return SendToClient(entmsg::BuildPushTaskStatus(Alias, lines), addressee);
    } catch (const std::exception&) {
        return false;
    }
}

bool ZVEntClient::SendPushTask(const std::string& addressee, const ZVPushRecord& record) {
    if (!bound_)
        return false;
    try {
        // Remembered before the notice goes: the target may report back at once.
        PushesSent.Record(record.NotifyDeployParams, addressee);
        return SendToClient(entmsg::BuildPushTask(record), addressee);
    } catch (const std::exception&) {
        return false;
    }
}

std::string ZVEntClient::GetServerErrorText(int32_t code) {
    try {
        ErrorList list;
        list.LoadErrors();
        return list.GetErrorText(code);
    } catch (const std::exception&) {
        return "Undefined server transaction error.";
    }
}

std::string ZVEntClient::ReadClientID() {
    try {
        TZVClientInfo info;
        return info.ID;
    } catch (const std::exception&) {
        return {};
    }
}

std::string ZVEntClient::HeaderField(const std::string& text, size_t count) { return text.substr(0, count); }

bool ZVEntClient::IsServerNotification(UINT message) {
    return (message >= 31024 && message <= 32023) || (message >= 41024 && message <= 42023);
}

bool ZVEntClient::HandleServerMessage(const MSG& msg) {
    if (!bound_)
        return true;
    const int position = static_cast<int>(msg.wParam);
    const LPARAM size = msg.lParam;

    // The header and, when it came, the body; both freed before anything is dispatched. The body
    // is copied where the library can (no section to make and open for each of a flood of
    // messages), else read from the section the library publishes it in.
    std::array<char, HeaderSize + 1> buffer{};
    std::string copied;
    bool fetched = false;
    const bool copy = RIPCGetMessageText && size > 0 && static_cast<uint64_t>(size) <= MostMessageSize;
    if (copy) {
        copied.resize(static_cast<size_t>(size));
        fetched = RIPCGetMessageText(ConnectionHandle, position, buffer.data(), copied.data(),
                                     static_cast<int>(copied.size())) != FALSE;
        copied.resize(fetched ? std::strlen(copied.c_str()) : 0);
    } else {
        fetched = RIPCGetMessage(ConnectionHandle, position, buffer.data()) != FALSE;
    }
    if (!fetched)
        buffer.fill('\0'); // a failed fetch leaves the header blank
    buffer[HeaderSize] = '\0';
    const std::string header(buffer.data(), HeaderSize);
    EntLines lines;
    if (fetched) {
        try {
            if (copy) {
                lines = entmsg::SplitLines(copied);
            } else if (size > 0 && size <= 0x7FFFFFFF) {
                kelvash::TSharedString shared(std::string(buffer.data()), static_cast<uint32_t>(size));
                lines = entmsg::SplitLines(shared.GetText());
            }
        } catch (const std::exception&) {
            lines.clear();
        }
        RIPCFreeMsg(ConnectionHandle, position);
    }

    const EntRouting routing = RouteServerMessage(header, lines);
    if (routing.Route == EntRoute::ConversionError) {
        Log("A message of the enterprise server was dropped: " + routing.Error);
        return true;
    }
    if (routing.Route == EntRoute::NotHandled)
        return false;
    const HeaderOrigin origin = OriginOf(header);
    if (const std::string refusal = OriginRefusal(routing.Route, origin, Alias, lines); !refusal.empty()) {
        // The log-on then tells the user why it was not taken (a server that names itself
        // otherwise is no server to this client).
        if (routing.Route == EntRoute::LoginResponse)
            LoginAnswerDroppedFrom = origin.Sender;
        // Any client of the server can send these as often as it likes.
        LogDropped(std::string(RouteName(routing.Route)) + " from elsewhere", refusal);
        return true;
    }
    Dispatch(routing.Route, lines, origin.Server ? std::nullopt : std::optional<std::string>(origin.Sender));
    return true;
}

void ZVEntClient::Dispatch(EntRoute route, const EntLines& lines, const std::optional<std::string>& sender) {
    auto fire = [&](const LinesSlot& slot) {
        if (slot)
            slot(lines);
    };
    switch (route) {
    case EntRoute::Dropped:
    case EntRoute::NotHandled:
    case EntRoute::ConversionError:
        break;
    case EntRoute::LoginResponse:
        if (auto alias = entmsg::ValueByExactName(lines, "ALIAS"))
            Alias = *alias;
        if (OnLoginResponse)
            OnLoginResponse(&lines, Server);
        break;
    case EntRoute::PushTask:
        if (OnPushTask)
            OnPushTask(lines, sender);
        break;
    case EntRoute::PushTaskStatus: {
        // Judged as the report of the client that sent it, where the relay header names that.
        std::string refusal;
        const std::optional<EntLines> report = push::AttributeReport(lines, sender, refusal);
        if (report)
            refusal = PushesSent.Refusal(*report);
        if (!refusal.empty()) {
            const std::string from = sender.value_or(entmsg::ValueByName(lines, "FROM").value_or(""));
            LogDropped("push report", "Dropped a push report from " +
                                          (from.empty() ? std::string("an unnamed client") : from) + ": " + refusal +
                                          ".");
            break;
        }
        fire(OnPushTaskStatus);
        break;
    }
    case EntRoute::MessageBox: fire(OnMessageBox); break;
    case EntRoute::RequestTaskList: fire(OnRequestTaskList); break;
    case EntRoute::MachineInfoResult: fire(OnMachineInfoResult); break;
    case EntRoute::Type5: fire(OnType5); break;
    case EntRoute::MsgType1: fire(OnMsgType1); break;
    case EntRoute::MsgType2: fire(OnMsgType2); break;
    case EntRoute::Authorize:
        if (TakeReply(lines))
            fire(OnAuthorize);
        break;
    case EntRoute::AddClient:
        if (TakeReply(lines))
            fire(OnAddClient);
        break;
    case EntRoute::AddUser:
        if (TakeReply(lines))
            fire(OnAddUser);
        break;
    case EntRoute::IdMessage31:
        if (TakeReply(lines))
            fire(OnIdMessage31);
        break;
    case EntRoute::ServerShutdown: fire(OnServerShutdown); break;
    case EntRoute::Type9:
        if (OnType9)
            OnType9();
        break;
    case EntRoute::PingMyself:
        if (OnPingMyself)
            OnPingMyself();
        break;
    case EntRoute::Replies:
        if (TakeReply(lines))
            FillPolledRequest(lines);
        break;
    case EntRoute::ConnectionList: ReceiveConnectionList(lines); break;
    case EntRoute::MachineInfo: AnswerMachineInfo(lines); break;
    }
}

TZVLoginThread::TZVLoginThread(bool createSuspended, ZVEntClientList* table) : table_(table) {
    if (!createSuspended)
        Resume();
}

TZVLoginThread::~TZVLoginThread() {
    if (!thread_.joinable())
        return;
    // The thread waits for the main thread to run its call: joining there without serving the
    // call would wait for ever.
    if (forms::Application().IsMainThread())
        while (!done_)
            forms::Application().WaitFor({}, 10);
    thread_.join();
}

void TZVLoginThread::Resume() {
    if (thread_.joinable())
        return;
    thread_ = std::thread([this] {
        Execute();
        done_ = true;
    });
}

void TZVLoginThread::StartFreeOnTerminate(std::unique_ptr<TZVLoginThread> thread) {
    if (!thread)
        return;
    std::thread([owned = std::move(thread)] { owned->Execute(); }).detach();
}

void TZVLoginThread::Execute() {
    try {
        forms::Application().Synchronize([table = table_] {
            if (ZVEntClient* client = table ? table->GetClient(0) : nullptr)
                client->LogInClient();
        });
    } catch (const std::exception& e) {
        ReportOnMainThread(std::string("The log-on thread failed: ") + e.what());
    } catch (...) {
        ReportOnMainThread("The log-on thread failed.");
    }
}

} // namespace zv
