/*
 * Runs a compiled BASIC program as a stack machine: Run sets up the globals, executes procedure 0
 * (the module-level code) and then Sub Main if there is one. Each call gets a Frame whose slots
 * hold the result, the parameters and the locals, while operands live on the shared stack_.
 * Execute drives Loop, the instruction dispatcher, and sends every BasicError to HandleError.
 * HandleError either moves the program counter of a frame with On Error active or unwinds and ends
 * the run with a ScriptFailure. Strings and arrays are charged against MaxScriptMemory through
 * Hold, HoldMade and Recount. Poll checks the stop flag and runs the host's DoEvents, and
 * script-visible Err and Debug objects are provided.
 */
#include "basic/vm.h"

#include <algorithm>
#include <cctype>
#include <thread>

#include "basic/text.h"

namespace zv::basic {

namespace {

// Lowercases byte by byte so member names match regardless of case; the cast to unsigned char is
// needed because std::tolower is undefined for negative char values.
std::string LowerText(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The script's Debug object, whose member ids are those returned by FindMember.
class DebugObject : public BasicObject {
public:
    explicit DebugObject(BasicHost& host) : host_(host) {}
    // Unknown names give -1, which CallMember turns into ErrNoSuchMember.
    int32_t FindMember(const std::string& name) override {
        std::string n = LowerText(name);
        if (n == "print") return 1;
        if (n == "assert") return 2;
        return -1;
    }
    // Print joins every argument with one space and shows Null as "Null", so Debug.Print "a", Null
    // prints "a Null" through the host at once. This does not go through Vm::DebugPrint's line
    // buffer. Every call returns a default Value.
    Value Invoke(int32_t member, CallKind, std::vector<Value>& args) override {
        if (member == 1) {
            std::string line;
            for (size_t i = 0; i < args.size(); ++i) {
                if (i) line += ' ';
                line += args[i].IsNull() ? std::string("Null") : args[i].ToStr();
            }
            host_.Print(line);
        }
        return Value();
    }
    std::string TypeName() const override { return "Debug"; }

private:
    BasicHost& host_;
};

} // namespace

// The position in names is the member id that Invoke switches on, from 0 for number to 7 for
// lastdllerror; the loop bound of 8 is the table's length.
int32_t ErrObject::FindMember(const std::string& name) {
    static const char* const names[] = {"number", "description", "source", "raise", "clear", "helpfile",
                                        "helpcontext", "lastdllerror"};
    std::string n = LowerText(name);
    for (int32_t i = 0; i < 8; ++i)
        if (n == names[i]) return i;
    return -1;
}

// Members 0 to 2 are properties: a Put stores the last argument, the assigned value, and a Get
// returns the field. Raise never returns, Clear resets the object, HelpFile reads as "" and
// HelpContext and LastDllError read as 0.
Value ErrObject::Invoke(int32_t member, CallKind kind, std::vector<Value>& args) {
    switch (member) {
    case 0:
        // For a Put the assigned value is the last argument, as MemPut passes it, so args is never
        // empty here.
        if (kind == CallKind::Put) { Number = args.back().ToLong(); return Value(); }
        return Value(Number);
    case 1:
        if (kind == CallKind::Put) { Description = args.back().ToStr(); return Value(); }
        return Value(Description);
    case 2:
        if (kind == CallKind::Put) { Source = args.back().ToStr(); return Value(); }
        return Value(Source);
    case 3: {
        if (args.empty()) throw BasicError(ErrWrongArgCount);
        int32_t number = args[0].ToLong();
        // Error 0 is no error: raising it is an invalid call.
        if (number == 0) throw BasicError(ErrInvalidCall);
        // Positional order is number, source, description, the same order as the params table in
        // InvokeNamed. An absent or Empty argument becomes an empty string.
        std::string source = args.size() > 1 && !args[1].IsEmpty() ? args[1].ToStr() : std::string();
        std::string text = args.size() > 2 && !args[2].IsEmpty() ? args[2].ToStr() : std::string();
        throw BasicError(number, text, source);
    }
    case 4: Clear(); return Value();
    case 5: return Value(std::string());
    case 6:
    case 7: return Value(int32_t{0});
    default: throw BasicError(ErrNoSuchMember);
    }
}

// Err.Raise Number:=..., Description:=...: the named ones put in place.
Value ErrObject::InvokeNamed(int32_t member, CallKind kind, std::vector<Value>& args,
                             const std::vector<std::string>& names) {
    // Only Raise accepts named arguments.
    if (member != 3) throw BasicError(ErrNamedArgsNotSupported);
    static const char* const params[] = {"number", "source", "description", "helpfile", "helpcontext"};
    // args holds the positional values first, then one value per name in names order.
    size_t positional = args.size() - names.size();
    std::vector<Value> ordered(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(positional));
    for (size_t i = 0; i < names.size(); ++i) {
        size_t k = 0;
        while (k < 5 && LowerText(names[i]) != params[k]) ++k;
        if (k == 5) throw BasicError(ErrNamedArgNotFound, "Named argument not found: '" + names[i] + "'");
        // A later named argument overwrites whatever sat at its position, a positional one
        // included: Err.Raise 5, Number:=6 raises 6.
        if (ordered.size() <= k) ordered.resize(k + 1);
        ordered[k] = std::move(args[positional + i]);
    }
    // HelpFile and HelpContext land at positions 3 and 4, which Raise does not read.
    return Invoke(member, kind, ordered);
}

// The program, extensions, host and control are held by reference and must outlive the Vm. File
// operations start in the engine's remembered folder when there is one, otherwise in an empty
// folder string.
Vm::Vm(const Program& program, const std::vector<Extension>& extensions, BasicHost& host, RunControl& control)
    : program_(program), extensions_(extensions), host_(host), control_(control),
      files_(control.CurrentFolder ? *control.CurrentFolder : std::string(), control.FileRoot, control.FileWriteLimit) {
    // err_ and errRef_ refer to the one ErrObject, so what HandleError sets is what the script
    // reads.
    err_ = std::make_shared<ErrObject>();
    errRef_ = err_;
    debugRef_ = std::make_shared<DebugObject>(host);
    // Starting the clock here makes the first unforced DoEvents wait a full Period.
    lastEvents_ = std::chrono::steady_clock::now();
    // Seeded from the clock's tick count cut to 32 bits, so random sequences differ from run to
    // run.
    random_.seed(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
}

// The folder a ChDir moved to stays the engine's for its next run; a Debug.Print line left
// open is printed.
Vm::~Vm() {
    // Writes the current folder back into the shared control so the next run starts there.
    if (control_.CurrentFolder) *control_.CurrentFolder = files_.CurrentFolder();
    if (!debugLine_.empty()) {
        try {
            // Host output may throw, and a destructor must not let it escape.
            host_.Print(debugLine_);
        } catch (...) {
            // The run has ended; a host that fails here has nothing left to tell.
        }
    }
}

// A text ending in CRLF completes the pending line, which is printed without the CRLF. Any other
// text is kept for a later call or for the destructor. For example, "a" and then "b\r\n" print
// "ab". The column is recorded on every call.
void Vm::DebugPrint(const std::string& text, int64_t column) {
    debugColumn_ = column;
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) {
        text::AppendText(debugLine_, std::string_view(text).substr(0, text.size() - 2));
        // Moving out and then clearing leaves debugLine_ empty even if Print throws, so the
        // destructor cannot print the line a second time.
        std::string line = std::move(debugLine_);
        debugLine_.clear();
        host_.Print(line);
    } else {
        // Only a line that keeps growing is bounded; the completing text is not checked.
        if (debugLine_.size() + text.size() > MaxStringLength) throw BasicError(ErrOutOfMemory);
        text::AppendText(debugLine_, text);
    }
}

namespace {

// The bytes a text's buffer takes outside the value (none for a short one kept inside).
inline uint64_t TextBytes(const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; }

// What a value holds beyond its own place, arrays inside arrays once each.
uint64_t HeldBy(const Value& v, std::vector<const BasicArray*>& seen) {
    // A string counts only its heap buffer, and values that are neither strings nor arrays count
    // nothing.
    if (v.IsString()) return TextBytes(v.StrRaw());
    if (!v.IsArray() || !v.Arr()) return 0;
    const BasicArray* a = v.Arr().get();
    // An array reached twice in one walk is counted once, for example one shared by two variables.
    if (std::find(seen.begin(), seen.end(), a) != seen.end()) return 0;
    seen.push_back(a);
    // The element slots count by capacity, so each element's own Value size is included here and a
    // scalar element then adds 0.
    uint64_t n = a->Data.capacity() * sizeof(Value);
    for (const Value& e : a->Data) n += HeldBy(e, seen);
    return n;
}

} // namespace

// A fresh seen list, so an array also held elsewhere is counted in full.
uint64_t Vm::BytesOf(const Value& v) {
    std::vector<const BasicArray*> seen;
    return HeldBy(v, seen);
}

// Recomputes the whole held total from every root: globals, operand stack, each frame's whole
// buffer and the open Debug line. One seen list spans all roots, so an array both in a global and
// on the stack counts once. The total becomes the new baseline, and the run fails when the total
// plus the pending bytes would pass MaxScriptMemory.
void Vm::Recount(uint64_t pending) {
    std::vector<const BasicArray*> seen;
    uint64_t held = 0;
    for (const Value& v : globals_) held += HeldBy(v, seen);
    for (const Value& v : stack_) held += HeldBy(v, seen);
    for (const Frame& f : frames_)
        for (size_t i = 0; i < f.Capacity; ++i) held += HeldBy(f.Storage[i], seen);
    held += TextBytes(debugLine_);
    heldAtCount_ = held;
    madeSinceCount_ = 0;
    if (held + pending > MaxScriptMemory) throw BasicError(ErrOutOfMemory);
}

void Vm::InitSlot(Value& slot, const SlotInit& init) {
    if (init.IsArray && init.Dims > 0) {
        // What the array will take, before it is made: Dim a(20000) As String * 65000 is
        // refused, not made.
        uint64_t elements = 1;
        // The element count is the product of the dimension lengths: (1 To 10, 0 To 4) gives 10 ×
        // 5 = 50.
        for (int d = 0; d < init.Dims; ++d) elements *= static_cast<uint64_t>(init.Upper[d] - init.Lower[d] + 1);
        // A fixed-length string wider than 15 is charged width + 1 bytes per element, matching
        // TextBytes, which counts nothing for short texts kept inside the value. Width 20 costs 21
        // bytes plus sizeof(Value) per element.
        const uint64_t text = init.Type == DeclType::FixedString && init.Width > 15 ? static_cast<uint64_t>(init.Width) + 1 : 0;
        Hold(elements * (sizeof(Value) + text), true);
    }
    if (init.IsArray) {
        // A dynamic array (Dim d()) is an array without dimensions until ReDim gives it some.
        ArrayRef a = init.Dims > 0 ? MakeArray(init.Dims, init.Lower, init.Upper) : MakeArray(0, nullptr, nullptr);
        // The element type is recorded even for a dynamic array, so that Erase can keep it.
        a->ElementVarType = VarTypeOf(init.Type);
        if (init.Dims > 0) {
            // Fixed makes ReDim refuse the array and makes Erase reset it in place.
            a->Fixed = true;
            // Variant elements stay default Values; typed ones start at their type's default.
            if (init.Type != DeclType::Variant)
                for (Value& v : a->Data) v = DefaultOf(init.Type, init.Width);
        }
        slot = Value(std::move(a));
        return;
    }
    // A scalar starts at its declared type's default, a fixed string at its width.
    slot = DefaultOf(init.Type, init.Width);
}

void Vm::Run() {
    // Every global starts as a default Value before any initializer runs.
    globals_.assign(static_cast<size_t>(program_.GlobalCount), Value());
    for (const SlotInit& in : program_.GlobalInits) {
        try {
            // Globals are numbered negatively: Var -1 is globals_[0] and -2 is globals_[1]. Frame
            // locals use non-negative numbers.
            InitSlot(globals_[static_cast<size_t>(-in.Var - 1)], in);
        } catch (const BasicError& e) {
            // An array past the bounds fails the run at its Dim.
            throw ScriptFailure{in.Line, e.Number(), e.what()};
        }
    }
    // Reserving here only spares early reallocations of the stack.
    stack_.reserve(256);
    // PushFrame refuses depth MaxDepth, so this reserve covers every frame up to a cap of 4096;
    // deeper chains reallocate frames_.
    frames_.reserve(static_cast<size_t>(std::min(control_.MaxDepth, 4096)) + 1);
    // Procedure 0 is the module-level code and takes no arguments.
    Execute(0);
    if (program_.MainProc >= 0) {
        const CompiledProc& main = program_.Procs[static_cast<size_t>(program_.MainProc)];
        // Main may have optional parameters only. Each one receives a default Value, which
        // PushFrame converts to the parameter's type.
        if (main.RequiredCount > 0) throw ScriptFailure{main.Line, ErrWrongArgCount, "Sub Main takes no arguments"};
        for (int i = 0; i < main.ParamCount; ++i) stack_.push_back(Value());
        Execute(program_.MainProc);
    }
}

// Resets the countdown so Loop polls again after 1024 statements. DoEvents runs at most once per
// Period unless forced. StopSignal is not a BasicError, so Execute does not catch it and On Error
// cannot trap it.
void Vm::Poll(bool force) {
    pollCounter_ = 1024;
    auto now = std::chrono::steady_clock::now();
    if (force || now - lastEvents_ >= control_.Period) {
        lastEvents_ = now;
        // Both the pointer and the callable it points to must be set.
        if (control_.DoEvents && *control_.DoEvents) (*control_.DoEvents)();
    }
    // control_.Stop is read without a null check; it must be set, as Loop also requires.
    if (control_.Stop->load(std::memory_order_relaxed)) throw StopSignal{};
}

void Vm::Wait(double seconds) {
    // Also catches zero, negative and NaN waits, which yield once through a forced poll.
    if (!(seconds > 0)) { Poll(true); return; }
    // Longer than a year is refused, which keeps the microsecond count in range.
    if (seconds > 86400.0 * 365) throw BasicError(ErrOverflow);
    auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6));
    for (;;) {
        Poll(true);
        auto now = std::chrono::steady_clock::now();
        if (now >= end) return;
        // Sleeps of at most 10 ms keep stop and DoEvents responsive: a 0.025 s wait sleeps about
        // 10, 10 and 5 ms.
        auto slice = std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(10));
        std::this_thread::sleep_for(slice);
    }
}

