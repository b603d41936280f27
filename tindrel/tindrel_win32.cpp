// Tindrel.dll: the in-process COM server of the Task, ZVSystem and ZVAction automation
// objects. IDispatch runs through the embedded type library; every member failure sets
// error information for the calling thread.
#include <windows.h>

#include <ocidl.h>
#include <olectl.h>
#include <ras.h>
#include <raserror.h>

#include <atomic>
#include <initializer_list>
#include <string>
#include <vector>

// The interface identifiers are taken with __uuidof: the platform's uuid library has an
// IID_ITask of its own (the task scheduler's).
#include "Tindrel_h.h"
#include "base/handles_win32.h"
#include "base/widetext_win32.h"
#include "base/win32error_win32.h"
#include "taskmodel/zvmessages.h"
#include "tindrel/actionlines.h"
#include "tindrel/taskobject.h"

namespace zv::tindrel {
namespace {

// Set in DllMain. It gives the module path that type information loading and registration need.
HMODULE g_module = nullptr;
// Counts live objects, held factory references and LockServer locks. DllCanUnloadNow allows
// unloading only at 0.
std::atomic<long> g_objectsAndLocks{0};

// A by-reference variant as the value it points to.
const VARIANT& Deref(const VARIANT& value) {
    const VARIANT* v = &value;
    while (V_VT(v) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(v))
        v = V_VARIANTREF(v);
    return *v;
}

// True for a BSTR held directly or by reference once the variant chain is followed. Numbers that
// merely convert to text count as not text.
bool IsText(const VARIANT& value) {
    const VARIANT& v = Deref(value);
    return V_VT(&v) == VT_BSTR || V_VT(&v) == (VT_BYREF | VT_BSTR);
}

// A text with a character that the code page of tasks and step lines has no place for.
class CodePageError : public TindrelError {
public:
    using TindrelError::TindrelError;
};

// The variant's text after the platform's conversion; throws when it cannot be converted.
std::wstring VariantWide(const VARIANT& value) {
    VARIANT converted;
    VariantInit(&converted);
    const HRESULT hr = VariantChangeType(&converted, const_cast<VARIANT*>(&Deref(value)), 0, VT_BSTR);
    if (FAILED(hr))
        throw TindrelError("Invalid variant type conversion");
    std::wstring out(V_BSTR(&converted), SysStringLen(V_BSTR(&converted)));
    VariantClear(&converted);
    return out;
}

// The same in the code page that tasks, step lines and the task service's messages keep their
// texts in. A character it has no place for is refused, never turned into "?": the task or the
// step would lose it without a word.
std::string VariantText(const VARIANT& value) {
    // AnsiFromWideExactly yields nothing when any character has no place in the code page, and
    // that is the refusal the tests check.
    auto text = AnsiFromWideExactly(VariantWide(value));
    if (!text)
        throw CodePageError("The text has characters that the system's code page (" + IntToStr(GetACP()) +
                            ") cannot hold; tasks and their steps keep their texts in that code page");
    return *text;
}

// VariantInit overwrites out without clearing it, so out must be an empty out-parameter. The text
// is widened from the code page.
void SetText(VARIANT* out, const std::string& text) {
    VariantInit(out);
    const std::wstring wide = WideFromAnsi(text);
    V_VT(out) = VT_BSTR;
    V_BSTR(out) = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// Null when no window with the service's class and caption exists, which is how callers tell the
// service is not running.
HWND FindServiceWindow() { return FindWindowA(ServiceWindowClass, ServiceWindowCaption); }

// Hands a text to the task service as a global atom in the given message.
void PostAtomText(UINT message, const std::string& text) {
    // The length is checked before the window is looked for, so an overlong text fails even when
    // the service is absent.
    if (text.size() > MaxAtomText)
        throw TindrelError("The text is too long for the task service (at most 255 characters)");
    const HWND service = FindServiceWindow();
    if (!service)
        return;
    UniqueGlobalAtom atom(GlobalAddAtomA(text.c_str()));
    if (!atom)
        throw TindrelError(Win32Failure("GlobalAddAtom"));
    // The atom is released only after a successful post; if posting fails, the guard deletes it.
    // lParam is the length including the terminator.
    if (PostMessageA(service, message, atom.get(), static_cast<LPARAM>(text.size() + 1)))
        (void)atom.release(); // the service deletes it
}

// The single connection point of an object's events interface; the sink is kept and never called.
class TConnectionPoint final : public IConnectionPoint {
public:
    TConnectionPoint(IConnectionPointContainer* owner, REFIID events) : owner_(owner), events_(events) {}
    ~TConnectionPoint() { Drop(); }

    HRESULT __stdcall QueryInterface(REFIID riid, void** out) override {
        if (!out)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
            *out = static_cast<IConnectionPoint*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG __stdcall AddRef() override { return owner_->AddRef(); }
    ULONG __stdcall Release() override { return owner_->Release(); }
    HRESULT __stdcall GetConnectionInterface(IID* iid) override {
        if (!iid)
            return E_POINTER;
        *iid = events_;
        return S_OK;
    }
    HRESULT __stdcall GetConnectionPointContainer(IConnectionPointContainer** out) override {
        if (!out)
            return E_POINTER;
        *out = owner_;
        owner_->AddRef();
        return S_OK;
    }
    // The cookie is zeroed first, so every failure leaves 0. The sink must give either the events
    // interface or IDispatch, and the reference from that query is the only one kept.
    HRESULT __stdcall Advise(IUnknown* sink, DWORD* cookie) override {
        if (!sink || !cookie)
            return E_POINTER;
        *cookie = 0;
        if (sink_)
            return CONNECT_E_ADVISELIMIT;
        IUnknown* held = nullptr;
        if (FAILED(sink->QueryInterface(events_, reinterpret_cast<void**>(&held))) &&
            FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&held))))
            return CONNECT_E_CANNOTCONNECT;
        sink_ = held;
        *cookie = 1;
        return S_OK;
    }
    // Only cookie 1, and only while a sink is held, counts as a connection.
    HRESULT __stdcall Unadvise(DWORD cookie) override {
        if (cookie != 1 || !sink_)
            return CONNECT_E_NOCONNECTION;
        Drop();
        return S_OK;
    }
    HRESULT __stdcall EnumConnections(IEnumConnections** out) override {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }

private:
    // The field is cleared before Release, so a call made back into this point while the sink is
    // being released finds no sink.
    void Drop() {
        if (sink_) {
            IUnknown* sink = sink_;
            sink_ = nullptr;
            sink->Release();
        }
    }
    IConnectionPointContainer* owner_;
    IID events_;
    IUnknown* sink_ = nullptr;
};

// Enumerates an object's one connection point.
class TConnectionPointsEnum final : public IEnumConnectionPoints {
public:
    TConnectionPointsEnum(IConnectionPoint* point, ULONG at) : point_(point), at_(at) { point_->AddRef(); }
    ~TConnectionPointsEnum() { point_->Release(); }

