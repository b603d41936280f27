// Late binding through IDispatch: names to dispatch ids, property get and put, methods, and
// errors the object raises turned into the engine's errors.
#include "basic/automation_win32.h"

#include <cctype>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "basic/automation.h"

namespace zv::basic {

namespace {

// The cache key: member names are cached without regard to case, so "Name" and "NAME" share one
// entry.
std::string LowerCase(const std::string& s) {
    std::string r = s;
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Eight uppercase hex digits, for example 0x80004005 gives "80004005".
std::string HexCode(HRESULT hr) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08lX", static_cast<unsigned long>(hr));
    return buf;
}

// The engine's error for a failed Invoke.
[[noreturn]] void ThrowFromHresult(HRESULT hr, EXCEPINFO& info, const std::string& member) {
    // The object filled info itself. Deferred fill-in must run before its strings are read, and
    // all three BSTRs are wrapped so each has an owner.
    if (hr == DISP_E_EXCEPTION) {
        if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
        const UniqueBstr description(info.bstrDescription), sourceName(info.bstrSource), help(info.bstrHelpFile);
        std::string text = description ? TextFromWide({description.get(), SysStringLen(description.get())}) : "";
        std::string source = sourceName ? TextFromWide({sourceName.get(), SysStringLen(sourceName.get())}) : "";
        int32_t number;
        // wCode wins when set. An scode whose high word is 800A carries the number in its low word
        // (0x800A01A8 gives 424). Any other scode is used whole.
        if (info.wCode != 0) number = info.wCode;
        else if ((static_cast<uint32_t>(info.scode) & 0xFFFF0000u) == 0x800A0000u) number = info.scode & 0xFFFF;
        else number = static_cast<int32_t>(info.scode);
        // Without a description the scode itself is shown, as in "Automation error 80004005".
        if (text.empty()) text = "Automation error " + HexCode(info.scode);
        throw BasicError(number, text, source);
    }
    // Known failures map to the engine's own numbers. Any other HRESULT becomes the error number
    // as it is, negative for failure codes.
    switch (hr) {
    case DISP_E_MEMBERNOTFOUND:
        throw BasicError(ErrNoSuchMember, "Object doesn't support this property or method: '" + member + "'");
    case DISP_E_BADPARAMCOUNT: throw BasicError(ErrWrongArgCount);
    case DISP_E_PARAMNOTOPTIONAL: throw BasicError(449, "Argument not optional");
    case DISP_E_TYPEMISMATCH: throw BasicError(ErrTypeMismatch);
    case DISP_E_OVERFLOW: throw BasicError(ErrOverflow);
    case E_OUTOFMEMORY: throw BasicError(ErrOutOfMemory);
    default: throw BasicError(static_cast<int32_t>(hr), "Automation error " + HexCode(hr));
    }
}

// Wraps an IDispatch as an engine object. FindMember turns each name into a small member number
// once, and Invoke or InvokeNamed turn that number back into a DISPID on every call. Member 0
// always means the default member (DISPID_VALUE).
class DispatchObject : public BasicObject {
public:
    // AddRef gives the wrapper its own reference, separate from the caller's.
    explicit DispatchObject(IDispatch* d) : disp_(d) { disp_->AddRef(); }

    IDispatch* Dispatch() const { return disp_.get(); }

    // A cache hit returns at once. On a miss the DISPID and the name as written are appended, and
    // the member number is their 1-based position, leaving 0 free for the default member. Unknown
    // names are cached as -1, so they are asked only once.
    int32_t FindMember(const std::string& name) override {
        std::string key = LowerCase(name);
        auto it = cache_.find(key);
        if (it != cache_.end()) return it->second;
        std::wstring wide = TextToWide(name);
        LPOLESTR names[1] = {wide.data()};
        DISPID id = DISPID_UNKNOWN;
        HRESULT hr = disp_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        int32_t member = -1;
        if (SUCCEEDED(hr)) {
            ids_.push_back(id);
            names_.push_back(name);
            member = static_cast<int32_t>(ids_.size());
        }
        cache_[key] = member;
        return member;
    }

