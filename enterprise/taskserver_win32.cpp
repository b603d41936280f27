#include "enterprise/taskserver_win32.h"

#include <algorithm>
#include <array>

#include "base/atomtext_win32.h"
#include "base/registry_win32.h"
#include "taskmodel/logger.h"
#include "taskmodel/zvmessages.h"

namespace zv {
namespace {

constexpr int ReadSize = 512;
// How often the listening thread looks for finished receives and expired files.
constexpr DWORD ListenSliceMs = 1000;

// A fresh empty file of a unique name in the temporary folder; empty when none can be made.
// Two receives never share a name: there is no fixed fall-back file.
std::string MakeTempFile() {
    char folder[MAX_PATH + 1] = "";
    const DWORD length = GetTempPathA(MAX_PATH, folder);
    if (length == 0 || length > MAX_PATH)
        return {};
    char path[MAX_PATH + 1] = "";
    if (GetTempFileNameA(folder, "zvt", 0, path) == 0)
        return {};
    return path;
}

} // namespace

TransferLimits ReadTransferLimits(const std::string& key) {
    TransferLimits limits;
    TRegistry reg(HKEY_CURRENT_USER, KEY_READ);
    if (!reg.OpenKeyReadOnly(key))
        return limits;
    // REG_DWORD values read as signed: sizes up to 2 GiB - 1 can be set.
    if (const auto v = reg.ReadInteger(TransferMaxBytesValue); v && *v > 0)
        limits.MaxBytes = static_cast<uint64_t>(*v);
    if (const auto v = reg.ReadInteger(TransferMaxReceivesValue); v && *v > 0)
        limits.MaxReceives = *v;
    if (const auto v = reg.ReadInteger(TransferIdleSecondsValue); v && *v > 0)
        limits.IdleLimit = std::chrono::seconds(*v);
    return limits;
}

// ---- receiving one file ----

TZVTaskServerThread::TZVTaskServerThread(TaskSocket socket, HWND notifyWindow, TZVTaskServer& server)
    : NotifyWindow(notifyWindow), socket_(std::move(socket)), server_(server), peer_(socket_.PeerAddress()),
      stop_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    // Begun before the thread runs: a notice handled from now on knows that a file is coming.
    receiveId_ = server_.ReceivedFiles().Begin(peer_);
    thread_ = std::thread([this] { ClientExecute(); });
}

TZVTaskServerThread::~TZVTaskServerThread() {
    Terminate();
    if (thread_.joinable())
        thread_.join();
}

void TZVTaskServerThread::Terminate() {
    if (stop_)
        SetEvent(stop_.get());
}

void TZVTaskServerThread::ClientExecute() {
    try {
        ResultCode = 0;
        TReceivedFiles& files = server_.ReceivedFiles();
        const uint64_t id = receiveId_;
        TransferResult result = TransferResult::Received;
        uint64_t total = 0;
        bool started = false;

        const std::string path = MakeTempFile();
        UniqueHandle file;
        if (!path.empty())
            file.reset(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            result = TransferResult::NoTempFile;
        } else {
            if (IsWindow(NotifyWindow) && WaitForSingleObject(stop_.get(), 0) != WAIT_OBJECT_0 && socket_.Connected())
                started = PostMessageA(NotifyWindow, ZVM_TRANSFERSTART, 0, 0) != 0;
            result = ReceiveInto(file.get(), total);
            file.reset();
        }
        ResultCode = static_cast<int32_t>(result);

        UniqueGlobalAtom atom;
        if (result == TransferResult::Received) {
            files.Finish(id, result, path);
            atom = AddExactAtom(path);
        } else {
            if (!path.empty())
                DeleteFileA(path.c_str());
            files.Finish(id, result);
            server_.Log("Transfer from " + peer_ + " failed after " + std::to_string(total) +
                        " bytes: " + TransferResultText(result) + ".");
        }
        // The store holds the file before the message goes, so that its handler finds it; a
        // failed receive carries no atom, only its result code.
        if (started && IsWindow(NotifyWindow) &&
            PostMessageA(NotifyWindow, ZVM_TRANSFERCOMPLETE, static_cast<WPARAM>(atom.get()),
                         static_cast<LPARAM>(ResultCode.load())))
            (void)atom.release(); // the handler deletes it
        // Closing ends the connection for the sender; a cut-off file is closed with a reset so that
        // the sender sees its send fail.
        if (result == TransferResult::Received)
            socket_.Close();
        else
            socket_.Abort();
    } catch (...) {
        server_.ReceivedFiles().Finish(receiveId_, TransferResult::ReceiveError);
        socket_.Abort();
    }
    finished_ = true;
}

TransferResult TZVTaskServerThread::ReceiveInto(HANDLE file, uint64_t& total) {
    const TransferLimits& limits = server_.Limits;
    const auto slice = static_cast<DWORD>(std::max<int64_t>(limits.ReadSlice.count(), 1));
    const auto idle = static_cast<ULONGLONG>(std::max<int64_t>(limits.IdleLimit.count(), 1));
    ULONGLONG lastByte = GetTickCount64();
    std::array<char, ReadSize> buffer;
    for (;;) {
        const ULONGLONG quiet = GetTickCount64() - lastByte;
        if (quiet >= idle)
            return TransferResult::IdleTimeout;
        // A quiet peer is waited for slice by slice; the idle limit bounds the whole silence.
        const DWORD wait = static_cast<DWORD>(std::min<ULONGLONG>(slice, idle - quiet));
        buffer.fill(0);
        const SocketIo r = socket_.Receive(buffer.data(), ReadSize, wait, stop_.get());
        switch (r.State) {
        case SocketWait::Done: {
            if (total + static_cast<uint64_t>(r.Bytes) > limits.MaxBytes)
                return TransferResult::TooLarge;
            DWORD written = 0;
            if (!WriteFile(file, buffer.data(), static_cast<DWORD>(r.Bytes), &written, nullptr) ||
                written != static_cast<DWORD>(r.Bytes))
                return TransferResult::ReceiveError;
            total += static_cast<uint64_t>(r.Bytes);
            lastByte = GetTickCount64();
            break;
        }
        case SocketWait::Closed:
            return TransferResult::Received;
        case SocketWait::TimedOut:
            break;
        case SocketWait::Stopped:
            return TransferResult::Stopped;
        case SocketWait::Failed:
            return TransferResult::ReceiveError;
        }
    }
}

