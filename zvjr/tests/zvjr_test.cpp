// ZVJR.dll under Wine through the journal binding: recording injected input into the
// recording file, playing recordings back into the test recorder window of another process,
// whole and in order, and cutting a playback off.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "base/handles_win32.h"
#include "taskmodel/recordingfile.h"
#include "taskmodel/winjournal_win32.h"
#include "testsupport/input_win32.h"
#include "testsupport/recorderclient_win32.h"

using namespace std::chrono_literals;
using zv::JournalEvent;
using zv::TWinJournal;
using zv::testing::PumpMessages;
using zv::testing::PumpUntilSignalled;
using zv::testing::TapKey;
using zv::testing::TestRecorder;

namespace {

std::string WorkFile(const char* name) { return std::string(ZV_TEST_WORK_DIR) + "\\" + name; }

std::vector<std::string> KeysAndClicks(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.rfind("KEYDOWN ", 0) == 0 || l.rfind("KEYUP ", 0) == 0 || l.rfind("LBUTTON", 0) == 0)
            out.push_back(l);
    return out;
}

// A key record as the library writes it.
JournalEvent Key(UINT message, BYTE vk, uint32_t time) {
    return {message, vk | (MapVirtualKeyA(vk, 0) & 0xFF) << 8, 1, time, 0};
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
}

class JournalLibrary : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(journal.Initialize()) << journal.LastErrorText; }

    // Plays the file and waits for the done event; the time it took.
    DWORD PlayAndWait(const std::string& file, DWORD timeoutMs = 10000) {
        zv::UniqueHandle done(CreateEventA(nullptr, FALSE, FALSE, nullptr));
        journal.SetDoneEvent(done.get());
        const DWORD start = GetTickCount();
        journal.Playback(file);
        EXPECT_TRUE(PumpUntilSignalled(done.get(), std::chrono::milliseconds(timeoutMs)))
            << "the playback never signalled its end";
        return GetTickCount() - start;
    }

    TWinJournal journal;
};

TEST_F(JournalLibrary, RecordsInjectedInputAsTwentyByteRecordsInOrder) {
    const std::string file = WorkFile("recorded.dat");
    (void)zv::DeleteFileIfExists(file);
    journal.StartRecording();
    SetCursorPos(100, 120);
    for (WORD vk : {WORD('Q'), WORD('W')})
        TapKey(vk);
    PumpMessages(300ms);
    journal.FileName = file;
    const int count = journal.StopRecording(); // the file name set before
    ASSERT_GE(count, 4);
    EXPECT_EQ(journal.EventCount, count);
    EXPECT_EQ(journal.EventsRead, count);
    const auto bytes = zv::ReadFileBytes(file);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 4u + 20u * static_cast<size_t>(count));
    std::vector<std::string> keys;
    for (int i = 0; i < journal.EventsRead; ++i) {
        const JournalEvent& e = journal.Events[static_cast<size_t>(i)];
        if (e.Message == WM_KEYDOWN || e.Message == WM_KEYUP)
            keys.push_back((e.Message == WM_KEYDOWN ? "+" : "-") + std::string(1, static_cast<char>(e.ParamL & 0xFF)));
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"+Q", "-Q", "+W", "-W"}));
}

TEST_F(JournalLibrary, ARecordingMadeHerePlaysIntoAnotherProgramWholeAndInOrder) {
    TestRecorder recorder(WorkFile("played.log"), "ZV Journal Target");
    ASSERT_TRUE(recorder.Started());
    ASSERT_TRUE(recorder.Activate());
    const std::string file = WorkFile("roundtrip.dat");
    journal.StartRecording();
    for (WORD vk : {WORD('Z'), WORD('V'), WORD('J')}) {
        TapKey(vk);
        PumpMessages(40ms);
    }
    ASSERT_GE(journal.StopRecording(file), 6);
    // Keys typed into another program reach it in their own time: each part waits for its last key.
    recorder.WaitForNew("KEYUP 74");
    recorder.Settle();
    recorder.TakeNew(); // what the recording itself typed
    PlayAndWait(file);
    recorder.WaitForNew("KEYUP 74");
    recorder.Settle();
    EXPECT_EQ(KeysAndClicks(recorder.TakeNew()),
              (std::vector<std::string>{"KEYDOWN 90", "KEYUP 90", "KEYDOWN 86", "KEYUP 86", "KEYDOWN 74", "KEYUP 74"}));
}

