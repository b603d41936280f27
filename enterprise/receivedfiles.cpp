/*
 * Runs the receiving side of task-file transfers. ChooseAdmission decides whether a newly accepted
 * connection is received now, takes a running receive's place, or waits. TReceivedFiles follows
 * each receive from Begin through optional Hold reservations to Finish, which moves it from the
 * arriving list into the oldest-first waiting deque after sweeping expired entries and making
 * room. Claim, ClaimFingerprint and ClaimFailed each remove one waiting entry and hand its file to
 * the caller. All state sits behind one mutex, and drop reasons gathered under it are passed to
 * the reporter only after it is released.
 */
#include "enterprise/receivedfiles.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

namespace zv {

std::string TransferResultText(TransferResult result) {
    switch (result) {
    case TransferResult::Received:
        return "received";
    case TransferResult::TooLarge:
        return "the file exceeded the size limit";
    case TransferResult::IdleTimeout:
        return "the sender went quiet for too long";
    case TransferResult::ReceiveError:
        return "the connection broke or the file could not be written";
    case TransferResult::Refused:
        return "too many transfers at once";
    case TransferResult::Stopped:
        return "the receiver was switched off";
    case TransferResult::NoTempFile:
        return "no temporary file could be made";
    case TransferResult::Incomplete:
        return "the connection ended before the whole package had arrived";
    case TransferResult::DeadlinePassed:
        return "the transfer took longer than its deadline";
    case TransferResult::TooMuchHeld:
        return "too many bytes are held for that address or for all";
    case TransferResult::Evicted:
        return "its place went to another sender that waited";
    }
    // Reached only for a value outside the enumerators; for example, a cast 42 yields "unknown
    // result 42".
    return "unknown result " + std::to_string(static_cast<int32_t>(result));
}

AdmissionChoice ChooseAdmission(const std::vector<RunningReceive>& running, const std::string& peer,
                                const TransferLimits& limits, const std::function<int(const std::string&)>& level) {
    // Counts how many running receives already belong to the connecting address; this decides
    // between the per-address and the overall limit below.
    const auto fromPeer = static_cast<int>(
        std::count_if(running.begin(), running.end(), [&](const RunningReceive& r) { return r.Peer == peer; }));
    // Both limits are clamped to at least 1, so a zero or negative setting still leaves one place.
    const bool peerFull = fromPeer >= std::max(limits.MaxPerAddress, 1);
    const bool allFull = static_cast<int>(running.size()) >= std::max(limits.MaxReceives, 1);
    if (!peerFull && !allFull)
        return {Admission::Admit, 0};
    // The place goes to the quietest of the address's own receives when the address has all it
    // may have, else to the quietest of all.
    const auto gives = [&](const RunningReceive& r) {
        // The trickle test compares Bytes*1000 with MinRate*Age in milliseconds, avoiding
        // division. With MinRate 1024 and Age 4000 ms the bound is 4,096,000, so a receive with
        // 3000 bytes (about 0.75 KB/s) counts as a trickle.
        if (r.Quiet >= limits.EvictQuiet)
            return true;
        // A trickle: old enough to judge, and slower than any real sender.
        return r.Age >= limits.EvictQuiet &&
               r.Bytes * 1000 < limits.MinRate * static_cast<uint64_t>(std::max<int64_t>(r.Age.count(), 1));
    };
    // When the address is full, only its own receives may give way. Among those that give way, the
    // one quiet longest wins, and ties keep the lower index.
    std::optional<size_t> victim;
    for (size_t i = 0; i < running.size(); ++i) {
        if ((peerFull && running[i].Peer != peer) || !gives(running[i]))
            continue;
        if (!victim || running[i].Quiet > running[*victim].Quiet)
            victim = i;
    }
    if (victim)
        return {Admission::Evict, *victim};
    // An address at its own limit never takes a place from another address through the fairness
    // rules below; it only waits.
    if (peerFull)
        return {Admission::Wait, 0};
    // Every place is taken by senders that send: no address keeps more than its share of them
    // while another waits, however steadily it sends.
    const auto held = [&](const std::string& address) {
        return std::count_if(running.begin(), running.end(),
                             [&](const RunningReceive& r) { return r.Peer == address; });
    };
    // Fairness compares place counts per address. The waiting address's own count is the baseline
    // for both rules that follow.
    const auto own = held(peer);
    // Checks whether a.Bytes/a.Age < b.Bytes/b.Age by testing a.Bytes*b.Age < b.Bytes*a.Age. Ages
    // are clamped to at least 1 ms so a receive that has just begun is not treated as zero-length.
    const auto slower = [](const RunningReceive& a, const RunningReceive& b) {
        // Bytes per millisecond compared without dividing; the older first among equals.
        const uint64_t left = a.Bytes * static_cast<uint64_t>(std::max<int64_t>(b.Age.count(), 1));
        const uint64_t right = b.Bytes * static_cast<uint64_t>(std::max<int64_t>(a.Age.count(), 1));
        return left != right ? left < right : a.Age > b.Age;
    };
    // A turn ends only for an address that has taken at least as much lately as the waiting one:
    // steady senders of many addresses take turns among themselves, and one that has taken less
    // (a real pusher, whose large package may take a while) keeps its place.
    const auto levelOf = [&](const std::string& address) { return level ? level(address) : 0; };
    // Without a level function every address has level 0. Then any address one place ahead
    // qualifies once its receive has had FairTurn.
    const int waiting = levelOf(peer);
    std::optional<size_t> slowest, turnOver;
    int turnOverLevel = 0;
    for (size_t i = 0; i < running.size(); ++i) {
        const auto theirs = held(running[i].Peer);
        // Picks from addresses holding at least two places more than the waiting one. The address
        // holding most comes first, then its slowest receive. For example, with own 0, A holding 3
        // and B holding 2, A's slowest receive is chosen.
        if (theirs >= own + 2 && (!slowest || theirs > held(running[*slowest].Peer) ||
                                  (theirs == held(running[*slowest].Peer) && slower(running[i], running[*slowest]))))
            slowest = i;
        // The turn rule covers only addresses exactly one place ahead, and only receives at least
        // FairTurn old.
        if (theirs != own + 1 || running[i].Age < limits.FairTurn)
            continue;
        const int used = levelOf(running[i].Peer);
        if (used < waiting)
            continue;
        // Among the candidates, the highest level wins, then the oldest receive. For example, with
        // FairTurn 1 s, a receive 1.5 s old whose address has level 5 yields to a waiting address
        // of level 3.
        if (!turnOver || used > turnOverLevel || (used == turnOverLevel && running[i].Age > running[*turnOver].Age)) {
            turnOver = i;
            turnOverLevel = used;
        }
    }
    // An address two or more places ahead is evicted before any turn ends.
    if (slowest)
        return {Admission::Evict, *slowest};
    if (turnOver)
        return {Admission::Evict, *turnOver};
    return {Admission::Wait, 0};
}

// maxWaiting is raised to at least 1 so the overall limit in MakeRoomLocked always leaves one
// place.
TReceivedFiles::TReceivedFiles(Clock clock, Remover remover, std::chrono::milliseconds lifetime, size_t maxWaiting)
    : clock_(std::move(clock)), remover_(std::move(remover)), lifetime_(lifetime),
      maxWaiting_(std::max<size_t>(maxWaiting, 1)) {
    if (!clock_)
        clock_ = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch());
        };
    if (!remover_)
        remover_ = [](const std::string& path) {
            // The error_code overload keeps a failed or missing delete from throwing; the error is
            // discarded.
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        };
}