    HRESULT __stdcall QueryInterface(REFIID riid, void** out) override {
        if (!out)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IEnumConnectionPoints) {
            *out = static_cast<IEnumConnectionPoints*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG __stdcall AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG __stdcall Release() override {
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }
    HRESULT __stdcall Next(ULONG count, IConnectionPoint** out, ULONG* fetched) override {
        // fetched may be null only when count is at most 1.
        if (!out || (count > 1 && !fetched))
            return E_POINTER;
        ULONG got = 0;
        if (count > 0 && at_ == 0) {
            out[0] = point_;
            point_->AddRef();
            got = 1;
            at_ = 1;
        }
        if (fetched)
            *fetched = got;
        // Count 1 from position 0 fetches the point and returns S_OK. Count 1 from position 1
        // returns S_FALSE with 0 fetched, and count 2 from position 0 fetches 1 and returns
        // S_FALSE. Count 0 returns S_OK.
        return got == count ? S_OK : S_FALSE;
    }
    HRESULT __stdcall Skip(ULONG count) override {
        // at_ is only ever 0 or 1, so left is 1 or 0 and cannot wrap. From 0, Skip(1) gives S_OK,
        // Skip(2) gives S_FALSE, and both leave at_ at 1.
        const ULONG left = 1 - at_;
        at_ = count >= left ? 1 : at_ + count;
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT __stdcall Reset() override {
        at_ = 0;
        return S_OK;
    }
    // The clone keeps the current position and starts with its own single reference.
    HRESULT __stdcall Clone(IEnumConnectionPoints** out) override {
        if (!out)
            return E_POINTER;
        *out = new (std::nothrow) TConnectionPointsEnum(point_, at_);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

private:
    LONG refs_ = 1;
    IConnectionPoint* point_;
    ULONG at_;
};

// What every automation object shares: reference counting, IDispatch through the type
// information, error information and the connection point container.
template <class Iface>
class TAutoObject : public Iface, public ISupportErrorInfo, public IConnectionPointContainer {
public:
    // refs_ starts at 1, the creator's reference, which CreateObject drops after its
    // QueryInterface.
    TAutoObject(REFIID iid, REFIID events, const wchar_t* progId)
        : iid_(iid), progId_(progId), point_(static_cast<IConnectionPointContainer*>(this), events) {
        ++g_objectsAndLocks;
    }
    virtual ~TAutoObject() {
        if (typeInfo_)
            typeInfo_->Release();
        --g_objectsAndLocks;
    }

    // Loads the class's type information from the library's own resource.
    HRESULT Initialize() {
        wchar_t path[MAX_PATH];
        if (!GetModuleFileNameW(g_module, path, MAX_PATH))
            return E_FAIL;
        ITypeLib* lib = nullptr;
        HRESULT hr = LoadTypeLibEx(path, REGKIND_NONE, &lib);
        if (FAILED(hr))
            return hr;
        hr = lib->GetTypeInfoOfGuid(iid_, &typeInfo_);
        lib->Release();
        return hr;
    }

    HRESULT __stdcall QueryInterface(REFIID riid, void** out) override {
        if (!out)
            return E_POINTER;
        // IUnknown, IDispatch and the object's own interface all return the same Iface pointer,
        // which keeps the object's identity consistent.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == iid_)
            *out = static_cast<Iface*>(this);
        else if (riid == IID_ISupportErrorInfo)
            *out = static_cast<ISupportErrorInfo*>(this);
        else if (riid == IID_IConnectionPointContainer)
            *out = static_cast<IConnectionPointContainer*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG __stdcall AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG __stdcall Release() override {
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT __stdcall GetTypeInfoCount(UINT* count) override {
        if (!count)
            return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT __stdcall GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (index != 0)
            return DISP_E_BADINDEX;
        typeInfo_->AddRef();
        *out = typeInfo_;
        return S_OK;
    }
    // Names resolve through the type information, so the ids are the library's memids, not vtable
    // positions.
    HRESULT __stdcall GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        return DispGetIDsOfNames(typeInfo_, names, count, ids);
    }
    HRESULT __stdcall Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                             EXCEPINFO* excep, UINT* argErr) override {
        // DispInvoke looks up the member in the type information and calls it at that function's
        // vtable offset. Iface's method order must therefore match the offsets in the library.
        return DispInvoke(static_cast<Iface*>(this), typeInfo_, id, flags, params, result, excep, argErr);
    }

    HRESULT __stdcall InterfaceSupportsErrorInfo(REFIID riid) override { return riid == iid_ ? S_OK : S_FALSE; }

    HRESULT __stdcall EnumConnectionPoints(IEnumConnectionPoints** out) override {
        if (!out)
            return E_POINTER;
        *out = new (std::nothrow) TConnectionPointsEnum(&point_, 0);
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT __stdcall FindConnectionPoint(REFIID riid, IConnectionPoint** out) override {
        if (!out)
            return E_POINTER;
        IID events{};
        point_.GetConnectionInterface(&events);
        if (riid != events) {
            *out = nullptr;
            return CONNECT_E_NOCONNECTION;
        }
        *out = &point_;
        AddRef();
        return S_OK;
    }

protected:
    // Runs a member; an exception becomes E_UNEXPECTED with error information.
    template <class F>
    HRESULT Guard(F&& body) {
        try {
            body();
            return S_OK;
        } catch (const std::exception& e) {
            return Fail(e.what());
        }
    }

    // The error object carries the interface id, the ProgID as source and the message widened from
    // the code page. It is set for the calling thread, where GetErrorInfo finds it. If
    // CreateErrorInfo fails, the call still returns E_UNEXPECTED but without a description.
    HRESULT Fail(const std::string& message) {
        ICreateErrorInfo* create = nullptr;
        if (SUCCEEDED(CreateErrorInfo(&create))) {
            create->SetGUID(iid_);
            create->SetSource(const_cast<LPOLESTR>(progId_));
            const std::wstring text = WideFromAnsi(message);
            create->SetDescription(const_cast<LPOLESTR>(text.c_str()));
            IErrorInfo* info = nullptr;
            if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
                SetErrorInfo(0, info);
                info->Release();
            }
            create->Release();
        }
        return E_UNEXPECTED;
    }

private:
    LONG refs_ = 1;
    IID iid_;
    const wchar_t* progId_;
    ITypeInfo* typeInfo_ = nullptr;
    TConnectionPoint point_;
};

// Returns E_POINTER from the enclosing method when its out pointer is null.
#define ZV_OUT(p)                                                                                                      \
    if (!(p))                                                                                                          \
        return E_POINTER

class TTask final : public TAutoObject<ITask> {
public:
    TTask() : TAutoObject(__uuidof(ITask), __uuidof(ITaskEvents), L"Tindrel.Task") {}

// Generates a get that converts the stored code-page text to a BSTR, and a put that refuses text
// the code page cannot hold before storing it through TaskObject::Put. The first use below makes
// get_TaskName and put_TaskName.
#define ZV_TEXT_PROPERTY(Name, Field)                                                                                  \
    HRESULT __stdcall get_##Name(VARIANT* Value) override {                                                            \
        ZV_OUT(Value);                                                                                                 \
        return Guard([&] { SetText(Value, task_.Field); });                                                            \
    }                                                                                                                  \
    HRESULT __stdcall put_##Name(VARIANT Value) override {                                                             \
        return Guard([&] { task_.Put(&TaskObject::Field, VariantText(Value)); });                                      \
    }
// Integer fields are read without Guard because nothing there throws; writes still go through Put
// under Guard.
#define ZV_INT_PROPERTY(Name, Field)                                                                                   \
    HRESULT __stdcall get_##Name(LONG* Value) override {                                                               \
        ZV_OUT(Value);                                                                                                 \
        *Value = task_.Field;                                                                                          \
        return S_OK;                                                                                                   \
    }                                                                                                                  \
    HRESULT __stdcall put_##Name(LONG Value) override {                                                                \
        return Guard([&] { task_.Put(&TaskObject::Field, static_cast<int32_t>(Value)); });                             \
    }