    Value Invoke(int32_t member, CallKind kind, std::vector<Value>& args) override {
        // ids_.at throws for a member number that FindMember never gave out. names_ shares the
        // same index because both vectors grow together.
        DISPID id = member == 0 ? DISPID_VALUE : ids_.at(static_cast<size_t>(member - 1));
        const std::string& name = member == 0 ? std::string("(default)") : names_[static_cast<size_t>(member - 1)];
        // Arguments go right to left.
        VariantList list(args.size());
        for (size_t i = 0; i < args.size(); ++i) {
            ValueToVariant(args[i], list[args.size() - 1 - i]);
        }
        DISPPARAMS params{};
        params.cArgs = static_cast<UINT>(list.size());
        params.rgvarg = list.data();
        DISPID putId = DISPID_PROPERTYPUT;
        WORD flags;
        // A put names its value DISPID_PROPERTYPUT. The value is the last argument, so after the
        // reversal it sits in list[0]. Object values are put by reference.
        if (kind == CallKind::Put) {
            if (list.empty()) throw BasicError(ErrWrongArgCount);
            params.cNamedArgs = 1;
            params.rgdispidNamedArgs = &putId;
            flags = DISPATCH_PROPERTYPUT;
            if (list[0].vt == VT_DISPATCH || list[0].vt == VT_UNKNOWN) flags = DISPATCH_PROPERTYPUTREF;
        } else {
            // Both flags are passed, so the object decides whether the name is a method or a
            // property get.
            flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
        }
        UniqueVariant result;
        EXCEPINFO info{};
        UINT badArg = 0;
        HRESULT hr = disp_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                   kind == CallKind::Put ? nullptr : result.get(), &info, &badArg);
        // An object without a by-reference setter reports member not found. The put is then
        // retried as a plain put with a fresh EXCEPINFO.
        if (hr == DISP_E_MEMBERNOTFOUND && flags == DISPATCH_PROPERTYPUTREF) {
            info = EXCEPINFO{};
            hr = disp_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, &info, &badArg);
        }
        if (FAILED(hr)) ThrowFromHresult(hr, info, name);
        // The result pointer was null for a put, so there is nothing to convert.
        if (kind == CallKind::Put) return Value();
        return VariantToValue(*result);
    }

    // Named arguments: GetIDsOfNames gives the parameters' dispatch ids with the member's,
    // and the named values go first in the argument list, in the order of those ids.
    Value InvokeNamed(int32_t member, CallKind kind, std::vector<Value>& args,
                      const std::vector<std::string>& names) override {
        if (names.empty()) return Invoke(member, kind, args);
        // Rejects the default member (it has no entry in names_), puts, and more names than
        // arguments.
        if (member == 0 || kind == CallKind::Put || names.size() > args.size()) throw BasicError(ErrNamedArgsNotSupported);
        const std::string& name = names_[static_cast<size_t>(member - 1)];
        // GetIDsOfNames takes the member name first and then the parameter names. ids[0] is the
        // member's DISPID and ids[1..] are the parameters' DISPIDs.
        std::vector<std::wstring> wide{TextToWide(name)};
        for (const std::string& n : names) wide.push_back(TextToWide(n));
        std::vector<LPOLESTR> pointers;
        for (std::wstring& w : wide) pointers.push_back(w.data());
        std::vector<DISPID> ids(wide.size(), DISPID_UNKNOWN);
        HRESULT hr = disp_->GetIDsOfNames(IID_NULL, pointers.data(), static_cast<UINT>(pointers.size()),
                                          LOCALE_USER_DEFAULT, ids.data());
        // The first name still left at DISPID_UNKNOWN is reported. If every name got an id, the
        // failure is a general one.
        if (FAILED(hr)) {
            for (size_t i = 0; i < names.size(); ++i)
                if (ids[i + 1] == DISPID_UNKNOWN)
                    throw BasicError(ErrNamedArgNotFound, "Named argument not found: '" + names[i] + "'");
            throw BasicError(ErrNamedArgsNotSupported);
        }
        // Named values are the last entries of args. For args (x, y, n1) with one name, list
        // becomes (n1, y, x): the named values come first in name order, followed by the
        // positional values reversed.
        const size_t named = names.size(), positional = args.size() - named;
        VariantList list(args.size());
        std::vector<DISPID> namedIds(ids.begin() + 1, ids.end());
        for (size_t i = 0; i < named; ++i) ValueToVariant(args[positional + i], list[i]);
        for (size_t j = 0; j < positional; ++j) ValueToVariant(args[j], list[named + positional - 1 - j]);
        DISPPARAMS params{};
        params.cArgs = static_cast<UINT>(list.size());
        params.rgvarg = list.data();
        params.cNamedArgs = static_cast<UINT>(named);
        params.rgdispidNamedArgs = namedIds.data();
        UniqueVariant result;
        EXCEPINFO info{};
        UINT badArg = 0;
        hr = disp_->Invoke(ids[0], IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params,
                           result.get(), &info, &badArg);
        if (FAILED(hr)) ThrowFromHresult(hr, info, name);
        return VariantToValue(*result);
    }

