#include "enterprise/taskserver_win32.h"

#include <algorithm>
#include <vector>
#include <array>
#include <system_error>

#include "base/atomtext_win32.h"
#include "base/fileio.h"
#include "base/registry_win32.h"
#include "enterprise/receiveleftovers_win32.h"
#include "enterprise/selfupdate.h"
#include "enterprise/transferqueue.h"
#include "taskmodel/taskpackage.h"
#include "taskmodel/logger.h"
#include "taskmodel/zvmessages.h"

namespace zv {
namespace {

constexpr int ReadSize = 512;
// How often the listening thread looks for finished receives and expired files, and, while
// connections wait for a place, whether their bytes have come.
constexpr DWORD ListenSliceMs = 1000;
constexpr DWORD ParkedSliceMs = 100;
// The longest the listening thread accepts before it looks at the waiting connections again.
constexpr ULONGLONG AcceptBudgetMs = 500;
// The kernel's queue of connections not yet accepted: short, so that a connection that gets into
// it under a flood of connections that were reset at once waits behind no more than a moment's
// worth of them; long enough for a burst of a thousand connections (a shorter one, of 128, lost
// real pushes for a minute under 49 x 16 steady senders and 200 idle connections).
constexpr int ListenQueue = 1024;
// Bytes that have come on a connection and wait to be read.
uint64_t PendingBytes(SOCKET socket) {
    u_long pending = 0;
    return ioctlsocket(socket, FIONREAD, &pending) == 0 ? pending : 0;
}
// Asking the system for a connection's waiting bytes costs a call into it (under Wine, into its
// server, shared with every receive): each waiting connection is asked at most this often, and
// at most so many of them at one look, those asked longest ago first.
constexpr ULONGLONG LookEveryMs = 300;
constexpr size_t MostLooksAtOnce = 24;
// The most waiting bytes looked at as a whole package: a real pusher's small package.
constexpr uint64_t MostBytesLookedAt = 64 * 1024;
// Whether the bytes waiting on a connection (left there to be read) are a whole package.
bool WholePackageWaits(SOCKET socket, uint64_t bytes) {
    if (bytes == 0 || bytes > MostBytesLookedAt)
        return false;
    std::string waiting(static_cast<size_t>(bytes), '\0');
    const int got = recv(socket, waiting.data(), static_cast<int>(waiting.size()), MSG_PEEK);
    return got == static_cast<int>(bytes) && PackageIsWhole(waiting);
}

// The most waiting bytes looked at for a package header: a real header is a few dozen.
constexpr uint64_t MostHeaderBytesLookedAt = 1024;
// What the bytes waiting on a connection make of its header: whole, still to come, or never (bytes
// no header begins with, or more than a header's worth without one).
enum class HeaderLook { Whole, Coming, Never };
// seen: the first of the bytes waiting.
HeaderLook HeaderOf(std::string_view seen, uint64_t bytes) {
    if (PackageHeaderIsWhole(seen))
        return HeaderLook::Whole;
    return bytes < MostHeaderBytesLookedAt && PackageHeaderMayFollow(seen) ? HeaderLook::Coming : HeaderLook::Never;
}
HeaderLook LookAtHeader(SOCKET socket, uint64_t bytes) {
    if (bytes == 0)
        return HeaderLook::Coming;
    std::string waiting(static_cast<size_t>(std::min(bytes, MostHeaderBytesLookedAt)), '\0');
    const int got = recv(socket, waiting.data(), static_cast<int>(waiting.size()), MSG_PEEK);
    if (got <= 0)
        return HeaderLook::Coming;
    return HeaderOf(std::string_view(waiting).substr(0, static_cast<size_t>(got)), bytes);
}

// A look at a connection not yet given a place, one call into the system (under a flood of
// connections, each call costs the listening thread its turn at Wine's server): nothing when its
// sender has closed or reset it without a byte (one just accepted is then closed at once, at the
// least cost, so that a flood of such connections from one host leaves the kernel's queue short
// for the others); else the bytes waiting, up to a header's worth, and what they make of its
// header. The socket does not block: it shares the listening socket's event selection.
struct ConnectionLook {
    uint64_t Bytes = 0;
    HeaderLook Header = HeaderLook::Coming;
};
std::optional<ConnectionLook> LookAtConnection(SOCKET socket) {
    std::string waiting(static_cast<size_t>(MostHeaderBytesLookedAt), '\0');
    const int got = recv(socket, waiting.data(), static_cast<int>(waiting.size()), MSG_PEEK);
    if (got == 0 || (got < 0 && WSAGetLastError() != WSAEWOULDBLOCK))
        return std::nullopt;
    if (got < 0)
        return ConnectionLook{};
    const auto bytes = static_cast<uint64_t>(got);
    return ConnectionLook{bytes, HeaderOf(std::string_view(waiting).substr(0, static_cast<size_t>(got)), bytes)};
}

// The reason of a refusal of a connection whose bytes no package begins with.
constexpr const char* NoPackageWhy = "its bytes begin no package";

// A connection given up with a reset, so that its sender sees a broken connection: reset as the
// closing queue ends it.
struct Aborted {
    TaskSocket Socket;
    explicit Aborted(TaskSocket socket) : Socket(std::move(socket)) {}
    Aborted(Aborted&&) noexcept = default;
    Aborted& operator=(Aborted&&) = delete;
    ~Aborted() { Socket.Abort(); }
};

std::chrono::milliseconds Ticks() {
    return std::chrono::milliseconds(GetTickCount64());
}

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
    if (const auto v = reg.ReadInteger(TransferDeadlineSecondsValue); v && *v > 0)
        limits.Deadline = std::chrono::seconds(*v);
    if (const auto v = reg.ReadInteger(TransferMaxPerAddressValue); v && *v > 0)
        limits.MaxPerAddress = *v;
    if (const auto v = reg.ReadInteger(TransferMaxBytesPerAddressValue); v && *v > 0)
        limits.MaxBytesPerAddress = static_cast<uint64_t>(*v);
    if (const auto v = reg.ReadInteger(TransferMaxBytesHeldValue); v && *v > 0)
        limits.MaxBytesHeld = static_cast<uint64_t>(*v);
    return limits;
}

// ---- receiving one file ----

TZVTaskServerThread::TZVTaskServerThread(TaskSocket socket, HWND notifyWindow, TZVTaskServer& server)
    : NotifyWindow(notifyWindow), socket_(std::move(socket)), server_(server), peer_(socket_.PeerAddress()),
      stop_(CreateEventA(nullptr, TRUE, FALSE, nullptr)), lastByte_(GetTickCount64()), begun_(GetTickCount64()),
      done_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    if (!stop_ || !done_)
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CreateEvent");
    // Begun before the thread runs: a notice handled from now on knows that a file is coming.
    receiveId_ = server_.ReceivedFiles().Begin(peer_);
    try {
        server_.receiveThreads_.Run([this] {
            ClientExecute();
            SetEvent(done_.get());
        });
    } catch (...) {
        server_.ReceivedFiles().Finish(receiveId_, TransferResult::ReceiveError);
        throw;
    }
}

