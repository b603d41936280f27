// The system's side of the DDE, sound, dial-up, update, service and recording steps: a DDEML
// conversation, PlaySound, the dial-up library rasapi32 (loaded by name when present), the
// task service's window, the service control manager, and the journal library with the
// playback lock and the OLE journal control.
#include <windows.h>

#include <mmsystem.h>
#include <oleauto.h>
#include <ras.h>
#include <raserror.h>

#include "base/ddeclient_win32.h"
#include "base/handles_win32.h"
#include "forms/application_win32.h"
#include "base/handles_win32.h"
#include "interpreter/runplatform.h"
#include "interpreter/systemlinks.h"
#include "taskmodel/winjournal_win32.h"
#include "taskmodel/zvmessages.h"
#include "taskmodel/mainwindows_win32.h"

namespace zv {
namespace {

// --- DDE ----------------------------------------------------------------------------------

// The longest a step waits for the other program to take its command.
constexpr unsigned DdeTimeoutMs = 10000;

// Maps the DDE client's result onto the step's outcome. A missing server counts as a refusal. A
// conversation that never started, or a timeout, falls out of the switch and becomes Failed.
class Win32Dde : public DdeLink {
public:
    DdeOutcome Execute(const std::string& service, const std::string& topic, const std::string& command,
                       const std::function<bool()>& stop) override {
        // The stop callback is passed through, so the wait for the server can end early with
        // Stopped.
        switch (DdeExecuteUntil(service, topic, command, DdeTimeoutMs, stop).Result) {
        case DdeExecuteResult::Accepted: return DdeOutcome::Accepted;
        case DdeExecuteResult::NoServer:
        case DdeExecuteResult::Refused: return DdeOutcome::Refused;
        case DdeExecuteResult::Stopped: return DdeOutcome::Stopped;
        case DdeExecuteResult::NotStarted:
        case DdeExecuteResult::TimedOut: break;
        }
        return DdeOutcome::Failed;
    }
};

// --- sound --------------------------------------------------------------------------------

class Win32Sound : public SoundOutput {
public:
    bool Play(const std::string& file, uint32_t flags) override {
        // An empty name passes null, which asks PlaySound to stop any sound it is playing. The
        // flags go to PlaySound unchanged.
        return PlaySoundA(file.empty() ? nullptr : file.c_str(), nullptr, flags) != FALSE;
    }
};

// --- dial-up ------------------------------------------------------------------------------

// The dial-up library's calls, bound by name: the library is absent on some systems.
class RasLibrary {
public:
    using DialFn = DWORD(WINAPI*)(LPRASDIALEXTENSIONS, LPCSTR, LPRASDIALPARAMSA, DWORD, LPVOID, LPHRASCONN);
    using HangUpFn = DWORD(WINAPI*)(HRASCONN);
    using EnumFn = DWORD(WINAPI*)(LPRASCONNA, LPDWORD, LPDWORD);
    using ErrorFn = DWORD(WINAPI*)(UINT, LPSTR, DWORD);
    using StatusFn = DWORD(WINAPI*)(HRASCONN, LPRASCONNSTATUSA);
    using ParamsFn = DWORD(WINAPI*)(LPCSTR, LPRASDIALPARAMSA, LPBOOL);

    // Each dial or hang-up builds its own RasLibrary, so the library is loaded for that call only
    // and held by dll_ until it goes out of scope. If loading fails, every pointer stays null.
    RasLibrary() : dll_(LoadLibraryA("rasapi32.dll")) {
        if (!dll_)
            return;
        Dial = Bind<DialFn>("RasDialA");
        HangUp = Bind<HangUpFn>("RasHangUpA");
        Enum = Bind<EnumFn>("RasEnumConnectionsA");
        Error = Bind<ErrorFn>("RasGetErrorStringA");
        Status = Bind<StatusFn>("RasGetConnectStatusA");
        Params = Bind<ParamsFn>("RasGetEntryDialParamsA");
    }
    // Only the dial, hang-up and enumerate calls are required. Error, Status and Params may be
    // null, and each place that uses one checks it first.
    bool Usable() const { return Dial && HangUp && Enum; }

    // The library's own text for its error, else the system's.
    std::string Text(DWORD code) const {
        char buf[512] = {};
        // RasGetErrorStringA returns 0 on success. A nonzero result or an empty text falls through
        // to the system's message table.
        if (Error && Error(code, buf, sizeof buf) == 0 && buf[0])
            return buf;
        const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                       buf, sizeof buf, nullptr);
        std::string text(buf, n);
        // System messages end in CR LF and sometimes a blank. Stripping them lets the text sit
        // inside a sentence.
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        // A code neither table knows, such as 123, comes back as "Error 123.".
        return text.empty() ? "Error " + std::to_string(code) + "." : text;
    }

