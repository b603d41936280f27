#include "enterprise/transferqueue.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <optional>

namespace zv {

namespace {

size_t WaitingFrom(const std::vector<WaitingConnection>& waiting, const std::string& peer) {
    return static_cast<size_t>(
        std::count_if(waiting.begin(), waiting.end(), [&](const WaitingConnection& w) { return w.Peer == peer; }));
}

// The one of the address's waiting connections that goes first: the longest waiting of those that
// sent nothing, else the longest waiting.
size_t FirstToGo(const std::vector<WaitingConnection>& waiting, const std::string& peer) {
    std::optional<size_t> idle, any;
    for (size_t i = 0; i < waiting.size(); ++i) {
        if (waiting[i].Peer != peer)
            continue;
        if (!any || waiting[i].Waited > waiting[*any].Waited)
            any = i;
        if (waiting[i].Bytes == 0 && (!idle || waiting[i].Waited > waiting[*idle].Waited))
            idle = i;
    }
    return idle ? *idle : any.value_or(0);
}

} // namespace

ParkingChoice ChooseParking(const std::vector<WaitingConnection>& waiting, const std::string& peer,
                            const TransferLimits& limits) {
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
    std::map<std::string, size_t> counts;
    for (const WaitingConnection& w : waiting)
        ++counts[w.Peer];
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    if (most->second > fromPeer + 1)
        return {Parking::WaitDropping, FirstToGo(waiting, most->first)};
    // The queue is shared out already; an idle one of the newcomer's own address may still go.
    if (fromPeer > 0) {
        const size_t drop = FirstToGo(waiting, peer);
        if (waiting[drop].Bytes == 0)
            return {Parking::WaitDropping, drop};
    }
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
        if (heldBy(x.Peer) != heldBy(y.Peer))
            return heldBy(x.Peer) < heldBy(y.Peer);
        if (x.Bytes != y.Bytes)
            return x.Bytes > y.Bytes;
        return x.Waited > y.Waited;
    });
    return order;
}

} // namespace zv