    // These overrides fill ITask's virtual slots, so the vtable order comes from ITask's
    // declaration, not from the order written here.
    ZV_TEXT_PROPERTY(TaskName, TaskName)
    ZV_TEXT_PROPERTY(LaunchDate, LaunchDate)
    ZV_TEXT_PROPERTY(LaunchTime, LaunchTime)
    ZV_INT_PROPERTY(Frequency, Frequency)
    ZV_INT_PROPERTY(Interval, Interval)
    ZV_INT_PROPERTY(IntervalType, IntervalType)
    ZV_INT_PROPERTY(RunLate, RunLate)
    ZV_INT_PROPERTY(ScheduleLate, ScheduleLate)
    ZV_INT_PROPERTY(Active, Active)
    ZV_INT_PROPERTY(TaskTriggers, TaskTriggers)
    ZV_TEXT_PROPERTY(Hotkey, Hotkey)
    ZV_TEXT_PROPERTY(WindowName, WindowName)
    ZV_INT_PROPERTY(Events, Events)
#undef ZV_TEXT_PROPERTY
#undef ZV_INT_PROPERTY

    HRESULT __stdcall get_TaskData(VARIANT* Value) override {
        ZV_OUT(Value);
        return Guard([&] { SetText(Value, task_.GetTaskData()); });
    }
    HRESULT __stdcall put_TaskData(VARIANT Value) override {
        return Guard([&] { task_.PutTaskData(VariantText(Value)); });
    }
    HRESULT __stdcall get_StepCount(LONG* Value) override {
        ZV_OUT(Value);
        *Value = task_.StepCount();
        return S_OK;
    }
    // An index outside the steps makes TaskObject throw. Callers see E_UNEXPECTED with a
    // description such as "List index out of bounds (5)".
    HRESULT __stdcall GetTaskStep(LONG StepNo, VARIANT* Value) override {
        ZV_OUT(Value);
        return Guard([&] { SetText(Value, task_.GetTaskStep(StepNo)); });
    }
    HRESULT __stdcall GetStepCommand(LONG StepNo, VARIANT* Value) override {
        ZV_OUT(Value);
        return Guard([&] { SetText(Value, task_.GetStepCommand(StepNo)); });
    }
    HRESULT __stdcall GetStepParamCount(LONG StepNo, LONG* Value) override {
        ZV_OUT(Value);
        return Guard([&] { *Value = task_.GetStepParamCount(StepNo); });
    }
    HRESULT __stdcall SetTaskStep(LONG StepNo, VARIANT NewAction) override {
        return Guard([&] { task_.SetTaskStep(StepNo, VariantText(NewAction)); });
    }
    HRESULT __stdcall GetStepParameter(LONG StepNo, LONG Parameter, VARIANT* Value) override {
        ZV_OUT(Value);
        return Guard([&] { SetText(Value, task_.GetStepParameter(StepNo, Parameter)); });
    }
    HRESULT __stdcall AppendTaskStep(VARIANT Action) override {
        return Guard([&] { task_.AppendTaskStep(VariantText(Action)); });
    }
    HRESULT __stdcall InsertTaskStep(LONG Before, VARIANT Action) override {
        return Guard([&] { task_.InsertTaskStep(Before, VariantText(Action)); });
    }
    HRESULT __stdcall DeleteTaskStep(LONG StepNo) override {
        return Guard([&] { task_.DeleteTaskStep(StepNo); });
    }
    HRESULT __stdcall GetStepStatus(LONG StepNo, LONG* Value) override {
        ZV_OUT(Value);
        return Guard([&] { *Value = task_.GetStepStatus(StepNo); });
    }
    HRESULT __stdcall SetStepStatus(LONG StepNo, LONG Status) override {
        return Guard([&] { task_.SetStepStatus(StepNo, Status); });
    }
    HRESULT __stdcall get_Details(VARIANT* Value) override {
        ZV_OUT(Value);
        return Guard([&] { SetText(Value, task_.GetDetails()); });
    }
    HRESULT __stdcall put_Details(VARIANT Value) override {
        return Guard([&] { task_.PutDetails(VariantText(Value)); });
    }
    // FreqString and FrequencyString both return task_.FreqString(); "Every 2 days" is one value
    // the script test expects.
    HRESULT __stdcall get_FreqString(VARIANT* Value) override {
        ZV_OUT(Value);
        return Guard([&] { SetText(Value, task_.FreqString()); });
    }
    HRESULT __stdcall ClearSteps() override {
        return Guard([&] { task_.ClearSteps(); });
    }
    HRESULT __stdcall LoadFromFile(VARIANT FileName) override {
        // The file name also has to fit the code page, so a path with other characters is refused.
        return Guard([&] { task_.LoadFromFile(VariantText(FileName)); });
    }
    HRESULT __stdcall SaveToFile(VARIANT FileName) override {
        return Guard([&] { task_.SaveToFile(VariantText(FileName)); });
    }
    HRESULT __stdcall get_FrequencyString(VARIANT* Value) override {
        ZV_OUT(Value);
        return Guard([&] { SetText(Value, task_.FreqString()); });
    }

private:
    TaskObject task_;
};

