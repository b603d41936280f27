#pragma once
// The task-file receiver: listens on the transfer port while active and receives each incoming
// connection's bytes into a temporary file of its own on a thread of its own. The end of each
// receive is posted to NotifyWindow (ZVM_TRANSFERSTART, ZVM_TRANSFERCOMPLETE) and the file waits
// in ReceivedFiles, under the address of the peer that sent it, for that peer's push notice.
//
// The service sets NotifyWindow (its application window) and LogFile once, switches the receiver
// on at each log-on attempt and off at log-off, and hands LocalAddress to its enterprise client.
// ZVM_TRANSFERCOMPLETE carries an atom of the file's path with result 0, or no atom and a
// non-zero TransferResult when the receive failed (the file is then gone already). A push notice
// from a peer takes its file with ReceivedFiles().Claim(peer address), waiting while
// Arriving(peer address) holds; a claimed file belongs to the claimer, who deletes it.
#include <windows.h>
#include <winsock2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/handles_win32.h"
#include "base/registrypaths.h"
#include "enterprise/closingqueue.h"
#include "enterprise/logthrottle.h"
#include "enterprise/receivedfiles.h"
#include "enterprise/tasksocket_win32.h"
#include "enterprise/threadcache.h"
#include "enterprise/transferqueue.h"

namespace zv {

class TZVLogger;

// Registry values (under the service's key) that set the receiver's limits.
inline constexpr const char* TransferMaxBytesValue = "TransferMaxBytes";
inline constexpr const char* TransferMaxReceivesValue = "TransferMaxReceives";
inline constexpr const char* TransferIdleSecondsValue = "TransferIdleSeconds";
inline constexpr const char* TransferDeadlineSecondsValue = "TransferDeadlineSeconds";
inline constexpr const char* TransferMaxPerAddressValue = "TransferMaxPerAddress";
inline constexpr const char* TransferMaxBytesPerAddressValue = "TransferMaxBytesPerAddress";
inline constexpr const char* TransferMaxBytesHeldValue = "TransferMaxBytesHeld";

// The limits as the registry key holds them; an absent, zero or negative value keeps its default.
TransferLimits ReadTransferLimits(const std::string& key = regpath::Product);

class TZVTaskServer;

// Receives one file over one accepted connection; starts at once, on a thread of the server's
// cache.
class TZVTaskServerThread {
public:
    TZVTaskServerThread(TaskSocket socket, HWND notifyWindow, TZVTaskServer& server);
    // Stops the receive (as failed) and waits for its end.
    ~TZVTaskServerThread();
    TZVTaskServerThread(const TZVTaskServerThread&) = delete;
    TZVTaskServerThread& operator=(const TZVTaskServerThread&) = delete;

    HWND NotifyWindow;
    // How the receive ended (TransferResult); the lParam of ZVM_TRANSFERCOMPLETE.
    std::atomic<int32_t> ResultCode{0};

    void Terminate();
    // Ends the receive as evicted: a waiting connection takes its place.
    void Evict();
    bool Finished() const { return finished_; }
    bool Evicted() const { return evicted_; }
    const std::string& Peer() const { return peer_; }
    // Since the last byte came (or the receive began), and what has come so far.
    RunningReceive Progress() const;

private:
    void ClientExecute();
    TransferResult ReceiveInto(HANDLE file, uint64_t& total);

    TaskSocket socket_;
    TZVTaskServer& server_;
    std::string peer_;
    uint64_t receiveId_ = 0;
    UniqueHandle stop_;
    std::atomic<bool> finished_{false};
    std::atomic<bool> evicted_{false};
    std::atomic<ULONGLONG> lastByte_{0};
    ULONGLONG begun_ = 0;
    std::atomic<uint64_t> bytes_{0};
    UniqueHandle done_; // set once the receive's thread no longer touches this object
};

class TZVTaskServer {
public:
    // Inactive until switched on. The limits come from the registry; tests may set them before
    // switching on.
    explicit TZVTaskServer(uint16_t port = TaskTransferPort);
    // Switches off: stops listening and ends every receive still running.
    ~TZVTaskServer();
    TZVTaskServer(const TZVTaskServer&) = delete;
    TZVTaskServer& operator=(const TZVTaskServer&) = delete;

    // Set while inactive.
    HWND NotifyWindow = nullptr;
    TZVLogger* LogFile = nullptr;
    // The machine's address in dotted form ("0.0.0.0" when it cannot be found), looked up on
    // first use: a service that never logs on loads no network library.
    const std::string& LocalAddress();
    TransferLimits Limits;

    bool Active() const { return listener_.joinable(); }
    // On: listens on the port (false, and a log line, when it cannot be had). Off: stops
    // listening and ends the receives still running, each as stopped.
    [[nodiscard]] bool SetActive(bool on);
    // The port listened on (the one given, or the system's choice for 0) while active.
    uint16_t Port() const { return boundPort_; }

    TReceivedFiles& ReceivedFiles() { return files_; }
    int ReceivesRunning();

private:
    friend class TZVTaskServerThread;