// The call's argc arguments are the top values of stack_. Slot 0 belongs to the result and
// parameter i goes to slot i + 1, followed by the locals. A by-reference argument makes its slot
// point at the caller's variable. Any other argument is placed in the frame's own storage.
void Vm::PushFrame(int procIndex, int argc) {
    const CompiledProc& p = program_.Procs[static_cast<size_t>(procIndex)];
    // frames_.size() counts the frames already active, so at most MaxDepth calls can be active.
    if (static_cast<int>(frames_.size()) >= control_.MaxDepth) throw BasicError(ErrOutOfStack);
    Frame f;
    f.Proc = &p;
    size_t n = static_cast<size_t>(p.SlotCount);
    // Buffers of ended calls are used again: a call loop then allocates nothing.
    if (!spare_.empty() && spare_.back().Size >= n) {
        Spare& s = spare_.back();
        f.Storage = std::move(s.Storage);
        f.Slots = std::move(s.Slots);
        // Capacity is the buffer's real size and may exceed SlotCount.
        f.Capacity = s.Size;
        spare_.pop_back();
    } else {
        f.Storage = std::make_unique<Value[]>(n);
        f.Slots = std::make_unique<Value*[]>(n);
        f.Capacity = n;
    }
    // Pointers are reset to the frame's own storage, because a reused buffer may still point at a
    // previous call's by-reference targets.
    for (size_t i = 0; i < n; ++i) f.Slots[i] = &f.Storage[i];
    // A Sub leaves slot 0 unused.
    if (p.IsFunction) f.Storage[0] = DefaultOf(p.ResultType);
    // argc must not exceed the stack's size.
    size_t first = stack_.size() - static_cast<size_t>(argc);
    for (int i = 0; i < argc; ++i) {
        Value& a = stack_[first + static_cast<size_t>(i)];
        size_t slot = static_cast<size_t>(i) + 1;
        if (a.Type() == VType::Ref) {
            f.Slots[slot] = a.RefTarget();
        } else {
            DeclType t = p.ParamTypes[static_cast<size_t>(i)];
            // A Variant parameter takes the value as is; a typed one is converted, which can throw
            // before the frame exists.
            f.Storage[slot] = t == DeclType::Variant ? std::move(a) : CoerceTo(a, t);
        }
    }
    // Locals are initialized after the parameters; an array local can fail here on memory.
    for (const SlotInit& in : p.Inits) InitSlot(f.Storage[static_cast<size_t>(in.Var)], in);
    // Arguments leave the stack only once the frame is complete; any earlier throw leaves them in
    // place and pushes no frame.
    stack_.resize(first);
    f.StackBase = stack_.size();
    frames_.push_back(std::move(f));
}