TZVTaskServerThread::~TZVTaskServerThread() {
    Terminate();
    WaitForSingleObject(done_.get(), INFINITE);
}

void TZVTaskServerThread::Terminate() {
    if (stop_)
        SetEvent(stop_.get());
}

void TZVTaskServerThread::Evict() {
    evicted_ = true;
    Terminate();
}

RunningReceive TZVTaskServerThread::Progress() const {
    const ULONGLONG now = GetTickCount64();
    return {peer_, std::chrono::milliseconds(now - lastByte_.load()), std::chrono::milliseconds(now - begun_),
            bytes_.load()};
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
            RememberReceiveFile(path);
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
        // An end of the connection is not yet a whole package: a reset can look like an orderly
        // end, so the bytes must also be exactly the package their own lengths describe.
        std::string sha256;
        if (result == TransferResult::Received) {
            const auto bytes = ReadFileBytes(path);
            if (!bytes || !PackageIsWhole(*bytes))
                result = TransferResult::Incomplete;
            else
                sha256 = ent::Sha256Hex(*bytes);
        }
        ResultCode = static_cast<int32_t>(result);

        UniqueGlobalAtom atom;
        if (result == TransferResult::Received) {
            files.Finish(id, result, path, sha256, total);
            atom = AddExactAtom(path);
        } else {
            if (!path.empty())
                DeleteReceiveFile(path);
            files.Finish(id, result);
            server_.LogThrottled("failed", "Transfer from " + peer_ + " failed after " + std::to_string(total) +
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
    const auto deadline = static_cast<ULONGLONG>(std::max<int64_t>(limits.Deadline.count(), 1));
    const ULONGLONG begun = GetTickCount64();
    ULONGLONG lastByte = begun;
    std::array<char, ReadSize> buffer;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        const ULONGLONG quiet = now - lastByte;
        if (quiet >= idle)
            return TransferResult::IdleTimeout;
        // Bytes that trickle in keep a receive from idling out, not from its deadline.
        if (now - begun >= deadline)
            return TransferResult::DeadlinePassed;
        // A quiet peer is waited for slice by slice; the idle limit bounds the whole silence.
        const DWORD wait =
            static_cast<DWORD>(std::min<ULONGLONG>({static_cast<ULONGLONG>(slice), idle - quiet, deadline - (now - begun)}));
        buffer.fill(0);
        const SocketIo r = socket_.Receive(buffer.data(), ReadSize, wait, stop_.get());
        switch (r.State) {
        case SocketWait::Done: {
            if (total + static_cast<uint64_t>(r.Bytes) > limits.MaxBytes)
                return TransferResult::TooLarge;
            if (!server_.ReceivedFiles().Hold(receiveId_, static_cast<uint64_t>(r.Bytes)))
                return TransferResult::TooMuchHeld;
            DWORD written = 0;
            if (!WriteFile(file, buffer.data(), static_cast<DWORD>(r.Bytes), &written, nullptr) ||
                written != static_cast<DWORD>(r.Bytes))
                return TransferResult::ReceiveError;
            total += static_cast<uint64_t>(r.Bytes);
            lastByte = GetTickCount64();
            lastByte_ = lastByte;
            bytes_ = total;
            break;
        }
        case SocketWait::Closed:
            return TransferResult::Received;
        case SocketWait::TimedOut:
            break;
        case SocketWait::Stopped:
            return evicted_ ? TransferResult::Evicted : TransferResult::Stopped;
        case SocketWait::Failed:
            return TransferResult::ReceiveError;
        }
    }
}

// ---- the listening side ----

TZVTaskServer::TZVTaskServer(uint16_t port)
    : files_({}, [](const std::string& path) { DeleteReceiveFile(path); }), port_(port),
      stop_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    Limits = ReadTransferLimits();
    // Before any receive of this run: what a run that ended abruptly left is nobody's any more.
    (void)RemoveLeftoverReceiveFiles([this](const std::string& path) { leftovers_.push_back(path); });
}

