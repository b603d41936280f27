// Tindrel.dll as COM clients meet it: registration, the type library, IDispatch and vtable
// calls, error information, the messages to the task service and Wine's VBScript host.
#include <gtest/gtest.h>

#include <windows.h>

#include <ocidl.h>
#include <oleauto.h>
#include <olectl.h>

#include <set>
#include <string>
#include <vector>

#include "Tindrel_h.h"
#include "base/fileio.h"
#include "base/handles_win32.h"
#include "taskmodel/zvmessages.h"
#include "testsupport/standinwindow_win32.h"

namespace {

// Holds one COM reference and releases it at scope end. operator& hands out the slot itself, so
// creation and query functions can fill it directly.
template <class T>
struct Ptr {
    T* p = nullptr;
    ~Ptr() {
        if (p)
            p->Release();
    }
    T* operator->() const { return p; }
    T** operator&() { return &p; }
};

// Cuts the running program's path after its last backslash: "C:\work\bin\tests.exe" gives
// "C:\work\bin\". A path without a backslash gives an empty string, because npos + 1 wraps to 0.
std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring out = path;
    return out.substr(0, out.find_last_of(L'\\') + 1);
}

// The library is expected next to the test program, and the registration test compares the
// registered server path to this exact text.
std::wstring LibraryPath() { return ProgramFolder() + L"Tindrel.dll"; }

// Joins the system directory and a program name, so regsvr32.exe and cscript.exe are found without
// relying on PATH.
std::wstring SystemProgram(const wchar_t* name) {
    wchar_t dir[MAX_PATH] = {};
    GetSystemDirectoryW(dir, MAX_PATH);
    return std::wstring(dir) + L"\\" + name;
}

// Runs a program to its end (at most a minute) and returns its exit code; its output goes to *output.
DWORD RunProgram(std::wstring commandLine, std::string* output = nullptr) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    zv::UniqueHandle readEnd, writeEnd;
    CreatePipe(readEnd.put(), writeEnd.put(), &sa, 0);
    SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // STARTF_USESTDHANDLES makes the child use these handles: stdout and stderr share the one
    // pipe, and stdin is the test's own.
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd.get();
    si.hStdError = writeEnd.get();
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line buffer, which is why commandLine is taken by
    // value and passed through data(). The fifth argument TRUE lets the child inherit the pipe's
    // write end.
    const BOOL started =
        CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
    writeEnd.reset(); // the reads below end when the program closes its copy
    // Stays 0xFFFFFFFF when the process could not be started, so callers that expect 0 see a
    // failure.
    DWORD code = 0xFFFFFFFF;
    if (started) {
        std::string text;
        char buf[4096];
        DWORD got = 0;
        // Reads until ReadFile fails (the pipe is broken once every write end is closed) or
        // reports zero bytes.
        while (ReadFile(readEnd.get(), buf, sizeof buf, &got, nullptr) && got)
            text.append(buf, got);
        // The guards close the process and thread handles that CreateProcessW returned.
        const zv::UniqueHandle process(pi.hProcess), thread(pi.hThread);
        // Waits at most 60000 ms. If the program is still running, GetExitCodeProcess reports
        // STILL_ACTIVE instead of an exit code.
        WaitForSingleObject(process.get(), 60000);
        GetExitCodeProcess(process.get(), &code);
        if (output)
            *output = text;
    }
    return code;
}

// /s keeps regsvr32 silent. Success is judged only by its exit code being 0, and Unregister adds
// /u.
bool Register() { return RunProgram(L"\"" + SystemProgram(L"regsvr32.exe") + L"\" /s \"" + LibraryPath() + L"\"") == 0; }
bool Unregister() { return RunProgram(L"\"" + SystemProgram(L"regsvr32.exe") + L"\" /u /s \"" + LibraryPath() + L"\"") == 0; }

bool KeyExists(const std::wstring& key) {
    zv::UniqueRegKey h;
    return RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, h.put()) == ERROR_SUCCESS;
}

// A null name reads the key's default value. RRF_RT_REG_SZ accepts string values only, and size is
// in bytes. A failure yields "<missing>", so a failed comparison still prints something readable.
std::wstring KeyValue(const std::wstring& key, const wchar_t* name = nullptr) {
    wchar_t buf[1024] = {};
    DWORD size = sizeof buf;
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS)
        return L"<missing>";
    return buf;
}

// Returns the names of the key's direct subkeys as a set, so order does not matter; the set is
// empty when the key cannot be opened. len is reset on every pass because RegEnumKeyExW overwrites
// it with the length of the name it returned.
std::set<std::wstring> SubKeys(const std::wstring& key) {
    std::set<std::wstring> out;
    zv::UniqueRegKey h;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, h.put()) != ERROR_SUCCESS)
        return out;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        DWORD len = 256;
        if (RegEnumKeyExW(h.get(), i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        out.insert(name);
    }
    return out;
}