class TZVAction final : public TAutoObject<IZVAction> {
public:
    TZVAction() : TAutoObject(__uuidof(IZVAction), __uuidof(IZVActionEvents), L"Tindrel.ZVAction") {}

#include "actionmethods.inc"

private:
    HRESULT Post(const char* method, std::initializer_list<VARIANT> args) {
        // Each argument records whether it came in as text and, if it converts, its code-page
        // text. A code-page refusal aborts the call, while other conversion failures leave Text
        // empty for BuildActionLine to judge. CopyFile("C:\a.txt","D:\b.txt") posts PLAYSTEPS:
        // COPY: "C:\a.txt","D:\b.txt".
        return Guard([&] {
            std::vector<ActionArg> converted;
            for (const VARIANT& v : args) {
                ActionArg arg;
                arg.IsString = IsText(v);
                try {
                    arg.Text = VariantText(v);
                } catch (const CodePageError&) {
                    throw;
                } catch (const TindrelError&) {
                    // Not a text: building the line fails for a raw argument, as it should.
                }
                converted.push_back(std::move(arg));
            }
            PostPlaySteps(BuildActionLine(method, converted));
        });
    }

public:
    // Hands one step line to the task service; nothing happens when it is not running.
    static void PostPlaySteps(const std::string& line) {
        // PlayStepsText yields nothing when the line is too long for the service. Otherwise its
        // text goes out as a ZVM_PLAYSTEPS atom.
        auto text = PlayStepsText(line);
        if (!text)
            throw TindrelError("The step line is too long for the task service (at most 243 characters)");
        PostAtomText(ZVM_PLAYSTEPS, *text);
    }
};

