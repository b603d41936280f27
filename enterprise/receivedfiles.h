#pragma once
// Task files that arrived on the transfer port, each remembered with the address of the peer that
// sent it, until the push notice of that peer claims it. A file that nobody claims is deleted after
// a while, so packages from peers that never follow up with a notice do not pile up in the
// temporary folder.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zv {

// The port on which task services hand each other task files.
inline constexpr uint16_t TaskTransferPort = 14001;

// How one receive ended: the result code of the completion message (0 = the whole file arrived).
enum class TransferResult : int32_t {
    Received = 0,
    TooLarge = 1,     // the file grew past the size limit; it was cut off and deleted
    IdleTimeout = 2,  // no byte came for the idle limit
    ReceiveError = 3, // the connection broke or the file could not be written
    Refused = 4,      // too many receives at once; the connection was closed at once
    Stopped = 5,      // the receiver was switched off during the receive
    NoTempFile = 6,   // no temporary file could be made
    Incomplete = 7,   // the connection ended before the whole package had arrived
    DeadlinePassed = 8, // the whole transfer took longer than the deadline
    TooMuchHeld = 9,  // the files held for that address, or for all, reached their limit
    Evicted = 10,     // gave its place to a waiting sender (quiet, a trickle, or over its share)
};

// A short text for the event log: "the file exceeded the size limit" and so on.
std::string TransferResultText(TransferResult result);