TReceivedFiles::~TReceivedFiles() {
    std::lock_guard<std::mutex> guard(lock_);
    // Drops without a reason, so files removed at destruction are deleted but never reported.
    while (!waiting_.empty())
        DropLocked(0);
}

uint64_t TReceivedFiles::Begin(const std::string& peerAddress) {
    std::lock_guard<std::mutex> guard(lock_);
    // Ids start at 1 and are issued under the lock, so concurrent receives get distinct ids.
    const uint64_t id = nextId_++;
    arriving_.push_back({id, peerAddress, 0});
    return id;
}

void TReceivedFiles::SetHeldLimits(uint64_t perAddress, uint64_t total) {
    std::lock_guard<std::mutex> guard(lock_);
    maxHeldPerAddress_ = perAddress;
    maxHeld_ = total;
}

// An empty peer means all addresses. Arrivals count the bytes they have reserved; waiting entries
// count their Size, which is 0 for failed receives.
uint64_t TReceivedFiles::HeldByLocked(const std::string& peer) const {
    uint64_t held = 0;
    for (const Arrival& a : arriving_)
        if (peer.empty() || a.Peer == peer)
            held += a.Held;
    for (const ReceivedFile& f : waiting_)
        if (peer.empty() || f.PeerAddress == peer)
            held += f.Size;
    return held;
}

