// The service, DDE, dial-up, sound, update and recording steps run by the real task service:
// Zentrova.exe runs tasks of a task file written here against a test service installed in
// Wine's service manager, a DDE server and a recorder window in processes of their own, and a
// stand-in dial-up library.
#include <gtest/gtest.h>

#include <windows.h>

#include <ole2.h>

#include <algorithm>
#include <fstream>

#include "base/fileio.h"
#include "base/handles_win32.h"
#include "testsupport/servicefixture_win32.h"
#include "testsupport/servicesetup_win32.h"
#include "taskmodel/recordingfile.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/zvmessages.h"
#include "uidriver/driver_win32.h"
#include "testsupport/recorderclient_win32.h"

using namespace zv;
using namespace zvtest;
using namespace std::chrono_literals;

namespace {

// Runs the program's system-facing steps end to end: each test writes a task file into a folder
// named after the test, starts the service against that folder, posts task names to its window,
// and reads the outcome from the service's log and from the status messages the settings object
// records. The fixture keeps the folder, the service process and its window; StartService must
// come after WriteTasks and before any Run, Launch or Told. Helper processes and windows are
// started by the tests themselves: the test service, a DDE server and a recorder target. Registry
// and COM registrations are held by objects whose lifetime spans the service run.
constexpr const char* TestServiceName = "ZVTestSvc";

std::string BinFolder() { return zv::testing::ProgramFolder(); }

class SystemStepsE2E : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own folder under ZV_TEST_WORK_DIR. Files from an earlier run are
        // deleted below so that an old log line cannot satisfy WaitEnd, Logged or Told.
        folder = std::string(ZV_TEST_WORK_DIR) + "\\" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        CreateDirectoryA(folder.c_str(), nullptr);
        for (const char* name : {"TASKS.ZVD", "~TASKS.ZVD", "Zentrova.log", "zverr.log", "fakeras.log",
                                 "fakeras.state", "dde.log"})
            (void)DeleteFileIfExists(Path(name));
        ASSERT_TRUE(CopyProgram("Zentrova.exe", folder));
        ASSERT_TRUE(CopyProgram("ZVNT.dll", folder));
        uidriver::PrepareWineWindows("Zentrova.exe");
    }
    void TearDown() override { service.Stop(); }

    std::string Path(const std::string& name) const { return folder + "\\" + name; }

    // Tasks run only when asked for, each with its steps.
    void WriteTasks(const std::vector<std::pair<std::string, TStrings>>& tasks) {
        ZVTaskList list(Path("TASKS.ZVD"));
        for (const auto& [name, steps] : tasks) {
            ZVTask* t = list.AddTask();
            t->Name = name;
            // The start time is set after now, and Steps and StepCount are kept equal, so the
            // saved task describes exactly the steps given.
            t->StartTime = Now() + 1;
            t->Enabled = true;
            t->Steps = steps;
            t->StepCount = static_cast<int>(steps.size());
        }
        ASSERT_TRUE(list.SaveTaskFile().ok());
    }

    void StartService() {
        std::string failure;
        // window stays null when the service does not announce itself; the assertion then carries
        // the reason in failure.
        window = StartAnnouncedService(service, settings, folder, folder, failure);
        ASSERT_NE(window, nullptr) << failure;
    }

    void Launch(const std::string& name) {
        ASSERT_TRUE(PostRunTask(window, name));
    }

    // Runs the task and waits for its end; true when it ended well.
    bool Run(const std::string& name, DWORD timeoutMs = 20000) {
        Launch(name);
        return WaitEnd(name, timeoutMs);
    }
    bool WaitEnd(const std::string& name, DWORD timeoutMs = 20000) {
        bool ok = false;
        const bool ended = WaitUntil(
            [&] {
                const std::string log = ReadFileText(Path("Zentrova.log"));
                // ok keeps the result of the last poll, so a task that ended with "failed at line"
                // stops the wait but makes WaitEnd return false.
                ok = log.find(name + "::Task ended: " + name) != std::string::npos;
                return ok || log.find(name + "::Task \"" + name + "\" failed at line") != std::string::npos;
            },
            timeoutMs);
        // On a timeout the failure reports whether the service window still exists, whether it
        // answers a WM_NULL within 3 seconds, its class, and whether FindService still returns the
        // same window.
        if (!ended) {
            DWORD_PTR answer = 0;
            const bool alive = SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 3000, &answer) != 0;
            char cls[64] = {};
            GetClassNameA(window, cls, sizeof cls);
            ADD_FAILURE() << name << " did not end; window " << (IsWindow(window) ? "exists" : "gone") << ", "
                          << (alive ? "answers" : "hung") << ", class " << cls << ", service "
                          << (FindService() == window ? "same" : "other");
        }
        return ok;
    }
    bool Logged(const std::string& text) { return ReadFileText(Path("Zentrova.log")).find(text) != std::string::npos; }
    // A status text sent to the configuration manager holds the text (waited for: the log may
    // be written before this thread has taken the posted text). A status text travels as an atom of at most 255 characters, with the time before it and
    // the step's line after it; a longer one (a path from a deep folder) arrives without its
    // text, and a failure's text then reaches the window through the error message, without
    // the task's name.
    bool Told(const std::string& text) {
        // The sample of time and line is 35 characters long, so a text fits when its length plus
        // 35 is at most MaxAtomText.
        const bool fits = text.size() + std::string("(12/31/2026 12:00:00 PM)  (Line 99)").size() <= MaxAtomText;
        const size_t name = text.find("::");
        // The error form drops the task's name: "No file::Update file ..." becomes "Update file
        // ...". A text without "::" is used whole.
        const std::string error = name == std::string::npos ? text : text.substr(name + 2);
        return WaitUntil(
            [&] {
                return std::any_of(settings.Messages.begin(), settings.Messages.end(), [&](const ReceivedMessage& m) {
                    if (m.Msg == ZVM_STATUSTEXT)
                        return m.Text.find(text) != std::string::npos;
                    // The error message counts only for a text that does not fit, and only when
                    // its text equals the stripped text exactly.
                    return !fits && m.Msg == ZVM_TASKERROR && m.Text == error;
                });
            },
            3000);
    }

    std::string folder;
    SettingsStandIn settings;
    ServiceProcess service;
    HWND window = nullptr;
};

