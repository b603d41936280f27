#pragma once
// What the DDE, sound, dial-up, update, service and recording steps ask of the system, behind
// small interfaces: a DDE conversation, the sound output, the dial-up library, the task
// service's window, the service control manager and the journal library with its playback
// lock. The Windows build supplies the real ones; native tests put fakes in their place.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zv {

// --- DDE ----------------------------------------------------------------------------------
enum class DdeOutcome {
    Accepted, // the server took the command
    Refused,  // no server on that service and topic, or the server did not accept the command
    Failed,   // the conversation itself failed (DDE could not start, no answer in time)
    Stopped,  // the run was asked to end while waiting
};
class DdeLink {
public:
    virtual ~DdeLink() = default;
    // Sends the command as a DDE execute; waits a bounded time, asking stop() meanwhile.
    virtual DdeOutcome Execute(const std::string& service, const std::string& topic, const std::string& command,
                               const std::function<bool()>& stop) = 0;
};

// --- sound --------------------------------------------------------------------------------
// PlaySound flags as the step passes them.
enum : uint32_t { sndAsync = 0x1, sndPurge = 0x40, sndFileName = 0x20000, sndNoWait = 0x2000 };
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // PlaySound(file or none when empty, no module, flags); true when it succeeded.
    virtual bool Play(const std::string& file, uint32_t flags) = 0;
};

// --- dial-up ------------------------------------------------------------------------------
struct DialResult {
    bool Ok = true;
    std::string Message; // what the dial-up library said when it failed
};
class DialUpLink {
public:
    virtual ~DialUpLink() = default;
    // Dials the phone-book entry; returns once connected or failed.
    virtual DialResult Dial(const std::string& entry) = 0;
    // Hangs up the active connection of the entry; nothing to do when it is not connected.
    virtual DialResult HangUp(const std::string& entry) = 0;
    // The phone-book entries that can be dialled; empty without the dial-up library.
    virtual std::vector<std::string> Entries() { return {}; }
};
#ifdef _WIN32
// The phone-book entries of the dial-up library (dialupentries_win32.cpp): what the Windows
// link answers, also for programs that need the list alone.
std::vector<std::string> DialUpPhoneBookEntries();
#endif

// --- the task service's window ------------------------------------------------------------
enum class UpdatePost { Posted, NoWindow, NoAtom };
class ServiceWindowLink {
public:
    virtual ~ServiceWindowLink() = default;
    // ZVM_REMOTEUPDATE with the flags in wParam and the text as a global atom in lParam.
    virtual UpdatePost PostRemoteUpdate(uint32_t flags, const std::string& atomText) = 0;
};

// --- the service control manager ----------------------------------------------------------
struct ServiceNames {
    std::string ServiceName;
    std::string DisplayName;
};
struct ServiceInstall {
    std::string ProgramPath, ServiceName, UserName, Password;
    uint32_t ServiceType = 0, StartType = 0, ErrorControl = 0;
};
enum class ServiceRequest { Start, Pause, Continue, Stop, Remove };
struct ServiceCall {
    enum Stage { Done, Manager, Service, Request } Failed = Done;
    uint32_t Error = 0; // the system's error code of the failed stage
    bool Ok() const { return Failed == Done; }
};
class ServiceManager {
public:
    virtual ~ServiceManager() = default;
    // Every service of every state; false when the manager could not be opened for reading.
    // error: the system's last error after the enumeration.
    virtual bool ListServices(std::vector<ServiceNames>& services, uint32_t& error) = 0;
    virtual ServiceCall Install(const ServiceInstall& request) = 0;
    // Remove with stopFirst sends a stop (whose outcome does not count) before the deletion.
    virtual ServiceCall Send(const std::string& serviceName, ServiceRequest request, bool stopFirst) = 0;
};

// --- recordings ---------------------------------------------------------------------------
// The cross-process lock around playbacks; released when destroyed.
class PlaybackLock {
public:
    virtual ~PlaybackLock() = default;
};
// One binding of the journal library for one playback; cuts off what it still plays and
// unloads the library when destroyed.
class JournalPlayback {
public:
    virtual ~JournalPlayback() = default;
    virtual bool Initialize() = 0;
    // Arms the done event and starts playing the file; false when the library started nothing.
    virtual bool Start(const std::string& file) = 0;
    // Waits up to ms for the done event, serving the thread's messages; true once done.
    virtual bool WaitDone(uint32_t ms) = 0;
};
enum class LegacyPlayback { Played, NoControl };
class RecordingLink {
public:
    virtual ~RecordingLink() = default;
    // Null when the lock was not free within ms.
    virtual std::unique_ptr<PlaybackLock> TakePlaybackLock(uint32_t ms) = 0;
    // Null when the binding cannot be made.
    virtual std::unique_ptr<JournalPlayback> NewJournal() = 0;
    // The older recordings: whether the OLE journal control can be created, and the control
    // playing the file on the main thread.
    virtual bool LegacyControlAvailable() = 0;
    virtual LegacyPlayback PlayLegacy(const std::string& file) = 0;
};

// --- the instances of this process ---------------------------------------------------------
// The system's own (Windows) or inert (native) instance of each interface, from
// systemlinks_win32.cpp or systemlinks_none.cpp.
template <typename Link> Link& DefaultLink();
template <> DdeLink& DefaultLink<DdeLink>();
template <> SoundOutput& DefaultLink<SoundOutput>();
template <> DialUpLink& DefaultLink<DialUpLink>();
template <> ServiceWindowLink& DefaultLink<ServiceWindowLink>();
template <> ServiceManager& DefaultLink<ServiceManager>();
template <> RecordingLink& DefaultLink<RecordingLink>();

template <typename Link> std::atomic<Link*>& LinkOverride() {
    static std::atomic<Link*> link{nullptr};
    return link;
}
// The instance in use: the one a test put in place, else the system's own.
template <typename Link> Link& CurrentLink() {
    Link* link = LinkOverride<Link>().load();
    return link ? *link : DefaultLink<Link>();
}
// Puts an instance in place (null restores the system's own); the caller keeps it alive.
template <typename Link> void SetLink(Link* link) { LinkOverride<Link>().store(link); }

} // namespace zv
