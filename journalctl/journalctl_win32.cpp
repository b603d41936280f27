// The OLE journal control of the older RECORD step: class {4F725B05-45E9-101D-9A08-A2146263035D},
// an automation object with the property PlayBackFileName (dispatch id 1) and the method
// PlayBack (dispatch id 2). PlayBack plays the file through the journal library ZVJR.dll, so
// the control plays recording files of that library's format (a 32-bit count and 20-byte
// records), and returns once the playback has ended (or after the recording's length and a
// margin). Registered under HKEY_CLASSES_ROOT, as regsvr32 does.
#include <windows.h>

#include <oleauto.h>

#include <atomic>
#include <string>

#include "base/fileio.h"
#include "base/handles_win32.h"
#include "taskmodel/recordingfile.h"
#include "taskmodel/winjournal_win32.h"

namespace {

using zv::UniqueBstr;
constexpr CLSID JournalClsid = {0x4F725B05, 0x45E9, 0x101D, {0x9A, 0x08, 0xA2, 0x14, 0x62, 0x63, 0x03, 0x5D}};
constexpr const char* ClsidText = "{4F725B05-45E9-101D-9A08-A2146263035D}";
constexpr DISPID PlayBackFileNameId = 1;
constexpr DISPID PlayBackId = 2;
constexpr DWORD PlaybackMarginMs = 30000;

HMODULE g_module = nullptr;
std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

std::string Narrow(const wchar_t* text) {
    if (!text)
        return {};
    const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(out.empty() ? 0 : out.size() - 1);
    return out;
}

// Plays the file and waits for its end, serving this thread's messages; false when the
// journal library could not be bound or the file is no recording.
bool PlayAndWait(const std::string& file) {
    const auto bytes = zv::ReadFileBytes(file);
    if (!bytes)
        return false;
    const zv::RecordingFile recording = zv::ParseRecordingFile(*bytes);
    if (!recording.Valid)
        return false;
    zv::TWinJournal journal;
    if (!journal.Initialize())
        return false;
    zv::UniqueHandle done(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    if (!done)
        return false;
    journal.SetDoneEvent(done.get());
    journal.Playback(file);
    const ULONGLONG until = GetTickCount64() + recording.DurationMs() + PlaybackMarginMs;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now >= until)
            break;
        HANDLE event = done.get();
        if (MsgWaitForMultipleObjects(1, &event, FALSE, static_cast<DWORD>(until - now), QS_ALLINPUT) == WAIT_OBJECT_0)
            break;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    journal.Shutdown();
    return true;
}

class JournalControl final : public IDispatch {
public:
    JournalControl() { ++g_objects; }
    ~JournalControl() {
        --g_objects;
    }
    JournalControl(const JournalControl&) = delete;
    JournalControl& operator=(const JournalControl&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const long left = --refs_;
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count)
            *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info)
            *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (!names || !ids)
            return E_POINTER;
        HRESULT hr = S_OK;
        for (UINT i = 0; i < count; ++i) {
            if (_wcsicmp(names[i], L"PlayBackFileName") == 0) {
                ids[i] = PlayBackFileNameId;
            } else if (_wcsicmp(names[i], L"PlayBack") == 0) {
                ids[i] = PlayBackId;
            } else {
                ids[i] = DISPID_UNKNOWN;
                hr = DISP_E_UNKNOWNNAME;
            }
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO*, UINT*) override {
        if (id == PlayBackFileNameId && (flags & DISPATCH_PROPERTYPUT)) {
            if (!params || params->cArgs != 1)
                return DISP_E_BADPARAMCOUNT;
            VARIANT text;
            VariantInit(&text);
            if (FAILED(VariantChangeType(&text, &params->rgvarg[0], 0, VT_BSTR)))
                return DISP_E_TYPEMISMATCH;
            fileName_.reset(text.bstrVal); // taken over from the variant
            return S_OK;
        }
        if (id == PlayBackFileNameId && (flags & DISPATCH_PROPERTYGET)) {
            if (!result)
                return E_POINTER;
            VariantInit(result);
            result->vt = VT_BSTR;
            result->bstrVal = SysAllocString(fileName_ ? fileName_.get() : L"");
            return S_OK;
        }
        if (id == PlayBackId && (flags & DISPATCH_METHOD)) {
            if (result)
                VariantInit(result);
            return PlayAndWait(Narrow(fileName_.get())) ? S_OK : E_FAIL;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    std::atomic<long> refs_{1};
    UniqueBstr fileName_;
};

class Factory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* control = new (std::nothrow) JournalControl;
        if (!control)
            return E_OUTOFMEMORY;
        const HRESULT hr = control->QueryInterface(iid, out);
        control->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        lock ? ++g_locks : --g_locks;
        return S_OK;
    }
};
Factory g_factory;

std::string ClassKey() { return std::string("CLSID\\") + ClsidText; }

} // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!IsEqualCLSID(clsid, JournalClsid))
        return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(iid, out);
}

HRESULT WINAPI DllCanUnloadNow() { return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE; }

HRESULT WINAPI DllRegisterServer() {
    char path[MAX_PATH] = {};
    if (!GetModuleFileNameA(g_module, path, MAX_PATH))
        return HRESULT_FROM_WIN32(GetLastError());
    HKEY key = nullptr;
    const std::string server = ClassKey() + "\\InprocServer32";
    LSTATUS rc = RegCreateKeyExA(HKEY_CLASSES_ROOT, server.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                 nullptr);
    if (rc != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(rc);
    zv::UniqueRegKey owned(key);
    const char model[] = "Both"; // created in the caller's apartment, whichever it is
    rc = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                        static_cast<DWORD>(strlen(path) + 1));
    if (rc == ERROR_SUCCESS)
        rc = RegSetValueExA(key, "ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(model), sizeof model);
    return HRESULT_FROM_WIN32(rc);
}

HRESULT WINAPI DllUnregisterServer() {
    const LSTATUS rc = RegDeleteTreeA(HKEY_CLASSES_ROOT, ClassKey().c_str());
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(rc);
}

} // extern "C"
