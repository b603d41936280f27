#pragma once
// The connections on the transfer port that wait for a receive place: how many may wait, which
// one goes when too many do, and in which order they are let in. One address cannot fill the
// queue: past its share its own oldest idle connection goes, and a full queue makes room at the
// cost of the address that has the most waiting.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "enterprise/receivedfiles.h"

namespace zv {

struct WaitingConnection {
    std::string Peer;
    uint64_t Bytes = 0; // arrived and not yet read
    std::chrono::milliseconds Waited{0};
};

enum class Parking { Wait, WaitDropping, Refuse };
struct ParkingChoice {
    Parking What = Parking::Wait;
    size_t Drop = 0; // index into the waiting connections, with WaitDropping
};

// Where a newly accepted connection from peer stands among those already waiting: it waits; it
// waits once another goes (its address's own oldest idle one when the address has all it may
// have waiting, else one of the address with the most waiting when the queue is full); or it is
// refused when the others have a better claim.
ParkingChoice ChooseParking(const std::vector<WaitingConnection>& waiting, const std::string& peer,
                            const TransferLimits& limits);

// The order in which the waiting connections are offered a place: those of the addresses that
// hold the fewest receives first, then those with the most bytes waiting, then the longest waiting.
std::vector<size_t> AdmissionOrder(const std::vector<WaitingConnection>& waiting,
                                   const std::vector<RunningReceive>& running);

} // namespace zv