    void Listen();
    // Accepts the connections that have come until none is left, or for a bounded time: a flood of
    // them must not keep the waiting ones from their places. True when more may be waiting.
    bool AcceptPending();
    // A connection that gets no waiting place is refused, and held unread for a while before it is
    // closed (see TransferLimits). A newcomer (probation) is refused only once its header has not
    // come within EvictQuiet: until then LookAtNewlyHeld may still find it a waiting place.
    // why: the reason logged and remembered for a refusal.
    void Hold(TaskSocket socket, const std::string& peer, bool probation = false,
              const char* why = "too many connections wait for a place");
    // Newcomers held on probation whose whole header has come since take a waiting place as one
    // whose header came with it would; those whose time is over are refused.
    void LookAtNewlyHeld(std::vector<WaitingConnection>& waiting);
    // ChooseParking, the one it would drop for want of a header looked at again first.
    ParkingChoice ChooseParkingLooked(std::vector<WaitingConnection>& waiting, const std::string& peer, int level,
                                      bool header);
    // The connection takes a waiting place as the choice says (dropping the one it names); with
    // header, what was looked at is recorded with it.
    void ParkAsChosen(const ParkingChoice& choice, TaskSocket socket, const std::string& peer,
                      std::vector<WaitingConnection>& waiting, uint64_t bytes, bool header);
    // Closes the connections held for their whole time.
    void ReleaseHeld();
    bool HoldsOnProbation() const {
        return std::any_of(held_.rbegin(), held_.rend(), [](const Held& h) { return h.Probation; });
    }
    // The receives running and the connections waiting now have held their places since the last
    // look: their addresses' use.
    void CountConnectionTime();
    int UsageLevel(const std::string& peer) const;
    // A connection from peer has been accepted: starts its receiving thread, or lets it wait for a
    // place, or holds it (always, without a free place, when its bytes begin no package).
    // waiting: the waiting connections as this batch of accepts found them, kept in step with them. bytes, header, mayCome: what the first look at it found waiting (up
    // to a header's worth), whether its whole header has come, whether it still may.
    void TZVTaskServerGetThread(UniqueSocket accepted, const std::string& peer, std::vector<WaitingConnection>& waiting,
                                uint64_t bytes, bool header, bool mayCome);
    // The connections that wait for a place, in their order, as they stand now; one found to bring
    // bytes no package begins with is refused and held instead.
    std::vector<WaitingConnection> Waiting();
    void ReapFinished();
    // Accepted connections that wait for a place, in the order of their claim: each gets one as
    // soon as a place is free or (with its bytes come) another gives way; those that wait too
    // long are closed.
    void AdmitParked();
    // Starts a receive of the connection, ending another first when the choice says so and the
    // connection's bytes have come. level: what its address has taken lately, without this
    // connection's own wait. False when the connection has to wait.
    // whole: its waiting bytes are a whole package; it takes a place as one that has taken least.
    bool TryAdmit(TaskSocket& socket, const std::string& peer, bool hasBytes, int level, bool whole = false);
    // Logged and remembered for the peer's notice.
    void Refused(const std::string& peer, const std::string& why);
    void Log(const std::string& text);
    // A line of a kind that a stranger can make come by the thousand.
    void LogThrottled(const std::string& kind, const std::string& text);

    struct Parked {
        TaskSocket Socket;
        std::string Peer;
        ULONGLONG Since = 0;
        uint64_t Bytes = 0;   // waiting, when last looked at
        ULONGLONG Grew = 0;   // when they last grew
        ULONGLONG Looked = 0; // when its waiting bytes were last asked for
        uint64_t Checked = 0; // the waiting bytes when they were last looked at as a package
        bool Whole = false;   // and whether they were a whole one
        uint64_t HeaderChecked = 0; // the waiting bytes when last looked at for a header
        bool Header = false;        // a whole package header has come
        TReceivedFiles::TWaitingMark Mark; // its address's package is on its way
    };
    void Park(TaskSocket socket, const std::string& peer, ULONGLONG now);
    std::list<Parked> parked_; // the listening thread's own
    struct Held {
        TaskSocket Socket;
        std::string Peer;
        ULONGLONG Since = 0;
        bool Probation = false; // not refused yet: its header may still come (Hold)
        ULONGLONG Looked = 0;   // when its waiting bytes were last asked for
    };
    std::deque<Held> held_;    // the listening thread's own, the oldest first
    TAddressUsage usage_;      // the listening thread's own
    ULONGLONG connectionTimeCounted_ = 0;
    TLogThrottle log_;

    // The receive files of an earlier run removed at start, to be logged at the first switch on.
    std::vector<std::string> leftovers_;
    std::optional<std::string> localAddress_;
    std::optional<WinsockScope> winsock_; // from the first switch on
    TReceivedFiles files_; // outlives the receiving threads, which fill it
    const uint16_t port_;
    uint16_t boundPort_ = 0;
    UniqueSocket listening_;
    UniqueWsaEvent listenEvent_;
    UniqueHandle stop_;
    std::thread listener_;
    std::mutex threadsLock_;
    TThreadCache receiveThreads_; // outlives the receives it runs
    std::list<std::unique_ptr<TZVTaskServerThread>> threads_; // guarded by threadsLock_
    // Ends the connections and finished receives that the listening thread gives up; before the
    // receives' threads go, which end the work of those it ends.
    TClosingQueue closing_;
};

} // namespace zv