// Runs one procedure until its Ret brings the frame count back to baseDepth. A failure while
// entering the procedure ends the run at the procedure's line and cannot be trapped. After
// HandleError has redirected a frame, Loop starts again from that frame's saved Pc. Allocation
// failures become the script's out-of-memory error and can be trapped too.
void Vm::Execute(int procIndex) {
    size_t baseDepth = frames_.size();
    const CompiledProc& p = program_.Procs[static_cast<size_t>(procIndex)];
    try {
        // Procedure 0 always gets 0 arguments.
        PushFrame(procIndex, p.ParamCount > 0 && procIndex != 0 ? p.ParamCount : 0);
    } catch (const BasicError& e) {
        throw ScriptFailure{p.Line, e.Number(), e.what()};
    }
    for (;;) {
        try {
            Loop(baseDepth);
            return;
        } catch (const BasicError& e) {
            HandleError(e, baseDepth);
        } catch (const std::bad_alloc&) {
            HandleError(BasicError(ErrOutOfMemory), baseDepth);
        } catch (const std::length_error&) {
            HandleError(BasicError(ErrOutOfMemory), baseDepth);
        }
    }
}

void Vm::Recycle(Frame& f) {
    // At most 64 buffers are kept, and none larger than 256 slots; others are freed with the
    // frame.
    if (spare_.size() >= 64 || f.Capacity > 256) return;
    // Clearing now releases the frame's strings and arrays at return rather than at reuse. Entries
    // past SlotCount were already cleared by whichever earlier frame used them.
    for (size_t i = 0; i < static_cast<size_t>(f.Proc->SlotCount); ++i) f.Storage[i] = Value();
    spare_.push_back(Spare{std::move(f.Storage), std::move(f.Slots), f.Capacity});
}

