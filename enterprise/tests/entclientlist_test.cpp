/*
 * Exercises ZVEntClientTable with a FakeClient that logs its id when destroyed. The tests show
 * that each client takes the lowest free slot and gets id 31024 plus that slot. They also show
 * that 1000 clients fit and Full is set only by a refused add, that remaining clients are
 * destroyed from last to first, and that deleting frees a slot by position, not by current id.
 */
#include <gtest/gtest.h>

#include <vector>

#include "enterprise/entclientlist.h"

namespace zv {
namespace {

// A client that records its creation and destruction.
struct FakeClient {
    explicit FakeClient(bool logOnNow) : LogOnNow(logOnNow) {}
    // A client whose Destroyed pointer stays null records nothing.
    ~FakeClient() {
        if (Destroyed)
            Destroyed->push_back(ClientId);
    }
    bool LogOnNow;
    int32_t ClientId = 0;
    std::vector<int32_t>* Destroyed = nullptr;
};

using Table = ZVEntClientTable<FakeClient>;

TEST(EntClientList, ClientsTakeTheLowestFreeSlotAndItsMessageNumber) {
    Table table;
    EXPECT_TRUE(table.Created);
    EXPECT_EQ(table.FindFreeSlot(), 0);
    FakeClient* first = table.AddClient(false);
    FakeClient* second = table.AddClient(true);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->ClientId, 31024);
    EXPECT_EQ(second->ClientId, 31025);
    EXPECT_FALSE(first->LogOnNow);
    EXPECT_TRUE(second->LogOnNow);
    EXPECT_EQ(table.Count(), 2);
    EXPECT_EQ(table.GetClient(0), first);
    EXPECT_EQ(table.GetClient(2), nullptr);
    EXPECT_EQ(table.GetClient(-1), nullptr);
    EXPECT_EQ(table.ClientForMessage(31025), second);
    EXPECT_EQ(table.ClientForMessage(31026), nullptr);
    EXPECT_EQ(table.ClientForMessage(31023), nullptr);
    // 32024 is one past the highest id, 31024 + 999 = 32023, so no client answers it.
    EXPECT_EQ(table.ClientForMessage(32024), nullptr);

    // Deleting the first frees slot 0 for the next client; positions close up.
    ASSERT_TRUE(table.DeleteClient(0));
    EXPECT_EQ(table.GetClient(0), second);
    EXPECT_EQ(table.FindFreeSlot(), 0);
    FakeClient* third = table.AddClient(false);
    EXPECT_EQ(third->ClientId, 31024);
    // GetClient counts list positions, not slots: second moved to 0, so third, reusing slot 0,
    // sits at 1.
    EXPECT_EQ(table.GetClient(1), third);
    EXPECT_FALSE(table.DeleteClient(2));
    EXPECT_FALSE(table.DeleteClient(-1));
}

TEST(EntClientList, AFullTableRefusesTheNextClientAndKeepsItsOwn) {
    Table table;
    for (int k = 0; k < 1000; ++k)
        ASSERT_NE(table.AddClient(false), nullptr) << k;
    // Filling all 1000 slots does not set Full; the refused 1001st add does.
    EXPECT_FALSE(table.Full);
    EXPECT_EQ(table.FindFreeSlot(), -1);
    EXPECT_EQ(table.AddClient(false), nullptr);
    EXPECT_TRUE(table.Full);
    EXPECT_EQ(table.Count(), 1000);
    EXPECT_EQ(table.GetClient(999)->ClientId, 32023);

    ASSERT_TRUE(table.DeleteClient(500)); // the client of slot 500
    EXPECT_EQ(table.FindFreeSlot(), 500);
    ASSERT_NE(table.AddClient(false), nullptr);
    EXPECT_FALSE(table.Full);
}

TEST(EntClientList, ClientsAreDestroyedFromTheLastToTheFirst) {
    std::vector<int32_t> destroyed;
    {
        // The factory builds every client, here tying each to the shared log.
        Table table([&](bool logOnNow) {
            auto client = std::make_unique<FakeClient>(logOnNow);
            client->Destroyed = &destroyed;
            return client;
        });
        table.AddClient(false);
        table.AddClient(false);
        table.AddClient(false);
        ASSERT_TRUE(table.DeleteClient(1));
        EXPECT_EQ(destroyed, std::vector<int32_t>{31025});
    }
    // Destruction of the rest runs from last to first: 31026, then 31024.
    EXPECT_EQ(destroyed, (std::vector<int32_t>{31025, 31026, 31024}));
}

TEST(EntClientList, DeletingAClientWhoseIdChangedStillFreesItsSlot) {
    Table table;
    FakeClient* client = table.AddClient(false);
    table.AddClient(false);
    // Deletion is by position, so the changed id still frees slot 0 and its message number.
    client->ClientId = 5;
    ASSERT_TRUE(table.DeleteClient(0));
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(table.FindFreeSlot(), 0);
    EXPECT_EQ(table.ClientForMessage(31024), nullptr);
}

} // namespace
} // namespace zv