    // The default value is member 0 read as a get with no arguments.
    Value DefaultValue() override {
        std::vector<Value> none;
        Value v = Invoke(0, CallKind::Get, none);
        return v;
    }

    // Asks for _NewEnum and queries the returned IUnknown or IDispatch for IEnumVARIANT. Items are
    // then read one at a time until Next no longer returns S_OK or fetches nothing.
    std::vector<Value> Items() override {
        DISPPARAMS params{};
        UniqueVariant result;
        EXCEPINFO info{};
        HRESULT hr = disp_->Invoke(DISPID_NEWENUM, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                   &params, result.get(), &info, nullptr);
        if (FAILED(hr)) ThrowFromHresult(hr, info, "_NewEnum");
        const VARIANT& r = *result;
        IUnknown* unknown = r.vt == VT_UNKNOWN ? r.punkVal : r.vt == VT_DISPATCH ? r.pdispVal : nullptr;
        if (!unknown) throw BasicError(ErrTypeMismatch);
        ComRef<IEnumVARIANT> e;
        if (FAILED(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(e.put()))))
            throw BasicError(ErrTypeMismatch);
        std::vector<Value> items;
        for (;;) {
            UniqueVariant item;
            ULONG fetched = 0;
            if (e->Next(1, item.get(), &fetched) != S_OK || fetched == 0) break;
            items.push_back(VariantToValue(*item));
            // The cap stops an enumerator that never ends, by failing with out of memory.
            if (static_cast<int64_t>(items.size()) > MaxArrayElements) throw BasicError(ErrOutOfMemory);
        }
        return items;
    }

    // Takes the name from the object's type information, and gives "Object" when there is no type
    // info or no name.
    std::string TypeName() const override {
        ComRef<ITypeInfo> info;
        if (SUCCEEDED(disp_->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put())) && info) {
            UniqueBstr name;
            if (SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, name.put(), nullptr, nullptr, nullptr)) && name)
                return TextFromWide({name.get(), SysStringLen(name.get())});
        }
        return "Object";
    }

private:
    ComRef<IDispatch> disp_;
    // Maps a lowercased name to its member number, or to -1 for a name the object lacks.
    std::unordered_map<std::string, int32_t> cache_;
    // These two lists run in parallel, and member n sits at index n - 1 in both.
    std::vector<DISPID> ids_;
    std::vector<std::string> names_;
};