bool TReceivedFiles::Hold(uint64_t id, uint64_t bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = std::find_if(arriving_.begin(), arriving_.end(), [id](const Arrival& a) { return a.Id == id; });
    if (it == arriving_.end())
        return false;
    const uint64_t byPeer = HeldByLocked(it->Peer), byAll = HeldByLocked({});
    // Room is the limit minus what is held, clamped at zero so it cannot wrap. With a limit of 100
    // and 120 held, room is 0, so any nonzero request is refused and a request of 0 still
    // succeeds.
    if (bytes > maxHeldPerAddress_ - std::min(byPeer, maxHeldPerAddress_) || bytes > maxHeld_ - std::min(byAll, maxHeld_))
        return false;
    // Reservations only grow; they are released when Finish erases the arrival.
    it->Held += bytes;
    return true;
}

void TReceivedFiles::Finish(uint64_t id, TransferResult result, const std::string& path, const std::string& sha256,
                            uint64_t size) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        const auto it = std::find_if(arriving_.begin(), arriving_.end(), [id](const Arrival& a) { return a.Id == id; });
        // An unknown id covers both a receive never begun and a second Finish for the same id.
        if (it == arriving_.end()) {
            // Not begun here (or finished twice): the file has no owner, so it goes.
            if (result == TransferResult::Received && !path.empty())
                remover_(path);
            return;
        }
        ReceivedFile file;
        file.PeerAddress = it->Peer;
        // FinishedAt is read under the lock just before the entry is appended. The deque therefore
        // stays ordered by time, which SweepLocked and the oldest-first claims rely on.
        file.FinishedAt = clock_();
        file.Result = result;
        if (result == TransferResult::Received) {
            file.Path = path;
            file.Sha256 = sha256;
            file.Size = size;
        }
        arriving_.erase(it);
        // Sweeping first lets expired entries free places before anything younger is pushed out.
        SweepLocked();
        if (MakeRoomLocked(file))
            waiting_.push_back(std::move(file));
    }
    // Runs after the lock scope closes, so the reporter may call back into the store.
    ReportDrops();
}

