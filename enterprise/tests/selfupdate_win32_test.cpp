#include "enterprise/selfupdate_win32.h"

#include <gtest/gtest.h>

#include "service/servicedialogs_win32.h"
#include "testsupport/apppump_win32.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace zv::ent {
namespace {

namespace fs = std::filesystem;

// update.inf's signature through the system's CNG: a signature made by python3-cryptography
// with the first key checks under that key only, and only over the very bytes it signed.
TEST(UpdateSignatureCheck, CngTakesTheSignatureOfTheKeyOverTheSignedBytesOnly) {
    // An unparsable text gives an empty string here, which the size assertions below then catch.
    const std::string key = ParseUpdateKey("BJUErMxIH9JiSR/cBBCT2OY7oVkt7jtxRLPgKYPHemK08cUbLqYueGjDal9D95kVwRMil"
                                           "gyjZBQjRjh2VwRj0bw=").value_or("");
    const std::string otherKey = ParseUpdateKey("BIWsLMKorZOdZxV9/B2nm7bK6Q0AOx/amQ/yFZW6yiWis8bM8ZOvPbJnSYzJyviUWJV"
                                                "iYe6fgcYLl5EvBUivVcg=")
                                     .value_or("");
    const std::string signature = ParseUpdateSignature("+ABIHEKEqIE/elxuW5/qeDvCBCdIPzQq1m6W15Z+5fB4hvD40OOslSj+cWB6UN"
                                                       "xZGM+c4DLUAglomLraxxKIRg==")
                                      .value_or("");
    // These must be exactly the bytes that were signed: CRLF line ends, and 32 copies of "ab"
    // giving the 64 hex digits after SHA256=.
    std::string signedInf = "SERVER=127.0.0.1:21\r\nFTPPATH=/ZV4UP.EXE\r\nBUILDID=4323\r\nSHA256=";
    for (int i = 0; i < 32; ++i)
        signedInf += "ab";
    signedInf += "\r\n";
    // 64 bytes is two 32-byte P-256 values, for both the key and the signature.
    ASSERT_EQ(key.size(), 64u);
    ASSERT_EQ(signature.size(), 64u);

    EXPECT_TRUE(VerifyEcdsaP256Sha256(key, signedInf, signature));
    EXPECT_FALSE(VerifyEcdsaP256Sha256(otherKey, signedInf, signature));
    std::string otherHash = signedInf;
    // Offset 7 is the first character after "SHA256=", so one digit of the hash changes from 'a'
    // to 'c'.
    otherHash[otherHash.find("SHA256=") + 7] = 'c';
    EXPECT_FALSE(VerifyEcdsaP256Sha256(key, otherHash, signature));
    std::string otherServer = signedInf;
    otherServer.replace(0, 19, "SERVER=10.6.6.6:21");
    EXPECT_FALSE(VerifyEcdsaP256Sha256(key, otherServer, signature));
    std::string flipped = signature;
    // Flips the lowest bit of one byte inside the signature.
    flipped[10] = static_cast<char>(flipped[10] ^ 1);
    EXPECT_FALSE(VerifyEcdsaP256Sha256(key, signedInf, flipped));
    EXPECT_FALSE(VerifyEcdsaP256Sha256(key, signedInf, std::string(64, '\0')));
    EXPECT_FALSE(VerifyEcdsaP256Sha256(std::string(64, '\x01'), signedInf, signature)); // not a point on the curve
    // One byte short (63) must fail, for the key here and for the signature on the next line.
    EXPECT_FALSE(VerifyEcdsaP256Sha256(key.substr(1), signedInf, signature));
    EXPECT_FALSE(VerifyEcdsaP256Sha256(key, signedInf, signature.substr(1)));
}

class HandOver : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::path(ZV_TEST_WORK_DIR) / "selfupdate_prog";
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::copy_file(ZV_RUNUPDATE_STANDIN, folder_ / "ZV4RU.EXE");
        installer_ = (folder_ / "ZV4UP.EXE").string();
        std::ofstream(installer_) << "installer";
        links_.Log = [this](int level, const std::string& t) { logs_.push_back(std::to_string(level) + " " + t); };
    }
    // The stand-in may still be ending after it wrote what it received; its program file can
    // be removed once it has.
    void TearDown() override {
        std::error_code error;
        // The comma expression retries remove_all while it reports an error, for up to 600 × 100
        // ms.
        for (int i = 0; i < 600 && (fs::remove_all(folder_, error), error); ++i)
            Sleep(100);
        EXPECT_FALSE(error) << error.message();
    }
    std::string Folder() const { return folder_.string() + "\\"; }
    std::string Received() const {
        std::ifstream in(folder_ / "runupdate.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Short waits: the stand-in's window appears at once.
    HandOverTiming quick_{100, 300, 20};
    fs::path folder_;
    std::string installer_;
    SelfUpdateLinks links_;
    std::vector<std::string> logs_;
};

TEST_F(HandOver, NetworkInstallPostsTheOptionsAndThePathsAtom) {
    ASSERT_TRUE(StartUpdateProgram(Folder(), installer_, true, 37, links_, quick_));
    for (int i = 0; i < 600 && Received().empty(); ++i)
        Sleep(100);
    EXPECT_EQ(Received(), "37|" + installer_);
    EXPECT_EQ(logs_.at(0), "20 Zentrova Remote Update starting...");
}

TEST_F(HandOver, DownloadedInstallerPostsZeroAndZero) {
    // Without a network install, both fields go as zero or empty, whatever options are passed:
    // "0|".
    ASSERT_TRUE(StartUpdateProgram(Folder(), installer_, false, 37, links_, quick_));
    for (int i = 0; i < 600 && Received().empty(); ++i)
        Sleep(100);
    EXPECT_EQ(Received(), "0|");
}

TEST_F(HandOver, NoUpdateProgramOrNoInstallerFails) {
    fs::remove(folder_ / "ZV4RU.EXE");
    // Both calls use shorter timings because they are expected to fail; logs_.back() checks the
    // message of each call in turn.
    EXPECT_FALSE(StartUpdateProgram(Folder(), installer_, false, 0, links_, {50, 50, 2}));
    EXPECT_EQ(logs_.back(), "20 Zentrova Remote Update failed because it could not start update program.");
    EXPECT_FALSE(StartUpdateProgram(Folder(), Folder() + "gone.exe", false, 0, links_, {50, 50, 2}));
    EXPECT_EQ(logs_.back(), "20 Zentrova Remote Update failed because it could not find the update program.");
}

TEST(RemoteUpdateThread, OneUpdateAtATime) {
    SelfUpdateLinks links;
    std::vector<std::string> sent;
    links.SendStatusText = [&sent](const std::string& t) { sent.push_back(t); };
    TRemoteUpdate update(links);
    const std::string folder = std::string(ZV_TEST_WORK_DIR) + "\\";
    // Start succeeds even for a missing file; the failure comes later, from the thread, as exactly
    // one status text.
    ASSERT_TRUE(update.Start({"C:\\no\\such\\ZV4UP.EXE", UpdateFromFile, "", "", false}, folder));
    for (int i = 0; i < 1200 && update.Busy(); ++i)
        Sleep(50);
    EXPECT_FALSE(update.Busy());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "Zentrova Remote Update failed because update file C:\\no\\such\\ZV4UP.EXE could not be found.");
}