// Braced registry form of the GUID; 64 characters leave room for the 38 characters plus
// terminator.
std::wstring GuidText(const GUID& g) {
    wchar_t buf[64];
    StringFromGUID2(g, buf, 64);
    return buf;
}

// One registered class as the tests expect it: its class id, ProgID and the description stored as
// the default value of both keys.
struct ClassCase {
    const GUID* clsid;
    const wchar_t* progId;
    const wchar_t* description;
};
const ClassCase Classes[] = {
    {&CLSID_Task, L"Tindrel.Task", L"Task Object"},
    {&CLSID_ZVSystem, L"Tindrel.ZVSystem", L"ZVSystem Object"},
    {&CLSID_ZVAction, L"Tindrel.ZVAction", L"ZVAction Object"},
};

// Keeps only the low byte of each UTF-16 unit. That is enough for the ASCII texts compared here,
// and a null BSTR gives "".
std::string Narrow(BSTR text) {
    std::string out;
    for (UINT i = 0; text && i < SysStringLen(text); ++i)
        out += static_cast<char>(text[i]);
    return out;
}

// An object of the class, in process, through its interface.
template <class I>
HRESULT CreateInstance(REFCLSID clsid, Ptr<I>& out) {
    // __uuidof(I) picks the interface to request. &out goes through Ptr::operator&, so the new
    // reference lands in out.p.
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(I), reinterpret_cast<void**>(&out));
}

// The VARIANT owns a new BSTR, and the caller must VariantClear it.
VARIANT Text(const wchar_t* text) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocString(text);
    return v;
}

} // namespace

