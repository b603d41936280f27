#include "enterprise/transferqueue.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <optional>

namespace zv {

TAddressUsage::TAddressUsage(std::chrono::milliseconds halfLife, size_t mostAddresses)
    : halfLife_(std::max(halfLife, std::chrono::milliseconds(1))), most_(std::max<size_t>(mostAddresses, 1)) {}

double TAddressUsage::PointsAt(const Entry& entry, std::chrono::milliseconds now) const {
    const auto since = std::max<int64_t>((now - entry.At).count(), 0);
    return entry.Points * std::exp2(-static_cast<double>(since) / static_cast<double>(halfLife_.count()));
}

TAddressUsage::Entry& TAddressUsage::Of(const std::string& peer, std::chrono::milliseconds now) {
    auto it = entries_.find(peer);
    if (it == entries_.end()) {
        if (entries_.size() >= most_) {
            // Room for a newcomer: the addresses that have taken next to nothing go, else the one
            // that has taken least.
            for (auto e = entries_.begin(); e != entries_.end();)
                e = PointsAt(e->second, now) < 0.5 ? entries_.erase(e) : std::next(e);
            if (entries_.size() >= most_)
                entries_.erase(std::min_element(entries_.begin(), entries_.end(), [&](const auto& a, const auto& b) {
                    return PointsAt(a.second, now) < PointsAt(b.second, now);
                }));
        }
        it = entries_.emplace(peer, Entry{0, now}).first;
    }
    it->second.Points = PointsAt(it->second, now);
    it->second.At = now;
    return it->second;
}

void TAddressUsage::Held(const std::string& peer, std::chrono::milliseconds span, std::chrono::milliseconds now) {
    Of(peer, now).Points += static_cast<double>(std::max<int64_t>(span.count(), 0)) / 1000.0;
}

int TAddressUsage::Level(const std::string& peer, std::chrono::milliseconds now,
                         std::chrono::milliseconds ownWait) const {
    const auto it = entries_.find(peer);
    if (it == entries_.end())
        return 0;
    const double points = PointsAt(it->second, now) - static_cast<double>(ownWait.count()) / 1000.0;
    return static_cast<int>(std::lround(std::max(points, 0.0)));
}

namespace {

size_t WaitingFrom(const std::vector<WaitingConnection>& waiting, const std::string& peer) {
    return static_cast<size_t>(
        std::count_if(waiting.begin(), waiting.end(), [&](const WaitingConnection& w) { return w.Peer == peer; }));
}

// The one of the address's waiting connections that goes first: the longest waiting of those that
// sent nothing, else of those that sent no whole header, else the longest waiting.
size_t FirstToGo(const std::vector<WaitingConnection>& waiting, const std::string& peer) {
    std::optional<size_t> idle, headless, any;
    const auto longer = [&](std::optional<size_t>& best, size_t i) {
        if (!best || waiting[i].Waited > waiting[*best].Waited)
            best = i;
    };
    for (size_t i = 0; i < waiting.size(); ++i) {
        if (waiting[i].Peer != peer)
            continue;
        longer(any, i);
        if (waiting[i].Bytes == 0)
            longer(idle, i);
        if (!waiting[i].Header && !waiting[i].Whole)
            longer(headless, i);
    }
    return idle ? *idle : headless ? *headless : any.value_or(0);
}

} // namespace

ParkingChoice ChooseParking(const std::vector<WaitingConnection>& waiting, const std::string& peer,
                            const TransferLimits& limits, int level, bool header) {
    const size_t fromPeer = WaitingFrom(waiting, peer);
    if (fromPeer >= std::max<size_t>(limits.MaxParkedPerAddress, 1)) {
        // A newcomer of an address is worth no more than its idle ones; those with bytes stay.
        const size_t drop = FirstToGo(waiting, peer);
        if (waiting[drop].Bytes == 0)
            return {Parking::WaitDropping, drop};
        return {Parking::Refuse, 0};
    }
    if (waiting.size() < std::max<size_t>(limits.MaxParked, 1))
        return {Parking::Wait, 0};
    // Per address: how many wait, and what it has taken besides one connection's wait.
    std::map<std::string, std::pair<size_t, int>> addresses;
    for (const WaitingConnection& w : waiting) {
        auto& [count, taken] = addresses[w.Peer];
        ++count;
        taken = std::max(taken, w.Level);
    }
    // An address that would still hold more waiting than the newcomer's gives way, the one with
    // the most first; one that would hold as many, only when it has taken more lately.
    std::optional<std::pair<std::string, size_t>> giver;
    int giverLevel = 0;
    for (const auto& [address, held] : addresses) {
        const auto [count, theirs] = held;
        if (address == peer || count <= fromPeer)
            continue;
        if (count == fromPeer + 1 && theirs <= level)
            continue;
        // For what it has taken lately alone, an address gives way only with a connection whose
        // header has not come (or to a newcomer whose header has): a real pusher that waits with
        // its header keeps its turn however much it pushed before, against one that has shown nothing.
        if (count == fromPeer + 1 && !header) {
            const WaitingConnection& going = waiting[FirstToGo(waiting, address)];
            if (going.Header || going.Whole)
                continue;
        }
        if (!giver || count > giver->second || (count == giver->second && theirs > giverLevel)) {
            giver = {address, count};
            giverLevel = theirs;
        }
    }
    if (giver)
        return {Parking::WaitDropping, FirstToGo(waiting, giver->first)};
    // A connection that has not sent a whole header all this while is no sender that waits for its
    // turn: a real pusher sends its header at once. Many addresses holding one such each would
    // otherwise keep every newcomer out. A newcomer that has sent its header is such a sender: a
    // burst of half headers from fresh addresses does not keep it out until they have aged.
    std::optional<size_t> idle;
    for (size_t i = 0; i < waiting.size(); ++i) {
        const WaitingConnection& w = waiting[i];
        if (!w.Header && !w.Whole && (header || w.Waited >= limits.EvictQuiet) &&
            (w.Peer == peer || addresses[w.Peer].first > fromPeer) && (!idle || w.Waited > waiting[*idle].Waited))
            idle = i;
    }
    if (idle)
        return {Parking::WaitDropping, *idle};
    return {Parking::Refuse, 0};
}

std::vector<size_t> AdmissionOrder(const std::vector<WaitingConnection>& waiting,
                                   const std::vector<RunningReceive>& running) {
    std::map<std::string, size_t> held;
    for (const RunningReceive& r : running)
        ++held[r.Peer];
    const auto heldBy = [&](const std::string& peer) {
        const auto it = held.find(peer);
        return it == held.end() ? size_t{0} : it->second;
    };
    std::vector<size_t> order(waiting.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const WaitingConnection& x = waiting[a];
        const WaitingConnection& y = waiting[b];
        if (x.Whole != y.Whole)
            return x.Whole;
        if (heldBy(x.Peer) != heldBy(y.Peer))
            return heldBy(x.Peer) < heldBy(y.Peer);
        if (x.Level != y.Level)
            return x.Level < y.Level;
        const auto stopped = [](const WaitingConnection& w) { return w.Bytes > 0 && w.Still >= SenderStoppedAfter; };
        if (stopped(x) != stopped(y))
            return stopped(x);
        if ((x.Bytes > 0) != (y.Bytes > 0))
            return x.Bytes > 0;
        return x.Waited > y.Waited;
    });
    return order;
}

} // namespace zv
