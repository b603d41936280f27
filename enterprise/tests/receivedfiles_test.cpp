#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "enterprise/receivedfiles.h"

using namespace zv;
using namespace std::chrono_literals;

namespace {

// A store on a clock the test moves, recording the files it deletes and the drops it reports.
struct Store {
    std::chrono::milliseconds now{1000};
    std::vector<std::string> removed;
    std::vector<std::string> reported; // "<path>: <why>"
    TReceivedFiles files;

    explicit Store(std::chrono::milliseconds lifetime = 10min, size_t maxWaiting = 32)
        : files([this] { return now; }, [this](const std::string& p) { removed.push_back(p); }, lifetime, maxWaiting) {
        files.SetOnDropped(
            [this](const ReceivedFile& f, const std::string& why) { reported.push_back(f.Path + ": " + why); });
    }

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

// A connection that waits for a receive place brings a package as surely as one being received:
// the notice of its sender waits for it, until the connection is let in or goes.
TEST(ReceivedFiles, AConnectionThatWaitsForAPlaceIsArrivingWhileItsMarkLasts) {
    Store s;
    std::optional<TReceivedFiles::TWaitingMark> first(s.files.MarkWaiting("10.0.0.5"));
    TReceivedFiles::TWaitingMark second = s.files.MarkWaiting("10.0.0.5");
    EXPECT_TRUE(s.files.Arriving("10.0.0.5"));
    EXPECT_TRUE(s.files.Arriving(std::vector<std::string>{"10.0.0.6", "10.0.0.5"}));
    EXPECT_FALSE(s.files.Arriving("10.0.0.6"));
    first.reset();
    EXPECT_TRUE(s.files.Arriving("10.0.0.5")) << "the other connection of the address still waits";
    // A mark moved along (as a waiting connection's record is) still counts once.
    TReceivedFiles::TWaitingMark moved = std::move(second);
    EXPECT_TRUE(s.files.Arriving("10.0.0.5"));
    moved = TReceivedFiles::TWaitingMark();
    EXPECT_FALSE(s.files.Arriving("10.0.0.5"));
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
    EXPECT_EQ(s.reported, std::vector<std::string>{"old.tmp: no notice claimed it within 600 s"});
    // A claim after the lifetime finds nothing, even without a sweep in between.
    s.now += 5min;
    EXPECT_FALSE(s.files.Claim("10.0.0.6"));
    EXPECT_EQ(s.removed, (std::vector<std::string>{"old.tmp", "young.tmp"}));
}

TEST(ReceivedFiles, BeyondTheMostWaitingTheNewcomerGoesUntilTheOldestHasWaitedTheGrace) {
    Store s(10min, 2);
    s.Receive("10.0.0.5", "1.tmp");
    s.Receive("10.0.0.6", "2.tmp");
    s.now += TReceivedFiles::DefaultClaimGrace - 1ms;
    s.Receive("10.0.0.7", "3.tmp");
    EXPECT_EQ(s.removed, std::vector<std::string>{"3.tmp"});
    EXPECT_EQ(s.reported, std::vector<std::string>{"3.tmp: 2 packages already wait for their notices"});

    s.now += 1ms;
    s.Receive("10.0.0.7", "4.tmp");
    EXPECT_EQ(s.removed, (std::vector<std::string>{"3.tmp", "1.tmp"}));
    EXPECT_EQ(s.reported.back(), "1.tmp: it waited 60 s for its notice while newer packages arrived");
    EXPECT_EQ(s.files.Waiting(), 2u);

    // Failed receives make room before any file does, and are no drop worth reporting.
    for (int i = 0; i < 5; ++i)
        s.files.Finish(s.files.Begin("10.6.6.6"), TransferResult::Refused);
    EXPECT_EQ(s.removed.size(), 2u);
    EXPECT_EQ(s.reported.size(), 2u);
    EXPECT_EQ(s.files.Claim("10.0.0.6")->Path, "2.tmp");
    EXPECT_EQ(s.files.Claim("10.0.0.7")->Path, "4.tmp");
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

TEST(ReceivedFiles, ANoticeWithAFingerprintTakesOnlyThoseBytesAndLeavesEveryOtherPackageWaiting) {
    Store s;
    auto receive = [&](const std::string& peer, const std::string& path, const std::string& sha) {
        s.files.Finish(s.files.Begin(peer), TransferResult::Received, path, sha, 10);
    };
    receive("10.0.0.5", "other.tmp", "o");
    s.files.Finish(s.files.Begin("10.0.0.5"), TransferResult::Refused);
    receive("10.0.0.9", "elsewhere.tmp", "e");
    receive("10.0.0.5", "real.tmp", "r");
    receive("10.0.0.5", "next.tmp", "n");

    EXPECT_FALSE(s.files.Claim({"10.0.0.5"}, std::string("x")));
    const auto real = s.files.Claim({"10.0.0.5"}, std::string("r"));
    ASSERT_TRUE(real);
    EXPECT_EQ(real->Path, "real.tmp");
    // The earlier package of the same address may be another pusher's: it stays for its notice,
    // as do another address's file and a later one.
    EXPECT_TRUE(s.removed.empty());
    EXPECT_EQ(s.files.Claim({"10.0.0.5"}, std::string("o"))->Path, "other.tmp");
    EXPECT_EQ(s.files.Claim({"10.0.0.5"}, std::string("n"))->Path, "next.tmp");
    EXPECT_EQ(s.files.Claim({"10.0.0.9"}, std::nullopt)->Path, "elsewhere.tmp");
    // A failed receive never matches a fingerprint, but tells a notice why nothing came.
    s.files.Finish(s.files.Begin("10.0.0.5"), TransferResult::Incomplete);
    EXPECT_FALSE(s.files.Claim({"10.0.0.5"}, std::string("")));
    EXPECT_EQ(s.files.ClaimFailed({"10.0.0.1", "10.0.0.5"})->Result, TransferResult::Refused);
    EXPECT_EQ(s.files.ClaimFailed({"10.0.0.1", "10.0.0.5"})->Result, TransferResult::Incomplete);
}

TEST(ReceivedFiles, TheBytesANoticeNamesAreItsOwnFromWhicheverAddressTheyCame) {
    // A package read before its notice, from an address the server's list does not show (or before
    // the list came), is tied to the notice by its bytes alone; failed receives never are.
    Store s;
    s.files.Finish(s.files.Begin("10.0.0.5"), TransferResult::Incomplete);
    s.files.Finish(s.files.Begin("10.0.0.9"), TransferResult::Received, "first.tmp", "r", 10);
    s.files.Finish(s.files.Begin("10.0.0.7"), TransferResult::Received, "second.tmp", "r", 10);
    EXPECT_FALSE(s.files.ClaimFingerprint("x"));
    EXPECT_FALSE(s.files.ClaimFingerprint(""));
    EXPECT_EQ(s.files.ClaimFingerprint("r")->Path, "first.tmp");
    EXPECT_EQ(s.files.ClaimFingerprint("r")->Path, "second.tmp");
    EXPECT_FALSE(s.files.ClaimFingerprint("r"));
    EXPECT_EQ(s.files.ClaimFailed({"10.0.0.5"})->Result, TransferResult::Incomplete);
}

TEST(ReceivedFiles, APackageAboutToBeClaimedSurvivesFourMoreFromItsAddressAndEveryDropIsReported) {
    Store s;
    auto receive = [&](const std::string& peer, const std::string& path, const std::string& sha) {
        s.files.Finish(s.files.Begin(peer), TransferResult::Received, path, sha, 10);
    };
    receive("10.6.6.6", "real.tmp", "r");
    for (int i = 0; i < 4; ++i) {
        s.now += 1s;
        receive("10.6.6.6", std::to_string(i) + ".tmp", "x");
    }
    s.Receive("10.0.0.5", "other.tmp");
    EXPECT_EQ(s.removed, std::vector<std::string>{"3.tmp"});
    EXPECT_EQ(s.reported,
              std::vector<std::string>{"3.tmp: 4 packages from that address already wait for their notices"});
    EXPECT_EQ(s.files.Claim({"10.6.6.6"}, std::string("r"))->Path, "real.tmp");

    // Failures never push out a file.
    for (int i = 0; i < 10; ++i)
        s.files.Finish(s.files.Begin("10.6.6.6"), TransferResult::Refused);
    EXPECT_EQ(s.removed.size(), 1u);
    // Once the grace has passed, the oldest unclaimed package gives way to a newcomer.
    s.now += TReceivedFiles::DefaultClaimGrace;
    receive("10.6.6.6", "late.tmp", "l");
    receive("10.6.6.6", "later.tmp", "l2");
    EXPECT_EQ(s.removed, (std::vector<std::string>{"3.tmp", "0.tmp"}));
    EXPECT_EQ(s.files.Claim({"10.6.6.6"}, std::string("l2"))->Path, "later.tmp");
}

// Eight addresses send four small packages each, as anyone can without a log-on, and go on: the
// real package from a ninth address still finds a place, at the cost of an address that holds
// more, and no later package pushes it out.
TEST(ReceivedFiles, PackagesOfAddressesThatHoldMoreMakeRoomAndAFloodNeverPushesOutAPackageOfOneWithFewer) {
    Store s;
    const auto flood = [&](int round) {
        for (int a = 1; a <= 8; ++a)
            for (int i = 0; i < 4; ++i)
                s.Receive("10.6.6." + std::to_string(a), std::to_string(round) + "-" + std::to_string(a) + "-" +
                                                             std::to_string(i) + ".tmp");
    };
    flood(0);
    ASSERT_EQ(s.files.Waiting(), 32u);
    ASSERT_TRUE(s.removed.empty());
    s.now += 1s;
    s.Receive("10.0.0.5", "real.tmp");
    EXPECT_EQ(s.removed, std::vector<std::string>{"0-1-0.tmp"});
    EXPECT_EQ(s.reported,
              std::vector<std::string>{"0-1-0.tmp: its address had 4 packages waiting, more than the address of a newer one"});
    for (int round = 1; round <= 3; ++round) {
        s.now += 1s;
        flood(round);
    }
    EXPECT_EQ(s.files.Waiting(), 32u);
    EXPECT_EQ(s.files.Claim("10.0.0.5")->Path, "real.tmp");
    // Newcomers went, never a package of an address that held fewer than theirs.
    EXPECT_EQ(s.reported.back(), "3-8-3.tmp: 4 packages from that address already wait for their notices");
}

// One package from each of 32 addresses while all are young: a 33rd address holds as many as each
// of them once its own is in, so its package goes; once theirs have waited the grace, it stays.
TEST(ReceivedFiles, APackageOfAnAddressThatHoldsAsManyTakesAPlaceOnlyFromOneThatWaitedTheGrace) {
    Store s;
    for (int a = 0; a < 32; ++a)
        s.Receive("10.7.0." + std::to_string(a), std::to_string(a) + ".tmp");
    s.Receive("10.0.0.5", "young.tmp");
    EXPECT_EQ(s.reported, std::vector<std::string>{"young.tmp: 32 packages already wait for their notices"});
    s.now += TReceivedFiles::DefaultClaimGrace;
    s.Receive("10.0.0.5", "later.tmp");
    EXPECT_EQ(s.removed, (std::vector<std::string>{"young.tmp", "0.tmp"}));
    EXPECT_EQ(s.files.Claim("10.0.0.5")->Path, "later.tmp");
}

TEST(ReceivedFiles, BytesHeldAreBoundedPerAddressAndForAll) {
    Store s;
    s.files.SetHeldLimits(100, 150);
    const uint64_t a = s.files.Begin("10.0.0.5");
    EXPECT_TRUE(s.files.Hold(a, 60));
    EXPECT_TRUE(s.files.Hold(a, 40));
    EXPECT_FALSE(s.files.Hold(a, 1)); // the address's 100
    const uint64_t b = s.files.Begin("10.0.0.6");
    EXPECT_TRUE(s.files.Hold(b, 50));
    EXPECT_FALSE(s.files.Hold(b, 1)); // all addresses' 150
    // A file that waits still counts; a claimed one no longer does.
    s.files.Finish(a, TransferResult::Received, "a.tmp", "h", 100);
    EXPECT_FALSE(s.files.Hold(b, 1));
    ASSERT_TRUE(s.files.Claim("10.0.0.5"));
    EXPECT_TRUE(s.files.Hold(b, 50));
}

TEST(TransferAdmission, AQuietReceiveGivesWayOnlyWhenThePlacesAreTaken) {
    TransferLimits limits;
    limits.MaxReceives = 3;
    limits.MaxPerAddress = 2;
    limits.EvictQuiet = 2s;
    limits.FairTurn = 2s;
    using R = RunningReceive;
    struct Case {
        const char* What;
        std::vector<R> Running;
        const char* Peer;
        Admission Choice;
        size_t Victim;
    } cases[] = {
        {"a free place", {{"A", 0s}}, "B", Admission::Admit, 0},
        {"all taken, one quiet", {{"A", 1s}, {"B", 5s}, {"C", 3s}}, "D", Admission::Evict, 1},
        {"all taken, all sending", {{"A", 1s}, {"B", 1s}, {"C", 1s}}, "D", Admission::Wait, 0},
        {"the address's own places taken", {{"A", 1s}, {"A", 3s}, {"B", 60s}}, "A", Admission::Evict, 1},
        {"the address's own still send", {{"A", 1s}, {"A", 1s}, {"B", 60s}}, "A", Admission::Wait, 0},
        {"another address is not held back", {{"A", 9s}, {"A", 9s}}, "B", Admission::Admit, 0},
        // One byte every second keeps a receive from going quiet, not from giving way.
        {"a trickle gives way", {{"A", 1s, 60s, 60}, {"B", 1s, 60s, 600000}, {"C", 0s, 1s, 0}}, "D",
         Admission::Evict, 0},
        {"too young to judge", {{"A", 1s, 1s, 0}, {"B", 1s, 1s, 0}, {"C", 1s, 1s, 0}}, "D", Admission::Wait, 0},
    };
    for (const Case& c : cases) {
        const AdmissionChoice choice = ChooseAdmission(c.Running, c.Peer, limits);
        EXPECT_EQ(choice.What, c.Choice) << c.What;
        if (c.Choice == Admission::Evict) {
            EXPECT_EQ(choice.Victim, c.Victim) << c.What;
        }
    }
}
