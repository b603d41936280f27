/*
 * Tests TZVLogger: the line format, the threshold, appending, enabling and closing, the default
 * file, concurrent writers and clearing. OpenLog sets the file and threshold, fixes the clock so
 * every line carries the same time, and only then enables the log, which opens the file. Each test
 * reads the file back as lines after disabling the log.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/fileio.h"
#include "base/textconv.h"
#include "taskmodel/logger.h"
#include "testfiles.h"

using namespace zv;

namespace {

// Records every message shown and answers no to every question; the clearing test expects nothing
// to be shown.
struct RecordingPrompt : UserPrompt {
    std::vector<std::string> Shown;
    void Show(const std::string& text, const std::string& title, PromptIcon) override { Shown.push_back(title + ": " + text); }
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
};

std::string FreshLog(const std::string& name) {
    const std::string file = zvtest::WorkFile(name);
    (void)DeleteFileIfExists(file);
    return file;
}

TStrings LinesOf(const std::string& file) { return SplitLines(ReadFileBytes(file).value_or("")); }

void OpenLog(TZVLogger& log, const std::string& file, int threshold) {
    log.SetLogFile(file);
    log.SetThreshold(threshold);
    // The fixed clock makes every line begin with "(03/05/2024 14:30:07) - ".
    log.Clock = [] { return zvtest::At(2024, 3, 5, 14, 30, 7); };
    log.SetEnabled(true);
    ASSERT_TRUE(log.Enabled());
}

} // namespace

TEST(LogLine, HoldsDateTimeThenText) {
    EXPECT_EQ(FormatLogLine(zvtest::At(2024, 3, 5, 14, 30, 7), "Task started"), "(03/05/2024 14:30:07) - Task started");
    // The date alone at exactly midnight.
    EXPECT_EQ(FormatLogLine(zvtest::At(2024, 12, 31, 0, 0, 0), "x"), "(12/31/2024) - x");
}

TEST(Logger, ThresholdDecidesWhatIsWritten) {
    struct Case {
        int Threshold, Level;
        bool Written;
    };
    // Threshold 0 writes every level, including 0. Threshold 30 writes 30 and 90 but not 20.
    // Threshold 10 refuses level 0. Threshold 1 writes neither level 0 nor level 90.
    const Case cases[] = {{1, 0, false},  {1, 90, false}, {0, 0, true},   {0, 90, true},
                          {30, 30, true}, {30, 90, true}, {30, 20, false}, {10, 0, false}};
    for (const Case& c : cases) {
        const std::string file = FreshLog("threshold.log");
        TZVLogger log;
        OpenLog(log, file, c.Threshold);
        EXPECT_EQ(log.LogEvent("entry", c.Level), c.Written) << c.Threshold << " " << c.Level;
        // Disabling closes the file before it is counted, so every line written is there to be
        // read.
        log.SetEnabled(false);
        EXPECT_EQ(LinesOf(file).size(), c.Written ? 1u : 0u) << c.Threshold << " " << c.Level;
    }
}

TEST(Logger, LinesEndWithCrLfAndAppendAfterOtherWriters) {
    const std::string file = FreshLog("append.log");
    TZVLogger log;
    OpenLog(log, file, 0);
    EXPECT_TRUE(log.LogEvent("first", 10));
    // Another program writes to the file while the log is open.
    {
        std::FILE* other = std::fopen(file.c_str(), "ab");
        ASSERT_NE(other, nullptr);
        std::fputs("outside\r\n", other);
        std::fclose(other);
    }
    EXPECT_TRUE(log.LogEvent("second", 10));
    // The second line lands after the outside one, so each write goes to the file's current end
    // rather than to a remembered position.
    EXPECT_EQ(ReadFileBytes(file).value_or(""),
              "(03/05/2024 14:30:07) - first\r\noutside\r\n(03/05/2024 14:30:07) - second\r\n");
}

TEST(Logger, ClosedOrUnopenableLogWritesNothing) {
    TZVLogger log;
    EXPECT_FALSE(log.LogEvent("not enabled", 90));
    // The folder does not exist, so enabling fails: Enabled stays false and every event returns
    // false.
    log.SetLogFile(zvtest::WorkFile("no-such-folder") + "/x/zv.log");
    log.SetEnabled(true);
    EXPECT_FALSE(log.Enabled());
    EXPECT_FALSE(log.LogEvent("nowhere", 90));
}

TEST(Logger, EnablingTwiceReopensTheSameFile) {
    const std::string file = FreshLog("twice.log");
    TZVLogger log;
    OpenLog(log, file, 0);
    log.SetEnabled(true); // the first stream is closed, not leaked (the leak checker would say)
    EXPECT_TRUE(log.Enabled());
    EXPECT_TRUE(log.LogEvent("once", 10));
    log.SetEnabled(false);
    EXPECT_FALSE(log.LogEvent("closed", 10));
    EXPECT_EQ(LinesOf(file).size(), 1u);
}

TEST(Logger, EmptyLogFileMeansZentrovaLogInTheProgramFolder) {
    // With no file set, enabling uses the default log file under GetFilePath and creates it there.
    const std::string defaultFile = TZVLogger::GetFilePath() + "Zentrova.log";
    {
        TZVLogger log;
        log.SetEnabled(true);
        EXPECT_EQ(log.LogFile(), defaultFile);
        EXPECT_TRUE(FileExists(defaultFile));
    }
    {
        // Clearing without a file truncates nothing but leaves the default log open.
        TZVLogger log;
        // With no prompt and no file set, ClearLog returns false, yet the default log is left
        // enabled.
        EXPECT_FALSE(log.ClearLog());
        EXPECT_TRUE(log.Enabled());
        EXPECT_EQ(log.LogFile(), defaultFile);
    }
    (void)DeleteFileIfExists(defaultFile);
}

TEST(Logger, ConcurrentWritersProduceWholeLines) {
    const std::string file = FreshLog("threads.log");
    TZVLogger log;
    OpenLog(log, file, 0);
    // 8 threads each write 200 lines of over 100 characters. The file must then hold exactly 1600
    // lines, each starting with the fixed prefix and ending with the whole payload, so no two
    // writes may interleave.
    constexpr int Threads = 8, PerThread = 200;
    const std::string payload(100, 'x');
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < PerThread; ++i)
                log.LogEvent("thread " + std::to_string(t) + " " + payload, 10);
        });
    for (auto& w : writers)
        w.join();
    log.SetEnabled(false);
    const TStrings lines = LinesOf(file);
    ASSERT_EQ(lines.size(), static_cast<size_t>(Threads * PerThread));
    for (const auto& line : lines) {
        ASSERT_EQ(line.rfind("(03/05/2024 14:30:07) - thread ", 0), 0u) << line;
        ASSERT_EQ(line.substr(line.size() - payload.size()), payload) << line;
    }
}

TEST(Logger, ClearLogTruncatesAndKeepsLogging) {
    const std::string file = FreshLog("clear.log");
    TZVLogger log;
    OpenLog(log, file, 0);
    EXPECT_TRUE(log.LogEvent("old", 10));
    RecordingPrompt prompt;
    // Clearing succeeds without showing anything, and the same log takes the next event, so only
    // "new" remains.
    EXPECT_TRUE(log.ClearLog(&prompt));
    EXPECT_TRUE(prompt.Shown.empty());
    EXPECT_TRUE(log.LogEvent("new", 10));
    log.SetEnabled(false);
    ASSERT_EQ(LinesOf(file).size(), 1u);
    EXPECT_NE(LinesOf(file)[0].find("new"), std::string::npos);
}