// Walks the windows below a parent, children first, and keeps those whose caption and class
// contain the patterns and whose id is 0 or the wanted one. Titles are compared as the system
// gives them, so every character counts.
class TWindows {
public:
    // The outermost call, at depth 0, clears the results and starts from the desktop when parent
    // is null. Children are walked before their parent is tested, the walk stops descending past
    // depth 64, and the count covers the whole walk. A window with a parent uses the low 16 bits
    // of its control id, any other uses 0, so with wantedId 0 only windows whose id is 0 are kept.
    int Enumerate(HWND parent, const std::wstring& title, const std::wstring& className, int wantedId) {
        if (depth_ == 0) {
            items_.clear();
            if (!parent)
                parent = GetDesktopWindow();
        }
        ++depth_;
        for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            if (depth_ > 64)
                break;
            Enumerate(child, title, className, wantedId);
            const int id = GetParent(child) ? (GetDlgCtrlID(child) & 0xFFFF) : 0;
            if (ContainsText(WindowTitle(child), title) && ContainsText(WindowClassName(child), className) &&
                (id == 0 || id == wantedId))
                items_.push_back(child);
        }
        --depth_;
        return static_cast<int>(items_.size());
    }

    // A 255-character buffer, so longer titles are compared on their first 254 characters only.
    static std::wstring WindowTitle(HWND window) {
        wchar_t buf[255] = {};
        GetWindowTextW(window, buf, 255);
        return buf;
    }
    static std::wstring WindowClassName(HWND window) {
        wchar_t buf[255] = {};
        GetClassNameW(window, buf, 255);
        return buf;
    }
    // CharUpperBuffW upper-cases in place, which makes the containment test ignore case.
    static std::wstring Upper(std::wstring text) {
        if (!text.empty())
            CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
        return text;
    }
    static bool ContainsText(const std::wstring& text, const std::wstring& pattern) {
        // An empty pattern matches every text.
        return pattern.empty() || Upper(text).find(Upper(pattern)) != std::wstring::npos;
    }

private:
    std::vector<HWND> items_;
    int depth_ = 0;
};

class TZVSystem final : public TAutoObject<IZVSystem> {
public:
    TZVSystem() : TAutoObject(__uuidof(IZVSystem), __uuidof(IZVSystemEvents), L"Tindrel.ZVSystem") {}