// The Stmt instruction at StmtPc carries the source line in A and the pc after the statement in B.
// Frames below baseDepth belong to an outer Execute and are not searched. The function returns
// true when a frame takes the error; otherwise it throws.
bool Vm::HandleError(const BasicError& e, size_t baseDepth) {
    const Frame& top = frames_.back();
    int32_t line = top.Proc->Code[static_cast<size_t>(top.StmtPc)].A;
    while (frames_.size() > baseDepth) {
        Frame& f = frames_.back();
        // OnError 0 is off, 1 is Resume Next, and any other mode jumps to HandlerPc. An error
        // raised inside the handler skips this frame and goes to its caller.
        if (f.OnError != 0 && !f.InHandler) {
            err_->Set(e.Number(), e.what(), e.Source());
            // Trimming to the frame's base drops the half-built expression of the failing
            // statement.
            stack_.resize(f.StackBase);
            if (f.OnError == 1) {
                // Resume Next continues at the statement after the failing one.
                f.Pc = f.Proc->Code[static_cast<size_t>(f.StmtPc)].B;
            } else {
                f.InHandler = true;
                // Kept so that Resume and Resume Next can find the failing statement.
                f.ErrStmtPc = f.StmtPc;
                f.Pc = f.HandlerPc;
            }
            return true;
        }
        stack_.resize(f.StackBase);
        // Frames left this way are freed, not recycled.
        frames_.pop_back();
    }
    // The reported line is that of the statement where the error arose, not that of the last frame
    // left.
    throw ScriptFailure{line, e.Number(), e.what()};
}

// Members are looked up by name on every call. Arguments are moved out of the stack, and the
// caller trims the moved-from slots. keep holds the object alive even if the call replaces the
// variable that held it. argNames is a 1-based index into ArgNames, with 0 for none.
Value Vm::CallMember(Value& object, int32_t nameIndex, CallKind kind, Value* args, int argc, int32_t argNames) {
    const std::string& name = program_.Names[static_cast<size_t>(nameIndex)];
    if (!object.IsObject()) throw BasicError(ErrObjectRequired, "Object required: '" + name + "'");
    if (!object.Obj()) throw BasicError(ErrObjectNotSet);
    int32_t id = object.Obj()->FindMember(name);
    if (id < 0) throw BasicError(ErrNoSuchMember, "Object doesn't support this property or method: '" + name + "'");
    std::vector<Value> list;
    list.reserve(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) list.push_back(std::move(args[i]));
    ObjectRef keep = object.Obj();
    if (argNames > 0) return keep->InvokeNamed(id, kind, list, program_.ArgNames[static_cast<size_t>(argNames - 1)]);
    return keep->Invoke(id, kind, list);
}

// args holds count subscripts and then the value; code gives the element type and width.
void Vm::StoreElement(Value& array, Value* args, int count, int32_t code) {
    int32_t subs[2];
    if (count < 1 || count > 2) throw BasicError(ErrSubscript);
    for (int i = 0; i < count; ++i) subs[i] = args[i].ToLong();
    // Copy on write: a shared array is cloned before the change, so other holders keep the old
    // element.
    if (array.Arr().use_count() > 1) array.Arr() = std::make_shared<BasicArray>(*array.Arr());
    // An array declared with a type holds that type (As Integer, As String * 4).
    Value& element = array.Arr()->At(subs, static_cast<size_t>(count));
    if (CodeType(code) == DeclType::Variant) element = std::move(args[count]);
    else element = CoerceTo(args[count], CodeType(code), CodeWidth(code));
}

// An array yields a copy of the element. An object is asked for its default member, id 0, with the
// arguments copied rather than moved. Any other base is a type mismatch.
Value Vm::IndexValue(Value& base, Value* args, int argc) {
    if (base.IsArray()) {
        int32_t subs[2];
        if (argc < 1 || argc > 2) throw BasicError(ErrSubscript);
        for (int i = 0; i < argc; ++i) subs[i] = args[i].ToLong();
        return base.Arr()->At(subs, static_cast<size_t>(argc));
    }
    if (base.IsObject()) {
        if (!base.Obj()) throw BasicError(ErrObjectNotSet);
        std::vector<Value> list(args, args + argc);
        ObjectRef keep = base.Obj();
        return keep->Invoke(0, CallKind::Get, list);
    }
    throw BasicError(ErrTypeMismatch);
}

