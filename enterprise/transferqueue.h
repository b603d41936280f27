#pragma once
// The connections on the transfer port that wait for a receive place: how many may wait, which
// one goes when too many do, and in which order they are let in. The waiting places and the
// places are shared by address: one address, or a set of them, cannot fill the queue, and what an
// address has taken lately (its connections, and the time they held places or waiting places)
// puts it behind an address that has taken less. A real pusher's package is on its way the moment
// it connects and needs a place only briefly, so it is among those that have taken least.
#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "enterprise/receivedfiles.h"

namespace zv {

// What each address has taken of the transfer port lately: a point for each second one of its
// connections held a place or waited for one, halved every half-life. A connection refused at
// once takes nothing. Kept for a bounded number of addresses; those that have taken least are
// forgotten first.
class TAddressUsage {
public:
    static constexpr std::chrono::milliseconds DefaultHalfLife{120'000};
    static constexpr size_t DefaultMostAddresses = 4096;

    explicit TAddressUsage(std::chrono::milliseconds halfLife = DefaultHalfLife,
                           size_t mostAddresses = DefaultMostAddresses);

    void Held(const std::string& peer, std::chrono::milliseconds span, std::chrono::milliseconds now);
    // In whole points, so that addresses that have taken about as much count as equals; without
    // the time one connection of it has waited so far (a connection is not put behind others for
    // its own wait).
    int Level(const std::string& peer, std::chrono::milliseconds now,
              std::chrono::milliseconds ownWait = std::chrono::milliseconds(0)) const;
    size_t Addresses() const { return entries_.size(); }

private:
    struct Entry {
        double Points = 0;
        std::chrono::milliseconds At{0};
    };
    double PointsAt(const Entry& entry, std::chrono::milliseconds now) const;
    Entry& Of(const std::string& peer, std::chrono::milliseconds now);

    const std::chrono::milliseconds halfLife_;
    const size_t most_;
    std::unordered_map<std::string, Entry> entries_;
};

// A sender whose waiting bytes have not grown for this long has stopped sending: what it has to
// send waits in the connection (a whole package, or as much as the connection holds), and a
// place costs almost nothing.
inline constexpr std::chrono::milliseconds SenderStoppedAfter{500};

struct WaitingConnection {
    std::string Peer;
    uint64_t Bytes = 0; // arrived and not yet read
    std::chrono::milliseconds Waited{0};
    int Level = 0; // what its address has taken lately, without this connection's own wait
    std::chrono::milliseconds Still{0}; // since its bytes last grew (or it came)
    // Its sender has stopped and the bytes that wait are a whole package: a push that needs a
    // place only for a moment.
    bool Whole = false;
    // A whole package header has come (a real sender sends it at once).
    bool Header = false;
};

enum class Parking { Wait, WaitDropping, Refuse };
struct ParkingChoice {
    Parking What = Parking::Wait;
    size_t Drop = 0; // index into the waiting connections, with WaitDropping
};

// Where a newly accepted connection from peer (whose address has taken level lately) stands among
// those already waiting. It waits while there is room. Past its address's share, one of its
// address's own idle ones goes, or it is refused. With the queue full, room is made at the cost
// of an address that would still hold more waiting than the newcomer's (the most first), or as
// many but has taken more lately besides its connection's wait, or of a connection that has sent
// no whole package header within EvictQuiet (the longest waiting first); never at the cost of an
// address that holds fewer or has taken less; for what it has taken alone, only with a connection
// without a whole header, unless the newcomer's has come. A newcomer whose whole header has come (header)
// takes the place of one without a whole header however short its wait, on the same terms.
// Otherwise the newcomer is refused: those that came first keep their places.
ParkingChoice ChooseParking(const std::vector<WaitingConnection>& waiting, const std::string& peer,
                            const TransferLimits& limits, int level = 0, bool header = false);

// The order in which the waiting connections are offered a place: those whose whole package waits
// first (however new their address's use makes the others look); then those of the addresses that
// hold the fewest receives, then those whose addresses have taken least lately, then those
// whose senders have stopped with bytes waiting, then those whose bytes have come, then the
// longest waiting: among equals, one that came later, however many bytes it brings, never goes
// before one whose sender is as far.
std::vector<size_t> AdmissionOrder(const std::vector<WaitingConnection>& waiting,
                                   const std::vector<RunningReceive>& running);

} // namespace zv