    HRESULT __stdcall get_TaskList(VARIANT* Value) override {
        ZV_OUT(Value);
        return Guard([&] { SetText(Value, JoinLines(taskNames_)); });
    }
    HRESULT __stdcall RASDisconnect(LONG* Value) override {
        ZV_OUT(Value);
        // Disconnects nothing. It only leaves this notice for LastRASErrorText and returns -1.
        lastRasErrorText_ = "RASDisconnect() is obsolete and no longer functional, please use the new function "
                            "RASDisconnectEx(Zentrova.RASHandle)";
        *Value = -1;
        return S_OK;
    }
    HRESULT __stdcall FindWindowByTitle(VARIANT Title, LONG* Value) override {
        ZV_OUT(Value);
        // FindWindowW gets the wide title unchanged, so characters outside the code page still
        // match; no window gives 0.
        return Guard([&] { *Value = HandleValue(FindWindowW(nullptr, VariantWide(Title).c_str())); });
    }
    HRESULT __stdcall FindWindowByClass(VARIANT ClassName, LONG* Value) override {
        ZV_OUT(Value);
        return Guard([&] { *Value = HandleValue(FindWindowW(VariantWide(ClassName).c_str(), nullptr)); });
    }
    HRESULT __stdcall RASConnect(VARIANT ConnectTo, LONG* Value) override {
        ZV_OUT(Value);
        return Guard([&] { *Value = DialEntry(VariantText(ConnectTo)); });
    }
    HRESULT __stdcall get_LastRASErrorCode(LONG* Value) override {
        ZV_OUT(Value);
        *Value = lastRasErrorCode_;
        return S_OK;
    }
    HRESULT __stdcall get_LastRASErrorText(VARIANT* Value) override {
        ZV_OUT(Value);
        return Guard([&] { SetText(Value, lastRasErrorText_); });
    }
    HRESULT __stdcall FindWindowContaining(VARIANT Title, VARIANT ClassName, LONG* Value) override {
        ZV_OUT(Value);
        return Guard([&] {
            // A fresh walker for each call, with id 0 wanted, so the count starts from zero every
            // time.
            TWindows windows;
            *Value = windows.Enumerate(nullptr, VariantWide(Title), VariantWide(ClassName), 0);
        });
    }
    HRESULT __stdcall RunTask(VARIANT TaskName) override {
        // The name is posted as it is. A name the code page cannot hold is refused before anything
        // is posted.
        return Guard([&] { PostAtomText(ZVM_RUNTASK, VariantText(TaskName)); });
    }
    HRESULT __stdcall get_WindowsDir(VARIANT* Value) override {
        ZV_OUT(Value);
        return Guard([&] {
            char buf[255] = {};
            GetWindowsDirectoryA(buf, sizeof buf);
            SetText(Value, buf);
        });
    }
    HRESULT __stdcall get_SystemDir(VARIANT* Value) override {
        ZV_OUT(Value);
        return Guard([&] {
            char buf[255] = {};
            GetSystemDirectoryA(buf, sizeof buf);
            SetText(Value, buf);
        });
    }
    HRESULT __stdcall get_TaskCount(LONG* Value) override {
        ZV_OUT(Value);
        *Value = taskCount_;
        return S_OK;
    }
    HRESULT __stdcall put_TaskCount(LONG Value) override {
        // Only stores the number; nothing else reads it in this class.
        taskCount_ = Value;
        return S_OK;
    }
    HRESULT __stdcall RASDisconnectEx(VARIANT Connection, LONG* Value) override {
        ZV_OUT(Value);
        return Guard([&] { *Value = HangUp(VariantText(Connection)); });
    }
    HRESULT __stdcall get_RASHandle(LONG* Value) override {
        ZV_OUT(Value);
        *Value = rasHandle_;
        return S_OK;
    }

private:
    // Window handles fit in 32 bits on every Windows (they are shared between 32- and
    // 64-bit processes).
    static LONG HandleValue(HWND window) { return static_cast<LONG>(reinterpret_cast<INT_PTR>(window)); }