void Vm::ReDim(Value& var, Value* bounds, int dims, int32_t code) {
    // Bit 0 of code is Preserve; the rest is the element type code.
    const bool preserve = (code & 1) != 0;
    const DeclType type = CodeType(code >> 1);
    int32_t lower[2], upper[2];
    for (int d = 0; d < dims; ++d) {
        lower[d] = bounds[2 * d].ToLong();
        upper[d] = bounds[2 * d + 1].ToLong();
        // An upper bound one below the lower is allowed and gives an empty dimension: 0 To -1 has
        // no elements.
        if (upper[d] < lower[d] - 1) throw BasicError(ErrSubscript);
    }
    // Anything that is not an array, a number held in a Variant for example, is simply replaced.
    if (var.IsArray() && var.Arr()->Fixed) throw BasicError(ErrArrayFixed);
    // An array without dimensions yet has nothing to keep.
    const bool keep = preserve && var.IsArray() && var.Arr()->Dims > 0;
    // Keeping what the array holds, only the upper bound of its last dimension may change.
    if (keep) {
        const BasicArray& old = *var.Arr();
        // Preserve keeps the dimension count and the last dimension's lower bound, and for two
        // dimensions the first dimension's bounds. (1 To 5, 0 To 3) may become (1 To 5, 0 To 9)
        // but not (1 To 6, 0 To 3).
        if (old.Dims != dims || old.Lower[dims - 1] != lower[dims - 1] ||
            (dims == 2 && (old.Lower[0] != lower[0] || old.Upper[0] != upper[0])))
            throw BasicError(ErrSubscript);
    }
    {
        uint64_t elements = 1;
        // 64-bit arithmetic keeps the length from overflowing: 0 To 2147483647 gives 2^31.
        for (int d = 0; d < dims; ++d) elements *= static_cast<uint64_t>(static_cast<int64_t>(upper[d]) - lower[d] + 1);
        const int32_t width = CodeWidth(code >> 1);
        const uint64_t text = type == DeclType::FixedString && width > 15 ? static_cast<uint64_t>(width) + 1 : 0;
        if (elements <= static_cast<uint64_t>(MaxArrayElements)) Hold(elements * (sizeof(Value) + text), true);
    }
    ArrayRef a = MakeArray(dims, lower, upper);
    a->ElementVarType = VarTypeOf(type);
    if (type != DeclType::Variant) {
        // The default is built once and copied into each element.
        const Value initial = DefaultOf(type, CodeWidth(code >> 1));
        for (Value& v : a->Data) v = initial;
    }
    if (keep) {
        // The elements move into the new array; only an array another value shares is copied.
        const bool shared = var.Arr().use_count() > 1;
        if (shared) Hold(BytesOf(var), true);
        BasicArray& old = *var.Arr();
        auto carry = [shared](Value& from, Value& to) {
            if (shared) to = from;
            else to = std::move(from);
        };
        if (dims == 1) {
            // Only the overlapping indices carry over, each offset from its own array's lower
            // bound: 0 To 9 cut to 0 To 4 keeps elements 0 to 4 and drops 5 to 9.
            for (int32_t i = std::max(old.Lower[0], lower[0]); i <= std::min(old.Upper[0], upper[0]); ++i)
                carry(old.Data[static_cast<size_t>(i - old.Lower[0])], a->Data[static_cast<size_t>(i - lower[0])]);
        } else {
            // Row-major layout: the offset is (i − Lower[0]) × Count(1) + (j − Lower[1]). Preserve
            // fixes the first dimension, so only the j range differs.
            for (int32_t i = std::max(old.Lower[0], lower[0]); i <= std::min(old.Upper[0], upper[0]); ++i)
                for (int32_t j = std::max(old.Lower[1], lower[1]); j <= std::min(old.Upper[1], upper[1]); ++j)
                    carry(old.Data[static_cast<size_t>(i - old.Lower[0]) * static_cast<size_t>(old.Count(1)) +
                                   static_cast<size_t>(j - old.Lower[1])],
                          a->Data[static_cast<size_t>(i - lower[0]) * static_cast<size_t>(a->Count(1)) +
                                  static_cast<size_t>(j - lower[1])]);
        }
    }
    // The old array is released unless another value still shares it.
    var = Value(std::move(a));
}

namespace {

// The loop is done once the counter passes end in the step's direction. A step of 0 counts as
// upward, so such a loop runs for as long as the counter does not exceed end. All-Long operands
// compare as integers, anything else as doubles.
inline bool ForDone(const Value& v, const Value& end, const Value& step) {
    if (v.Type() == VType::Long && end.Type() == VType::Long && step.Type() == VType::Long)
        return step.LongRaw() >= 0 ? v.LongRaw() > end.LongRaw() : v.LongRaw() < end.LongRaw();
    double x = v.ToDouble(), e = end.ToDouble(), s = step.ToDouble();
    return s >= 0 ? x > e : x < e;
}

// Integer and Byte counters also report VType::Long, as the For code's later IsInteger tests show,
// so they pass through unchanged. Boolean and Empty become Longs, and everything else becomes a
// Double.
inline Value ToNumber(const Value& v) {
    if (v.Type() == VType::Long || v.Type() == VType::Double) return v;
    if (v.Type() == VType::Boolean || v.Type() == VType::Empty) return Value(v.ToLong());
    return Value(v.ToDouble());
}

} // namespace