const std::string& TZVTaskServer::LocalAddress() {
    if (!localAddress_)
        localAddress_ = FindLocalAddress();
    return *localAddress_;
}

TZVTaskServer::~TZVTaskServer() {
    (void)SetActive(false);
    parked_.clear(); // their marks are the store's, which goes first
}

bool TZVTaskServer::SetActive(bool on) {
    if (on == Active())
        return true;
    if (!on) {
        SetEvent(stop_.get());
        listener_.join();
        // What the throttle still holds back is said now: nothing comes after.
        for (const std::string& line : log_.Flush(Ticks() + TLogThrottle::DefaultPeriod))
            Log(line);
        parked_.clear();
        held_.clear();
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
        closing_.Drain(); // what was given up is closed too once switched off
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
    if (listen(listening_.get(), ListenQueue) != 0)
        return fail("listen", WSAGetLastError());
    listenEvent_.reset(WSACreateEvent());
    if (!listenEvent_ || WSAEventSelect(listening_.get(), listenEvent_.get(), FD_ACCEPT) != 0)
        return fail("WSAEventSelect", WSAGetLastError());
    sockaddr_in bound{};
    int size = sizeof bound;
    getsockname(listening_.get(), reinterpret_cast<sockaddr*>(&bound), &size);
    boundPort_ = ntohs(bound.sin_port);
    ResetEvent(stop_.get());
    files_.SetHeldLimits(Limits.MaxBytesPerAddress, Limits.MaxBytesHeld);
    if (!leftovers_.empty()) {
        // Removed at start, said once the log is there.
        std::string list;
        for (const std::string& path : leftovers_)
            list += (list.empty() ? "" : ", ") + path;
        Log("Removed " + std::to_string(leftovers_.size()) + " received file" + (leftovers_.size() == 1 ? "" : "s") +
            " that an earlier run left behind: " + list + ".");
        leftovers_.clear();
    }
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
    connectionTimeCounted_ = GetTickCount64();
    bool morePending = false;
    for (;;) {
        const DWORD slice = morePending ? 0 : parked_.empty() && !HoldsOnProbation() ? ListenSliceMs : ParkedSliceMs;
        const DWORD r = WaitForMultipleObjects(2, handles, FALSE, slice);
        if (r == WAIT_OBJECT_0 || r == WAIT_FAILED)
            return;
        // Connections are looked for at every wake, not only when the accept event is set: under
        // Wine a connection that came while others were accepted could leave it unset, and every
        // later one then waited in the backlog for good.
        morePending = AcceptPending();
        if (HoldsOnProbation()) {
            std::vector<WaitingConnection> waiting = Waiting();
            LookAtNewlyHeld(waiting);
        }
        ReleaseHeld();
        ReapFinished();
        CountConnectionTime();
        AdmitParked();
        files_.Sweep();
        for (const std::string& line : log_.Flush(Ticks()))
            Log(line);
    }
}

bool TZVTaskServer::AcceptPending() {
    WSANETWORKEVENTS seen;
    WSAEnumNetworkEvents(listening_.get(), listenEvent_.get(), &seen);
    // Every connection the system holds is taken until none is left: one left in the listen queue
    // waits there unseen, behind any number of a flood's. The waiting connections are looked at
    // once a call: a flood of connections must not cost a look at every waiting one for each.
    std::optional<std::vector<WaitingConnection>> waiting;
    const ULONGLONG begun = GetTickCount64();
    for (;;) {
        sockaddr_in from{};
        int size = sizeof from;
        UniqueSocket accepted(accept(listening_.get(), reinterpret_cast<sockaddr*>(&from), &size));
        if (!accepted)
            return false;
        // One its sender has already ended without a byte is closed as it is: no place, no
        // record, no line (and the close off this thread).
        const std::optional<ConnectionLook> first = LookAtConnection(accepted.get());
        if (!first) {
            closing_.Close(std::move(accepted));
        } else {
            if (!waiting) {
                ReapFinished();
                waiting = Waiting();
            }
            try {
                TZVTaskServerGetThread(std::move(accepted), AddressText(from), *waiting, first->Bytes,
                                       first->Header == HeaderLook::Whole, first->Header == HeaderLook::Coming);
            } catch (...) {
                // One connection that cannot be served must not end the listening.
            }
        }
        if (GetTickCount64() - begun >= AcceptBudgetMs)
            return true;
    }
}

void TZVTaskServer::Hold(TaskSocket socket, const std::string& peer, bool probation, const char* why) {
    // Refused now (logged, and remembered for the peer's notice), or once its probation is over;
    // closed once its time is over.
    if (!probation)
        Refused(peer, why);
    // The oldest goes when too many are held: closed now, its sender may come again. A plain close
    // costs the system least, and ends a connection whose bytes were never read with a reset.
    while (!held_.empty() && held_.size() >= std::max<size_t>(Limits.MaxHeld, 1)) {
        if (held_.front().Probation)
            Refused(held_.front().Peer, "too many connections wait for a place");
        closing_.Close(std::move(held_.front().Socket));
        held_.pop_front();
    }
    held_.push_back({std::move(socket), peer, GetTickCount64(), probation});
}

void TZVTaskServer::ReleaseHeld() {
    const auto hold = static_cast<ULONGLONG>(std::max<int64_t>(Limits.HoldTime.count(), 0));
    const ULONGLONG now = GetTickCount64();
    while (!held_.empty() && now - held_.front().Since >= hold) {
        if (held_.front().Probation)
            Refused(held_.front().Peer, "too many connections wait for a place");
        closing_.Close(std::move(held_.front().Socket));
        held_.pop_front();
    }
}

void TZVTaskServer::LookAtNewlyHeld(std::vector<WaitingConnection>& waiting) {
    const ULONGLONG now = GetTickCount64();
    const auto probation = static_cast<ULONGLONG>(std::max<int64_t>(Limits.EvictQuiet.count(), 0));
    size_t looks = 0;
    // The newest first: a real pusher's connection is among the last to come.
    for (auto it = held_.rbegin(); it != held_.rend();) {
        Held& h = *it;
        if (!h.Probation) {
            ++it;
            continue;
        }
        if (now - h.Since >= probation) {
            h.Probation = false;
            Refused(h.Peer, "too many connections wait for a place");
            ++it;
            continue;
        }
        if (now - h.Looked < LookEveryMs || looks >= MostLooksAtOnce) {
            ++it;
            continue;
        }
        ++looks;
        h.Looked = now;
        // A sender that has ended it will send no header.
        const std::optional<ConnectionLook> seen = LookAtConnection(h.Socket.get());
        const uint64_t bytes = seen ? seen->Bytes : 0;
        const HeaderLook look = seen ? seen->Header : HeaderLook::Never;
        if (look == HeaderLook::Never) {
            h.Probation = false;
            Refused(h.Peer, seen ? NoPackageWhy : "too many connections wait for a place");
        }
        if (look != HeaderLook::Whole) {
            ++it;
            continue;
        }
        const ParkingChoice choice = ChooseParkingLooked(waiting, h.Peer, UsageLevel(h.Peer), true);
        if (choice.What == Parking::Refuse) {
            ++it;
            continue;
        }
        TaskSocket socket = std::move(h.Socket);
        const std::string peer = h.Peer;
        held_.erase(std::next(it).base());
        // Parking may hold the one it drops: the walk starts again (those looked at wait their turn).
        ParkAsChosen(choice, std::move(socket), peer, waiting, bytes, true);
        it = held_.rbegin();
    }
}

std::vector<WaitingConnection> TZVTaskServer::Waiting() {
    const ULONGLONG now = GetTickCount64();
    std::vector<WaitingConnection> waiting;
    using Place = std::list<Parked>::iterator;
    std::vector<Place> due;
    for (auto it = parked_.begin(); it != parked_.end(); ++it)
        if (now - it->Looked >= LookEveryMs)
            due.push_back(it);
    std::sort(due.begin(), due.end(), [](const Place& a, const Place& b) { return a->Looked < b->Looked; });
    if (due.size() > MostLooksAtOnce)
        due.resize(MostLooksAtOnce);
    std::vector<Place> gone;
    for (const Place& p : due) {
        p->Looked = now;
        if (const uint64_t bytes = PendingBytes(p->Socket.get()); bytes != p->Bytes) {
            p->Bytes = bytes;
            p->Grew = now;
        }
        // Looked at until the header has come, once for each amount of bytes within its reach.
        if (!p->Header && p->Bytes > 0 && p->Bytes != p->HeaderChecked && p->HeaderChecked < MostHeaderBytesLookedAt) {
            p->HeaderChecked = p->Bytes;
            const HeaderLook look = LookAtHeader(p->Socket.get(), p->Bytes);
            p->Header = look == HeaderLook::Whole;
            if (look == HeaderLook::Never)
                gone.push_back(p);
        }
    }
    // Bytes no package begins with give up their waiting place at once: refused and held as a
    // connection that finds no place is.
    for (const Place& p : gone) {
        Hold(std::move(p->Socket), p->Peer, false, NoPackageWhy);
        parked_.erase(p);
    }
    for (Parked& p : parked_) {
        const std::chrono::milliseconds still(now - p.Grew);
        // A sender that has stopped is looked at once for each amount of bytes it left.
        if (still >= SenderStoppedAfter && p.Bytes != p.Checked) {
            p.Checked = p.Bytes;
            p.Whole = WholePackageWaits(p.Socket.get(), p.Bytes);
        }
        const std::chrono::milliseconds waited(now - p.Since);
        waiting.push_back({p.Peer, p.Bytes, waited, usage_.Level(p.Peer, Ticks(), waited), still,
                           p.Whole && p.Bytes == p.Checked, p.Header});
    }
    return waiting;
}

void TZVTaskServer::CountConnectionTime() {
    const ULONGLONG now = GetTickCount64();
    const auto span = std::chrono::milliseconds(now - connectionTimeCounted_);
    connectionTimeCounted_ = now;
    std::vector<std::string> holders;
    {
        std::lock_guard<std::mutex> guard(threadsLock_);
        for (auto& t : threads_)
            if (!t->Finished())
                holders.push_back(t->Peer());
    }
    for (const Parked& p : parked_)
        holders.push_back(p.Peer);
    for (const std::string& peer : holders)
        usage_.Held(peer, span, Ticks());
}

int TZVTaskServer::UsageLevel(const std::string& peer) const {
    return usage_.Level(peer, Ticks());
}

void TZVTaskServer::TZVTaskServerGetThread(UniqueSocket accepted, const std::string& peer,
                                           std::vector<WaitingConnection>& waiting, uint64_t bytes, bool header,
                                           bool mayCome) {
    // Bytes no package begins with: a place that is free takes them (the receive ends as any
    // that brings no package does), but they never wait for one.
    const bool noPackage = !header && !mayCome;
    // While others wait for a place, a newcomer waits among them and takes its turn in their
    // order: it must not take a place that comes free ahead of them.
    if (parked_.empty()) {
        TaskSocket socket;
        socket.Adopt(std::move(accepted));
        if (TryAdmit(socket, peer, bytes > 0, UsageLevel(peer)))
            return;
        if (noPackage)
            Hold(std::move(socket), peer, false, NoPackageWhy);
        else
            ParkAsChosen({Parking::Wait}, std::move(socket), peer, waiting, bytes, header);
        return;
    }
    if (noPackage) {
        TaskSocket socket;
        socket.Adopt(std::move(accepted));
        Hold(std::move(socket), peer, false, NoPackageWhy);
        return;
    }
    // Every place is taken by receives that still send: the connection waits for one, within the
    // share of waiting places of its address. One that would be refused stands in for one without
    // a header if its own has come (a real pusher's comes with its connection).
    const int level = UsageLevel(peer);
    ParkingChoice choice = ChooseParkingLooked(waiting, peer, level, false);
    if (choice.What == Parking::Refuse && header)
        choice = ChooseParkingLooked(waiting, peer, level, true);
    TaskSocket socket;
    socket.Adopt(std::move(accepted));
    if (choice.What == Parking::Refuse) {
        // Selected as a receive's connection only if it ever gets a place: holding costs nothing.
        // Held on probation while its header may still come: it may come a moment after its
        // connection (a sender on a crowded machine), and then it may still stand in for one without.
        Hold(std::move(socket), peer, mayCome);
        return;
    }
    ParkAsChosen(choice, std::move(socket), peer, waiting, bytes, header);
}

ParkingChoice TZVTaskServer::ChooseParkingLooked(std::vector<WaitingConnection>& waiting, const std::string& peer,
                                                int level, bool header) {
    // The waiting connections are looked at in turn, a few at a time: one chosen to go for want of
    // a header is looked at once more first, so that a real pusher whose header came since its last
    // look (or that has not been looked at yet) keeps its place.
    for (int tries = 0;; ++tries) {
        const ParkingChoice choice = ChooseParking(waiting, peer, Limits, level, header);
        if (choice.What != Parking::WaitDropping || tries == 4 || waiting[choice.Drop].Header ||
            waiting[choice.Drop].Whole)
            return choice;
        Parked& p = *std::next(parked_.begin(), static_cast<std::ptrdiff_t>(choice.Drop));
        const std::optional<ConnectionLook> seen = LookAtConnection(p.Socket.get());
        if (!seen || seen->Header != HeaderLook::Whole)
            return choice;
        // What was seen stands: with bytes and its header, it is not chosen again for want of them.
        p.Bytes = p.HeaderChecked = seen->Bytes;
        p.Header = true;
        waiting[choice.Drop].Bytes = seen->Bytes;
        waiting[choice.Drop].Header = true;
    }
}

void TZVTaskServer::ParkAsChosen(const ParkingChoice& choice, TaskSocket socket, const std::string& peer,
                                 std::vector<WaitingConnection>& waiting, uint64_t bytes, bool header) {
    if (choice.What == Parking::WaitDropping) {
        auto dropped = std::next(parked_.begin(), static_cast<std::ptrdiff_t>(choice.Drop));
        Hold(std::move(dropped->Socket), dropped->Peer);
        parked_.erase(dropped);
        waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(choice.Drop));
    }
    Park(std::move(socket), peer, GetTickCount64());
    // What was looked at stands: the next newcomer finds it as it was seen (a sender whose header
    // has come, one with bytes, or one without).
    parked_.back().Bytes = parked_.back().HeaderChecked = bytes;
    parked_.back().Header = header;
    waiting.push_back({peer, bytes, std::chrono::milliseconds(0), UsageLevel(peer), std::chrono::milliseconds(0),
                       false, header});
}