// --- services -----------------------------------------------------------------------------


// The test service's state, or 0 when it is not installed.
DWORD ServiceState() {
    // Returns 0 when the manager or the service cannot be opened or queried. No real service state
    // is 0, since SERVICE_STOPPED is 1, so 0 also means "not installed".
    UniqueServiceHandle manager(OpenSCManagerA(nullptr, nullptr, GENERIC_READ));
    UniqueServiceHandle svc(manager ? OpenServiceA(manager.get(), TestServiceName, SERVICE_QUERY_STATUS) : nullptr);
    SERVICE_STATUS status = {};
    if (!svc.get() || !QueryServiceStatus(svc.get(), &status))
        return 0;
    return status.dwCurrentState;
}

std::string ServiceCommandLine() {
    UniqueServiceHandle manager(OpenSCManagerA(nullptr, nullptr, GENERIC_READ));
    UniqueServiceHandle svc(manager ? OpenServiceA(manager.get(), TestServiceName, SERVICE_QUERY_CONFIG) : nullptr);
    if (!svc)
        return {};
    DWORD needed = 0;
    // The first call only reports the needed size. If it reports 0, the buffer is empty, the
    // second call fails and the result is an empty string.
    QueryServiceConfigA(svc.get(), nullptr, 0, &needed);
    std::vector<char> buffer(needed);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    if (!QueryServiceConfigA(svc.get(), config, needed, &needed))
        return {};
    return config->lpBinaryPathName;
}

// Removes a test service that an earlier, broken run left behind.
void RemoveLeftoverService() {
    UniqueServiceHandle manager(OpenSCManagerA(nullptr, nullptr, GENERIC_WRITE | GENERIC_EXECUTE));
    UniqueServiceHandle svc(manager ? OpenServiceA(manager.get(), TestServiceName, SERVICE_ALL_ACCESS) : nullptr);
    if (!svc)
        return;
    SERVICE_STATUS status = {};
    // The stop result is ignored because the service may already be stopped. DeleteService only
    // marks it for deletion, which is why the test then waits for ServiceState to reach 0.
    ControlService(svc.get(), SERVICE_CONTROL_STOP, &status);
    DeleteService(svc.get());
}