// The current frame, its code and pc are kept in locals; f->Pc is written back only before calls.
// Errors are therefore located through StmtPc, and after HandleError Loop re-enters from the new
// top frame's Pc. The function returns when a Ret brings the frame count down to baseDepth.
void Vm::Loop(size_t baseDepth) {
    Frame* f = &frames_.back();
    const Instr* code = f->Proc->Code.data();
    int32_t pc = f->Pc;
    std::atomic<bool>& stop = *control_.Stop;
    auto pop = [this]() {
        Value v = std::move(stack_.back());
        stack_.pop_back();
        return v;
    };
    for (;;) {
        // pc already points past the instruction, which is the address that calls and GoSub save.
        const Instr& in = code[pc++];
        switch (in.Code) {
        case Op::Stmt:
            // Marks where the statement starts, for the error line and for Resume.
            f->StmtPc = pc - 1;
            ++control_.Statements;
            if (stop.load(std::memory_order_relaxed)) throw StopSignal{};
            if (--pollCounter_ <= 0) Poll();
            break;
        // Constants are copied, so the table stays unchanged.
        case Op::Const: stack_.push_back(program_.Consts[static_cast<size_t>(in.A)]); break;
        case Op::Load:
            stack_.push_back(Var(*f, in.A));
            // A text is copied: the copy counts until it is let go.
            if (stack_.back().IsString()) HoldMade(stack_.back());
            break;
        case Op::Store:
            // Charged before the assignment; if Hold throws, the value is still on the stack.
            if (stack_.back().IsString()) Hold(stack_.back().StrRaw().size());
            Var(*f, in.A) = pop();
            break;
        case Op::StoreTyped:
            if (stack_.back().IsString()) Hold(stack_.back().StrRaw().size());
            // B is the declared type and C its width.
            Var(*f, in.A) = CoerceTo(stack_.back(), static_cast<DeclType>(in.B), in.C);
            stack_.pop_back();
            break;
        case Op::SetVar: {
            // Set accepts Nothing; WithObj below refuses it.
            if (!stack_.back().IsObject()) throw BasicError(ErrObjectRequired);
            Var(*f, in.A) = pop();
            break;
        }
        case Op::WithObj: {
            if (!stack_.back().IsObject()) throw BasicError(ErrObjectRequired);
            if (!stack_.back().Obj()) throw BasicError(ErrObjectNotSet);
            Var(*f, in.A) = pop();
            break;
        }
        // Handles s = s & x in place: a string target grows its own buffer. A Null x or a
        // non-string target takes the general concatenation.
        case Op::AppendVar: {
            Value& v = Var(*f, in.A);
            Value x = pop();
            if (x.IsString()) Hold(x.StrRaw().size());
            if (v.IsString() && !x.IsNull()) {
                if (x.IsString()) v.AppendText(x.StrRaw());
                else v.AppendText(x.ToStr());
            } else {
                v = OpConcat(v, x);
            }
            break;
        }
        case Op::LoadIdx: {
            Value& v = Var(*f, in.A);
            // The B subscripts are the top values of the stack.
            size_t first = stack_.size() - static_cast<size_t>(in.B);
            Value r = IndexValue(v, stack_.data() + first, in.B);
            stack_.resize(first);
            stack_.push_back(std::move(r));
            HoldMade(stack_.back());
            break;
        }
        case Op::StoreIdx: {
            Value& v = Var(*f, in.A);
            // Below the top are B subscripts and then the value; an object receives a Put on its
            // default member with all of them.
            size_t first = stack_.size() - static_cast<size_t>(in.B) - 1;
            Value* args = stack_.data() + first;
            if (v.IsArray()) {
                if (args[in.B].IsString()) Hold(args[in.B].StrRaw().size());
                // An array shared with another value is copied before the element changes.
                if (v.Arr().use_count() > 1) Hold(BytesOf(v));
                StoreElement(v, args, in.B, in.C);
            } else if (v.IsObject()) {
                if (!v.Obj()) throw BasicError(ErrObjectNotSet);
                std::vector<Value> list(args, args + in.B + 1);
                ObjectRef keep = v.Obj();
                keep->Invoke(0, CallKind::Put, list);
            } else {
                throw BasicError(ErrTypeMismatch);
            }
            stack_.resize(first);
            break;
        }
        case Op::StoreBack: {
            // An element passed by reference takes what the procedure left in its copy; of an
            // object's item (a collection's) the procedure only had a copy.
            Value& v = Var(*f, in.A);
            size_t first = stack_.size() - static_cast<size_t>(in.B) - 1;
            Value* args = stack_.data() + first;
            // An object's item is left alone, but its arguments are still taken off the stack.
            if (v.IsArray()) StoreElement(v, args, in.B, in.C);
            stack_.resize(first);
            break;
        }
        case Op::IdxValue: {
            // The base value sits just below its B arguments.
            size_t first = stack_.size() - static_cast<size_t>(in.B);
            Value base = std::move(stack_[first - 1]);
            Value r = IndexValue(base, stack_.data() + first, in.B);
            stack_.resize(first - 1);
            stack_.push_back(std::move(r));
            HoldMade(stack_.back());
            break;
        }
        case Op::Pop: stack_.pop_back(); break;
        // The pointer is consumed by PushFrame for a by-reference argument. Globals and frame
        // buffers do not move while a frame lives, so the pointer stays valid.
        case Op::Ref: stack_.push_back(Value::Ref(&Var(*f, in.A))); break;
        case Op::Add: {
            Value b = pop();
            Value& a = stack_.back();
            // Long + Long is summed in 64 bits and kept when it fits; 2147483647 + 1 falls through
            // to OpAdd.
            if (a.Type() == VType::Long && b.Type() == VType::Long) {
                int64_t r = static_cast<int64_t>(a.LongRaw()) + b.LongRaw();
                if (r == static_cast<int32_t>(r)) { a.SetLong(static_cast<int32_t>(r)); break; }
            }
            a = OpAdd(a, b);
            break;
        }
        case Op::Sub: { Value b = pop(); stack_.back() = OpSub(stack_.back(), b); break; }
        case Op::Mul: { Value b = pop(); stack_.back() = OpMul(stack_.back(), b); break; }
        case Op::Div: { Value b = pop(); stack_.back() = OpDiv(stack_.back(), b); break; }
        case Op::IntDiv: { Value b = pop(); stack_.back() = OpIntDiv(stack_.back(), b); break; }
        case Op::Mod: {
            Value b = pop();
            Value& a = stack_.back();
            // Only a positive divisor takes the fast path, where C++ % truncates toward zero (−7
            // Mod 3 = −1). Zero and negative divisors go to OpMod.
            if (a.Type() == VType::Long && b.Type() == VType::Long && b.LongRaw() > 0) {
                a.SetLong(a.LongRaw() % b.LongRaw());
                break;
            }
            a = OpMod(a, b);
            break;
        }
        case Op::Pow: { Value b = pop(); stack_.back() = OpPow(stack_.back(), b); break; }
        case Op::Concat: {
            Value b = pop();
            Value& a = stack_.back();
            if (a.IsString() && b.IsString()) {
                // What the joined text takes more, its buffer's growth included.
                const Value& joined = a;
                const size_t before = joined.StrRaw().capacity();
                a.AppendText(b.StrRaw());
                if (joined.StrRaw().capacity() > before) Hold(joined.StrRaw().capacity() - before);
            } else {
                a = OpConcat(a, b);
                HoldMade(a);
            }
            break;
        }
        case Op::Neg: stack_.back() = OpNeg(stack_.back()); break;
        case Op::Not: stack_.back() = OpNot(stack_.back()); break;
        case Op::And: { Value b = pop(); stack_.back() = OpAnd(stack_.back(), b); break; }
        case Op::Or: { Value b = pop(); stack_.back() = OpOr(stack_.back(), b); break; }
        case Op::Xor: { Value b = pop(); stack_.back() = OpXor(stack_.back(), b); break; }
        case Op::Eqv: { Value b = pop(); stack_.back() = OpEqv(stack_.back(), b); break; }
        case Op::Imp: { Value b = pop(); stack_.back() = OpImp(stack_.back(), b); break; }
        case Op::Eq: case Op::Ne: case Op::Lt: case Op::Gt: case Op::Le: case Op::Ge: {
            Value b = pop();
            Value& a = stack_.back();
            // A result of 2 marks a pair that cannot be compared, and each of these operators then
            // yields Null.
            int c = Compare(a, b, program_.TextCompare);
            if (c == 2) { a = Value::Null(); break; }
            bool r = false;
            switch (in.Code) {
            case Op::Eq: r = c == 0; break;
            case Op::Ne: r = c != 0; break;
            case Op::Lt: r = c < 0; break;
            case Op::Gt: r = c > 0; break;
            case Op::Le: r = c <= 0; break;
            default: r = c >= 0; break;
            }
            a = Value(r);
            break;
        }
        case Op::Like: {
            Value b = pop();
            Value& a = stack_.back();
            // A Null on either side makes the result Null.
            if (a.IsNull() || b.IsNull()) { a = Value::Null(); break; }
            a = Value(LikeMatch(a.ToStr(), b.ToStr(), program_.TextCompare));
            break;
        }
        case Op::Is: {
            Value b = pop();
            Value& a = stack_.back();
            // Compares object identity, so Nothing Is Nothing is True.
            if (!a.IsObject() || !b.IsObject()) throw BasicError(ErrObjectRequired);
            a = Value(a.Obj() == b.Obj());
            break;
        }
        case Op::Jump: pc = in.A; break;
        case Op::JumpF: {
            // A Boolean is read directly; any other value goes through ToBool.
            bool c = stack_.back().Type() == VType::Boolean ? stack_.back().LongRaw() != 0 : stack_.back().ToBool();
            stack_.pop_back();
            if (!c) pc = in.A;
            break;
        }
        case Op::JumpT: {
            bool c = stack_.back().Type() == VType::Boolean ? stack_.back().LongRaw() != 0 : stack_.back().ToBool();
            stack_.pop_back();
            if (c) pc = in.A;
            break;
        }
        case Op::Call: {
            // The return address is saved in the caller's frame. PushFrame may reallocate frames_,
            // so f is fetched again afterwards.
            f->Pc = pc;
            PushFrame(in.A, in.B);
            f = &frames_.back();
            code = f->Proc->Code.data();
            pc = 0;
            break;
        }
        case Op::Ret: {
            Value result;
            // Leaving a procedure from its error handler (Exit Sub, End Sub) clears Err.
            if (f->InHandler) err_->Clear();
            // The result is moved out before Recycle clears the slot.
            if (f->Proc->IsFunction) result = std::move(*f->Slots[0]);
            Recycle(*f);
            frames_.pop_back();
            // At the outermost frame of this Execute the result is dropped. Otherwise one value is
            // always pushed, a default one for a Sub.
            if (frames_.size() == baseDepth) return;
            f = &frames_.back();
            code = f->Proc->Code.data();
            pc = f->Pc;
            stack_.push_back(std::move(result));
            break;
        }
        case Op::CallB: {
            size_t first = stack_.size() - static_cast<size_t>(in.B);
            f->Pc = pc;
            // Builtins read their B arguments in place and return one value, which replaces them.
            Value r = BuiltinAt(in.A).Fn(*this, BuiltinArgs{stack_.data() + first}, in.B);
            stack_.resize(first);
            stack_.push_back(std::move(r));
            HoldMade(stack_.back());
            break;
        }
        case Op::MemGet:
        case Op::MemCall: {
            size_t first = stack_.size() - static_cast<size_t>(in.B);
            // The object sits below its B arguments, and C indexes the argument names.
            Value r = CallMember(stack_[first - 1], in.A, in.Code == Op::MemGet ? CallKind::Get : CallKind::Method,
                                 stack_.data() + first, in.B, in.C);
            stack_.resize(first - 1);
            stack_.push_back(std::move(r));
            HoldMade(stack_.back());
            break;
        }
        case Op::MemPut: {
            size_t first = stack_.size() - static_cast<size_t>(in.B) - 1;
            // The assigned value follows the B arguments, so B + 1 values are passed and the value
            // comes last, as ErrObject's Put expects.
            CallMember(stack_[first - 1], in.A, CallKind::Put, stack_.data() + first, in.B + 1);
            stack_.resize(first - 1);
            break;
        }
        case Op::LoadExt: stack_.push_back(Value(extensions_[static_cast<size_t>(in.A)].Object)); break;
        // A is the counter, B the end and B + 1 the step, and C is the exit address. A Flag of 0
        // marks a Variant counter.
        case Op::ForTest: {
            Value& v = Var(*f, in.A);
            Value& end = Var(*f, in.B);
            Value& step = Var(*f, in.B + 1);
            v = ToNumber(v);
            end = ToNumber(end);
            step = ToNumber(step);
            // A counter declared with a smaller type counts in it: its end and step must fit
            // it. A Variant counter counts as a Long, whatever subtype its start had.
            if (in.Flag == 0) {
                // A Variant counter that started as an Integer or Byte counts as a plain Long.
                if (v.IsInteger() || v.IsByte()) v = Value(v.LongRaw());
            } else if (v.IsInteger()) {
                end = CoerceTo(end, DeclType::Integer);
                step = CoerceTo(step, DeclType::Integer);
            } else if (v.IsByte()) {
                // Only the end is converted for a Byte counter; the step keeps its type.
                end = CoerceTo(end, DeclType::Byte);
            } else if (v.Type() == VType::Long) {
                // A Long counter: an end or step of another type is a Long too (error 6 past
                // its range), so the counter can never step beyond 2147483647.
                end = CoerceTo(end, DeclType::Long);
                step = CoerceTo(step, DeclType::Long);
            }
            // The test runs before the first pass, so For i = 5 To 1 skips the body.
            if (ForDone(v, end, step)) pc = in.C;
            break;
        }
        // C is the start of the loop body, which is reached again while the loop is not done.
        case Op::ForNext: {
            Value& v = Var(*f, in.A);
            const Value& end = Var(*f, in.B);
            const Value& step = Var(*f, in.B + 1);
            if (v.Type() == VType::Long && step.Type() == VType::Long && end.Type() == VType::Long) {
                // The counter keeps its type; past its range (Integer 32767, Byte 255, Long
                // 2147483647) the step is error 6, as the language has it.
                const int64_t r = static_cast<int64_t>(v.LongRaw()) + step.LongRaw();
                if (v.IsInteger()) {
                    if (r < -32768 || r > 32767) throw BasicError(ErrOverflow);
                    v = Value::Integer(static_cast<int32_t>(r));
                } else if (v.IsByte()) {
                    if (r < 0 || r > 255) throw BasicError(ErrOverflow);
                    v = Value::Byte(static_cast<int32_t>(r));
                } else {
                    if (r != static_cast<int32_t>(r)) throw BasicError(ErrOverflow);
                    v.SetLong(static_cast<int32_t>(r));
                }
                // The opposite of ForDone's test: For i = 1 To 10 Step 3 gives 1, 4, 7 and 10, and
                // 13 ends the loop. An Integer counter at 32767 with step 1 raises overflow
                // instead of ending.
                if (step.LongRaw() >= 0 ? r <= end.LongRaw() : r >= end.LongRaw()) pc = in.C;
                break;
            }
            const bool integer = v.IsInteger(), byte = v.IsByte();
            // The slow path adds through OpAdd and converts back to Integer or Byte, which can
            // overflow.
            v = OpAdd(ToNumber(v), step);
            if (integer) v = CoerceTo(v, DeclType::Integer);
            else if (byte) v = CoerceTo(v, DeclType::Byte);
            if (!ForDone(v, end, step)) pc = in.C;
            break;
        }
        case Op::ForEachInit: {
            Value& c = Var(*f, in.A);
            if (c.IsObject()) {
                if (!c.Obj()) throw BasicError(ErrObjectNotSet);
                ObjectRef keep = c.Obj();
                // The collection is replaced by an array of its items, so changes to the
                // collection during the loop are not seen.
                c = Value(MakeArray1(keep->Items()));
            } else if (!c.IsArray()) {
                throw BasicError(ErrTypeMismatch);
            }
            // The walk index lives in the slot after the collection.
            Var(*f, in.A + 1) = Value(int32_t{0});
            break;
        }
        case Op::ForEachNext: {
            Value& collection = Var(*f, in.A);
            Value& index = Var(*f, in.A + 1);
            // Reached by GoTo from outside the loop: there is nothing to walk.
            if (!collection.IsArray() || index.Type() != VType::Long) throw BasicError(92, "For loop not initialized");
            const ArrayRef& a = collection.Arr();
            size_t i = static_cast<size_t>(index.LongRaw());
            if (i >= a->Data.size()) { pc = in.C; break; }
            // The element is copied into the loop variable at B, and the index moves on.
            Var(*f, in.B) = a->InWalkOrder(i);
            index.SetLong(static_cast<int32_t>(i + 1));
            break;
        }
        case Op::OnError:
            // A 0 turns handling off, 1 is Resume Next, and any other value jumps to B.
            f->OnError = in.A;
            f->HandlerPc = in.B;
            err_->Clear();
            break;
        case Op::Resume: {
            if (!f->InHandler) throw BasicError(ErrResumeWithoutError);
            f->InHandler = false;
            err_->Clear();
            // A 0 runs the failing statement again, 1 continues after it through its Stmt's B, and
            // any other value jumps to B.
            if (in.A == 0) pc = f->ErrStmtPc;
            else if (in.A == 1) pc = code[f->ErrStmtPc].B;
            else pc = in.B;
            break;
        }
        case Op::ReDim: {
            // Two bounds per dimension, B dimensions.
            size_t first = stack_.size() - static_cast<size_t>(in.B) * 2;
            ReDim(Var(*f, in.A), stack_.data() + first, in.B, in.C);
            stack_.resize(first);
            break;
        }
        case Op::Erase: {
            // B gives the element type for the defaults. C of 0 empties a dynamic array
            // completely; any other C keeps its element type.
            Value& v = Var(*f, in.A);
            if (v.IsArray() && v.Arr()->Fixed) {
                // A fixed array keeps its size, each element its type's empty value.
                const BasicArray& old = *v.Arr();
                auto copy = std::make_shared<BasicArray>();
                copy->Dims = old.Dims;
                std::copy(std::begin(old.Lower), std::end(old.Lower), std::begin(copy->Lower));
                std::copy(std::begin(old.Upper), std::end(old.Upper), std::begin(copy->Upper));
                copy->Fixed = true;
                copy->ElementVarType = old.ElementVarType;
                // A new array is built, so any other holder of the old one keeps its elements.
                copy->Data.assign(old.Data.size(), DefaultOf(CodeType(in.B), CodeWidth(in.B)));
                v = Value(std::move(copy));
            } else if (v.IsArray() && in.C == 0) {
                v = Value();
            } else if (v.IsArray()) {
                // A dynamic array loses its dimensions and keeps its type.
                ArrayRef none = MakeArray(0, nullptr, nullptr);
                none->ElementVarType = v.Arr()->ElementVarType;
                v = Value(std::move(none));
            } else {
                throw BasicError(ErrTypeMismatch);
            }
            break;
        }
        // Implements Mid(s, start[, length]) = text, counting in characters rather than bytes. For
        // s = "abcdef", Mid(s, 2, 3) = "XY": len = min(2, 3) = 2, pos skips 1 character, and the
        // result is "a" + "XY" + "def" = "aXYdef".
        case Op::MidStmt: {
            size_t first = stack_.size() - static_cast<size_t>(in.B) - 1;
            Value* args = stack_.data() + first;
            // Characters of the text replaced by as many of the new one's, the length unchanged.
            Value& target = Var(*f, in.A);
            // The target becomes a string whatever it held.
            std::string s = target.ToStr();
            int32_t start = args[0].ToLong();
            if (start < 1) throw BasicError(ErrInvalidCall);
            std::string with = args[in.B].ToStr();
            size_t len = text::CharCount(with);
            if (in.B == 2 && !args[1].IsEmpty()) {
                int32_t l = args[1].ToLong();
                if (l < 0) throw BasicError(ErrInvalidCall);
                len = std::min(len, static_cast<size_t>(l));
            }
            size_t chars = text::CharCount(s);
            // The start must be a character of the text: one past its end is error 5 too.
            if (static_cast<size_t>(start) > chars) throw BasicError(ErrInvalidCall);
            // The replacement stops at the text's end: Mid(s, 5) = "WXYZ" on "abcdef" gives
            // "abcdWX".
            len = std::min(len, chars - static_cast<size_t>(start - 1));
            const size_t pos = text::SkipChars(s, static_cast<size_t>(start - 1));
            std::string joined = s.substr(0, pos);
            text::AppendText(joined, std::string_view(with).substr(0, text::SkipChars(with, len)));
            text::AppendText(joined, std::string_view(s).substr(text::SkipChars(s, len, pos)));
            target = Value(std::move(joined));
            stack_.resize(first);
            break;
        }
        case Op::GoSub:
            // A GoSub that never returns keeps its return address: bound them as calls are.
            if (static_cast<int>(f->GoSubReturns.size()) >= control_.MaxDepth * 10) throw BasicError(ErrOutOfStack);
            f->GoSubReturns.push_back(pc);
            pc = in.A;
            break;
        // Return addresses belong to the frame, so a Return cannot leave the procedure that made
        // the GoSub.
        case Op::Return:
            if (f->GoSubReturns.empty()) throw BasicError(ErrReturnWithoutGoSub);
            pc = f->GoSubReturns.back();
            f->GoSubReturns.pop_back();
            break;
        // End stops the run the same way as the stop flag, out of reach of On Error.
        case Op::End: throw StopSignal{};
        // Any unknown instruction is reported as a syntax error.
        default: throw BasicError(ErrSyntax);
        }
    }
}

} // namespace zv::basic