// Limits of the receiving side. The defaults stand when the registry holds no value.
struct TransferLimits {
    static constexpr uint64_t DefaultMaxBytes = 64ull * 1024 * 1024;
    static constexpr int DefaultMaxReceives = 16;
    static constexpr std::chrono::milliseconds DefaultIdleLimit{120'000};
    static constexpr std::chrono::milliseconds DefaultReadSlice{15'000};
    static constexpr std::chrono::milliseconds DefaultDeadline{300'000};
    static constexpr int DefaultMaxPerAddress = 2;
    static constexpr uint64_t DefaultMaxBytesPerAddress = 2 * DefaultMaxBytes;
    static constexpr uint64_t DefaultMaxBytesHeld = 4 * DefaultMaxBytes;
    static constexpr std::chrono::milliseconds DefaultEvictQuiet{2'000};
    static constexpr size_t DefaultMaxParked = 128;
    static constexpr size_t DefaultMaxParkedPerAddress = 16;
    static constexpr uint64_t DefaultMinRate = 1024;
    static constexpr std::chrono::milliseconds DefaultFairTurn{1'000};
    static constexpr size_t DefaultMaxHeld = 1024;
    static constexpr std::chrono::milliseconds DefaultHoldTime{30'000};

    uint64_t MaxBytes = DefaultMaxBytes;                    // a file over this is cut off and deleted
    int MaxReceives = DefaultMaxReceives;                   // receives at once, from all addresses
    std::chrono::milliseconds IdleLimit = DefaultIdleLimit; // no byte this long ends a receive
    std::chrono::milliseconds ReadSlice = DefaultReadSlice; // one wait for a quiet peer
    std::chrono::milliseconds Deadline = DefaultDeadline;   // the longest a whole receive may take
    int MaxPerAddress = DefaultMaxPerAddress;               // receives at once from one address
    uint64_t MaxBytesPerAddress = DefaultMaxBytesPerAddress; // bytes held (arriving and waiting) per address
    uint64_t MaxBytesHeld = DefaultMaxBytesHeld;             // bytes held for all addresses
    // A receive quiet this long, or one this old that sent less than MinRate, gives its place to a
    // waiting connection whose bytes have come.
    std::chrono::milliseconds EvictQuiet = DefaultEvictQuiet;
    uint64_t MinRate = DefaultMinRate; // bytes per second
    size_t MaxParked = DefaultMaxParked; // accepted connections waiting for a place
    size_t MaxParkedPerAddress = DefaultMaxParkedPerAddress; // of them from one address
    // With more addresses than places, the least a receive keeps its place before an address
    // that holds one place fewer, and has taken no more lately, may have it. Short: a real
    // pusher's package is on its way the moment it connects, and needs a place only briefly.
    std::chrono::milliseconds FairTurn = DefaultFairTurn;
    // A connection that finds no waiting place is refused and held unread for HoldTime before it
    // is closed, rather than closed at once: a flood's sender that connects again as soon as it is
    // closed would otherwise keep the listen queue full, where a real pusher's connection waits
    // behind it unseen. At most MaxHeld are held; beyond them the oldest is closed.
    size_t MaxHeld = DefaultMaxHeld;
    std::chrono::milliseconds HoldTime = DefaultHoldTime;
};

// Whether a connection that was accepted may be received now. Receives hold their place only
// while they send: when every place (or every place of that address) is taken, a receive that was
// quiet for EvictQuiet, or that sent slower than MinRate once it was that old, gives way (the
// quietest first). The places are shared by address: while every place is taken, the address
// that holds two or more places more than the waiting one gives up its slowest receive, and one
// that holds one more gives up a receive that has had FairTurn when it has taken at least as much
// lately as the waiting one (level: the addresses' levels of use; the one that has taken most
// first, then the oldest). Otherwise the connection waits for a place.
struct RunningReceive {
    std::string Peer;
    std::chrono::milliseconds Quiet{0}; // since its last byte (or since it began)
    std::chrono::milliseconds Age{0};   // since it began
    uint64_t Bytes = 0;                 // received so far
};
enum class Admission { Admit, Evict, Wait };
struct AdmissionChoice {
    Admission What = Admission::Admit;
    size_t Victim = 0; // index into the running receives, with Evict
};
AdmissionChoice ChooseAdmission(const std::vector<RunningReceive>& running, const std::string& peer,
                                const TransferLimits& limits, const std::function<int(const std::string&)>& level = {});

// One receive that has ended. A failed receive has no file: Path is empty and Result says why.
struct ReceivedFile {
    std::string Path;
    std::string PeerAddress;
    std::string Sha256; // lower-case hex of the file's bytes
    uint64_t Size = 0;
    std::chrono::milliseconds FinishedAt{0};
    TransferResult Result = TransferResult::Received;
};

// How the reason of a package dropped at the end of its lifetime begins (a few an hour at most:
// each such drop is logged by itself).
inline constexpr const char* ExpiredPackageReason = "no notice claimed it within ";

// Thread-safe: receiving threads add, the main thread claims.
class TReceivedFiles {
public:
    using Clock = std::function<std::chrono::milliseconds()>;
    using Remover = std::function<void(const std::string& path)>;
    // Told of every file dropped unclaimed (its file already deleted) and why; called on the
    // thread that dropped it, outside the store's lock.
    using DropReporter = std::function<void(const ReceivedFile& file, const std::string& why)>;

    static constexpr std::chrono::milliseconds DefaultLifetime{10 * 60'000};
    static constexpr size_t DefaultMaxWaiting = 32;
    static constexpr size_t DefaultMaxWaitingPerAddress = 4;
    // A pusher sends its notice as soon as its package has arrived: a file younger than this is
    // about to be claimed, and when too many wait it stays and the newcomer goes instead.
    static constexpr std::chrono::milliseconds DefaultClaimGrace{60'000};

    // clock: a monotonic clock; remover deletes a file (std::filesystem::remove when empty).
    explicit TReceivedFiles(Clock clock = {}, Remover remover = {},
                            std::chrono::milliseconds lifetime = DefaultLifetime,
                            size_t maxWaiting = DefaultMaxWaiting);
    // Deletes every file still waiting: nothing can claim it any more.
    ~TReceivedFiles();
    TReceivedFiles(const TReceivedFiles&) = delete;
    TReceivedFiles& operator=(const TReceivedFiles&) = delete;

    // A receive from the peer has begun; the id ends it with Finish.
    uint64_t Begin(const std::string& peerAddress);
    // The receive has ended: with TransferResult::Received the file at path waits to be claimed;
    // otherwise the peer's notice will learn of the failure. When more than the most waiting would
    // wait (for its address, or for all), the oldest failed receive is dropped; or else the oldest
    // file of the address that holds the most, while it holds two or more than the newcomer's
    // address; or else the oldest file of the newcomer's address or of one that holds more, once
    // it has waited the claim grace; or else the newcomer (its file deleted).
    void Finish(uint64_t id, TransferResult result, const std::string& path = {}, const std::string& sha256 = {},
                uint64_t size = 0);
    // The receive may hold bytes more (false when that would pass the limits of its address or
    // of all; nothing is counted then).
    bool Hold(uint64_t id, uint64_t bytes);
    void SetHeldLimits(uint64_t perAddress, uint64_t total);

    // The oldest receive from that address that nobody has claimed yet: the caller owns its file
    // from now on. Nothing when no receive from that address has ended.
    std::optional<ReceivedFile> Claim(const std::string& peerAddress);
    // The oldest file from one of those addresses whose bytes have that SHA-256 (the oldest file
    // of those addresses with none). The others stay for their own notices: another pusher may
    // send from the same address. Failed receives never match a fingerprint.
    std::optional<ReceivedFile> Claim(const std::vector<std::string>& peerAddresses,
                                      const std::optional<std::string>& sha256);
    // The oldest file whose bytes have that SHA-256, from whichever address: the very bytes the
    // notice's sender announced, however it reached this machine.
    std::optional<ReceivedFile> ClaimFingerprint(const std::string& sha256);
    // The oldest failed receive from one of those addresses, to tell a notice why it has no file.
    std::optional<ReceivedFile> ClaimFailed(const std::vector<std::string>& peerAddresses);
    // A connection from an address waits for a receive place while its mark lasts: its package is
    // on its way, as one being received. Move-only; the empty mark marks nothing.
    class TWaitingMark {
    public:
        TWaitingMark() = default;
        ~TWaitingMark() { Release(); }
        TWaitingMark(TWaitingMark&& other) noexcept
            : files_(std::exchange(other.files_, nullptr)), peer_(std::move(other.peer_)) {}
        TWaitingMark& operator=(TWaitingMark&& other) noexcept {
            if (this != &other) {
                Release();
                files_ = std::exchange(other.files_, nullptr);
                peer_ = std::move(other.peer_);
            }
            return *this;
        }
        TWaitingMark(const TWaitingMark&) = delete;
        TWaitingMark& operator=(const TWaitingMark&) = delete;

    private:
        friend class TReceivedFiles;
        TWaitingMark(TReceivedFiles* files, std::string peer) : files_(files), peer_(std::move(peer)) {}
        void Release() noexcept;
        TReceivedFiles* files_ = nullptr;
        std::string peer_;
    };
    // The mark of a connection from that address that waits for a place; it must not outlive
    // the store.
    [[nodiscard]] TWaitingMark MarkWaiting(const std::string& peerAddress);
    // A receive from that address has begun and not yet ended, or a connection of it waits for a
    // place: a notice should wait for it.
    bool Arriving(const std::string& peerAddress) const;
    bool Arriving(const std::vector<std::string>& peerAddresses) const;
    // Drops every receive that waited longer than the lifetime, deleting its file; answers how many.
    size_t Sweep();
    size_t Waiting() const;
    void SetOnDropped(DropReporter reporter);
    void SetClaimGrace(std::chrono::milliseconds grace);

private:
    // Deletes the file at index; a file dropped with a reason is reported once the lock is gone.
    void DropLocked(size_t index, const std::string& why = {});
    size_t SweepLocked();
    // Makes room for one more file of that address, or answers false when the newcomer has to go.
    bool MakeRoomLocked(const ReceivedFile& file);
    // Reports the drops of the call that ends, outside the lock.
    void ReportDrops();

    Clock clock_;
    Remover remover_;
    std::chrono::milliseconds lifetime_;
    size_t maxWaiting_;
    size_t maxWaitingPerAddress_ = DefaultMaxWaitingPerAddress;
    std::chrono::milliseconds claimGrace_ = DefaultClaimGrace;
    uint64_t maxHeldPerAddress_ = UINT64_MAX;
    uint64_t maxHeld_ = UINT64_MAX;

    mutable std::mutex lock_;
    std::deque<ReceivedFile> waiting_;                      // oldest first; guarded by lock_
    std::map<std::string, size_t> parked_; // connections waiting for a place, by address; guarded by lock_
    struct Arrival {
        uint64_t Id;
        std::string Peer;
        uint64_t Held = 0;
    };
    std::deque<Arrival> arriving_; // guarded by lock_
    uint64_t HeldByLocked(const std::string& peer) const;
    uint64_t nextId_ = 1;                                   // guarded by lock_
    DropReporter onDropped_;                                // guarded by lock_
    std::vector<std::pair<ReceivedFile, std::string>> drops_; // guarded by lock_
};

} // namespace zv