TEST_F(JournalLibrary, AHandMadeRecordingClicksAndTypesWithItsTiming) {
    TestRecorder recorder(WorkFile("handmade.log"), "ZV Journal Hand Target");
    ASSERT_TRUE(recorder.Started());
    ASSERT_TRUE(recorder.Activate());
    POINT at = {30, 20};
    ClientToScreen(recorder.Window(), &at);
    const auto x = static_cast<uint32_t>(at.x), y = static_cast<uint32_t>(at.y);
    const std::vector<JournalEvent> events = {
        {WM_MOUSEMOVE, x, y, 5000, 0},         {WM_LBUTTONDOWN, x, y, 5100, 0},
        {WM_LBUTTONUP, x, y, 5150, 0},         Key(WM_KEYDOWN, 'H', 5300),
        Key(WM_KEYUP, 'H', 5350),              Key(WM_KEYDOWN, 'I', 5500),
        Key(WM_KEYUP, 'I', 5550),              {0x9999, 0, 0, 5600, 0}, // a record of no known kind
    };
    const std::string file = WorkFile("handmade.dat");
    ASSERT_TRUE(WriteBytes(file, zv::EncodeRecordingFile(events)));
    recorder.TakeNew();
    const DWORD took = PlayAndWait(file);
    EXPECT_GE(took, 550u); // the 600 ms between the first and last record
    recorder.Settle();
    EXPECT_EQ(KeysAndClicks(recorder.TakeNew()),
              (std::vector<std::string>{"LBUTTONDOWN 30 20", "LBUTTONUP 30 20", "KEYDOWN 72", "KEYUP 72", "KEYDOWN 73",
                                        "KEYUP 73"}));
}

TEST_F(JournalLibrary, ACountBeyondTheRecordsPlaysWhatThereIs) {
    TestRecorder recorder(WorkFile("short.log"), "ZV Journal Short Target");
    ASSERT_TRUE(recorder.Started());
    ASSERT_TRUE(recorder.Activate());
    std::string bytes = zv::EncodeRecordingFile({Key(WM_KEYDOWN, 'K', 0), Key(WM_KEYUP, 'K', 10)});
    bytes[0] = 9; // claims nine records
    const std::string file = WorkFile("short.dat");
    ASSERT_TRUE(WriteBytes(file, bytes + "abc"));
    recorder.TakeNew();
    PlayAndWait(file);
    recorder.Settle();
    EXPECT_EQ(KeysAndClicks(recorder.TakeNew()), (std::vector<std::string>{"KEYDOWN 75", "KEYUP 75"}));
    journal.LoadRecording(file);
    EXPECT_EQ(journal.EventCount, 9);
    EXPECT_EQ(journal.EventsRead, 2);
}