    DialFn Dial = nullptr;
    HangUpFn HangUp = nullptr;
    EnumFn Enum = nullptr;
    ErrorFn Error = nullptr;
    StatusFn Status = nullptr;
    ParamsFn Params = nullptr;

private:
    template <typename Fn> Fn Bind(const char* name) {
        // GetProcAddress gives a generic function pointer, and going through void* converts it to
        // the exact signature. A missing export gives null.
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(dll_.get(), name)));
    }
    UniqueModule dll_;
};

// A hung-up connection takes a moment to go; the handle is watched at most this long.
constexpr DWORD HangUpSettleMs = 3000;

class Win32DialUp : public DialUpLink {
public:
    DialResult Dial(const std::string& entry) override {
        RasLibrary ras;
        if (!ras.Usable())
            return {false, "The dial-up library rasapi32.dll is not available."};
        // dwSize tells the library which version of the structure the caller filled in.
        RASDIALPARAMSA params = {};
        params.dwSize = sizeof params;
        // The entry name tells RasGetEntryDialParamsA which phone-book entry to read. The null
        // first argument selects the default phone book.
        lstrcpynA(params.szEntryName, entry.c_str(), sizeof params.szEntryName);
        BOOL hasPassword = FALSE;
        if (ras.Params)
            (void)ras.Params(nullptr, &params, &hasPassword); // the entry's saved user and password
        // Copied again after the saved parameters are read, so the dial always names the step's
        // entry, whatever that call left in the field.
        lstrcpynA(params.szEntryName, entry.c_str(), sizeof params.szEntryName);
        HRASCONN connection = nullptr;
        // No notifier is passed, so the dial is synchronous: it returns only when the connection
        // is up or has failed, and rc 0 means connected.
        const DWORD rc = ras.Dial(nullptr, nullptr, &params, 0, nullptr, &connection);
        // The password read from the phone book is wiped right after the dial, whether the dial
        // worked or not.
        SecureZeroMemory(params.szPassword, sizeof params.szPassword);
        if (rc == 0)
            return {};
        // A failed dial still holds a handle that must be hung up.
        if (connection)
            ras.HangUp(connection);
        return {false, ras.Text(rc)};
    }

    // Hangs up the connection whose entry name matches. An entry that is not connected counts as
    // success.
    DialResult HangUp(const std::string& entry) override {
        RasLibrary ras;
        if (!ras.Usable())
            return {false, "The dial-up library rasapi32.dll is not available."};
        // The list grows until every connection fits.
        std::vector<RASCONNA> connections(1);
        DWORD bytes = 0, count = 0, rc = 0;
        // Up to four tries. On ERROR_BUFFER_TOO_SMALL the library puts the size it needs into
        // bytes. For three connections that is three records, and the vector grows to four,
        // leaving one spare for a connection that appears between calls.
        for (int attempt = 0; attempt < 4; ++attempt) {
            for (auto& c : connections)
                c.dwSize = sizeof(RASCONNA);
            bytes = static_cast<DWORD>(connections.size() * sizeof(RASCONNA));
            rc = ras.Enum(connections.data(), &bytes, &count);
            if (rc != ERROR_BUFFER_TOO_SMALL)
                break;
            connections.resize(bytes / sizeof(RASCONNA) + 1);
        }
        if (rc != 0)
            return {false, ras.Text(rc)};
        HRASCONN chosen = nullptr;
        // The loop does not stop at a match, so with two connections of one entry name the later
        // one is hung up.
        for (DWORD i = 0; i < count && i < connections.size(); ++i)
            if (entry == connections[i].szEntryName)
                chosen = connections[i].hrasconn;
        if (!chosen)
            return {}; // not connected: nothing to hang up
        rc = ras.HangUp(chosen);
        if (rc != 0)
            return {false, ras.Text(rc)};
        // Polls every 50 ms until the library no longer knows the handle, for at most 3000 ms,
        // which is about 60 polls. Without the status call, the hang-up returns at once.
        if (ras.Status) {
            RASCONNSTATUSA status = {};
            status.dwSize = sizeof status;
            for (DWORD waited = 0; waited < HangUpSettleMs && ras.Status(chosen, &status) != ERROR_INVALID_HANDLE;
                 waited += 50)
                ::Sleep(50);
        }
        return {};
    }