TEST_F(SystemStepsE2E, ServiceStepsInstallStartPauseContinueStopAndRemoveATestService) {
    RemoveLeftoverService();
    // Starts from a missing service so that Install is the only thing that can create it.
    ASSERT_TRUE(WaitUntil([] { return ServiceState() == 0; }, 10000));
    // A program folder with a blank in its name: the path is quoted when installed.
    const std::string svcFolder = folder + "\\svc dir";
    ASSERT_TRUE(CopyProgram("zvtestservice.exe", svcFolder));
    const std::string program = svcFolder + "\\zvtestservice.exe";
    (void)DeleteFileIfExists(svcFolder + "\\zvtestservice.log");
    // The name is passed to the later steps in quotes.
    const std::string display = std::string("\"") + TestServiceName + "\"";
    WriteTasks({
        {"Install", {"INSTSERVICE: \"" + program + "\",\"" + TestServiceName + "\",\"\",\"\",1,0,1,0"}},
        {"Start", {"STRTSERVICE: " + display}},
        {"Pause", {"PAUSSERVICE: " + display}},
        {"Continue", {"CONTSERVICE: " + display}},
        {"Stop", {"STOPSERVICE: " + display}},
        {"Remove", {"REMSERVICE: " + display + ",1"}},
        {"Start removed", {"STRTSERVICE: " + display}},
        {"Install bad", {"INSTSERVICE: \"" + program + "\",\"" + TestServiceName + "\",\"\",\"\",1,0,x,0"}},
    });
    StartService();

    ASSERT_TRUE(Run("Install"));
    EXPECT_EQ(ServiceState(), static_cast<DWORD>(SERVICE_STOPPED));
    // The installed binary path must be the quoted program path, because its folder name holds a
    // blank.
    EXPECT_EQ(ServiceCommandLine(), "\"" + program + "\"");

    ASSERT_TRUE(Run("Start"));
    EXPECT_TRUE(WaitUntil([] { return ServiceState() == SERVICE_RUNNING; }, 10000));
    ASSERT_TRUE(Run("Pause"));
    EXPECT_TRUE(WaitUntil([] { return ServiceState() == SERVICE_PAUSED; }, 10000));
    ASSERT_TRUE(Run("Continue"));
    EXPECT_TRUE(WaitUntil([] { return ServiceState() == SERVICE_RUNNING; }, 10000));
    ASSERT_TRUE(Run("Stop"));
    EXPECT_TRUE(WaitUntil([] { return ServiceState() == SERVICE_STOPPED; }, 10000));
    // The test service logs each state it enters, so this checks that each control reached it, in
    // order.
    EXPECT_EQ(ReadFileText(svcFolder + "\\zvtestservice.log"),
              "RUNNING\r\nPAUSED\r\nRUNNING\r\nSTOP_PENDING\r\nSTOPPED\r\n");

    ASSERT_TRUE(Run("Remove"));
    EXPECT_TRUE(WaitUntil([] { return ServiceState() == 0; }, 10000));
    EXPECT_FALSE(Run("Start removed"));
    EXPECT_TRUE(Logged("Start removed::Critical Error at Step 0: Service does not exist."));
    EXPECT_TRUE(Told("Start removed::Service does not exist: "));
    // "x" in place of a numeric argument makes the step a syntax error, and no service may be left
    // installed.
    EXPECT_FALSE(Run("Install bad"));
    EXPECT_TRUE(Logged("Install bad::Critical Error at Step 0: Syntax error."));
    EXPECT_EQ(ServiceState(), 0u);
}

// --- DDE ----------------------------------------------------------------------------------

