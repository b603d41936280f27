#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "enterprise/receivedfiles.h"

using namespace zv;
using namespace std::chrono_literals;

namespace {

// A store on a clock the test moves, recording the files it deletes.
struct Store {
    std::chrono::milliseconds now{1000};
    std::vector<std::string> removed;
    TReceivedFiles files;

    explicit Store(std::chrono::milliseconds lifetime = 10min, size_t maxWaiting = 32)
        : files([this] { return now; }, [this](const std::string& p) { removed.push_back(p); }, lifetime, maxWaiting) {}

    void Receive(const std::string& peer, const std::string& path) {
        files.Finish(files.Begin(peer), TransferResult::Received, path);
    }
};

} // namespace

TEST(ReceivedFiles, AFileIsClaimedOnlyByItsOwnPeerAndOnlyOnce) {
    Store s;
    s.Receive("10.0.0.5", "a.tmp");

    EXPECT_FALSE(s.files.Claim("10.0.0.6"));
    EXPECT_FALSE(s.files.Claim("10.0.0.50")); // the whole address counts, not a prefix
    const auto claimed = s.files.Claim("10.0.0.5");
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->Path, "a.tmp");
    EXPECT_EQ(claimed->PeerAddress, "10.0.0.5");
    EXPECT_EQ(claimed->Result, TransferResult::Received);
    EXPECT_FALSE(s.files.Claim("10.0.0.5"));
    EXPECT_TRUE(s.removed.empty()); // a claimed file belongs to the claimer
}

TEST(ReceivedFiles, FilesOfOnePeerAreClaimedOldestFirstBetweenOthers) {
    Store s;
    s.Receive("10.0.0.5", "first.tmp");
    s.Receive("10.0.0.7", "other.tmp");
    s.Receive("10.0.0.5", "second.tmp");

    EXPECT_EQ(s.files.Claim("10.0.0.5")->Path, "first.tmp");
    EXPECT_EQ(s.files.Claim("10.0.0.5")->Path, "second.tmp");
    EXPECT_EQ(s.files.Claim("10.0.0.7")->Path, "other.tmp");
}

TEST(ReceivedFiles, AReceiveStillRunningIsArrivingUntilItEnds) {
    Store s;
    const uint64_t id = s.files.Begin("10.0.0.5");
    EXPECT_TRUE(s.files.Arriving("10.0.0.5"));
    EXPECT_FALSE(s.files.Arriving("10.0.0.6"));
    EXPECT_FALSE(s.files.Claim("10.0.0.5"));

    s.files.Finish(id, TransferResult::Received, "a.tmp");
    EXPECT_FALSE(s.files.Arriving("10.0.0.5"));
    EXPECT_TRUE(s.files.Claim("10.0.0.5"));
}

TEST(ReceivedFiles, AFailedReceiveIsClaimedWithItsResultAndNoFile) {
    Store s;
    s.files.Finish(s.files.Begin("10.0.0.5"), TransferResult::TooLarge, "ignored.tmp");

    const auto claimed = s.files.Claim("10.0.0.5");
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->Result, TransferResult::TooLarge);
    EXPECT_TRUE(claimed->Path.empty());
}

TEST(ReceivedFiles, UnclaimedFilesAreDeletedOnceTheirLifetimeHasPassed) {
    Store s(10min);
    s.Receive("10.0.0.5", "old.tmp");
    s.now += 5min;
    s.Receive("10.0.0.6", "young.tmp");

    s.now += 5min - 1ms;
    EXPECT_EQ(s.files.Sweep(), 0u);
    s.now += 1ms;
    EXPECT_EQ(s.files.Sweep(), 1u);
    EXPECT_EQ(s.removed, std::vector<std::string>{"old.tmp"});
    // A claim after the lifetime finds nothing, even without a sweep in between.
    s.now += 5min;
    EXPECT_FALSE(s.files.Claim("10.0.0.6"));
    EXPECT_EQ(s.removed, (std::vector<std::string>{"old.tmp", "young.tmp"}));
}

TEST(ReceivedFiles, BeyondTheMostWaitingTheOldestFileGoes) {
    Store s(10min, 2);
    s.Receive("10.0.0.5", "1.tmp");
    s.Receive("10.0.0.5", "2.tmp");
    s.Receive("10.0.0.5", "3.tmp");

    EXPECT_EQ(s.removed, std::vector<std::string>{"1.tmp"});
    EXPECT_EQ(s.files.Waiting(), 2u);

    // Failed receives make room before any file does.
    for (int i = 0; i < 5; ++i)
        s.files.Finish(s.files.Begin("10.6.6.6"), TransferResult::Refused);
    EXPECT_EQ(s.removed, std::vector<std::string>{"1.tmp"});
    EXPECT_EQ(s.files.Claim("10.0.0.5")->Path, "2.tmp");
    EXPECT_EQ(s.files.Claim("10.0.0.5")->Path, "3.tmp");
}

TEST(ReceivedFiles, TheStoreDeletesWhatIsStillWaitingWhenItEnds) {
    std::vector<std::string> removed;
    {
        TReceivedFiles files({}, [&](const std::string& p) { removed.push_back(p); });
        files.Finish(files.Begin("10.0.0.5"), TransferResult::Received, "left.tmp");
        files.Finish(files.Begin("10.0.0.6"), TransferResult::Received, "taken.tmp");
        ASSERT_TRUE(files.Claim("10.0.0.6"));
        files.Finish(files.Begin("10.0.0.7"), TransferResult::IdleTimeout);
        // A receive that was never begun here leaves no file behind either.
        files.Finish(999, TransferResult::Received, "stray.tmp");
    }
    EXPECT_EQ(removed, (std::vector<std::string>{"stray.tmp", "left.tmp"}));
}