    std::vector<std::string> Entries() override { return DialUpPhoneBookEntries(); }
};

// --- the task service's window ------------------------------------------------------------

class Win32ServiceWindow : public ServiceWindowLink {
public:
    // Passes the text to the service window as a global atom, along with the flags.
    UpdatePost PostRemoteUpdate(uint32_t flags, const std::string& atomText) override {
        HWND service = FindServiceWindow();
        if (!service)
            return UpdatePost::NoWindow;
        // Atom names are limited to 255 characters. A longer text gets no atom, so the call
        // reports NoAtom instead of posting a cut text.
        UniqueGlobalAtom atom(atomText.size() <= 255 ? GlobalAddAtomA(atomText.c_str()) : 0);
        if (!atom)
            return UpdatePost::NoAtom;
        // A failed post is reported as NoWindow. The atom has not been released yet and is still
        // held by atom.
        if (!PostMessageA(service, ZVM_REMOTEUPDATE, flags, static_cast<LPARAM>(atom.get())))
            return UpdatePost::NoWindow;
        static_cast<void>(atom.release()); // the service deletes it
        return UpdatePost::Posted;
    }
};

// --- the service control manager ----------------------------------------------------------

// A program path with blanks is quoted, or the manager would start the first word of it.
std::string QuotedProgramPath(const std::string& path) {
    // For example, C:\Program Files\app.exe comes back wrapped in quotes. C:\Tools\app.exe, an
    // empty path, and a path that already starts with a quote are returned as they are.
    if (path.find(' ') == std::string::npos || (!path.empty() && path.front() == '"'))
        return path;
    return "\"" + path + "\"";
}

class Win32ServiceManager : public ServiceManager {
public:
    // Gathers the service name and display name of every Win32 service and driver, in any state.
    bool ListServices(std::vector<ServiceNames>& services, uint32_t& error) override {
        services.clear();
        UniqueServiceHandle manager(OpenSCManagerA(nullptr, nullptr, GENERIC_READ));
        if (!manager) {
            error = GetLastError();
            return false;
        }
        // The list is read in as many calls as it takes, so that no service is left out.
        std::vector<BYTE> buffer(74016);
        // resume carries the enumeration's position from one call to the next. It starts at 0 for
        // the first record.
        DWORD resume = 0;
        for (int calls = 0; calls < 1000; ++calls) {
            DWORD needed = 0, returned = 0;
            // On ERROR_MORE_DATA the call still fills in as many records as fit, so each call's
            // records are kept before the code decides whether to go on.
            const BOOL done = EnumServicesStatusA(manager.get(), SERVICE_WIN32 | SERVICE_DRIVER, SERVICE_STATE_ALL,
                                                  reinterpret_cast<LPENUM_SERVICE_STATUSA>(buffer.data()),
                                                  static_cast<DWORD>(buffer.size()), &needed, &returned, &resume);
            const DWORD why = done ? ERROR_SUCCESS : GetLastError();
            const auto* records = reinterpret_cast<const ENUM_SERVICE_STATUSA*>(buffer.data());
            for (DWORD i = 0; i < returned; ++i)
                services.push_back({records[i].lpServiceName ? records[i].lpServiceName : "",
                                    records[i].lpDisplayName ? records[i].lpDisplayName : ""});
            if (done)
                break;
            // Any other failure ends the read, keeping the records gathered so far and putting the
            // code into error.
            if (why != ERROR_MORE_DATA) {
                error = why;
                return true;
            }
            // The buffer grows only when not even one record fit. Otherwise the next call resumes
            // after the last record returned.
            if (returned == 0 && needed > buffer.size())
                buffer.resize(needed);
        }
        error = GetLastError();
        return true;
    }

    // Creates the service with its name doubling as its display name, using the type, start type
    // and error control passed in.
    ServiceCall Install(const ServiceInstall& r) override {
        UniqueServiceHandle manager(OpenSCManagerA(nullptr, nullptr, GENERIC_WRITE | GENERIC_EXECUTE));
        if (!manager)
            return {ServiceCall::Manager, GetLastError()};
        const std::string path = QuotedProgramPath(r.ProgramPath);
        // An empty user name passes no account and no password, which puts the service under the
        // local system account.
        const bool system = r.UserName.empty();
        UniqueServiceHandle service(CreateServiceA(manager.get(), r.ServiceName.c_str(), r.ServiceName.c_str(),
                                              SERVICE_ALL_ACCESS, r.ServiceType, r.StartType, r.ErrorControl,
                                              path.c_str(), nullptr, nullptr, nullptr,
                                              system ? nullptr : r.UserName.c_str(),
                                              system ? nullptr : r.Password.c_str()));
        // Failing to open the manager is tagged Manager and failing to create the service is
        // tagged Request, so the caller can say which stage failed.
        if (!service)
            return {ServiceCall::Request, GetLastError()};
        return {};
    }