bool TReceivedFiles::MakeRoomLocked(const ReceivedFile& file) {
    const auto now = clock_();
    // One address keeps only a few, and all addresses together a few more. Failed receives go
    // first and never push out a file. Then the places are shared by address: the oldest package
    // of the address that holds the most goes while that address would still hold more than the
    // newcomer's, so that no set of addresses can keep another's package out. Among addresses
    // that hold as many, a file that has waited the grace gives way to the newcomer: its notice
    // would have come by now. A younger one stays, and the newcomer goes: a package that arrives
    // between another's transfer and its notice must not push that one out. A package never goes
    // for one of an address that holds more.
    const auto makeRoom = [&](const std::function<bool(const ReceivedFile&)>& counted, size_t most,
                              const std::string& whose) {
        // Each step below either removes one counted entry or returns, so the loop ends once the
        // count drops below the limit.
        auto count = static_cast<size_t>(std::count_if(waiting_.begin(), waiting_.end(), counted));
        while (count >= most) {
            auto victim = std::find_if(waiting_.begin(), waiting_.end(), [&](const ReceivedFile& f) {
                // Failed receives go first, oldest first, since they hold no file.
                return counted(f) && f.Result != TransferResult::Received;
            });
            if (victim != waiting_.end()) {
                DropLocked(static_cast<size_t>(victim - waiting_.begin()));
                --count;
                continue;
            }
            // A failed newcomer never pushes out a file; it is discarded without a report because
            // it has no file.
            if (file.Result != TransferResult::Received)
                return false;
            std::map<std::string, size_t> held;
            for (const ReceivedFile& f : waiting_)
                if (counted(f))
                    ++held[f.PeerAddress];
            // In the per-address pass only that address is counted, so own equals count and the
            // own+2 rule never applies there. Only the total pass can take from a richer address.
            const size_t own = held[file.PeerAddress];
            victim = waiting_.end();
            for (auto it = waiting_.begin(); it != waiting_.end(); ++it)
                if (counted(*it) && held[it->PeerAddress] >= own + 2 &&
                    (victim == waiting_.end() || held[it->PeerAddress] > held[victim->PeerAddress]))
                    victim = it;
            if (victim != waiting_.end()) {
                DropLocked(static_cast<size_t>(victim - waiting_.begin()),
                           "its address had " + std::to_string(held[victim->PeerAddress]) +
                               " packages waiting, more than the address of a newer one");
                --count;
                continue;
            }
            victim = std::find_if(waiting_.begin(), waiting_.end(), [&](const ReceivedFile& f) {
                // The fallback victim is the oldest file of the newcomer's own address or of an
                // address holding more than it.
                return counted(f) && (f.PeerAddress == file.PeerAddress || held[f.PeerAddress] > own);
            });
            const auto waited = victim == waiting_.end() ? std::chrono::milliseconds(0) : now - victim->FinishedAt;
            // A victim younger than the grace keeps its place and the newcomer's file is deleted
            // instead. For example, with a 60 s grace, a file 70 s old yields while one 30 s old
            // stays.
            if (victim == waiting_.end() || waited < claimGrace_) {
                remover_(file.Path);
                drops_.emplace_back(file, std::to_string(count) + " packages" + whose +
                                              " already wait for their notices");
                return false;
            }
            DropLocked(static_cast<size_t>(victim - waiting_.begin()),
                       "it waited " + std::to_string(waited.count() / 1000) +
                           " s for its notice while newer packages arrived" + whose);
            --count;
        }
        return true;
    };
    // Runs the per-address limit before the overall one; && skips the overall pass once the
    // newcomer has been rejected.
    return makeRoom([&](const ReceivedFile& f) { return f.PeerAddress == file.PeerAddress; },
                    std::max<size_t>(maxWaitingPerAddress_, 1), " from that address") &&
           makeRoom([](const ReceivedFile&) { return true; }, maxWaiting_, "");
}

std::optional<ReceivedFile> TReceivedFiles::Claim(const std::string& peerAddress) {
    return Claim(std::vector<std::string>{peerAddress}, std::nullopt);
}

std::optional<ReceivedFile> TReceivedFiles::Claim(const std::vector<std::string>& peerAddresses,
                                                  const std::optional<std::string>& sha256) {
    std::optional<ReceivedFile> file;
    {
        std::lock_guard<std::mutex> guard(lock_);
        SweepLocked();
        // A notice that names no package takes the oldest from its sender, as it always did.
        const auto match = std::find_if(waiting_.begin(), waiting_.end(), [&](const ReceivedFile& f) {
            // Without a fingerprint any entry from the listed addresses matches, failed ones
            // included. With one, only received files with an equal hash match.
            return std::find(peerAddresses.begin(), peerAddresses.end(), f.PeerAddress) != peerAddresses.end() &&
                   (!sha256 || (f.Result == TransferResult::Received && f.Sha256 == *sha256));
        });
        if (match != waiting_.end()) {
            file = std::move(*match);
            waiting_.erase(match);
        }
    }
    ReportDrops();
    return file;
}

std::optional<ReceivedFile> TReceivedFiles::ClaimFingerprint(const std::string& sha256) {
    std::optional<ReceivedFile> file;
    {
        std::lock_guard<std::mutex> guard(lock_);
        SweepLocked();
        const auto match = std::find_if(waiting_.begin(), waiting_.end(), [&](const ReceivedFile& f) {
            // An empty fingerprint never matches, even against a file stored with an empty hash.
            return f.Result == TransferResult::Received && !sha256.empty() && f.Sha256 == sha256;
        });
        if (match != waiting_.end()) {
            file = std::move(*match);
            waiting_.erase(match);
        }
    }
    ReportDrops();
    return file;
}