// Builds a SAFEARRAY of VARIANTs from an engine array of at most two dimensions, as the two-entry
// bounds show.
void ArrayToVariant(const BasicArray& a, VARIANT& out) {
    if (a.Dims == 0) {
        // An array without dimensions yet: an array variant without a SAFEARRAY.
        out.vt = VT_ARRAY | VT_VARIANT;
        out.parray = nullptr;
        return;
    }
    SAFEARRAYBOUND bounds[2];
    // SAFEARRAY bounds list the leftmost dimension last.
    for (int d = 0; d < a.Dims; ++d) {
        bounds[a.Dims - 1 - d].lLbound = a.Lower[d];
        bounds[a.Dims - 1 - d].cElements = static_cast<ULONG>(a.Count(d));
    }
    SAFEARRAY* sa = SafeArrayCreate(VT_VARIANT, static_cast<UINT>(a.Dims), bounds);
    if (!sa) throw BasicError(ErrOutOfMemory);
    // Data runs with the last dimension fastest, so the indices are peeled off from the last
    // dimension. With counts (3, 4), lower (0, 0) and i = 5: index[1] = 5 % 4 = 1, rest = 1,
    // index[0] = 1.
    for (size_t i = 0; i < a.Data.size(); ++i) {
        LONG index[2];
        size_t rest = i;
        for (int d = a.Dims - 1; d >= 0; --d) {
            size_t count = static_cast<size_t>(a.Count(d));
            index[d] = a.Lower[d] + static_cast<LONG>(rest % count);
            rest /= count;
        }
        // SafeArrayPutElement takes the indices leftmost first.
        VARIANT element;
        VariantInit(&element);
        // If a conversion throws, the half-filled SAFEARRAY is destroyed before the error goes on.
        try {
            ValueToVariant(a.Data[i], element);
        } catch (...) {
            SafeArrayDestroy(sa);
            throw;
        }
        SafeArrayPutElement(sa, index, &element);
        // SafeArrayPutElement stores a copy, so the local VARIANT is cleared each round.
        VariantClear(&element);
    }
    out.vt = VT_ARRAY | VT_VARIANT;
    out.parray = sa;
}

// Reads a one- or two-dimensional SAFEARRAY, directly or through a by-reference pointer. A null
// array gives Empty.
Value ArrayFromVariant(const VARIANT& in) {
    SAFEARRAY* sa = (in.vt & VT_BYREF) ? *in.pparray : in.parray;
    if (!sa) return Value();
    UINT dims = SafeArrayGetDim(sa);
    if (dims < 1 || dims > 2) throw BasicError(ErrTypeMismatch);
    int32_t lower[2], upper[2];
    for (UINT d = 0; d < dims; ++d) {
        // The defaults 0 and -1 stand when a bound call fails, giving that dimension no elements.
        // Dimension numbers for these calls start at 1.
        LONG lo = 0, hi = -1;
        SafeArrayGetLBound(sa, d + 1, &lo);
        SafeArrayGetUBound(sa, d + 1, &hi);
        lower[d] = lo;
        upper[d] = hi;
    }
    ArrayRef a = MakeArray(static_cast<int>(dims), lower, upper);
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(sa, &vt);
    for (size_t i = 0; i < a->Data.size(); ++i) {
        LONG index[2];
        size_t rest = i;
        for (int d = static_cast<int>(dims) - 1; d >= 0; --d) {
            size_t count = static_cast<size_t>(a->Count(d));
            index[d] = lower[d] + static_cast<LONG>(rest % count);
            rest /= count;
        }
        UniqueVariant element;
        // VARIANT arrays are read straight into element. Typed arrays are read into a raw union
        // and placed in a VARIANT of their type.
        if (vt == VT_VARIANT) {
            if (FAILED(SafeArrayGetElement(sa, index, element.get()))) throw BasicError(ErrTypeMismatch);
        } else {
            // Typed arrays: read through a VARIANT of the element type.
            union {
                LONG l;
                SHORT s;
                BYTE b;
                double d;
                float f;
                BSTR bstr;
                IDispatch* disp;
                VARIANT_BOOL vb;
                DATE date;
                LONGLONG ll;
            } raw{};
            if (FAILED(SafeArrayGetElement(sa, index, &raw))) throw BasicError(ErrTypeMismatch);
            VARIANT* v = element.get();
            v->vt = vt;
            switch (vt) {
            case VT_I4: v->lVal = raw.l; break;
            case VT_I2: v->iVal = raw.s; break;
            case VT_UI1: v->bVal = raw.b; break;
            case VT_R8: v->dblVal = raw.d; break;
            case VT_R4: v->fltVal = raw.f; break;
            case VT_BSTR: v->bstrVal = raw.bstr; break;
            case VT_DISPATCH: v->pdispVal = raw.disp; break;
            case VT_BOOL: v->boolVal = raw.vb; break;
            case VT_DATE: v->date = raw.date; break;
            // Element types not listed here give Empty.
            default: v->vt = VT_EMPTY; break;
            }
        }
        a->Data[i] = VariantToValue(*element);
    }
    return Value(std::move(a));
}

} // namespace

