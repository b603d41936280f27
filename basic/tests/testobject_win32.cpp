// A small automation object for the engine's tests, with IDispatch written by hand: a text
// property, a read-only count, a method with many arguments, an echo of any value, a child
// object and a method that raises an error through EXCEPINFO.
#include <windows.h>
#include <oaidl.h>

#include <atomic>
#include <cwchar>
#include <new>

#include "base/handles_win32.h"

namespace {

// Ids start at 1, so none of them is DISPID_VALUE (0). Invoke handles DISPID_VALUE together with
// IdName, which makes the name the object's default value.
enum : DISPID { IdName = 1, IdCount, IdSum, IdFail, IdEcho, IdChild, IdFlag, IdArgCount };

struct NameEntry {
    const wchar_t* Name;
    DISPID Id;
};
// Looked up without regard to case by GetIDsOfNames, so "name" and "NAME" both give IdName.
const NameEntry kNames[] = {{L"Name", IdName}, {L"Count", IdCount}, {L"Sum", IdSum}, {L"Fail", IdFail},
                            {L"Echo", IdEcho}, {L"Child", IdChild}, {L"Flag", IdFlag}, {L"ArgCount", IdArgCount}};

// Reference counted and late bound only; it offers no type information, so callers reach every
// member through GetIDsOfNames and Invoke.
class TestObject final : public IDispatch {
public:
    explicit TestObject(const wchar_t* name) : name_(SysAllocString(name)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The count starts at 1, so whoever creates the object holds its first reference.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // The object deletes itself when the last reference goes. The value returned is read from the
    // local r, because the object may already be gone.
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG r = --refs_;
        if (r == 0) delete this;
        return r;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        *info = nullptr;
        return E_NOTIMPL;
    }
    // Each name that is not found gets DISPID_UNKNOWN and makes the whole call return
    // DISP_E_UNKNOWNNAME, but the other names are still filled in.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        HRESULT hr = S_OK;
        // Sum(A, B, C) publishes its parameter names for named arguments: ids 0, 1, 2.
        if (count > 1 && _wcsicmp(names[0], L"Sum") == 0) {
            static const wchar_t* const params[] = {L"A", L"B", L"C"};
            ids[0] = IdSum;
            for (UINT i = 1; i < count; ++i) {
                ids[i] = DISPID_UNKNOWN;
                for (DISPID k = 0; k < 3; ++k)
                    if (_wcsicmp(names[i], params[k]) == 0) ids[i] = k;
                if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
            }
            return hr;
        }
        for (UINT i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
            for (const NameEntry& e : kNames)
                if (_wcsicmp(names[i], e.Name) == 0) ids[i] = e.Id;
            if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* info, UINT*) override {
        // PUTREF is treated the same as PUT, so Set and Let assignments behave alike here.
        const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
        // Clearing the result first means every path that does not fill it leaves it empty,
        // including the failing ones.
        if (result) VariantInit(result);
        switch (id) {
        case DISPID_VALUE:
        case IdName:
            if (put) {
                if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
                VARIANT v;
                VariantInit(&v);
                // Any argument that converts to text is accepted, so assigning 5 makes the name
                // "5". A put on DISPID_VALUE also sets the name.
                if (FAILED(VariantChangeType(&v, &params->rgvarg[0], 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
                // The converted BSTR in v goes to name_ and replaces the old name, so v is not
                // cleared.
                name_.reset(v.bstrVal);
                return S_OK;
            }
            // A property get with no result slot succeeds and does nothing.
            if (!result) return S_OK;
            result->vt = VT_BSTR;
            result->bstrVal = SysAllocString(name_.get());
            return S_OK;
        case IdCount:
            // Count is read-only: assigning it fails as an unknown member, and reading it always
            // gives 42.
            if (put) return DISP_E_MEMBERNOTFOUND;
            if (result) { result->vt = VT_I4; result->lVal = 42; }
            return S_OK;
        case IdFlag:
            if (put) {
                VARIANT v;
                VariantInit(&v);
                // The conversion to VT_BOOL turns any nonzero number into VARIANT_TRUE.
                if (FAILED(VariantChangeType(&v, &params->rgvarg[0], 0, VT_BOOL))) return DISP_E_TYPEMISMATCH;
                flag_ = v.boolVal;
                return S_OK;
            }
            if (result) { result->vt = VT_BOOL; result->boolVal = flag_; }
            return S_OK;
        case IdSum: {
            // Weighted so that the order of the arguments shows: sum of (position * value).
            // Named arguments come first in rgvarg; rgdispidNamedArgs gives their positions.
            double total = 0;
            const UINT named = params->cNamedArgs;
            for (UINT i = 0; i < params->cArgs; ++i) {
                VARIANT v;
                VariantInit(&v);
                // After the named arguments, rgvarg holds the positional ones in reverse order.
                // For Sum(1, 2, 3), rgvarg is {3, 2, 1} and i = 0 reads slot 2, so the total is
                // 1*1 + 2*2 + 3*3 = 14.
                UINT slot = i < named ? i : params->cArgs - 1 - (i - named);
                // For Sum(1, C:=5), rgvarg is {5, 1} with named id 2, so the total is 3*5 + 1*1 =
                // 16.
                UINT position = i < named ? static_cast<UINT>(params->rgdispidNamedArgs[i]) : i - named;
                if (FAILED(VariantChangeType(&v, &params->rgvarg[slot], 0, VT_R8)))
                    return DISP_E_TYPEMISMATCH;
                total += (position + 1) * v.dblVal;
            }
            if (result) { result->vt = VT_R8; result->dblVal = total; }
            return S_OK;
        }
        case IdArgCount:
            // The count includes named arguments.
            if (result) { result->vt = VT_I4; result->lVal = static_cast<LONG>(params->cArgs); }
            return S_OK;
        case IdEcho:
            if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
            // VariantCopyInd follows a by-reference argument, so the caller gets back the value
            // rather than a reference to its own variable.
            if (result) return VariantCopyInd(result, &params->rgvarg[0]);
            return S_OK;
        case IdChild: {
            if (!result) return S_OK;
            // Each read creates a new object named "child" with its own count of 1, which passes
            // to the caller through the result. Two reads therefore give two distinct objects.
            auto* child = new (std::nothrow) TestObject(L"child");
            if (!child) return E_OUTOFMEMORY;
            result->vt = VT_DISPATCH;
            result->pdispVal = child;
            return S_OK;
        }
        case IdFail:
            if (info) {
                *info = EXCEPINFO{};
                info->bstrSource = SysAllocString(L"ZVBasic.TestObject");
                info->bstrDescription = SysAllocString(L"The test object refused");
                // The scode combines 0x800A0000 with 1001, which gives 0x800A03E9.
                info->scode = static_cast<SCODE>(0x800A0000u | 1001u);
            }
            // DISP_E_EXCEPTION tells the caller to read EXCEPINFO. Without one, the call still
            // fails, but no details are filled in.
            return DISP_E_EXCEPTION;
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    std::atomic<ULONG> refs_{1};
    zv::UniqueBstr name_;
    VARIANT_BOOL flag_ = VARIANT_FALSE;
};

} // namespace

// Exported with C linkage so a test can find it by name. On success, *out holds the one reference,
// and the caller must release it.
extern "C" __declspec(dllexport) HRESULT __stdcall CreateTestObject(IDispatch** out) {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) TestObject(L"first");
    return *out ? S_OK : E_OUTOFMEMORY;
}
