#include "enterprise/selfupdate_win32.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace zv::ent {
namespace {

namespace fs = std::filesystem;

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
    void TearDown() override { fs::remove_all(folder_); }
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
    for (int i = 0; i < 100 && Received().empty(); ++i)
        Sleep(100);
    EXPECT_EQ(Received(), "37|" + installer_);
    EXPECT_EQ(logs_.at(0), "20 Zentrova Remote Update starting...");
}

TEST_F(HandOver, DownloadedInstallerPostsZeroAndZero) {
    ASSERT_TRUE(StartUpdateProgram(Folder(), installer_, false, 37, links_, quick_));
    for (int i = 0; i < 100 && Received().empty(); ++i)
        Sleep(100);
    EXPECT_EQ(Received(), "0|");
}

TEST_F(HandOver, NoUpdateProgramOrNoInstallerFails) {
    fs::remove(folder_ / "ZV4RU.EXE");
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
    ASSERT_TRUE(update.Start({"C:\\no\\such\\ZV4UP.EXE", UpdateFromFile, "", "", false}, folder));
    for (int i = 0; i < 100 && update.Busy(); ++i)
        Sleep(50);
    EXPECT_FALSE(update.Busy());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "Zentrova Remote Update failed because update file C:\\no\\such\\ZV4UP.EXE could not be found.");
}

} // namespace
} // namespace zv::ent