void TZVTaskServer::Park(TaskSocket socket, const std::string& peer, ULONGLONG now) {
    parked_.push_back({std::move(socket), peer, now, 0, now});
    // The package is on its way: its sender's notice waits for it as for one being received.
    parked_.back().Mark = files_.MarkWaiting(peer);
}

bool TZVTaskServer::TryAdmit(TaskSocket& socket, const std::string& peer, bool hasBytes, int level, bool whole) {
    std::lock_guard<std::mutex> guard(threadsLock_);
    std::vector<RunningReceive> running;
    std::vector<TZVTaskServerThread*> threads;
    for (auto& t : threads_) {
        if (t->Finished() || t->Evicted())
            continue;
        running.push_back(t->Progress());
        threads.push_back(t.get());
    }
    // The connection's own wait does not count against its address; a whole package that waits
    // counts as from one that has taken nothing: it needs its place only for a moment.
    const AdmissionChoice choice = ChooseAdmission(running, peer, Limits, [&](const std::string& p) {
        return p == peer ? (whole ? 0 : level) : UsageLevel(p);
    });
    // Only a connection whose bytes have come takes a place from another; a free place goes to any.
    if (choice.What == Admission::Wait || (choice.What == Admission::Evict && !hasBytes))
        return false;
    if (choice.What == Admission::Evict) {
        const RunningReceive& victim = running[choice.Victim];
        LogThrottled("gave way",
                     "Transfer from " + victim.Peer + " ended after " + std::to_string(victim.Age.count() / 1000) +
                         " s with " + std::to_string(victim.Bytes) + " bytes, the last " +
                         std::to_string(victim.Quiet.count() / 1000) + " s ago: " + peer + " waits with its bytes.");
        threads[choice.Victim]->Evict();
    }
    // A connection's events are selected only once it has a place: the many that only wait, and
    // are held or closed, cost the system no more than their accepting.
    if (!socket.SelectForReceiving()) {
        socket.Abort();
        LogThrottled("refused", "Client connection from " + peer + " refused: its events could not be selected.");
        return true;
    }
    // Anyone who reaches the port makes this line: a few a period, the rest counted.
    for (const std::string& line : log_.Note("connection", "Client connection thread established.", Ticks()))
        if (LogFile)
            LogFile->AppendRaw(FormatLogLine(LogFile->Clock(), line) + "\r\n");
    threads_.push_back(std::make_unique<TZVTaskServerThread>(std::move(socket), NotifyWindow, *this));
    return true;
}

