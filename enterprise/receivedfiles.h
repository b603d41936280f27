#pragma once
// Task files that arrived on the transfer port, each remembered with the address of the peer that
// sent it, until the push notice of that peer claims it. A file that nobody claims is deleted after
// a while, so packages from peers that never follow up with a notice do not pile up in the
// temporary folder.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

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
};

// A short text for the event log: "the file exceeded the size limit" and so on.
std::string TransferResultText(TransferResult result);

// Limits of the receiving side. The defaults stand when the registry holds no value.
struct TransferLimits {
    static constexpr uint64_t DefaultMaxBytes = 64ull * 1024 * 1024;
    static constexpr int DefaultMaxReceives = 4;
    static constexpr std::chrono::milliseconds DefaultIdleLimit{120'000};
    static constexpr std::chrono::milliseconds DefaultReadSlice{15'000};

    uint64_t MaxBytes = DefaultMaxBytes;                    // a file over this is cut off and deleted
    int MaxReceives = DefaultMaxReceives;                   // further connections are closed at once
    std::chrono::milliseconds IdleLimit = DefaultIdleLimit; // no byte this long ends a receive
    std::chrono::milliseconds ReadSlice = DefaultReadSlice; // one wait for a quiet peer
};

// One receive that has ended. A failed receive has no file: Path is empty and Result says why.
struct ReceivedFile {
    std::string Path;
    std::string PeerAddress;
    std::chrono::milliseconds FinishedAt{0};
    TransferResult Result = TransferResult::Received;
};

// Thread-safe: receiving threads add, the main thread claims.
class TReceivedFiles {
public:
    using Clock = std::function<std::chrono::milliseconds()>;
    using Remover = std::function<void(const std::string& path)>;

    static constexpr std::chrono::milliseconds DefaultLifetime{10 * 60'000};
    static constexpr size_t DefaultMaxWaiting = 32;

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
    // wait, the oldest failed receive is dropped, or else the oldest file (and the file deleted).
    void Finish(uint64_t id, TransferResult result, const std::string& path = {});

    // The oldest receive from that address that nobody has claimed yet: the caller owns its file
    // from now on. Nothing when no receive from that address has ended.
    std::optional<ReceivedFile> Claim(const std::string& peerAddress);
    // A receive from that address has begun and not yet ended: a notice should wait for it.
    bool Arriving(const std::string& peerAddress) const;
    // Drops every receive that waited longer than the lifetime, deleting its file; answers how many.
    size_t Sweep();
    size_t Waiting() const;

private:
    void DropLocked(size_t index);
    size_t SweepLocked();

    Clock clock_;
    Remover remover_;
    std::chrono::milliseconds lifetime_;
    size_t maxWaiting_;

    mutable std::mutex lock_;
    std::deque<ReceivedFile> waiting_;                      // oldest first; guarded by lock_
    std::deque<std::pair<uint64_t, std::string>> arriving_; // id, peer; guarded by lock_
    uint64_t nextId_ = 1;                                   // guarded by lock_
};

} // namespace zv