// Registers the library, checks that each class has exactly the keys and values the server writes,
// unregisters and checks that the class, ProgID and type library keys are gone, then registers
// again.
TEST(TindrelRegistration, RegsvrWritesAndRemovesExactlyTheClassKeys) {
    const zv::ComInitScope com;
    ASSERT_TRUE(Register());
    for (const ClassCase& c : Classes) {
        const std::wstring key = L"CLSID\\" + GuidText(*c.clsid);
        EXPECT_EQ(KeyValue(key), c.description);
        // Exactly two subkeys: nothing beyond InprocServer32 and ProgID may be written under the
        // class key.
        EXPECT_EQ(SubKeys(key), (std::set<std::wstring>{L"InprocServer32", L"ProgID"}));
        EXPECT_EQ(KeyValue(key + L"\\InprocServer32"), LibraryPath());
        EXPECT_EQ(KeyValue(key + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
        EXPECT_EQ(KeyValue(key + L"\\ProgID"), c.progId);
        EXPECT_EQ(KeyValue(c.progId), c.description);
        EXPECT_EQ(SubKeys(c.progId), (std::set<std::wstring>{L"CLSID"}));
        EXPECT_EQ(KeyValue(std::wstring(c.progId) + L"\\CLSID"), GuidText(*c.clsid));
    }
    // RegisterTypeLib in DllRegisterServer is what creates the TypeLib version key.
    EXPECT_TRUE(KeyExists(L"TypeLib\\" + GuidText(LIBID_Tindrel) + L"\\1.0"));

    ASSERT_TRUE(Unregister());
    for (const ClassCase& c : Classes) {
        EXPECT_FALSE(KeyExists(L"CLSID\\" + GuidText(*c.clsid)));
        EXPECT_FALSE(KeyExists(c.progId));
    }
    EXPECT_FALSE(KeyExists(L"TypeLib\\" + GuidText(LIBID_Tindrel) + L"\\1.0"));
    // Registers again so that the tests after this one still find the classes.
    ASSERT_TRUE(Register());
}

// One expected type-library function: its name, member id and invoke kind.
struct MemberCase {
    const wchar_t* name;
    MEMBERID id;
    INVOKEKIND kind;
};

// The members in vtable order, a property's get before its put.
std::vector<MemberCase> Expand(std::initializer_list<std::tuple<const wchar_t*, MEMBERID, char>> members) {
    std::vector<MemberCase> out;
    for (auto [name, id, kind] : members) {
        if (kind == 'm') {
            out.push_back({name, id, INVOKE_FUNC});
        } else {
            out.push_back({name, id, INVOKE_PROPERTYGET});
            if (kind == 'p')
                out.push_back({name, id, INVOKE_PROPERTYPUT});
        }
    }
    return out;
}

TEST(TindrelTypeLibrary, InterfacesHaveTheirGuidsDispatchIdsAndVtableSlots) {
    const zv::ComInitScope com;
    Ptr<ITypeLib> lib;
    // Loads the type library straight from the DLL with REGKIND_NONE, so this test does not depend
    // on registration.
    ASSERT_EQ(LoadTypeLibEx(LibraryPath().c_str(), REGKIND_NONE, &lib), S_OK);
    TLIBATTR* la = nullptr;
    ASSERT_EQ(lib->GetLibAttr(&la), S_OK);
    EXPECT_EQ(la->guid, LIBID_Tindrel);
    EXPECT_EQ(la->lcid, 1033u);
    EXPECT_EQ(la->wMajorVerNum, 1);
    EXPECT_EQ(la->wMinorVerNum, 0);
    // The expected syskind follows the test build's pointer size, which is also the DLL's.
    EXPECT_EQ(la->syskind, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
    lib->ReleaseTLibAttr(la);
    zv::UniqueBstr name, doc;
    ASSERT_EQ(lib->GetDocumentation(-1, name.put(), doc.put(), nullptr, nullptr), S_OK);
    EXPECT_EQ(Narrow(name.get()), "Tindrel");
    EXPECT_EQ(Narrow(doc.get()), "Tindrel Library");
    // Three type infos per class (interface, events interface, coclass), in the order listed
    // below.
    ASSERT_EQ(lib->GetTypeInfoCount(), 9u);
    const char* const order[] = {"ITask", "ITaskEvents", "Task", "IZVSystem", "IZVSystemEvents", "ZVSystem",
                                 "IZVAction", "IZVActionEvents", "ZVAction"};
    for (UINT i = 0; i < 9; ++i) {
        ASSERT_EQ(lib->GetDocumentation(static_cast<INT>(i), name.put(), nullptr, nullptr, nullptr), S_OK);
        EXPECT_EQ(Narrow(name.get()), order[i]);
        // Every type information, the events interfaces too, carries version 1.0.
        Ptr<ITypeInfo> info;
        ASSERT_EQ(lib->GetTypeInfo(i, &info), S_OK);
        TYPEATTR* ta = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&ta), S_OK);
        EXPECT_EQ(ta->wMajorVerNum, 1) << order[i];
        EXPECT_EQ(ta->wMinorVerNum, 0) << order[i];
        info->ReleaseTypeAttr(ta);
    }

    // Vtable order, which differs from id order: ClearSteps (30) and LoadFromFile (31) come before
    // SaveToFile (28) and FrequencyString (29). Expanded, the list has 46 functions: 13 'p'
    // entries give 26, 2 'g' entries give 2, and 18 methods give 18.
    const auto task = Expand({{L"TaskName", 1, 'p'},      {L"LaunchDate", 2, 'p'},       {L"LaunchTime", 3, 'p'},
                              {L"Frequency", 4, 'p'},     {L"Interval", 5, 'p'},         {L"IntervalType", 6, 'p'},
                              {L"RunLate", 7, 'p'},       {L"ScheduleLate", 8, 'p'},     {L"Active", 9, 'p'},
                              {L"TaskTriggers", 10, 'p'}, {L"Hotkey", 11, 'p'},          {L"WindowName", 12, 'p'},
                              {L"TaskData", 13, 'p'},     {L"StepCount", 14, 'g'},       {L"GetTaskStep", 15, 'm'},
                              {L"GetStepCommand", 16, 'm'}, {L"GetStepParamCount", 17, 'm'}, {L"SetTaskStep", 18, 'm'},
                              {L"GetStepParameter", 19, 'm'}, {L"AppendTaskStep", 20, 'm'}, {L"InsertTaskStep", 21, 'm'},
                              {L"DeleteTaskStep", 22, 'm'}, {L"GetStepStatus", 23, 'm'},  {L"SetStepStatus", 24, 'm'},
                              {L"Details", 25, 'p'},      {L"FreqString", 26, 'g'},      {L"Events", 27, 'p'},
                              {L"ClearSteps", 30, 'm'},   {L"LoadFromFile", 31, 'm'},    {L"SaveToFile", 28, 'm'},
                              {L"FrequencyString", 29, 'g'}});
    // Ids are out of order here too; TaskCount, id 1 with get and put, sits near the end.
    // Expanded, the list has 15 functions.
    const auto system = Expand({{L"TaskList", 2, 'g'},      {L"RASDisconnect", 4, 'm'},    {L"FindWindowByTitle", 5, 'm'},
                                {L"FindWindowByClass", 6, 'm'}, {L"RASConnect", 9, 'm'},   {L"LastRASErrorCode", 3, 'g'},
                                {L"LastRASErrorText", 7, 'g'}, {L"FindWindowContaining", 8, 'm'}, {L"RunTask", 10, 'm'},
                                {L"WindowsDir", 11, 'g'},   {L"SystemDir", 12, 'g'},       {L"TaskCount", 1, 'p'},
                                {L"RASDisconnectEx", 13, 'm'}, {L"RASHandle", 14, 'g'}});
    // Every IZVAction member is a method, with dispatch id equal to its position plus one:
    // PlayRecording is 1 and FindText, the 37th, is 37.
    const wchar_t* const actionNames[] = {
        L"PlayRecording", L"Focus",     L"DDE",         L"Start",         L"OSCommand",  L"SendKeys",  L"PlaySound",
        L"RunScript",     L"OpenFile",  L"PrintFile",   L"MoveFile",      L"RenameFile", L"CopyFile",  L"FTPUpload",
        L"FTPDownload",   L"FTPLogin",  L"FTPLogout",   L"FTPUploadEx",   L"FTPDownloadEx", L"FTPDelete", L"FTPRemDir",
        L"FTPMakeDir",    L"DeleteFile", L"MakeDir",    L"RemDir",        L"FTPChDir",   L"ChDir",     L"FTPRename",
        L"SendMail",      L"FocusEx",   L"Minimize",    L"Maximize",      L"Restore",    L"CloseWind", L"Hide",
        L"Unhide",        L"FindText"};
    std::vector<MemberCase> action;
    for (size_t i = 0; i < std::size(actionNames); ++i)
        action.push_back({actionNames[i], static_cast<MEMBERID>(i + 1), INVOKE_FUNC});

    struct InterfaceCase {
        const GUID* iid;
        const std::vector<MemberCase>* members;
    };
    for (const InterfaceCase& ic : {InterfaceCase{&__uuidof(ITask), &task}, InterfaceCase{&__uuidof(IZVSystem), &system},
                                    InterfaceCase{&__uuidof(IZVAction), &action}}) {
        Ptr<ITypeInfo> info;
        ASSERT_EQ(lib->GetTypeInfoOfGuid(*ic.iid, &info), S_OK);
        TYPEATTR* ta = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&ta), S_OK);
        EXPECT_EQ(ta->typekind, TKIND_INTERFACE);
        EXPECT_EQ(ta->cFuncs, ic.members->size());
        // The interfaces are oleautomation-compatible and dispatchable but not dual. IDispatch
        // calls go through each object's own Invoke, not through a dual vtable.
        EXPECT_TRUE(ta->wTypeFlags & TYPEFLAG_FOLEAUTOMATION);
        EXPECT_TRUE(ta->wTypeFlags & TYPEFLAG_FDISPATCHABLE);
        EXPECT_FALSE(ta->wTypeFlags & TYPEFLAG_FDUAL);
        // Seven slots come from IUnknown (3) and IDispatch (4), then one per function. ITask's 46
        // functions give 53 slots, which is 424 bytes with 8-byte pointers.
        EXPECT_EQ(ta->cbSizeVft, (7 + ic.members->size()) * sizeof(void*));
        info->ReleaseTypeAttr(ta);
        for (UINT i = 0; i < ic.members->size(); ++i) {
            const MemberCase& m = (*ic.members)[i];
            FUNCDESC* fd = nullptr;
            ASSERT_EQ(info->GetFuncDesc(i, &fd), S_OK);
            zv::UniqueBstr owned;
            // A property's get and put share a memid, so both look up the same name.
            info->GetDocumentation(fd->memid, owned.put(), nullptr, nullptr, nullptr);
            const BSTR fname = owned.get();
            EXPECT_EQ(std::wstring(fname ? fname : L""), m.name);
            EXPECT_EQ(fd->memid, m.id) << Narrow(fname);
            EXPECT_EQ(fd->invkind, m.kind) << Narrow(fname);
            // Function i must sit in slot 7 + i, so the order of each list above is the vtable
            // order. ITask's first function is at offset 56 with 8-byte pointers.
            EXPECT_EQ(fd->oVft, static_cast<SHORT>((7 + i) * sizeof(void*))) << Narrow(fname);
            EXPECT_EQ(fd->callconv, CC_STDCALL);
            info->ReleaseFuncDesc(fd);
        }
    }
}