ObjectRef WrapDispatch(IDispatch* dispatch) {
    // A null pointer gives an empty ObjectRef.
    if (!dispatch) return ObjectRef();
    return std::make_shared<DispatchObject>(dispatch);
}

IDispatch* DispatchOf(const ObjectRef& object) {
    // Only DispatchObject wrappers yield an IDispatch; other engine objects give null.
    auto* d = dynamic_cast<DispatchObject*>(object.get());
    return d ? d->Dispatch() : nullptr;
}

void ValueToVariant(const Value& value, VARIANT& out) {
    // VariantInit leaves out as VT_EMPTY, so an Empty value needs nothing more. A Ref is followed
    // one level.
    VariantInit(&out);
    const Value& v = value.Type() == VType::Ref ? *value.RefTarget() : value;
    switch (v.Type()) {
    case VType::Empty: return;
    case VType::Null: out.vt = VT_NULL; return;
    case VType::Boolean: out.vt = VT_BOOL; out.boolVal = v.LongRaw() ? VARIANT_TRUE : VARIANT_FALSE; return;
    case VType::Long: out.vt = VT_I4; out.lVal = v.LongRaw(); return;
    case VType::Double: out.vt = VT_R8; out.dblVal = v.DoubleRaw(); return;
    case VType::Date: out.vt = VT_DATE; out.date = v.DoubleRaw(); return;
    case VType::String: {
        std::wstring w = TextToWide(v.StrRaw());
        // The length is given, so embedded zero characters are kept.
        out.bstrVal = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
        if (!out.bstrVal) throw BasicError(ErrOutOfMemory);
        out.vt = VT_BSTR;
        return;
    }
    // Nothing becomes a null VT_DISPATCH. An engine object that does not wrap COM is a type
    // mismatch. The AddRef gives the VARIANT its own reference.
    case VType::Object: {
        out.vt = VT_DISPATCH;
        out.pdispVal = nullptr;
        if (!v.Obj()) return;
        IDispatch* d = DispatchOf(v.Obj());
        if (!d) throw BasicError(ErrTypeMismatch);
        d->AddRef();
        out.pdispVal = d;
        return;
    }
    case VType::Array: ArrayToVariant(*v.Arr(), out); return;
    default: throw BasicError(ErrTypeMismatch);
    }
}

Value VariantToValue(const VARIANT& in0) {
    // By-reference variants are first copied with VariantCopyInd. Arrays in either form go to
    // ArrayFromVariant.
    if (in0.vt & VT_ARRAY) return ArrayFromVariant(in0);
    UniqueVariant copy;
    const VARIANT* in = &in0;
    if (in0.vt & VT_BYREF) {
        if (FAILED(VariantCopyInd(copy.get(), const_cast<VARIANT*>(&in0)))) throw BasicError(ErrTypeMismatch);
        in = copy.get();
        if (in->vt & VT_ARRAY) return ArrayFromVariant(*in);
    }
    switch (in->vt) {
    case VT_EMPTY: return Value();
    case VT_NULL: return Value::Null();
    case VT_I1: return Value(static_cast<int32_t>(in->cVal));
    case VT_UI1: return Value(static_cast<int32_t>(in->bVal));
    case VT_I2: return Value(static_cast<int32_t>(in->iVal));
    case VT_UI2: return Value(static_cast<int32_t>(in->uiVal));
    case VT_I4: return Value(static_cast<int32_t>(in->lVal));
    case VT_INT: return Value(static_cast<int32_t>(in->intVal));
    // Values up to 2147483647 stay Long, and larger ones become Double (3000000000 becomes 3e9).
    case VT_UI4:
        return in->ulVal <= 0x7FFFFFFFu ? Value(static_cast<int32_t>(in->ulVal)) : Value(static_cast<double>(in->ulVal));
    case VT_UINT:
        return in->uintVal <= 0x7FFFFFFFu ? Value(static_cast<int32_t>(in->uintVal)) : Value(static_cast<double>(in->uintVal));
    // 64-bit integers become Double, so values beyond 2^53 may lose their lowest digits.
    case VT_I8: return Value(static_cast<double>(in->llVal));
    case VT_UI8: return Value(static_cast<double>(in->ullVal));
    case VT_R4: return Value(static_cast<double>(in->fltVal));
    case VT_R8: return Value(in->dblVal);
    // Currency is an integer scaled by 10000, so 12345 becomes 1.2345.
    case VT_CY: return Value(static_cast<double>(in->cyVal.int64) / 10000.0);
    case VT_DATE: return Value::Date(in->date);
    case VT_BOOL: return Value(in->boolVal != VARIANT_FALSE);
    case VT_BSTR: return Value(in->bstrVal ? TextFromWide({in->bstrVal, SysStringLen(in->bstrVal)}) : std::string());
    case VT_DISPATCH: return Value(WrapDispatch(in->pdispVal));
    case VT_UNKNOWN: {
        // A null IUnknown is Nothing. Otherwise the object must support IDispatch.
        if (!in->punkVal) return Value::Nothing();
        ComRef<IDispatch> d;
        if (FAILED(in->punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(d.put()))))
            throw BasicError(ErrTypeMismatch);
        return Value(WrapDispatch(d.get()));
    }
    // DISP_E_PARAMNOTFOUND marks an omitted optional argument and reads as Empty. Other codes
    // become their number as Long.
    case VT_ERROR: return in->scode == DISP_E_PARAMNOTFOUND ? Value() : Value(static_cast<int32_t>(in->scode));
    default: {
        UniqueVariant r8;
        // Any other type is converted to double, or else it is a type mismatch.
        if (SUCCEEDED(VariantChangeType(r8.get(), const_cast<VARIANT*>(in), 0, VT_R8))) return Value((*r8).dblVal);
        throw BasicError(ErrTypeMismatch);
    }
    }
}