TEST_F(SystemStepsE2E, DdeCommandsReachAServerInAnotherProcessOrSayWhyNot) {
    const std::string log = Path("dde.log");
    const std::string commandLine = "\"" + BinFolder() + "zvddeserver.exe\" \"" + log + "\"";
    STARTUPINFOA si = {sizeof si};
    PROCESS_INFORMATION pi = {};
    // CreateProcessA may write into its command-line buffer, so it gets a modifiable copy.
    std::string mutableLine = commandLine;
    ASSERT_TRUE(CreateProcessA(nullptr, mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    UniqueHandle process(pi.hProcess), thread(pi.hThread);
    // Waiting for the server's window makes sure it is up before any DDE step runs.
    ASSERT_NE(zv::testing::WaitForWindow("ZVTestDdeServer", "ZV DDE Test Server"), nullptr);

    WriteTasks({
        {"Execute", {"DDE: \"ZVTestDde\",\"Test\",\"[Open(\x02report.txt\x02)]\",1",
                     "DDE: \"ZVTestDde\",\"Test\",\"[Close()]\",0"}},
        {"Refused", {"DDE: \"ZVTestDde\",\"Test\",\"REFUSE\",1"}},
        {"No server", {"DDE: \"NoSuchDde\",\"Test\",\"[Open()]\",1"}},
    });
    StartService();
    EXPECT_TRUE(Run("Execute"));
    EXPECT_EQ(ReadFileText(log), "READY\r\nEXECUTE [Open(\"report.txt\")]\r\nEXECUTE [Close()]\r\n");
    EXPECT_FALSE(Run("Refused"));
    // The server rejects the command "REFUSE", so the step fails and is reported with the task's
    // name.
    EXPECT_TRUE(Logged("Refused::Task: Refused DDE command could not be passed to destination application ZVTestDde."));
    EXPECT_FALSE(Run("No server"));
    EXPECT_TRUE(Told("No server::DDE command could not be passed to destination application NoSuchDde."));

    PostMessageA(zv::testing::WaitForWindow("ZVTestDdeServer", "ZV DDE Test Server"), WM_CLOSE, 0, 0);
    // Closing the server's window must end its process within 10 seconds.
    EXPECT_EQ(WaitForSingleObject(process.get(), 10000), static_cast<DWORD>(WAIT_OBJECT_0));
}

// --- dial-up ------------------------------------------------------------------------------

// Makes Wine prefer the stand-in dial-up library beside the service over its own (for the
// service's program only, while the object lives).
class DialUpOverride {
public:
    DialUpOverride() {
        UniqueRegKey key;
        // Wine reads DLL overrides for one program under AppDefaults\<exe>\DllOverrides.
        // "native,builtin" tries the DLL found beside the program first.
        if (RegCreateKeyExA(HKEY_CURRENT_USER, Key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr) == 0) {
            const char value[] = "native,builtin";
            // sizeof value includes the terminating null, as REG_SZ data needs.
            RegSetValueExA(key.get(), "rasapi32", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value);
        }
    }
    // Only the value is removed; the key itself is left in place.
    ~DialUpOverride() { RegDeleteKeyValueA(HKEY_CURRENT_USER, Key, "rasapi32"); }

private:
    static constexpr const char* Key = "Software\\Wine\\AppDefaults\\Zentrova.exe\\DllOverrides";
};

TEST_F(SystemStepsE2E, InternetDialsAndHangsUpThroughTheDialUpLibrary) {
    // The library must sit beside the service's program for the native override to find it.
    ASSERT_TRUE(CopyFileA((BinFolder() + "fakeras\\rasapi32.dll").c_str(), Path("rasapi32.dll").c_str(), FALSE));
    WriteTasks({
        {"Dial", {"INTERNET: \"Office ISP\",1"}},
        {"Hang up", {"INTERNET: \"Office ISP\",0"}},
        {"Hang up idle", {"INTERNET: \"Not Connected\",0"}},
        {"Busy", {"INTERNET: \"Busy Line\",1"}},
    });
    // The override must exist before the service starts, because the service process loads
    // rasapi32 in it.
    DialUpOverride useStandIn;
    StartService();
    EXPECT_TRUE(Run("Dial"));
    // The fake library keeps the connected entry name in fakeras.state, and the file is empty once
    // nothing is connected.
    EXPECT_EQ(ReadFileText(Path("fakeras.state")), "Office ISP\n");
    EXPECT_TRUE(Run("Hang up"));
    EXPECT_EQ(ReadFileText(Path("fakeras.state")), "");
    EXPECT_TRUE(Run("Hang up idle"));
    EXPECT_FALSE(Run("Busy"));
    EXPECT_TRUE(Told("Busy::Dial-up error: The line is busy."));
    // Hanging up with no connection succeeds and adds no log line. The busy dial fails, and its
    // hang-up line follows it.
    EXPECT_EQ(ReadFileText(Path("fakeras.log")),
              "DIAL Office ISP\nHANGUP Office ISP\nDIAL Busy Line\nHANGUP unknown handle\n");
}

TEST_F(SystemStepsE2E, InternetWithTheSystemsOwnDialUpLibraryReportsItsError) {
    WriteTasks({{"Dial", {"INTERNET: \"Office ISP\",1"}}});
    StartService();
    // With no override, Wine's own rasapi32 is used, and the step must fail with a dial-up error
    // rather than succeed.
    EXPECT_FALSE(Run("Dial"));
    EXPECT_TRUE(Told("Dial::Dial-up error: "));
}

// --- sound and update ---------------------------------------------------------------------

// A wave file of ms milliseconds of silence (8 kHz, 8-bit mono).
bool WriteSilence(const std::string& path, uint32_t ms) {
    // Each millisecond at 8 kHz mono 8-bit is 8 one-byte samples, so 600 ms gives 4800 samples and
    // a RIFF size of 36 + 4800 = 4836.
    const uint32_t samples = 8 * ms;
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    // The format fields are PCM (1), mono (1), 8000 samples per second, 8000 bytes per second,
    // block align 1 and 8 bits. The byte 0x80 is the midpoint, silence for unsigned 8-bit PCM.
    std::string wav = "RIFF" + le32(36 + samples) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(8000) +
                      le32(8000) + le16(1) + le16(8) + "data" + le32(samples) + std::string(samples, '\x80');
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << wav;
    return static_cast<bool>(out);
}

// Where Wine has an audio device the sound plays to its end; where it has none, the step
// fails and says so rather than reporting a sound nobody heard.
TEST_F(SystemStepsE2E, SoundPlaysAWaveFileToItsEndOrSaysItCouldNotBePlayed) {
    ASSERT_TRUE(WriteSilence(Path("silence.wav"), 600));
    // A zero-byte file is no playable wave, so "No sound" must fail even where an audio device
    // exists.
    ASSERT_TRUE(CreateEmptyFile(Path("empty.wav")));
    WriteTasks({
        {"Wait", {"SOUND: \"" + Path("silence.wav") + "\",1"}},
        {"No sound", {"SOUND: \"" + Path("empty.wav") + "\",1"}},
    });
    StartService();
    // The clock starts before the launch, so the elapsed time covers the whole 600 ms of play. 550
    // allows for tick granularity.
    const DWORD start = GetTickCount();
    if (Run("Wait"))
        EXPECT_GE(GetTickCount() - start, 550u); // mode 1 returns once the sound has played
    else
        EXPECT_TRUE(Told("Wait::The sound \"" + Path("silence.wav") + "\" could not be played."));
    EXPECT_FALSE(Run("No sound"));
    EXPECT_TRUE(Told("No sound::The sound \"" + Path("empty.wav") + "\" could not be played."));
}

TEST_F(SystemStepsE2E, SoundFailsWithTheFileNamedWhenItIsMissingAndStopsWithoutOne) {
    WriteTasks({
        {"Missing", {"SOUND: \"" + Path("missing.wav") + "\",1"}},
        {"Stop", {"SOUND: \"\",2"}},
    });
    StartService();
    EXPECT_FALSE(Run("Missing"));
    EXPECT_TRUE(Logged("Missing::Error at Step 0: File \"" + Path("missing.wav") + "\" not found."));
    EXPECT_TRUE(Told("Missing::File \"" + Path("missing.wav") + "\" not found."));
    DWORD_PTR answer = 0;
    // After the failed step the service must still answer and its window must still exist, and the
    // next step must run.
    EXPECT_NE(SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 3000, &answer), 0) << "service hung";
    EXPECT_TRUE(IsWindow(window)) << "service gone";
    // Mode 2 with an empty file name stops playback and succeeds even though no sound is playing.
    EXPECT_TRUE(Run("Stop"));
}

TEST_F(SystemStepsE2E, RUpdateHandsTheUpdateFileToTheServiceWindow) {
    const std::string setup = Path("ZV4UP.EXE");
    ASSERT_TRUE(CreateEmptyFile(setup));
    WriteTasks({
        {"Update", {"RUPDATE: 1,\"\",\"" + setup + "\",1,0"}},
        {"No file", {"RUPDATE: 1,\"\",\"" + Path("none.exe") + "\",0,0"}},
    });
    StartService();
    EXPECT_TRUE(Run("Update"));
    // The service took the request: it read and deleted the atom.
    EXPECT_TRUE(WaitUntil([&] { return GlobalFindAtomA(setup.c_str()) == 0; }, 5000));
    EXPECT_FALSE(Run("No file"));
    EXPECT_TRUE(Told("No file::Update file " + Path("none.exe") + " not found  Net-Update cannot continue"));
}

// --- recordings ---------------------------------------------------------------------------

// Keys typed one after the other; a record of no kind the library plays opens the recording,
// so that the keys follow a quiet moment (windows that a task's start shows settle meanwhile).
std::vector<JournalEvent> TypedKeys(const std::string& keys, uint32_t start, uint32_t gap) {
    // The first event sits at start, and the first key comes 300 later. Each key is pressed at t
    // and released half a gap later. For "AB" with start 0 and gap 50: A down at 300, up at 325; B
    // down at 350, up at 375.
    std::vector<JournalEvent> events = {{0x0000, 0, 0, start, 0}};
    uint32_t t = start + 300;
    for (char c : keys) {
        // The character is used as its own virtual-key code, which holds for digits and upper-case
        // letters ('A' is VK 0x41). A lower-case letter would name another key.
        const uint32_t vk = static_cast<unsigned char>(c);
        // The low byte holds the virtual key, and the next byte holds its scan code from
        // MapVirtualKeyA.
        const uint32_t param = vk | (MapVirtualKeyA(vk, 0) & 0xFF) << 8;
        events.push_back({WM_KEYDOWN, param, 1, t, 0});
        events.push_back({WM_KEYUP, param, 1, t + gap / 2, 0});
        t += gap;
    }
    return events;
}

std::string KeyDowns(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines)
        if (l.rfind("KEYDOWN ", 0) == 0)
            out += static_cast<char>(std::stoi(l.substr(8)));
    return out;
}

