/*
 * Checks the functions that turn deploy notifications into changes to a row of the status list:
 * the packing of window and row into one message parameter, the percentage and text of a progress
 * report, the size, done and state reports, and whether every row has ended. Each report function
 * returns a RowChange whose optional members say which parts of the row to change and which to
 * leave.
 */
#include "console/pushprogress.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(DeployTarget, LowWordIsTheWindowHighWordTheRow) {
    // The window goes in the low 16 bits and the row in the high 16 bits: (3, 2) gives 3 + 2 *
    // 65536 = 131075.
    EXPECT_EQ(EncodeDeployTarget(3, 0), 3u);
    EXPECT_EQ(EncodeDeployTarget(3, 2), 3u + 2u * 65536u);
    const DeployRowRef ref = DecodeDeployTarget(static_cast<std::intptr_t>(EncodeDeployTarget(65535, 65535)));
    EXPECT_EQ(ref.Window, 65535);
    EXPECT_EQ(ref.Row, 65535);
    // A sign-extended lParam names the same row.
    const DeployRowRef neg = DecodeDeployTarget(static_cast<std::intptr_t>(static_cast<std::int32_t>(0xFFFF0001u)));
    EXPECT_EQ(neg.Window, 1);
    EXPECT_EQ(neg.Row, 65535);
}

TEST(DeployProgress, PercentAndTexts) {
    struct Case {
        std::uint32_t bytes;
        std::int32_t size;
        int percent;
        int image;
        std::string status;
    };
    const Case cases[] = {
        {512, 2048, 25, 7, "(25%) 512 of 2048 bytes transfered..."},
        {2048, 2048, 100, 8, "(100%) 2048 of 2048 bytes transfered..."},
        {4000, 2048, 100, 8, "(100%) 4000 of 2048 bytes transfered..."},
        {2047, 2048, 99, 7, "(99%) 2047 of 2048 bytes transfered..."},
        {5, 0, 0, 7, "(0%) 5 of 0 bytes transfered..."},
        {5, -1, 0, 7, "(0%) 5 of -1 bytes transfered..."},
        {4000000000u, 2147483647, 100, 8, "(100%) 4000000000 of 2147483647 bytes transfered..."},
        {2000000000u, 2147483647, 93, 7, "(93%) 2000000000 of 2147483647 bytes transfered..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TransferPercent(c.bytes, c.size), c.percent) << c.bytes << "/" << c.size;
        const RowChange change = DeployProgressChange(c.bytes, c.size);
        EXPECT_TRUE(change.SetsTime);
        EXPECT_EQ(change.Image, c.image) << c.bytes << "/" << c.size;
        EXPECT_EQ(change.Status, c.status);
    }
    // Without a known size, the status says that statistics are missing and the image is left
    // alone.
    const RowChange before = DeployProgressChange(512, std::nullopt);
    EXPECT_EQ(before.Status, "Transferring... (statistics not available)");
    EXPECT_FALSE(before.Image);
}

TEST(DeployProgress, SizeDoneAndStateChanges) {
    const RowChange size = DeploySizeChange(2048);
    EXPECT_EQ(size.Size, 2048);
    EXPECT_EQ(size.Image, TransferringImage);
    EXPECT_EQ(size.Status, "Deploy task size is 2048 bytes.");

    // Code 0 marks the row deployed and adds the time text; code 1 changes nothing at all; any
    // other code gives the error text and the failed image.
    const RowChange done = DeployDoneChange(0, "1/2/2026 10:00:00");
    EXPECT_EQ(done.Status, "Deploy complete. (1/2/2026 10:00:00)");
    EXPECT_EQ(done.State, "Deployed...");
    EXPECT_EQ(done.Image, TransferredImage);
    const RowChange failedBefore = DeployDoneChange(1, "x");
    EXPECT_FALSE(failedBefore.SetsTime || failedBefore.Status || failedBefore.Image || failedBefore.State);
    const RowChange other = DeployDoneChange(7, "x");
    EXPECT_EQ(other.Status, "An error has occured.");
    EXPECT_EQ(other.Image, FailedImage);

    struct StateCase {
        std::uintptr_t wParam;
        std::optional<std::string> state;
        std::optional<int> image;
    };
    // States 1, 2, 4 and 8 each set their own text, and Stopped shares the failed image; 3 sets
    // neither text nor image. Every state report still asks for a completion check and never sets
    // the time.
    const StateCase states[] = {{1, "Done.", DoneImage}, {2, "Running", RunningImage}, {4, "Failed", FailedImage},
                                {8, "Stopped", FailedImage}, {3, std::nullopt, std::nullopt}};
    for (const StateCase& c : states) {
        const RowChange change = DeployStateChange(c.wParam);
        EXPECT_EQ(change.State, c.state) << c.wParam;
        EXPECT_EQ(change.Image, c.image) << c.wParam;
        EXPECT_TRUE(change.CheckComplete);
        EXPECT_FALSE(change.SetsTime);
    }
}

TEST(DeployProgress, CompleteWhenEveryRowEnded) {
    // An empty list does not count as complete. Only Done and Failed count as ended, so a row that
    // is still running or only transferred keeps the deployment open.
    EXPECT_FALSE(DeploymentComplete({}));
    EXPECT_TRUE(DeploymentComplete({DoneImage, FailedImage}));
    EXPECT_FALSE(DeploymentComplete({DoneImage, RunningImage}));
    EXPECT_FALSE(DeploymentComplete({TransferredImage}));
}

} // namespace
} // namespace zv