    ServiceCall Send(const std::string& serviceName, ServiceRequest request, bool stopFirst) override {
        UniqueServiceHandle manager(OpenSCManagerA(nullptr, nullptr, GENERIC_WRITE | GENERIC_EXECUTE));
        if (!manager)
            return {ServiceCall::Manager, GetLastError()};
        // Each request opens the service with only the right it needs. Remove keeps full access,
        // which covers both the optional stop and the delete.
        DWORD access = SERVICE_ALL_ACCESS;
        switch (request) {
        case ServiceRequest::Start: access = SERVICE_START; break;
        case ServiceRequest::Pause:
        case ServiceRequest::Continue: access = SERVICE_PAUSE_CONTINUE; break;
        case ServiceRequest::Stop: access = SERVICE_STOP; break;
        case ServiceRequest::Remove: break;
        }
        UniqueServiceHandle service(OpenServiceA(manager.get(), serviceName.c_str(), access));
        if (!service)
            return {ServiceCall::Service, GetLastError()};
        SERVICE_STATUS status = {};
        BOOL ok = FALSE;
        switch (request) {
        case ServiceRequest::Start: ok = StartServiceA(service.get(), 0, nullptr); break;
        case ServiceRequest::Pause: ok = ControlService(service.get(), SERVICE_CONTROL_PAUSE, &status); break;
        case ServiceRequest::Continue: ok = ControlService(service.get(), SERVICE_CONTROL_CONTINUE, &status); break;
        case ServiceRequest::Stop: ok = ControlService(service.get(), SERVICE_CONTROL_STOP, &status); break;
        case ServiceRequest::Remove:
            // The stop's result is ignored, so a service that was already stopped still gets
            // deleted.
            if (stopFirst)
                (void)ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
            // DeleteService marks the service for removal. The handle is closed when service goes
            // out of scope.
            ok = DeleteService(service.get());
            break;
        }
        if (!ok)
            return {ServiceCall::Request, GetLastError()};
        return {};
    }
};

// --- recordings ---------------------------------------------------------------------------

constexpr const char* PlaybackMutexName = "ZentrovaMMMutex";

// Owns the named mutex handle and, through held_, the ownership that TakePlaybackLock's wait
// obtained. Destroying the lock ends both.
class Win32PlaybackLock : public PlaybackLock {
public:
    explicit Win32PlaybackLock(UniqueHandle mutex) : mutex_(std::move(mutex)) {}

private:
    UniqueHandle mutex_;
    HeldMutex held_{mutex_.get()}; // released before the handle closes
};