bool WriteRecording(const std::string& path, const std::vector<JournalEvent>& events) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << EncodeRecordingFile(events);
    return static_cast<bool>(out);
}

// The OLE journal control of the test build registered for this user while the object lives.
class JournalControlRegistration {
public:
    // Registration is tried only when the DLL loads and exports DllRegisterServer. Otherwise
    // Registered stays false.
    JournalControlRegistration() : library_(LoadLibraryA((BinFolder() + "ZVJournalCtl.dll").c_str())) {
        if (auto reg = Entry("DllRegisterServer"))
            registered_ = SUCCEEDED(reg());
    }
    // Unregistration runs whenever the entry exists, even when registering failed. library_ is
    // freed only after this body, so the call still has the module loaded.
    ~JournalControlRegistration() {
        if (auto unreg = Entry("DllUnregisterServer"))
            unreg();
    }
    bool Registered() const { return registered_; }

private:
    using Fn = HRESULT(WINAPI*)();
    Fn Entry(const char* name) {
        // The cast goes through void* to turn the FARPROC into the no-argument HRESULT signature.
        return library_ ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library_.get(), name)))
                        : nullptr;
    }
    UniqueModule library_;
    bool registered_ = false;
};

TEST_F(SystemStepsE2E, RecordExPlaysRecordingsIntoAnotherProgramOneAfterTheOther) {
    ASSERT_TRUE(CopyProgram("ZVJR.dll", folder));
    zv::testing::TestRecorder recorder(Path("recorder.log"), "ZV Playback Target");
    ASSERT_TRUE(recorder.Started());
    ASSERT_TRUE(WriteRecording(Path("letters.dat"), TypedKeys("ABCDE", 1000, 80)));
    // The digits recording starts at 7000 against 1000 for the letters, with the same key spacing.
    ASSERT_TRUE(WriteRecording(Path("digits.dat"), TypedKeys("12345", 7000, 80)));
    WriteTasks({
        {"Letters", {"RECORDEX: \"" + Path("letters.dat") + "\",1"}},
        {"Digits", {"RECORDEX: \"" + Path("digits.dat") + "\",0"}},
        {"Missing", {"RECORDEX: \"" + Path("none.dat") + "\",1"}},
        {"Legacy", {"RECORD: \"" + Path("letters.dat") + "\""}},
    });
    StartService();
    ASSERT_TRUE(recorder.Activate());
    // Drops whatever the recorder had logged before the tests' playbacks.
    recorder.TakeNew();

    // One playback alone, whole and in order.
    EXPECT_TRUE(Run("Letters"));
    recorder.Settle();
    EXPECT_EQ(KeyDowns(recorder.TakeNew()), "ABCDE");

    // Two at once: the second waits for the first's lock, never interleaved.
    Launch("Letters");
    Launch("Digits");
    EXPECT_TRUE(WaitEnd("Letters"));
    EXPECT_TRUE(WaitEnd("Digits"));
    // 53 and 69 are the key-ups of '5' and 'E', the last keys of each recording. Both must arrive
    // before the two are compared.
    EXPECT_TRUE(recorder.WaitForNew("KEYUP 53", 10s)); // the last digit
    EXPECT_TRUE(recorder.WaitForNew("KEYUP 69", 10s)); // the last letter
    recorder.Settle();
    const std::string both = KeyDowns(recorder.TakeNew());
    // Either order is accepted, but each recording's five keys must stay together.
    EXPECT_TRUE(both == "ABCDE12345" || both == "12345ABCDE") << both;

    EXPECT_FALSE(Run("Missing"));
    EXPECT_TRUE(Told("Missing::Zentrova Recording file: '" + Path("none.dat") + "' not found."));
    // Without the OLE journal control registered, RECORD says so.
    EXPECT_FALSE(Run("Legacy"));
    EXPECT_TRUE(Told("Legacy::Could not initialize legacy mouse movement engine."));
}