void TZVTaskServer::AdmitParked() {
    if (parked_.empty())
        return;
    const ULONGLONG now = GetTickCount64();
    const std::vector<WaitingConnection> waiting = Waiting();
    std::vector<std::list<Parked>::iterator> places;
    for (auto it = parked_.begin(); it != parked_.end(); ++it)
        places.push_back(it);
    std::vector<RunningReceive> running;
    {
        std::lock_guard<std::mutex> guard(threadsLock_);
        for (auto& t : threads_)
            if (!t->Finished() && !t->Evicted())
                running.push_back(t->Progress());
    }
    std::vector<bool> admitted(waiting.size(), false);
    for (size_t i : AdmissionOrder(waiting, running))
        admitted[i] =
            TryAdmit(places[i]->Socket, places[i]->Peer, waiting[i].Bytes > 0, waiting[i].Level, waiting[i].Whole);
    const auto wait = static_cast<ULONGLONG>(std::max<int64_t>(std::min(Limits.IdleLimit, Limits.Deadline).count(), 1));
    for (size_t i = 0; i < places.size(); ++i) {
        if (admitted[i]) {
            parked_.erase(places[i]);
        } else if (now - places[i]->Since >= wait) {
            Refused(places[i]->Peer, "it waited for a place without sending");
            closing_.Close(Aborted{std::move(places[i]->Socket)});
            parked_.erase(places[i]);
        }
    }
}

void TZVTaskServer::Refused(const std::string& peer, const std::string& why) {
    // Remembered as a failed receive, so that the peer's notice learns of it instead of waiting.
    files_.Finish(files_.Begin(peer), TransferResult::Refused);
    LogThrottled("refused", "Client connection from " + peer + " refused: " + why + ".");
}

void TZVTaskServer::LogThrottled(const std::string& kind, const std::string& text) {
    for (const std::string& line : log_.Note(kind, text, Ticks()))
        Log(line);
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
    // Ended outside the lock and off this thread: a finished receive ends at once, but closing
    // its connection and events costs the system a few calls each.
    if (!done.empty())
        closing_.Close(std::move(done));
}

void TZVTaskServer::Log(const std::string& text) {
    if (LogFile)
        LogFile->LogEvent(text, llError);
}

} // namespace zv