    // Clears the handle, code and text first, so a call that ends early leaves them empty. It
    // returns 0 without recording anything when rasapi32 or one of the three functions cannot be
    // found.
    LONG DialEntry(const std::string& entry) {
        rasHandle_ = 0;
        lastRasErrorCode_ = 0;
        lastRasErrorText_.clear();
        UniqueModule ras(LoadLibraryA("rasapi32.dll"));
        if (!ras)
            return 0;
        using GetParams = DWORD(WINAPI*)(LPCSTR, LPRASDIALPARAMSA, LPBOOL);
        using Dial = DWORD(WINAPI*)(LPRASDIALEXTENSIONS, LPCSTR, LPRASDIALPARAMSA, DWORD, LPVOID, LPHRASCONN);
        auto getParams = reinterpret_cast<GetParams>(
            reinterpret_cast<void*>(GetProcAddress(ras.get(), "RasGetEntryDialParamsA")));
        auto dial = reinterpret_cast<Dial>(reinterpret_cast<void*>(GetProcAddress(ras.get(), "RasDialA")));
        if (!getParams || !dial || !GetProcAddress(ras.get(), "RasSetEntryDialParamsA"))
            return 0;
        RASDIALPARAMSA params{};
        params.dwSize = sizeof params;
        // A name longer than RAS_MaxEntryName is refused with ERROR_CANNOT_FIND_PHONEBOOK_ENTRY
        // before copying; lstrcpynA always ends the copy with a terminator.
        if (entry.size() > RAS_MaxEntryName) {
            Record(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
            return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
        }
        lstrcpynA(params.szEntryName, entry.c_str(), sizeof params.szEntryName);
        BOOL hasPassword = FALSE;
        DWORD result = getParams(nullptr, &params, &hasPassword);
        // A failure to read the stored parameters is recorded, but dialing is still attempted.
        if (result)
            Record(result);
        // The stored entry is left as it is: writing it back would wipe the user's saved
        // password with an empty one.
        HRASCONN handle = nullptr;
        // With a null notifier, RasDial runs synchronously, so the result and handle are final
        // when it returns.
        result = dial(nullptr, nullptr, &params, 0xFFFFFFFF, nullptr, &handle);
        if (result)
            Record(result);
        // The password read from the entry is wiped as soon as dialing is done.
        SecureZeroMemory(params.szPassword, sizeof params.szPassword);
        lastRasErrorCode_ = static_cast<LONG>(result);
        rasHandle_ = static_cast<LONG>(reinterpret_cast<INT_PTR>(handle));
        return static_cast<LONG>(result);
    }

    // Keeps the code and a text with the number in decimal for the LastRAS getters.
    void Record(DWORD result) {
        lastRasErrorCode_ = static_cast<LONG>(result);
        lastRasErrorText_ = "Last dial-up attempted returned error code: " + IntToStr(static_cast<long long>(result));
    }

    // Returns -1 when the library or its functions are missing, the enumeration's error code when
    // listing fails, 1 when at least one connection's entry name equals the text exactly, and
    // otherwise -1.
    static LONG HangUp(const std::string& entry) {
        UniqueModule ras(LoadLibraryA("rasapi32.dll"));
        if (!ras)
            return -1;
        using HangUpFn = DWORD(WINAPI*)(HRASCONN);
        using EnumFn = DWORD(WINAPI*)(LPRASCONNA, LPDWORD, LPDWORD);
        auto hangUp = reinterpret_cast<HangUpFn>(reinterpret_cast<void*>(GetProcAddress(ras.get(), "RasHangUpA")));
        auto enumerate =
            reinterpret_cast<EnumFn>(reinterpret_cast<void*>(GetProcAddress(ras.get(), "RasEnumConnectionsA")));
        if (!hangUp || !enumerate)
            return -1;
        LONG result = -1;
        std::vector<RASCONNA> connections(100);
        // RasEnumConnections reads dwSize from the first element only, and the buffer takes up to
        // 100 connections.
        connections[0].dwSize = sizeof(RASCONNA);
        DWORD bytes = static_cast<DWORD>(connections.size() * sizeof(RASCONNA));
        DWORD count = 0;
        const DWORD enumResult = enumerate(connections.data(), &bytes, &count);
        if (enumResult) {
            result = static_cast<LONG>(enumResult);
            count = 0;
        }
        for (DWORD i = 0; i < count && i < connections.size(); ++i) {
            if (entry == connections[i].szEntryName) {
                hangUp(connections[i].hrasconn);
                result = 1;
            }
        }
        return result;
    }

    LONG taskCount_ = 0;
    TStrings taskNames_;
    LONG lastRasErrorCode_ = 0;
    std::string lastRasErrorText_;
    LONG rasHandle_ = 0;
};

// The new object starts with one reference. A successful QueryInterface adds the caller's, and the
// final Release leaves 1 on success or deletes the object when Initialize or the query failed.
template <class T>
HRESULT CreateObject(REFIID riid, void** out) {
    T* object = new (std::nothrow) T();
    if (!object)
        return E_OUTOFMEMORY;
    HRESULT hr = object->Initialize();
    if (SUCCEEDED(hr))
        hr = object->QueryInterface(riid, out);
    object->Release();
    return hr;
}

using Creator = HRESULT (*)(REFIID, void**);

// The three factories are statics and never deleted; their counts exist only to hold the DLL
// loaded while referenced.
class TClassFactory final : public IClassFactory {
public:
    explicit TClassFactory(Creator create) : create_(create) {}
    HRESULT __stdcall QueryInterface(REFIID riid, void** out) override {
        if (!out)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The factories are static; they count as a lock on the library while referenced.
    ULONG __stdcall AddRef() override { return static_cast<ULONG>(++g_objectsAndLocks); }
    ULONG __stdcall Release() override { return static_cast<ULONG>(--g_objectsAndLocks); }
    HRESULT __stdcall CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // Aggregation is refused; otherwise the class's creator builds the object.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return create_(riid, out);
    }
    HRESULT __stdcall LockServer(BOOL lock) override {
        if (lock)
            ++g_objectsAndLocks;
        else
            --g_objectsAndLocks;
        return S_OK;
    }

private:
    Creator create_;
};

struct ClassEntry {
    const CLSID* Clsid;
    const wchar_t* ProgId;
    const wchar_t* Description;
    TClassFactory* Factory;
};

TClassFactory g_taskFactory(&CreateObject<TTask>);
TClassFactory g_systemFactory(&CreateObject<TZVSystem>);
TClassFactory g_actionFactory(&CreateObject<TZVAction>);

// Registration, unregistration and DllGetClassObject all walk this table, so a class added here is
// handled by all three.
const ClassEntry Classes[] = {
    {&CLSID_Task, L"Tindrel.Task", L"Task Object", &g_taskFactory},
    {&CLSID_ZVSystem, L"Tindrel.ZVSystem", L"ZVSystem Object", &g_systemFactory},
    {&CLSID_ZVAction, L"Tindrel.ZVAction", L"ZVAction Object", &g_actionFactory},
};

std::wstring GuidText(const GUID& guid) {
    wchar_t buf[64] = {};
    StringFromGUID2(guid, buf, 64);
    return buf;
}

// RegCreateKeyExW creates any missing keys on the path. The size includes the terminator, so
// "Apartment" (9 characters) is stored as 20 bytes.
bool SetKeyValue(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS)
        return false;
    UniqueRegKey owner(handle);
    return RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// A key that is already gone counts as success at either step, so unregistering twice still
// succeeds.
bool DeleteTree(const std::wstring& key) {
    const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        return false;
    const LSTATUS removed = RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
    return removed == ERROR_SUCCESS || removed == ERROR_FILE_NOT_FOUND;
}

// A path with spaces is replaced by its short form when the system provides one; otherwise the
// long path is written.
std::wstring ServerPath() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(g_module, path, MAX_PATH);
    std::wstring out = path;
    if (out.find(L' ') != std::wstring::npos) {
        wchar_t shortPath[MAX_PATH] = {};
        if (GetShortPathNameW(path, shortPath, MAX_PATH))
            out = shortPath;
    }
    return out;
}

} // namespace
} // namespace zv::tindrel