std::optional<ReceivedFile> TReceivedFiles::ClaimFailed(const std::vector<std::string>& peerAddresses) {
    std::optional<ReceivedFile> file;
    {
        std::lock_guard<std::mutex> guard(lock_);
        SweepLocked();
        const auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const ReceivedFile& f) {
            return f.Result != TransferResult::Received &&
                   std::find(peerAddresses.begin(), peerAddresses.end(), f.PeerAddress) != peerAddresses.end();
        });
        if (it != waiting_.end()) {
            file = std::move(*it);
            waiting_.erase(it);
        }
    }
    ReportDrops();
    return file;
}

TReceivedFiles::TWaitingMark TReceivedFiles::MarkWaiting(const std::string& peerAddress) {
    std::lock_guard<std::mutex> guard(lock_);
    // The counter lets several waiting connections from one address mark it at once; Arriving
    // tests only for a key.
    ++parked_[peerAddress];
    return TWaitingMark(this, peerAddress);
}

void TReceivedFiles::TWaitingMark::Release() noexcept {
    if (!files_)
        return;
    std::lock_guard<std::mutex> guard(files_->lock_);
    // The key is erased at zero so that a count of zero never lingers. Nulling files_ makes a
    // second Release, or the one in the destructor, do nothing.
    if (const auto it = files_->parked_.find(peer_); it != files_->parked_.end() && --it->second == 0)
        files_->parked_.erase(it);
    files_ = nullptr;
}

bool TReceivedFiles::Arriving(const std::string& peerAddress) const {
    std::lock_guard<std::mutex> guard(lock_);
    return parked_.count(peerAddress) > 0 ||
           std::any_of(arriving_.begin(), arriving_.end(), [&](const Arrival& a) { return a.Peer == peerAddress; });
}

bool TReceivedFiles::Arriving(const std::vector<std::string>& peerAddresses) const {
    // Each address is checked under its own lock acquisition, so the answer is not one snapshot
    // across all addresses.
    return std::any_of(peerAddresses.begin(), peerAddresses.end(), [&](const std::string& p) { return Arriving(p); });
}

size_t TReceivedFiles::Sweep() {
    size_t dropped = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        dropped = SweepLocked();
    }
    ReportDrops();
    return dropped;
}

void TReceivedFiles::SetOnDropped(DropReporter reporter) {
    std::lock_guard<std::mutex> guard(lock_);
    onDropped_ = std::move(reporter);
}

void TReceivedFiles::SetClaimGrace(std::chrono::milliseconds grace) {
    std::lock_guard<std::mutex> guard(lock_);
    claimGrace_ = grace;
}

void TReceivedFiles::ReportDrops() {
    std::vector<std::pair<ReceivedFile, std::string>> drops;
    DropReporter reporter;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Swapping empties the pending list under the lock. Drops gathered while no reporter is
        // set are discarded here.
        drops.swap(drops_);
        // Copies the reporter so it runs without the lock even if SetOnDropped is called
        // meanwhile.
        reporter = onDropped_;
    }
    if (reporter)
        for (const auto& [file, why] : drops)
            reporter(file, why);
}

size_t TReceivedFiles::Waiting() const {
    std::lock_guard<std::mutex> guard(lock_);
    return waiting_.size();
}

void TReceivedFiles::DropLocked(size_t index, const std::string& why) {
    // Only entries with a file are deleted and reported; a failed receive is erased silently.
    if (!waiting_[index].Path.empty()) {
        remover_(waiting_[index].Path);
        if (!why.empty())
            drops_.emplace_back(waiting_[index], why);
    }
    waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(index));
}

size_t TReceivedFiles::SweepLocked() {
    const auto now = clock_();
    size_t dropped = 0;
    // Oldest first, so the expired ones stand at the front.
    while (!waiting_.empty() && now - waiting_.front().FinishedAt >= lifetime_) {
        // The reason ends with the lifetime in whole seconds; for example, 600000 ms gives "600
        // s".
        DropLocked(0, ExpiredPackageReason + std::to_string(lifetime_.count() / 1000) + " s");
        ++dropped;
    }
    return dropped;
}

} // namespace zv