namespace {

CLSID ClassOf(const std::string& progId) {
    std::wstring w = TextToWide(progId);
    CLSID clsid{};
    // Text starting with "{" is read as a CLSID string, and anything else as a ProgID.
    HRESULT hr = !w.empty() && w[0] == L'{' ? CLSIDFromString(w.c_str(), &clsid) : CLSIDFromProgID(w.c_str(), &clsid);
    if (FAILED(hr)) throw BasicError(ErrCannotCreateObject, "ActiveX component can't create object: '" + progId + "'");
    return clsid;
}

// COM is set up on the thread for as long as the program runs (the host may have done it).
void EnsureCom() {
    // Runs once per thread. The result is ignored, so a thread where the host already set up COM
    // goes on with it.
    thread_local bool done = false;
    if (!done) {
        HRESULT hr = CoInitialize(nullptr);
        (void)hr;
        done = true;
    }
}

} // namespace

ObjectRef CreateAutomationObject(const std::string& progId) {
    EnsureCom();
    CLSID clsid = ClassOf(progId);
    ComRef<IDispatch> d;
    // Asks for IDispatch from an in-process or local server of the class.
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                  reinterpret_cast<void**>(d.put()));
    if (FAILED(hr) || !d)
        throw BasicError(ErrCannotCreateObject, "ActiveX component can't create object: '" + progId + "'");
    return WrapDispatch(d.get());
}

ObjectRef GetAutomationObject(const std::string& path, const std::string& progId) {
    EnsureCom();
    ComRef<IDispatch> d;
    // With a path, CoGetObject binds that name. Without one, the running instance of the class is
    // fetched and queried for IDispatch.
    if (!path.empty()) {
        std::wstring w = TextToWide(path);
        HRESULT hr = CoGetObject(w.c_str(), nullptr, IID_IDispatch, reinterpret_cast<void**>(d.put()));
        if (FAILED(hr) || !d) throw BasicError(ErrCannotCreateObject, "ActiveX component can't create object: '" + path + "'");
        return WrapDispatch(d.get());
    }
    CLSID clsid = ClassOf(progId);
    ComRef<IUnknown> unknown;
    if (FAILED(GetActiveObject(clsid, nullptr, unknown.put())) || !unknown ||
        FAILED(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(d.put()))))
        throw BasicError(ErrCannotCreateObject, "ActiveX component can't create object: '" + progId + "'");
    return WrapDispatch(d.get());
}

} // namespace zv::basic