// The progress window as the update thread leaves it, served through the main thread's
// synchronised calls.
class ProgressWindow : public HandOver {
protected:
    void Run(TRemoteUpdate& update, const std::string& location) {
        forms::Application(); // this thread serves the synchronised calls
        update.Timing = quick_;
        ASSERT_TRUE(update.Start({location, UpdateFromFile | UpdateShowProgress | UpdateRebootIfNeeded, "", "", false},
                                 Folder()));
        // Pumps rather than sleeping, because the update thread waits on calls that this thread
        // must serve; the wait is up to 400 × 50 ms.
        for (int i = 0; i < 400 && update.Busy(); ++i)
            zv::testing::PumpApplication(std::chrono::milliseconds(50));
        ASSERT_FALSE(update.Busy());
        ASSERT_NE(update.StatusWindow(), nullptr);
    }
    // Answers yes to every question, so the update goes on without stopping at a prompt.
    SelfUpdateLinks Answering() {
        SelfUpdateLinks links = links_;
        links.AskYesNo = [](const std::string&, const std::string&) { return true; };
        return links;
    }
};

TEST_F(ProgressWindow, HandOverLeavesTheLastStepWithTheButtonDisabled) {
    TRemoteUpdate update(Answering());
    Run(update, installer_);
    const TfrmRUStatus& form = *update.StatusWindow();
    EXPECT_TRUE(form.Visible());
    EXPECT_EQ(form.Caption(), "Zentrova Net Update");
    // On success the window is left at its last step, full, with Cancel disabled.
    EXPECT_EQ(form.lblStep.Text(), "Step 5 of 5");
    EXPECT_EQ(form.lblStepDesc.Text(), "Starting Remote Update...");
    EXPECT_EQ(form.lblProgress.Text(), "Working...");
    EXPECT_EQ(form.prbProgress.Position(), 100);
    EXPECT_EQ(form.comCancel.Text(), "Cancel");
    EXPECT_FALSE(form.comCancel.Enabled());
    for (int i = 0; i < 600 && Received().empty(); ++i)
        Sleep(100);
    // The options value differs from the "1|" of the run without the window flags.
    EXPECT_EQ(Received(), "13|" + installer_);
}