TEST_F(SystemStepsE2E, RecordPlaysThroughTheRegisteredJournalControl) {
    ASSERT_TRUE(CopyProgram("ZVJR.dll", folder));
    JournalControlRegistration control;
    // RECORD plays through the journal control only once it is registered for this user, which
    // control holds until the test ends.
    ASSERT_TRUE(control.Registered());
    zv::testing::TestRecorder recorder(Path("recorder.log"), "ZV Legacy Target");
    ASSERT_TRUE(recorder.Started());
    ASSERT_TRUE(WriteRecording(Path("letters.dat"), TypedKeys("FGH", 500, 80)));
    WriteTasks({{"Legacy", {"RECORD: \"" + Path("letters.dat") + "\""}}});
    StartService();
    ASSERT_TRUE(recorder.Activate());
    recorder.TakeNew();
    EXPECT_TRUE(Run("Legacy"));
    recorder.Settle();
    EXPECT_EQ(KeyDowns(recorder.TakeNew()), "FGH");
}

TEST_F(SystemStepsE2E, RecordExWithoutTheJournalLibrarySaysSoAndFreesTheLock) {
    // ZVJR.dll is not copied into the folder in this test, so the engine cannot start.
    ASSERT_TRUE(WriteRecording(Path("letters.dat"), TypedKeys("AB", 0, 50)));
    WriteTasks({{"Play", {"RECORDEX: \"" + Path("letters.dat") + "\",1"}}});
    StartService();
    EXPECT_FALSE(Run("Play"));
    // (The status text is longer than an atom holds: the log has it.)
    EXPECT_TRUE(Logged("Play::Critical Error at Step 0 The Zentrova Mouse Recorder Engine could not be initialized.  "
                       "Please ensure that ZVRJ.DLL is in your System directory or the Zentrova program directory."));
    // CreateMutexA opens the mutex if it already exists. Taking it within 2 seconds shows that the
    // failed step released the playback lock.
    UniqueHandle mutex(CreateMutexA(nullptr, FALSE, "ZentrovaMMMutex"));
    ASSERT_TRUE(mutex);
    EXPECT_EQ(WaitForSingleObject(mutex.get(), 2000), static_cast<DWORD>(WAIT_OBJECT_0));
    HeldMutex held(mutex.get());
}

} // namespace