TEST(TindrelObjects, VtableAndDispatchReachTheSameMembersAndFailuresCarryErrorInfo) {
    const zv::ComInitScope com;
    ASSERT_TRUE(Register());
    CLSID clsid{};
    // Going through the ProgID checks the registry entries as well as the object.
    ASSERT_EQ(CLSIDFromProgID(L"Tindrel.Task", &clsid), S_OK);
    Ptr<ITask> task;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(ITask), reinterpret_cast<void**>(&task)), S_OK);
    VARIANT name = Text(L"Vtable");
    // Sets the name through the vtable and then reads it back by name through IDispatch, so both
    // paths must reach the same stored field.
    ASSERT_EQ(task->put_TaskName(name), S_OK);
    VariantClear(&name);

    DISPID id = 0;
    LPOLESTR member = const_cast<LPOLESTR>(L"TaskName");
    ASSERT_EQ(task->GetIDsOfNames(IID_NULL, &member, 1, 1033, &id), S_OK);
    EXPECT_EQ(id, 1);
    DISPPARAMS none{};
    VARIANT result;
    VariantInit(&result);
    // A property get takes no arguments, and the result comes back as a BSTR.
    ASSERT_EQ(task->Invoke(id, IID_NULL, 1033, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(Narrow(V_BSTR(&result)), "Vtable");
    VariantClear(&result);

    // SaveToFile sits before FrequencyString in the vtable with a higher dispatch id.
    member = const_cast<LPOLESTR>(L"SaveToFile");
    ASSERT_EQ(task->GetIDsOfNames(IID_NULL, &member, 1, 1033, &id), S_OK);
    // 0x1c is 28, SaveToFile's id in the type library's list, while its vtable index is 44. Name
    // lookup must follow the memids, not positions.
    EXPECT_EQ(id, 0x1c);

    VARIANT step;
    // The new task has no steps, so index 5 is out of range. The server's Guard turns the
    // exception into E_UNEXPECTED and sets error information for this thread.
    ASSERT_EQ(task->GetTaskStep(5, &step), E_UNEXPECTED);
    Ptr<IErrorInfo> error;
    // GetErrorInfo takes the thread's error object and clears it, so each failure can be read only
    // once.
    ASSERT_EQ(GetErrorInfo(0, &error), S_OK);
    zv::UniqueBstr text, source;
    error->GetDescription(text.put());
    error->GetSource(source.put());
    EXPECT_EQ(Narrow(text.get()), "List index out of bounds (5)");
    // The source is the ProgID that the object passed to its base.
    EXPECT_EQ(Narrow(source.get()), "Tindrel.Task");

    Ptr<ISupportErrorInfo> support;
    ASSERT_EQ(task->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(__uuidof(ITask)), S_OK);

    // By name through IDispatch, the failure arrives as an exception with its text.
    member = const_cast<LPOLESTR>(L"GetTaskStep");
    ASSERT_EQ(task->GetIDsOfNames(IID_NULL, &member, 1, 1033, &id), S_OK);
    VARIANT arg;
    VariantInit(&arg);
    V_VT(&arg) = VT_I4;
    V_I4(&arg) = 7;
    DISPPARAMS params{&arg, nullptr, 1, 0};
    EXCEPINFO excep{};
    EXPECT_EQ(task->Invoke(id, IID_NULL, 1033, DISPATCH_METHOD, &params, &result, &excep, nullptr), DISP_E_EXCEPTION);
    // The guards take over the three BSTRs in EXCEPINFO so they are freed.
    const zv::UniqueBstr description(excep.bstrDescription), excepSource(excep.bstrSource),
        helpFile(excep.bstrHelpFile);
    EXPECT_EQ(Narrow(description.get()), "List index out of bounds (7)");

    Ptr<IConnectionPointContainer> container;
    ASSERT_EQ(task->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    Ptr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(__uuidof(ITaskEvents), &point), S_OK);
    Ptr<IEnumConnectionPoints> points;
    ASSERT_EQ(container->EnumConnectionPoints(&points), S_OK);
    Ptr<IConnectionPoint> listed;
    ULONG fetched = 0;
    // The enumerator yields exactly one point. A second Next must return S_FALSE with nothing
    // fetched.
    ASSERT_EQ(points->Next(1, &listed, &fetched), S_OK);
    IID listedIid{};
    listed->GetConnectionInterface(&listedIid);
    EXPECT_EQ(listedIid, __uuidof(ITaskEvents));
    IConnectionPoint* rest = nullptr;
    EXPECT_EQ(points->Next(1, &rest, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    // A sink is kept (one at a time) and dropped again; nothing ever calls it.
    DWORD cookie = 0;
    // The task serves as its own sink. It has no ITaskEvents, so Advise falls back to IDispatch,
    // which the task has. A second Advise is refused while the first is held.
    EXPECT_EQ(point->Advise(task.p, &cookie), S_OK);
    DWORD second = 0;
    EXPECT_EQ(point->Advise(task.p, &second), CONNECT_E_ADVISELIMIT);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    Ptr<IConnectionPoint> other;
    // Only the events interface has a connection point; the object's own interface does not.
    EXPECT_EQ(container->FindConnectionPoint(__uuidof(ITask), &other), CONNECT_E_NOCONNECTION);

    // Loads the DLL directly to call DllGetClassObject with ids that COM itself would not pass.
    const zv::UniqueModule dll(LoadLibraryW(LibraryPath().c_str()));
    ASSERT_TRUE(dll);
    using GetClassObject = HRESULT(__stdcall*)(REFCLSID, REFIID, void**);
    auto get = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(dll.get(), "DllGetClassObject")));
    ASSERT_TRUE(get);
    // The pointer starts non-null, so the next check proves the export clears it on failure.
    void* factory = reinterpret_cast<void*>(1);
    EXPECT_EQ(get(__uuidof(ITask), IID_IClassFactory, &factory), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(factory, nullptr);
    // The right class with an interface its factory lacks: the factories answer only IUnknown and
    // IClassFactory.
    EXPECT_EQ(get(CLSID_Task, __uuidof(ITask), &factory), E_NOINTERFACE);
}

namespace {

// A window that stands in for the task service's main window and collects the texts posted to it.
class FakeService {
public:
    // The window's class and caption are the ones FindServiceWindow looks up, so posts from the
    // server land in this thread's queue.
    FakeService() : window_(zv::testing::StandInWindow(zv::ServiceWindowClass, zv::ServiceWindowCaption)) {}
    // The texts of the messages of that number waiting in the queue; the atoms are deleted.
    std::vector<std::string> Take(UINT message) {
        std::vector<std::string> out;
        MSG msg;
        // Removes only this window's messages of this number; PeekMessage returns them in posting
        // order.
        while (PeekMessageA(&msg, window_.get(), message, message, PM_REMOVE)) {
            // wParam carries the atom. The server gave it up after posting, so the guard here
            // deletes it.
            const zv::UniqueGlobalAtom atom(static_cast<ATOM>(msg.wParam));
            char buf[256] = {};
            GlobalGetAtomNameA(atom.get(), buf, sizeof buf);
            // PostAtomText sends the text length plus one, the terminator included, as lParam.
            EXPECT_EQ(static_cast<size_t>(msg.lParam), strlen(buf) + 1);
            out.push_back(buf);
        }
        return out;
    }

private:
    zv::UniqueWindow window_;
};

} // namespace

TEST(TindrelObjects, ActionsAndRunTaskPostTheirTextsToTheService) {
    const zv::ComInitScope com;
    ASSERT_TRUE(Register());
    Ptr<IZVAction> action;
    ASSERT_EQ(CreateInstance(CLSID_ZVAction, action), S_OK);
    Ptr<IZVSystem> system;
    ASSERT_EQ(CreateInstance(CLSID_ZVSystem, system), S_OK);
    VARIANT a = Text(L"C:\\a.txt"), b = Text(L"D:\\b.txt"), one = Text(L"1"), zero = Text(L"0");
    // Without the service a call does nothing and succeeds.
    EXPECT_EQ(action->CopyFile(a, b), S_OK);

    FakeService service;
    EXPECT_EQ(action->CopyFile(a, b), S_OK);
    VARIANT number;
    VariantInit(&number);
    V_VT(&number) = VT_I4;
    V_I4(&number) = 1;
    // The same 1 passed as a number instead of a text is refused, and nothing is posted for it.
    // Take below shows only the two accepted calls.
    EXPECT_EQ(action->FocusEx(a, number, zero), E_UNEXPECTED);
    EXPECT_EQ(action->FocusEx(a, one, zero), S_OK);
    // 250 characters are already more than the 243 that a step line may have, so Focus is refused
    // and posts nothing.
    std::wstring longTitle(250, L'x');
    VARIANT big = Text(longTitle.c_str());
    EXPECT_EQ(action->Focus(big), E_UNEXPECTED);
    EXPECT_EQ(service.Take(zv::ZVM_PLAYSTEPS), (std::vector<std::string>{"PLAYSTEPS: COPY: \"C:\\a.txt\",\"D:\\b.txt\"\r",
                                                                         "PLAYSTEPS: FOCUS: \"C:\\a.txt\",1,0,0\r"}));

    VARIANT taskName = Text(L"Nightly backup");
    // RunTask posts the bare name under its own message number, with no prefix or line end.
    EXPECT_EQ(system->RunTask(taskName), S_OK);
    EXPECT_EQ(service.Take(zv::ZVM_RUNTASK), (std::vector<std::string>{"Nightly backup"}));

    LONG value = 0;
    // TaskCount only stores the number it is given and hands it back.
    EXPECT_EQ(system->put_TaskCount(12), S_OK);
    EXPECT_EQ(system->get_TaskCount(&value), S_OK);
    EXPECT_EQ(value, 12);
    // RASDisconnect always yields -1 and leaves a notice in LastRASErrorText.
    EXPECT_EQ(system->RASDisconnect(&value), S_OK);
    EXPECT_EQ(value, -1);
    VARIANT notice;
    EXPECT_EQ(system->get_LastRASErrorText(&notice), S_OK);
    EXPECT_EQ(Narrow(V_BSTR(&notice)), "RASDisconnect() is obsolete and no longer functional, please use the new "
                                       "function RASDisconnectEx(Zentrova.RASHandle)");
    VariantClear(&notice);
    VARIANT empty = Text(L"");
    // Empty patterns match every window with id 0 under the desktop, so the count just has to be
    // positive.
    EXPECT_EQ(system->FindWindowContaining(empty, empty, &value), S_OK);
    EXPECT_GT(value, 0);
    VARIANT caption = Text(L"zentrova task");
    LONG found = 0;
    // Both texts are upper-cased before comparing, so case does not matter. Exactly one window on
    // the desktop is expected to contain this caption.
    EXPECT_EQ(system->FindWindowContaining(caption, empty, &found), S_OK);
    EXPECT_EQ(found, 1);
    for (VARIANT* v : {&a, &b, &one, &zero, &big, &taskName, &empty, &caption})
        VariantClear(v);
}

// Tasks, their steps and the task service's messages keep their texts in the system's code page:
// a text with a character it has no place for is refused with a reason, and what was there stays.
// Window titles are looked up with every character.
TEST(TindrelObjects, TextsBeyondTheCodePageAreRefusedAndWindowsAreFoundByEveryCharacter) {
    const zv::ComInitScope com;
    ASSERT_TRUE(Register());
    Ptr<ITask> task;
    ASSERT_EQ(CreateInstance(CLSID_Task, task), S_OK);
    Ptr<IZVAction> action;
    ASSERT_EQ(CreateInstance(CLSID_ZVAction, action), S_OK);
    Ptr<IZVSystem> system;
    ASSERT_EQ(CreateInstance(CLSID_ZVSystem, system), S_OK);
    const wchar_t* const held = L"Gr\u00FC\u00DFe";               // every character in the code page
    const wchar_t* const beyond = L"Gr\u00FC\u00DFe \u65E5\u672C"; // two that it has not
    // Reads and clears the thread's error description. It yields "" when no error information is
    // set.
    auto refusal = [] {
        Ptr<IErrorInfo> error;
        zv::UniqueBstr text;
        if (GetErrorInfo(0, &error) == S_OK)
            error->GetDescription(text.put());
        return Narrow(text.get());
    };
    // The expected text must name the same code page number the server puts in its message.
    const std::string reason = "The text has characters that the system's code page (" + std::to_string(GetACP()) +
                                ") cannot hold; tasks and their steps keep their texts in that code page";

    VARIANT name = Text(held), wide = Text(beyond);
    ASSERT_EQ(task->put_TaskName(name), S_OK);
    // The refused name must leave the earlier one in place, as the get below checks.
    EXPECT_EQ(task->put_TaskName(wide), E_UNEXPECTED);
    EXPECT_EQ(refusal(), reason);
    VARIANT now;
    ASSERT_EQ(task->get_TaskName(&now), S_OK);
    EXPECT_EQ(std::wstring(V_BSTR(&now)), held);
    VariantClear(&now);
    VARIANT step = Text(L"MAKEDIR: \"C:\\\u65E5\u672C\"");
    // A refused step is not added, so the count stays 0.
    EXPECT_EQ(task->AppendTaskStep(step), E_UNEXPECTED);
    EXPECT_EQ(refusal(), reason);
    LONG steps = -1;
    EXPECT_EQ(task->get_StepCount(&steps), S_OK);
    EXPECT_EQ(steps, 0);

    FakeService service;
    VARIANT folder = Text(L"C:\\\u65E5\u672C"), heldFolder = Text(L"C:\\Gr\u00FC\u00DFe");
    // The unrepresentable folder is refused before anything is posted; only the representable
    // folder reaches the service.
    EXPECT_EQ(action->MakeDir(folder), E_UNEXPECTED);
    EXPECT_EQ(refusal(), reason);
    EXPECT_EQ(action->MakeDir(heldFolder), S_OK);
    // RunTask refuses the wide name before posting, so no ZVM_RUNTASK message arrives.
    EXPECT_EQ(system->RunTask(wide), E_UNEXPECTED);
    // The expected bytes are in the code page, not UTF-8. The e is written as \x65 because a plain
    // e is a hex digit and would run into the \xDF escape.
    EXPECT_EQ(service.Take(zv::ZVM_PLAYSTEPS), (std::vector<std::string>{"PLAYSTEPS: MAKEDIR: \"C:\\Gr\xFC\xDF\x65\"\r"}));
    EXPECT_TRUE(service.Take(zv::ZVM_RUNTASK).empty());

    // A real window whose title has characters outside the code page. FindWindowByTitle takes wide
    // text, so it must still find it.
    const zv::UniqueWindow window(CreateWindowExW(0, L"STATIC", beyond, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                                  GetModuleHandleW(nullptr), nullptr));
    ASSERT_NE(window.get(), nullptr);
    LONG found = 0;
    EXPECT_EQ(system->FindWindowByTitle(wide, &found), S_OK);
    // Compared after truncation to LONG, the same way the server's HandleValue returns handles.
    EXPECT_EQ(found, static_cast<LONG>(reinterpret_cast<INT_PTR>(window.get())));
    VARIANT part = Text(L"\u65E5\u672C"), empty = Text(L"");
    // With the two characters alone as the pattern, the STATIC window created above should be the
    // only match.
    EXPECT_EQ(system->FindWindowContaining(part, empty, &found), S_OK);
    EXPECT_EQ(found, 1);
    for (VARIANT* v : {&name, &wide, &step, &folder, &heldFolder, &part, &empty})
        VariantClear(v);
}

// Runs a VBScript file under cscript that drives all three classes by name through IDispatch. It
// then checks the echoed output and the file that SaveToFile wrote.
TEST(TindrelScripting, VbscriptBuildsAndSavesATaskThroughTheMembers) {
    const zv::ComInitScope com;
    ASSERT_TRUE(Register());
    const std::string work = ZV_TEST_WORK_DIR;
    const std::string saved = work + "\\scripted.txt";
    const std::string script = work + "\\build.vbs";
    // Deletes any earlier output, so the read below proves this run wrote the file.
    ASSERT_TRUE(zv::DeleteFileIfExists(saved));
    // Doubled quotes inside a VBScript string stand for one quote, so the first step is COPY:
    // "a.txt","b.txt". On Error Resume Next lets the script go on after DeleteTaskStep 9 fails and
    // echo Err.Description, which carries the server's message.
    const std::string vbs = "Set t = CreateObject(\"Tindrel.Task\")\r\n"
                            "t.TaskName = \"Scripted\"\r\n"
                            "t.LaunchDate = \"6/9/2026\"\r\n"
                            "t.LaunchTime = \"3:05:07 PM\"\r\n"
                            "t.Frequency = 1\r\n"
                            "t.Interval = 2\r\n"
                            "t.IntervalType = 2\r\n"
                            "t.RunLate = 2\r\n"
                            "t.AppendTaskStep \"COPY: \"\"a.txt\"\",\"\"b.txt\"\"\"\r\n"
                            "t.AppendTaskStep \"REM: x\"\r\n"
                            "t.SetStepStatus 1, 0\r\n"
                            "t.Details = \"first\" & vbCrLf & \"second\"\r\n"
                            "t.SaveToFile \"" + saved + "\"\r\n"
                            "WScript.Echo t.FreqString & \"|\" & t.GetStepParameter(0, 1) & \"|\" & t.StepCount\r\n"
                            "Set s = CreateObject(\"Tindrel.ZVSystem\")\r\n"
                            "s.TaskCount = 5\r\n"
                            "WScript.Echo s.TaskCount\r\n"
                            "Set a = CreateObject(\"Tindrel.ZVAction\")\r\n"
                            "a.CopyFile \"a\", \"b\"\r\n"
                            "On Error Resume Next\r\n"
                            "t.DeleteTaskStep 9\r\n"
                            "WScript.Echo Err.Description\r\n";
    ASSERT_TRUE(zv::WriteFileReplacing(script, vbs));
    std::string output;
    // Widens by copying each char, which holds only for ASCII paths.
    const std::wstring wscript(script.begin(), script.end());
    // //nologo suppresses the host's banner. The output is printed if the exit code is not 0.
    EXPECT_EQ(RunProgram(L"\"" + SystemProgram(L"cscript.exe") + L"\" //nologo \"" + wscript + L"\"", &output), 0u) << output;
    // The first echo reads frequency text, parameter 1 of step 0, and the step count.
    EXPECT_NE(output.find("Every 2 days|b.txt|2"), std::string::npos) << output;
    EXPECT_NE(output.find("5"), std::string::npos) << output;
    EXPECT_NE(output.find("List index out of bounds (9)"), std::string::npos) << output;
    auto text = zv::ReadFileBytes(saved);
    ASSERT_TRUE(text);
    // The time was set as "3:05:07 PM" but is saved as 3:5:7 PM. Both step lines and the two lines
    // of Details appear in the order set.
    EXPECT_EQ(*text, "Scripted\r\n6/9/2026 3:5:7 PM\r\n1\r\n2\r\n2\r\n0\r\n0\r\n4\r\n0\r\n0\r\n"
                     "2\r\nCOPY: \"a.txt\",\"b.txt\"\r\nREM: x\r\n1\r\n1\r\n0\r\n2\r\nfirst\r\nsecond\r\n0\r\n\r\n\r\n");
}