TEST_F(JournalLibrary, CutOffEndsALongPlaybackAtOnceAndSignalsItsEnd) {
    const std::string file = WorkFile("long.dat");
    ASSERT_TRUE(WriteBytes(file, zv::EncodeRecordingFile({{WM_MOUSEMOVE, 5, 5, 0, 0}, {WM_MOUSEMOVE, 6, 6, 60000, 0}})));
    zv::UniqueHandle done(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    journal.SetDoneEvent(done.get());
    journal.Playback(file);
    PumpMessages(200ms);
    EXPECT_EQ(WaitForSingleObject(done.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    const DWORD start = GetTickCount();
    journal.Shutdown(); // cuts off, then unloads
    EXPECT_LT(GetTickCount() - start, 2000u);
    EXPECT_EQ(WaitForSingleObject(done.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_FALSE(journal.Bound());
}

// Runs the binding peer from a folder of its own holding the given library as ZVJR.dll (none
// when empty); the binding's error code.
int BindFrom(const std::string& name, const std::string& library) {
    const std::string folder = WorkFile(name.c_str());
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string bin = zv::testing::ProgramFolder();
    (void)zv::DeleteFileIfExists(folder + "\\ZVJR.dll");
    if (!CopyFileA((bin + "journal_peer.exe").c_str(), (folder + "\\journal_peer.exe").c_str(), FALSE))
        return 1000;
    if (!library.empty() && !CopyFileA((bin + library).c_str(), (folder + "\\ZVJR.dll").c_str(), FALSE))
        return 1001;
    std::string command = "\"" + folder + "\\journal_peer.exe\"";
    STARTUPINFOA si = {sizeof si};
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi)) {
        ADD_FAILURE() << "the binding peer in " << folder << " did not start: error " << GetLastError();
        return 1002;
    }
    zv::UniqueHandle process(pi.hProcess), thread(pi.hThread);
    WaitForSingleObject(process.get(), 20000);
    DWORD code = 1003;
    GetExitCodeProcess(process.get(), &code);
    return -static_cast<int>(code);
}

TEST(JournalBinding, InitializeNamesWhatIsMissing) {
    EXPECT_EQ(BindFrom("bind-none", ""), -4);              // no library
    EXPECT_EQ(BindFrom("bind-partial", "partialzvjr.dll"), -9); // no SetMouseDoneEvent
    EXPECT_EQ(BindFrom("bind-real", "ZVJR.dll"), 0);
}

TEST(JournalBinding, PlaybackOfAMissingFileCallsNothingAndStopRecordingNeedsAName) {
    TWinJournal journal;
    EXPECT_EQ(journal.LastError, 0);
    EXPECT_EQ(journal.LastErrorText, "The last command completed successfully.");
    ASSERT_TRUE(journal.Initialize());
    journal.StartRecording();
    EXPECT_EQ(journal.StopRecording(), 0); // neither an argument nor FileName
    zv::UniqueHandle done(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    journal.SetDoneEvent(done.get());
    EXPECT_FALSE(journal.Playback(WorkFile("no-such-recording.dat")));
    EXPECT_EQ(WaitForSingleObject(done.get(), 300), static_cast<DWORD>(WAIT_TIMEOUT));
    journal.LoadRecording(WorkFile("no-such-recording.dat"));
    EXPECT_EQ(journal.LastError, -6);
    EXPECT_EQ(journal.LastErrorText, "Could not open file to populate internal array");
}

// A recording whose name the library cannot take (over 259 characters, here through "."
// folders) starts no playback, and the binding says so instead of reporting a start.
TEST(JournalBinding, PlaybackSaysWhetherAPlaybackBegan) {
    const std::string file = WorkFile("short-recording.dat");
    ASSERT_TRUE(WriteBytes(file, zv::EncodeRecordingFile({{WM_MOUSEMOVE, 5, 5, 0, 0}})));
    std::string longName = std::string(ZV_TEST_WORK_DIR);
    while (longName.size() < 270)
        longName += "\\.";
    longName += "\\short-recording.dat";

    TWinJournal journal;
    ASSERT_TRUE(journal.Initialize());
    zv::UniqueHandle done(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    journal.SetDoneEvent(done.get());
    EXPECT_FALSE(journal.Playback(longName));
    EXPECT_EQ(WaitForSingleObject(done.get(), 300), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(journal.Playback(file));
    EXPECT_TRUE(PumpUntilSignalled(done.get(), std::chrono::milliseconds(10000)));
}

} // namespace
