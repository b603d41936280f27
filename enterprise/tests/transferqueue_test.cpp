#include "enterprise/transferqueue.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using namespace std::chrono_literals;

// Every place taken by senders that send steadily (1,300 bytes a second, above the slowest rate
// a receive may keep): no address keeps more than its share while another waits.
TEST(TransferAdmission, SteadySendersOfOneAddressShareThePlacesWithAnotherThatWaits) {
    TransferLimits limits; // the defaults: 4 places, 2 per address
    const auto steady = [](const char* peer, int seconds) {
        return RunningReceive{peer, 200ms, std::chrono::seconds(seconds), 1300ull * static_cast<uint64_t>(seconds)};
    };
    struct Case {
        const char* What;
        std::vector<RunningReceive> Running;
        const char* Peer;
        Admission Choice;
        size_t Victim;
    } cases[] = {
        {"two addresses hold two each: the slowest of them goes for a third",
         {steady("A", 40), steady("A", 50), steady("B", 45), {"B", 200ms, 60s, 70'000}},
         "C",
         Admission::Evict,
         3},
        {"the address that holds the most gives way first",
         {steady("A", 5), steady("B", 5), steady("B", 9), steady("C", 5)},
         "D",
         Admission::Evict,
         2},
        {"one place more than the waiting address: kept for its turn",
         {steady("A", 5), steady("B", 5), steady("B", 9), steady("C", 5)},
         "A",
         Admission::Wait,
         0},
        {"one place more, its turn had: the oldest goes",
         {steady("A", 5), steady("B", 31), steady("B", 40), steady("C", 5)},
         "A",
         Admission::Evict,
         2},
        {"more addresses than places, each turn still running",
         {steady("A", 5), steady("B", 5), steady("C", 5), steady("D", 5)},
         "E",
         Admission::Wait,
         0},
        {"more addresses than places: the oldest turn ends",
         {steady("A", 5), steady("B", 35), steady("C", 5), steady("D", 31)},
         "E",
         Admission::Evict,
         1},
        {"an address at its own limit never takes another's place",
         {steady("A", 40), steady("A", 40), steady("B", 40), steady("B", 40)},
         "A",
         Admission::Wait,
         0},
    };
    for (const Case& c : cases) {
        const AdmissionChoice choice = ChooseAdmission(c.Running, c.Peer, limits);
        EXPECT_EQ(choice.What, c.Choice) << c.What;
        if (c.Choice == Admission::Evict) {
            EXPECT_EQ(choice.Victim, c.Victim) << c.What;
        }
    }
}

TEST(TransferQueue, OneAddressCannotFillTheWaitingPlaces) {
    TransferLimits limits;
    limits.MaxParked = 6;
    limits.MaxParkedPerAddress = 3;
    using W = WaitingConnection;
    struct Case {
        const char* What;
        std::vector<W> Waiting;
        const char* Peer;
        Parking Choice;
        size_t Drop;
    } cases[] = {
        {"room", {{"A", 0, 5s}}, "A", Parking::Wait, 0},
        {"the address's share taken: its longest idle one goes",
         {{"A", 0, 5s}, {"A", 10, 9s}, {"A", 0, 7s}},
         "A",
         Parking::WaitDropping,
         2},
        {"the address's share taken by senders with bytes: the newcomer is refused",
         {{"A", 9, 5s}, {"A", 10, 9s}, {"A", 3, 7s}},
         "A",
         Parking::Refuse,
         0},
        {"the queue full: the address with the most waiting makes room",
         {{"A", 0, 1s}, {"A", 0, 2s}, {"A", 0, 3s}, {"B", 0, 9s}, {"B", 0, 9s}, {"D", 0, 9s}},
         "C",
         Parking::WaitDropping,
         2},
        {"the queue full and shared out: the newcomer is refused",
         {{"A", 0, 1s}, {"A", 0, 2s}, {"B", 0, 3s}, {"B", 0, 9s}, {"C", 5, 9s}, {"C", 5, 9s}},
         "C",
         Parking::Refuse,
         0},
    };
    for (const Case& c : cases) {
        const ParkingChoice choice = ChooseParking(c.Waiting, c.Peer, limits);
        EXPECT_EQ(choice.What, c.Choice) << c.What;
        if (c.Choice == Parking::WaitDropping) {
            EXPECT_EQ(choice.Drop, c.Drop) << c.What;
        }
    }
}

TEST(TransferQueue, AddressesThatHoldFewerPlacesAreLetInFirst) {
    const std::vector<RunningReceive> running{{"A", 0s}, {"A", 0s}, {"B", 0s}};
    const std::vector<WaitingConnection> waiting{{"A", 5000, 9s}, {"B", 10, 1s}, {"C", 1, 1s},
                                                 {"C", 900, 1s},  {"B", 10, 5s}, {"A", 0, 20s}};
    EXPECT_EQ(AdmissionOrder(waiting, running), (std::vector<size_t>{3, 2, 4, 1, 0, 5}));
}

} // namespace
} // namespace zv