class Win32JournalPlayback : public JournalPlayback {
public:
    // Start makes a new auto-reset event on each call and hands it to the journal before playback
    // begins, so an early end cannot be missed. A successful WaitDone consumes the signal.
    bool Initialize() override { return journal_.Initialize(); }
    bool Start(const std::string& file) override {
        done_.reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
        if (!done_)
            return false;
        journal_.SetDoneEvent(done_.get());
        journal_.FileName = file;
        return journal_.Playback(file);
    }
    bool WaitDone(uint32_t ms) override {
        // The deadline is computed once, so messages handled along the way do not stretch the
        // wait. With ms 0, only the last check runs.
        const ULONGLONG until = GetTickCount64() + ms;
        for (;;) {
            const ULONGLONG now = GetTickCount64();
            // At the deadline, a last zero-wait check catches an event set while messages were
            // being handled.
            if (now >= until)
                return WaitForSingleObject(done_.get(), 0) == WAIT_OBJECT_0;
            HANDLE event = done_.get();
            // Wakes on the done event or on any new input for this thread, whichever comes first.
            const DWORD rc = MsgWaitForMultipleObjects(1, &event, FALSE, static_cast<DWORD>(until - now), QS_ALLINPUT);
            if (rc == WAIT_OBJECT_0)
                return true;
            MSG msg;
            // All waiting messages are dispatched so the thread's windows keep working. The wait
            // then resumes for the time that is left.
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
    }
    ~Win32JournalPlayback() override {
        journal_.Shutdown(); // cuts off the playback before the event goes
        done_.reset();
    }

private:
    TWinJournal journal_;
    UniqueHandle done_;
};

// The OLE journal control of the older recordings.
constexpr CLSID LegacyJournalClsid = {0x4F725B05, 0x45E9, 0x101D, {0x9A, 0x08, 0xA2, 0x14, 0x62, 0x63, 0x03, 0x5D}};
constexpr DISPID PlayBackFileNameId = 1;

// Creates the control, and with a file sets its file name and plays it; on the main thread.
bool UseLegacyControl(const std::string* file) {
    // COM is initialised on the calling thread for as long as the call runs.
    const ComInitScope com;
    IDispatch* control = nullptr;
    if (FAILED(CoCreateInstance(LegacyJournalClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(&control))) ||
        !control)
        return false;
    // Without a file the call only probes: creating the control counts as success.
    bool played = !file;
    if (file) {
        // The first call measures the wide length, including the terminator. A failed measure
        // still leaves a one-character buffer.
        const int wide = MultiByteToWideChar(CP_ACP, 0, file->c_str(), -1, nullptr, 0);
        std::wstring name(static_cast<size_t>(wide > 0 ? wide : 1), L'\0');
        MultiByteToWideChar(CP_ACP, 0, file->c_str(), -1, name.data(), wide);
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_BSTR;
        value.bstrVal = SysAllocString(name.c_str());
        DISPID named = DISPID_PROPERTYPUT;
        // A property put must name its single argument DISPID_PROPERTYPUT, or IDispatch rejects
        // the call.
        DISPPARAMS put = {&value, &named, 1, 1};
        HRESULT hr = control->Invoke(PlayBackFileNameId, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &put,
                                     nullptr, nullptr, nullptr);
        // VariantClear frees the BSTR made by SysAllocString.
        VariantClear(&value);
        DISPID playId = 0;
        wchar_t methodName[] = L"PlayBack";
        LPOLESTR names[] = {methodName};
        // The file name uses its fixed id, while the PlayBack method's id is looked up by name.
        // Each stage runs only if the one before it succeeded.
        if (SUCCEEDED(hr))
            hr = control->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &playId);
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        if (SUCCEEDED(hr))
            hr = control->Invoke(playId, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr,
                                 nullptr);
        played = SUCCEEDED(hr);
    }
    control->Release();
    return played;
}

class Win32Recordings : public RecordingLink {
public:
    std::unique_ptr<PlaybackLock> TakePlaybackLock(uint32_t ms) override {
        // The named mutex is shared by every process that opens this name, so playbacks in
        // different processes wait for one another. ms bounds that wait.
        UniqueHandle mutex(CreateMutexA(nullptr, FALSE, PlaybackMutexName));
        if (!mutex)
            return nullptr;
        const DWORD rc = WaitForSingleObject(mutex.get(), ms);
        // WAIT_ABANDONED means a holder ended without releasing the mutex; ownership passes here
        // all the same, so it counts as taken. A timeout or a failure gives null.
        if (rc != WAIT_OBJECT_0 && rc != WAIT_ABANDONED)
            return nullptr;
        return std::make_unique<Win32PlaybackLock>(std::move(mutex));
    }
    std::unique_ptr<JournalPlayback> NewJournal() override { return std::make_unique<Win32JournalPlayback>(); }
    bool LegacyControlAvailable() override {
        bool available = false;
        // The control is created on the main thread through Synchronize. available is read after
        // Synchronize returns, so the lambda must have run by then.
        CurrentRunPlatform().Synchronize([&] { available = UseLegacyControl(nullptr); });
        return available;
    }
    LegacyPlayback PlayLegacy(const std::string& file) override {
        bool played = false;
        CurrentRunPlatform().Synchronize([&] { played = UseLegacyControl(&file); });
        // Any failure, from creating the control to the PlayBack call, comes back as NoControl.
        return played ? LegacyPlayback::Played : LegacyPlayback::NoControl;
    }
};

} // namespace

// Each specialization returns one function-local static, created on first use and shared by every
// later caller.
template <> DdeLink& DefaultLink<DdeLink>() {
    static Win32Dde link;
    return link;
}
template <> SoundOutput& DefaultLink<SoundOutput>() {
    static Win32Sound link;
    return link;
}
template <> DialUpLink& DefaultLink<DialUpLink>() {
    static Win32DialUp link;
    return link;
}
template <> ServiceWindowLink& DefaultLink<ServiceWindowLink>() {
    static Win32ServiceWindow link;
    return link;
}
template <> ServiceManager& DefaultLink<ServiceManager>() {
    static Win32ServiceManager link;
    return link;
}
template <> RecordingLink& DefaultLink<RecordingLink>() {
    static Win32Recordings link;
    return link;
}

} // namespace zv