// ---- the listening side ----

TZVTaskServer::TZVTaskServer(uint16_t port) : port_(port), stop_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    Limits = ReadTransferLimits();
}

const std::string& TZVTaskServer::LocalAddress() {
    if (!localAddress_)
        localAddress_ = FindLocalAddress();
    return *localAddress_;
}

TZVTaskServer::~TZVTaskServer() {
    (void)SetActive(false);
}

bool TZVTaskServer::SetActive(bool on) {
    if (on == Active())
        return true;
    if (!on) {
        SetEvent(stop_.get());
        listener_.join();
        listening_.reset();
        listenEvent_.reset();
        boundPort_ = 0;
        std::list<std::unique_ptr<TZVTaskServerThread>> ending;
        {
            std::lock_guard<std::mutex> guard(threadsLock_);
            ending.swap(threads_);
        }
        for (auto& t : ending)
            t->Terminate();
        ending.clear(); // waits for each
        return true;
    }

    const auto fail = [this](const std::string& call, int error) {
        listening_.reset();
        listenEvent_.reset();
        Log("The task transfer receiver could not listen on port " + std::to_string(port_) + ": " + call +
            " failed: " + SocketErrorText(error));
        return false;
    };
    if (!winsock_)
        winsock_.emplace();
    if (!winsock_->ok())
        return fail("WSAStartup", WSASYSNOTREADY);
    listening_.reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!listening_)
        return fail("socket", WSAGetLastError());
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = htons(port_);
    if (bind(listening_.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
        return fail("bind", WSAGetLastError());
    if (listen(listening_.get(), SOMAXCONN) != 0)
        return fail("listen", WSAGetLastError());
    listenEvent_.reset(WSACreateEvent());
    if (!listenEvent_ || WSAEventSelect(listening_.get(), listenEvent_.get(), FD_ACCEPT) != 0)
        return fail("WSAEventSelect", WSAGetLastError());
    sockaddr_in bound{};
    int size = sizeof bound;
    getsockname(listening_.get(), reinterpret_cast<sockaddr*>(&bound), &size);
    boundPort_ = ntohs(bound.sin_port);
    ResetEvent(stop_.get());
    listener_ = std::thread([this] { Listen(); });
    return true;
}

int TZVTaskServer::ReceivesRunning() {
    ReapFinished();
    std::lock_guard<std::mutex> guard(threadsLock_);
    return static_cast<int>(threads_.size());
}

void TZVTaskServer::Listen() {
    HANDLE handles[2] = {stop_.get(), listenEvent_.get()};
    for (;;) {
        const DWORD r = WaitForMultipleObjects(2, handles, FALSE, ListenSliceMs);
        if (r == WAIT_OBJECT_0 || r == WAIT_FAILED)
            return;
        if (r == WAIT_OBJECT_0 + 1) {
            WSANETWORKEVENTS seen;
            WSAEnumNetworkEvents(listening_.get(), listenEvent_.get(), &seen);
            for (;;) {
                UniqueSocket accepted(accept(listening_.get(), nullptr, nullptr));
                if (!accepted)
                    break;
                try {
                    TZVTaskServerGetThread(std::move(accepted));
                } catch (...) {
                    // One connection that cannot be served must not end the listening.
                }
            }
        }
        ReapFinished();
        files_.Sweep();
    }
}

void TZVTaskServer::TZVTaskServerGetThread(UniqueSocket accepted) {
    TaskSocket socket(std::move(accepted));
    const std::string peer = socket.PeerAddress();
    ReapFinished();
    std::lock_guard<std::mutex> guard(threadsLock_);
    if (static_cast<int>(threads_.size()) >= Limits.MaxReceives) {
        // Remembered as a failed receive, so that the peer's notice learns of it instead of waiting.
        files_.Finish(files_.Begin(peer), TransferResult::Refused);
        Log("Client connection from " + peer + " refused: " + std::to_string(threads_.size()) +
            " transfers are already running.");
        socket.Abort();
        return;
    }
    if (LogFile)
        LogFile->AppendRaw(FormatLogLine(LogFile->Clock(), "Client connection thread established.") + "\r\n");
    threads_.push_back(std::make_unique<TZVTaskServerThread>(std::move(socket), NotifyWindow, *this));
}

void TZVTaskServer::ReapFinished() {
    std::list<std::unique_ptr<TZVTaskServerThread>> done;
    {
        std::lock_guard<std::mutex> guard(threadsLock_);
        for (auto it = threads_.begin(); it != threads_.end();) {
            if ((*it)->Finished())
                done.splice(done.end(), threads_, it++);
            else
                ++it;
        }
    }
    // Joined outside the lock; a finished thread ends at once.
}

void TZVTaskServer::Log(const std::string& text) {
    if (LogFile)
        LogFile->LogEvent(text, llError);
}

} // namespace zv