TEST_F(ProgressWindow, FailuresFinishTheWindowWithOk) {
    struct Case {
        bool withProgram;
        std::string location, step, stepDesc, progress, button;
    };
    const Case cases[] = {
        // No update program: the hand-over fails and the window is finished.
        {false, "", "Step 5 of 5", "Remote Update Failed", "Could not start update program.", "OK"},
        // A network file that is missing leaves the window at its first step.
        {true, "C:\\no\\such\\ZV4UP.EXE", "Step 1 of 5", "Checking for update information...",
         "Connecting to network drive", "Cancel"},
    };
    for (const Case& c : cases) {
        if (!c.withProgram)
            fs::remove(folder_ / "ZV4RU.EXE");
        TRemoteUpdate update(Answering());
        update.Timing = {50, 50, 2};
        // An empty location means the prepared installer.
        Run(update, c.location.empty() ? installer_ : c.location);
        const TfrmRUStatus& form = *update.StatusWindow();
        EXPECT_EQ(form.lblStep.Text(), c.step) << c.location;
        EXPECT_EQ(form.lblStepDesc.Text(), c.stepDesc);
        EXPECT_EQ(form.lblProgress.Text(), c.progress);
        EXPECT_EQ(form.comCancel.Text(), c.button);
        // Unlike a successful hand-over, both failures leave the button usable.
        EXPECT_TRUE(form.comCancel.Enabled());
    }
}

TEST_F(ProgressWindow, WithoutTheOptionNoWindowIsMade) {
    TRemoteUpdate update(Answering());
    update.Timing = quick_;
    ASSERT_TRUE(update.Start({installer_, UpdateFromFile, "", "", false}, Folder()));
    for (int i = 0; i < 1200 && update.Busy(); ++i)
        zv::testing::PumpApplication(std::chrono::milliseconds(50));
    // Without UpdateShowProgress no status window is created, yet the hand-over still happens.
    EXPECT_EQ(update.StatusWindow(), nullptr);
    for (int i = 0; i < 600 && Received().empty(); ++i)
        Sleep(100);
    EXPECT_EQ(Received(), "1|" + installer_);
}

} // namespace
} // namespace zv::ent