using namespace zv::tindrel;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Every class needs this handle to find its type library and the server path.
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

// Clears the out pointer first, so both failures below leave it null. A known class's static
// factory answers the requested interface; an unknown id gives CLASS_E_CLASSNOTAVAILABLE.
extern "C" HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    for (const ClassEntry& c : Classes)
        if (clsid == *c.Clsid)
            return c.Factory->QueryInterface(riid, out);
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT __stdcall DllCanUnloadNow() { return g_objectsAndLocks == 0 ? S_OK : S_FALSE; }

extern "C" HRESULT __stdcall DllRegisterServer() {
    // Every key is written even after a failure, and the result is S_OK only when every key and
    // the type library succeeded.
    bool ok = true;
    const std::wstring path = ServerPath();
    for (const ClassEntry& c : Classes) {
        const std::wstring clsidKey = L"CLSID\\" + GuidText(*c.Clsid);
        ok &= SetKeyValue(clsidKey, nullptr, c.Description);
        ok &= SetKeyValue(clsidKey + L"\\InprocServer32", nullptr, path);
        ok &= SetKeyValue(clsidKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
        ok &= SetKeyValue(clsidKey + L"\\ProgID", nullptr, c.ProgId);
        ok &= SetKeyValue(c.ProgId, nullptr, c.Description);
        ok &= SetKeyValue(std::wstring(c.ProgId) + L"\\CLSID", nullptr, GuidText(*c.Clsid));
    }
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(g_module, module, MAX_PATH);
    ITypeLib* lib = nullptr;
    if (SUCCEEDED(LoadTypeLibEx(module, REGKIND_NONE, &lib))) {
        // RegisterTypeLib records the library under the module path; that is the TypeLib key the
        // registration test checks.
        ok &= SUCCEEDED(RegisterTypeLib(lib, module, nullptr));
        lib->Release();
    } else {
        ok = false;
    }
    return ok ? S_OK : E_FAIL;
}

extern "C" HRESULT __stdcall DllUnregisterServer() {
    bool ok = true;
    for (const ClassEntry& c : Classes) {
        ok &= DeleteTree(L"CLSID\\" + GuidText(*c.Clsid));
        ok &= DeleteTree(c.ProgId);
    }
    // Removes version 1.0, locale 1033, for the syskind matching this build's pointer size. A
    // library that is not registered, or a registry access failure, does not count as a failure.
    const HRESULT hr = UnRegisterTypeLib(LIBID_Tindrel, 1, 0, 1033, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
    ok &= SUCCEEDED(hr) || hr == TYPE_E_REGISTRYACCESS || hr == TYPE_E_LIBNOTREGISTERED;
    return ok ? S_OK : E_FAIL;
}
