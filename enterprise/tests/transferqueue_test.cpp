#include "enterprise/transferqueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace zv {
namespace {

using namespace std::chrono_literals;

// Levels of use by address for a case; an address not named has taken nothing.
std::function<int(const std::string&)> Levels(std::map<std::string, int> levels) {
    return [levels = std::move(levels)](const std::string& peer) {
        const auto it = levels.find(peer);
        return it == levels.end() ? 0 : it->second;
    };
}

TEST(AddressUsage, TheTimeOfAnAddresssConnectionsCountsAndFadesByHalfEachHalfLife) {
    TAddressUsage usage(60s);
    // Sixteen connections that waited a second each, and one that held a place for 4.5 s.
    for (int i = 0; i < 16; ++i)
        usage.Held("10.0.0.8", 1s, 0s);
    usage.Held("10.0.0.9", 4500ms, 0s);
    EXPECT_EQ(usage.Level("10.0.0.8", 0s), 16);
    EXPECT_EQ(usage.Level("10.0.0.9", 0s), 5); // 4.5 rounds up
    EXPECT_EQ(usage.Level("10.0.0.9", 0s, 3s), 2); // without a connection's own wait of 3 s
    EXPECT_EQ(usage.Level("10.0.0.9", 0s, 9s), 0);
    EXPECT_EQ(usage.Level("10.0.0.7", 0s), 0);
    EXPECT_EQ(usage.Level("10.0.0.8", 60s), 8);
    EXPECT_EQ(usage.Level("10.0.0.8", 240s), 1);
    // What comes later adds to what is left.
    usage.Held("10.0.0.8", 1s, 60s);
    EXPECT_EQ(usage.Level("10.0.0.8", 60s), 9);
}

TEST(AddressUsage, AFloodOfAddressesForgetsThoseThatHaveTakenLeastFirst) {
    TAddressUsage usage(60s, 3);
    usage.Held("busy", 5s, 0s);
    usage.Held("once", 1s, 0s);
    usage.Held("twice", 2s, 0s);
    usage.Held("new", 1s, 1s);
    EXPECT_EQ(usage.Addresses(), 3u);
    EXPECT_EQ(usage.Level("once", 1s), 0);
    EXPECT_EQ(usage.Level("busy", 1s), 5);
    EXPECT_EQ(usage.Level("new", 1s), 1);
    // Long after, every address has faded to nothing and a newcomer makes them all go.
    usage.Held("later", 1s, 3600s);
    EXPECT_EQ(usage.Addresses(), 1u);
}

// Every place taken by senders that send steadily (1,300 bytes a second, above the slowest rate
// a receive may keep): no address keeps more than its share while another waits, and turns end
// only for an address that has taken at least as much lately as the waiting one.
TEST(TransferAdmission, SteadySendersShareThePlacesAndTurnsEndOnlyForAddressesThatTookNoLess) {
    TransferLimits limits; // 2 places per address
    limits.MaxReceives = 4;
    limits.FairTurn = 2s;
    const auto steady = [](const char* peer, std::chrono::milliseconds age) {
        return RunningReceive{peer, 200ms, age, 13ull * static_cast<uint64_t>(age.count()) / 10};
    };
    struct Case {
        const char* What;
        std::vector<RunningReceive> Running;
        const char* Peer;
        std::map<std::string, int> Used;
        Admission Choice;
        size_t Victim;
    } cases[] = {
        {"two addresses hold two each: the slowest of them goes for a third",
         {steady("A", 40s), steady("A", 50s), steady("B", 45s), {"B", 200ms, 60s, 70'000}},
         "C",
         {},
         Admission::Evict,
         3},
        {"the address that holds the most gives way first, however young its receives",
         {steady("A", 5s), steady("B", 500ms), steady("B", 900ms), steady("C", 5s)},
         "D",
         {{"D", 40}},
         Admission::Evict,
         2},
        {"one place more than the waiting address: kept for its turn",
         {steady("A", 1s), steady("B", 1s), steady("B", 1500ms), steady("C", 1s)},
         "A",
         {},
         Admission::Wait,
         0},
        {"one place more, its turn had: the oldest goes",
         {steady("A", 5s), steady("B", 3s), steady("B", 4s), steady("C", 5s)},
         "A",
         {},
         Admission::Evict,
         2},
        {"more addresses than places, each turn still running",
         {steady("A", 1s), steady("B", 1s), steady("C", 1s), steady("D", 1s)},
         "E",
         {},
         Admission::Wait,
         0},
        {"more addresses than places: of those whose turn is over, the one that took most goes",
         {steady("A", 9s), steady("B", 3s), steady("C", 1s), steady("D", 5s)},
         "E",
         {{"A", 20}, {"B", 30}, {"C", 90}, {"D", 20}, {"E", 1}},
         Admission::Evict,
         1},
        {"a receive of an address that took less than the waiting one keeps its place",
         {steady("A", 60s), steady("B", 60s), steady("C", 60s), steady("D", 60s)},
         "E",
         {{"A", 61}, {"B", 70}, {"C", 65}, {"D", 80}, {"E", 200}},
         Admission::Wait,
         0},
        {"an address at its own limit never takes another's place",
         {steady("A", 40s), steady("A", 40s), steady("B", 40s), steady("B", 40s)},
         "A",
         {},
         Admission::Wait,
         0},
    };
    for (const Case& c : cases) {
        const AdmissionChoice choice = ChooseAdmission(c.Running, c.Peer, limits, Levels(c.Used));
        EXPECT_EQ(choice.What, c.Choice) << c.What;
        if (c.Choice == Admission::Evict) {
            EXPECT_EQ(choice.Victim, c.Victim) << c.What;
        }
    }
}

TEST(TransferQueue, NoSetOfAddressesCanFillTheWaitingPlaces) {
    TransferLimits limits;
    limits.MaxParked = 6;
    limits.MaxParkedPerAddress = 3;
    using W = WaitingConnection;
    // Waiting connections: address, bytes come, waited, what the address took besides that wait.
    struct Case {
        const char* What;
        std::vector<W> Waiting;
        const char* Peer;
        int Level; // the newcomer's address
        Parking Choice;
        size_t Drop;
        bool Header = false; // the newcomer's whole header has come
    } cases[] = {
        {"room", {{"A", 0, 5s}}, "A", 0, Parking::Wait, 0},
        {"the address's share taken: its longest idle one goes",
         {{"A", 0, 5s}, {"A", 10, 9s}, {"A", 0, 7s}},
         "A",
         0,
         Parking::WaitDropping,
         2},
        {"the address's share taken by senders with bytes: the newcomer is refused",
         {{"A", 9, 5s}, {"A", 10, 9s}, {"A", 3, 7s}},
         "A",
         0,
         Parking::Refuse,
         0},
        {"the queue full: the address with the most waiting makes room",
         {{"A", 0, 1s}, {"A", 0, 2s}, {"A", 0, 3s}, {"B", 0, 9s}, {"B", 0, 9s}, {"D", 0, 9s}},
         "C",
         0,
         Parking::WaitDropping,
         2},
        {"the queue full and shared out: the newcomer is refused",
         {{"A", 0, 1s}, {"A", 0, 2s}, {"B", 0, 1s}, {"B", 0, 1s}, {"C", 5, 9s, 0, 0s, false, true},
          {"C", 5, 9s, 0, 0s, false, true}},
         "C",
         0,
         Parking::Refuse,
         0},
        {"one each from six addresses: the one that has taken most makes room for one that took less",
         {{"A", 5, 1s, 30}, {"B", 5, 1s, 16}, {"C", 5, 1s, 40}, {"D", 5, 1s, 16}, {"E", 5, 1s, 16}, {"F", 5, 1s, 16}},
         "P",
         1,
         Parking::WaitDropping,
         2},
        {"one each from six addresses that took no more than the newcomer besides their waits: it is refused",
         {{"A", 5, 9s, 1, 0s, false, true},
          {"B", 5, 9s, 0, 0s, false, true},
          {"C", 5, 9s, 1, 0s, false, true},
          {"D", 5, 9s, 0, 0s, false, true},
          {"E", 5, 9s, 0, 0s, false, true},
          {"F", 5, 9s, 0, 0s, false, true}},
         "P",
         1,
         Parking::Refuse,
         0},
        {"a connection that sent nothing all this while makes room",
         {{"A", 5, 9s, 0, 0s, false, true},
          {"B", 0, 1s},
          {"C", 0, 3s},
          {"D", 5, 1s},
          {"E", 0, 2500ms},
          {"F", 5, 1s}},
         "P",
         0,
         Parking::WaitDropping,
         2},
        {"one each from six addresses, each with half a header this while: the longest waiting makes room",
         {{"A", 5, 3s}, {"B", 5, 4s}, {"C", 5, 9s, 0, 0s, false, true}, {"D", 5, 1s}, {"E", 9, 2500ms}, {"F", 5, 1s}},
         "P",
         0,
         Parking::WaitDropping,
         1},
        {"half headers that came only just now stay: a newcomer is refused",
         {{"A", 5, 1s}, {"B", 5, 1s}, {"C", 5, 1s}, {"D", 5, 1s}, {"E", 5, 1s}, {"F", 5, 1500ms}},
         "P",
         0,
         Parking::Refuse,
         0},
        {"half headers that came only just now give way to a newcomer whose header has come, the longest waiting",
         {{"A", 5, 1s}, {"B", 5, 1s}, {"C", 90, 1s, 0, 0s, false, true}, {"D", 0, 1200ms}, {"E", 5, 1s}, {"F", 5, 1500ms}},
         "P",
         0,
         Parking::WaitDropping,
         5,
         true},
        {"a pusher that waits with its header keeps its place however much its address took, against a fresh "
         "address that shows nothing",
         {{"P", 90, 1s, 20, 0s, false, true}, {"A", 5, 1s}, {"B", 5, 1s}, {"C", 0, 1s}, {"D", 5, 1s}, {"E", 5, 1s}},
         "F",
         0,
         Parking::Refuse,
         0},
        {"the same pusher gives way to a fresh address whose header has come, which is worth as much",
         {{"P", 90, 1s, 20, 0s, false, true}, {"A", 90, 1s, 0, 0s, false, true}, {"B", 90, 1s, 0, 0s, false, true},
          {"C", 90, 1s, 0, 0s, false, true}, {"D", 90, 1s, 0, 0s, false, true}, {"E", 90, 1s, 0, 0s, false, true}},
         "F",
         0,
         Parking::WaitDropping,
         0,
         true},
        {"a newcomer whose header has come, among connections whose headers have all come: it is refused",
         {{"A", 90, 1s, 0, 0s, false, true},
          {"B", 90, 1s, 0, 0s, false, true},
          {"C", 90, 1s, 0, 0s, false, true},
          {"D", 90, 1s, 0, 0s, false, true},
          {"E", 90, 1s, 0, 0s, false, true},
          {"F", 90, 1s, 0, 0s, false, true}},
         "P",
         0,
         Parking::Refuse,
         0,
         true},
        {"a newcomer whose header has come, where no address holds more than its own: they stay",
         {{"P", 90, 1s, 0, 0s, false, true}, {"P", 90, 1s, 0, 0s, false, true}, {"A", 5, 1s}, {"A", 5, 1s},
          {"B", 5, 1s}, {"C", 5, 1s}},
         "P",
         0,
         Parking::Refuse,
         0,
         true},
        {"an idle one of an address that would hold fewer stays",
         {{"A", 0, 9s}, {"A", 5, 1s}, {"B", 5, 3s}, {"B", 5, 1s}, {"P", 5, 1s}, {"P", 5, 1s}},
         "P",
         0,
         Parking::Refuse,
         0},
    };
    for (const Case& c : cases) {
        const ParkingChoice choice = ChooseParking(c.Waiting, c.Peer, limits, c.Level, c.Header);
        EXPECT_EQ(choice.What, c.Choice) << c.What;
        if (c.Choice == Parking::WaitDropping) {
            EXPECT_EQ(choice.Drop, c.Drop) << c.What;
        }
    }
}

TEST(TransferQueue, AddressesThatHoldFewerPlacesThenThoseThatTookLessAreLetInFirst) {
    const std::vector<RunningReceive> running{{"A", 0s}, {"A", 0s}, {"B", 0s}};
    // D and E hold nothing, as C and F, but have taken more lately: however many bytes a steady
    // sender has piled up, C and F go first; of those that took as much, the one whose bytes came,
    // then the one that waited longest, not the one that brought most.
    const std::vector<WaitingConnection> waiting{
        {"A", 5000, 9s, 0}, {"B", 10, 1s, 3},  {"C", 0, 9s, 1},        {"C", 900, 2s, 1},  {"B", 10, 5s, 3},
        {"A", 0, 20s, 0},   {"E", 20, 2s, 16}, {"D", 60'000, 30s, 16}, {"F", 90'000, 1s, 1}};
    EXPECT_EQ(AdmissionOrder(waiting, running), (std::vector<size_t>{3, 8, 2, 7, 6, 4, 1, 0, 5}));
}

TEST(TransferQueue, AWholePackageThatWaitsGoesFirstHoweverFreshTheOthersAddressesAre) {
    // Fresh addresses come and go, each having taken nothing: a pusher that pushed a minute ago
    // (P, level 4, holding a place) would line up behind every one of them, but its whole package
    // waits, and goes first.
    const std::vector<RunningReceive> running{{"P", 0s}};
    WaitingConnection pusher{"P", 700, 1s, 4, 1s};
    pusher.Whole = true;
    const std::vector<WaitingConnection> waiting{{"N1", 130, 2s, 0, 0s}, {"N2", 260, 3s, 0, 0s}, pusher,
                                                 {"N3", 12, 5s, 0, 4s}};
    EXPECT_EQ(AdmissionOrder(waiting, running).front(), 2u);
}

} // namespace
} // namespace zv
