// Binds every name of a script to a slot, a constant, a procedure, a built-in or an object
// the host added, and makes the code the machine runs.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <optional>

#include "basic/compiler.h"
#include "basic/text.h"

namespace zv::basic {

// Gives the value a variable of the declared type holds before anything is assigned to it. Width
// is read only for FixedString. Double and Single both start as the Double 0.0, Integer and Byte
// use their own factories, and a type not listed here, such as Variant, gets a default-constructed
// Value.
Value DefaultOf(DeclType type, int32_t width) {
    switch (type) {
    case DeclType::Boolean: return Value(false);
    case DeclType::Integer: return Value::Integer(0);
    case DeclType::Long: return Value(int32_t{0});
    case DeclType::Byte: return Value::Byte(0);
    case DeclType::Double:
    case DeclType::Single: return Value(0.0);
    case DeclType::Date: return Value::Date(0);
    case DeclType::String: return Value(std::string());
    // A fixed-length string starts as that many NUL characters.
    case DeclType::FixedString: return Value(std::string(static_cast<size_t>(width), '\0'));
    case DeclType::Object: return Value::Nothing();
    default: return Value();
    }
}

// Converts a value to a declared type, as a store into a typed variable or constant needs. A value
// outside the target's range throws BasicError(ErrOverflow) rather than being clipped. For
// Variant, a reference is replaced by one dereference of its target, and any other value is
// returned unchanged.
Value CoerceTo(const Value& v, DeclType type, int32_t width) {
    switch (type) {
    case DeclType::Variant: return v.Type() == VType::Ref ? *v.RefTarget() : v;
    case DeclType::Boolean: return Value(v.ToBool());
    case DeclType::Integer: {
        // Range check on the Long form: 32767 passes, but 40000 or -32769 throws Overflow.
        int32_t l = v.ToLong();
        if (l < -32768 || l > 32767) throw BasicError(ErrOverflow);
        return Value::Integer(l);
    }
    // A Single keeps its value as a Double; only what it holds is bounded (and files take 4 bytes).
    case DeclType::Single: {
        double d = v.ToDouble();
        // Only the magnitude is checked against FLT_MAX, and the result is not rounded to float
        // precision. So 1e39 throws Overflow, while 0.1 stays the Double 0.1.
        if (std::fabs(d) > FLT_MAX) throw BasicError(ErrOverflow);
        return Value(d);
    }
    // Cut to its length in characters, or filled up with blanks.
    case DeclType::FixedString: {
        std::string s = v.ToStr();
        // Lengths are counted in characters through text::CharCount, not in bytes. SkipChars turns
        // the wanted character count into a byte offset, so the cut never splits a character. With
        // width 5, "abcdefg" becomes "abcde" and "ab" becomes "ab" followed by three blanks.
        const size_t chars = text::CharCount(s), wanted = static_cast<size_t>(width);
        if (chars > wanted) s.resize(text::SkipChars(s, wanted));
        else s.append(wanted - chars, ' ');
        return Value(std::move(s));
    }
    case DeclType::Byte: {
        int32_t l = v.ToLong();
        // Byte accepts 0 to 255, so -1 or 256 throws Overflow.
        if (l < 0 || l > 255) throw BasicError(ErrOverflow);
        return Value::Byte(l);
    }
    case DeclType::Long: return Value(v.ToLong());
    case DeclType::Double: return Value(v.ToDouble());
    case DeclType::Date: return Value::Date(v.ToDate());
    case DeclType::String: return Value(v.ToStr());
    case DeclType::Object:
        // Any non-object value is a type mismatch; an object passes through unchanged.
        if (!v.IsObject()) throw BasicError(ErrTypeMismatch);
        return v;
    }
    // Reached only for a DeclType value that none of the cases names.
    return v;
}

// Maps a declared type to its numeric type code. String and FixedString share code 8, and a value
// outside the switch falls back to 12, the same code as Variant.
int32_t VarTypeOf(DeclType type) {
    switch (type) {
    case DeclType::Variant: return 12;
    case DeclType::Boolean: return 11;
    case DeclType::Integer: return 2;
    case DeclType::Long: return 3;
    case DeclType::Double: return 5;
    case DeclType::Date: return 7;
    case DeclType::String:
    case DeclType::FixedString: return 8;
    case DeclType::Object: return 9;
    case DeclType::Byte: return 17;
    case DeclType::Single: return 4;
    }
    return 12;
}

namespace {

// What a name can resolve to. None means that nothing matched, and the callers decide whether that
// is an error or a new implicit variable.
enum class BK { None, Var, Const, Proc, Builtin, Ext, ExtMember };

// The result of resolving a name. Index is read according to Kind: a variable slot or global, a
// constant-pool index, a procedure index (1-based, since index 0 is module code), a built-in
// index, or an index into the extension list.
struct Binding {
    BK Kind = BK::None;
    int32_t Index = 0;  // var, constant, procedure, built-in or extension index
    DeclType Type = DeclType::Variant;
    int32_t Width = 0;  // of a fixed-length string
};

// The entry a scope table keeps for each declared name. In globals_ and locals_ the Kind is only
// ever Var or Const; procedures and built-ins are looked up elsewhere.
struct NameInfo {
    BK Kind = BK::Var;
    int32_t Index = 0;
    DeclType Type = DeclType::Variant;
    int32_t Width = 0;
};

// Compiles a module in a single pass per procedure. Per-procedure state (cur_, decl_, locals_,
// labels_, fixups_, exitProc_, withVars_) is reset by BeginProc and finished by EndProc, so
// procedures must be compiled one after another and never interleaved.
class Compiler {
public:
    Compiler(const Module& m, const std::vector<Extension>& ext) : m_(m), ext_(ext) {}

    // Builds the Program. Every procedure's signature is registered first, so a call can bind to a
    // procedure defined later in the source. Module-level code is then compiled as procedure 0,
    // and each declared procedure follows as procedure i+1.
    Program Run() {
        prog_.TextCompare = m_.TextCompare;
        prog_.OptionBase = m_.OptionBase;
        // One extra entry, because index 0 is reserved for the module-level code.
        prog_.Procs.resize(m_.Procs.size() + 1);
        for (size_t i = 0; i < m_.Procs.size(); ++i) {
            const ProcDecl& d = m_.Procs[i];
            // Procedures are keyed by Name, the form Lookup searches; the displayed spelling is
            // kept separately in p.Name. If two procedures share a key, the later one wins here.
            procIndex_[d.Name] = static_cast<int>(i + 1);
            CompiledProc& p = prog_.Procs[i + 1];
            p.Name = d.Display;
            p.IsFunction = d.IsFunction;
            p.Line = d.Line;
            p.ParamCount = static_cast<int>(d.Params.size());
            p.ResultType = d.IsFunction ? d.Type : DeclType::Variant;
            for (const Param& prm : d.Params) {
                p.ByRef.push_back(!prm.ByVal);
                p.ParamTypes.push_back(prm.Type);
                // RequiredCount counts the parameters that are not Optional.
                if (!prm.Optional) ++p.RequiredCount;
            }
            // Only a Sub keyed "main" becomes the entry point; a Function with that name is not
            // chosen.
            if (d.Name == "main" && !d.IsFunction) prog_.MainProc = static_cast<int>(i + 1);
        }
        // Module-level code first: it declares the globals the procedures use.
        prog_.Procs[0].Name = "(module)";
        // Module code is compiled before any procedure body, so the module's Dim'd and implicit
        // globals are already in globals_ when the procedures are bound.
        BeginProc(prog_.Procs[0], nullptr);
        CollectDims(m_.Main, true);
        CompileBlock(m_.Main);
        EndProc();
        for (size_t i = 0; i < m_.Procs.size(); ++i) {
            const ProcDecl& d = m_.Procs[i];
            CompiledProc& p = prog_.Procs[i + 1];
            BeginProc(p, &d);
            for (size_t k = 0; k < d.Params.size(); ++k) {
                const Param& prm = d.Params[k];
                // Parameters occupy slots 1 to n in declaration order; slot 0 is kept for a
                // function's result (see IsSelfResult).
                locals_[prm.Name] = NameInfo{BK::Var, static_cast<int32_t>(k + 1), prm.Type};
                int32_t def = -1;
                // An Optional parameter's default must fold to a compile-time constant, or
                // compilation stops. A -1 entry in Defaults means that no default was given.
                if (prm.Optional && prm.Default) {
                    auto v = Fold(*prm.Default);
                    if (!v) throw CompileError(d.Line, ErrSyntax, "Expected constant");
                    def = AddConst(*v);
                }
                p.Defaults.push_back(def);
            }
            // Locals made later through NewSlot are numbered after the result slot and the
            // parameters. For a Sub with two parameters, the first local gets slot 3.
            p.SlotCount = static_cast<int>(d.Params.size()) + 1;
            CollectDims(d.Body, false);
            CompileBlock(d.Body);
            EndProc();
        }
        // prog_ is moved out, so the Compiler is meant to be run only once.
        return std::move(prog_);
    }

private:
    // m_ and ext_ are references, so the module and the extension list must outlive the Compiler.
    const Module& m_;
    const std::vector<Extension>& ext_;
    Program prog_;
    // Module-level names: globals and module constants.
    std::unordered_map<std::string, NameInfo> globals_;
    std::unordered_map<std::string, int> procIndex_;
    // Caches the constant-pool index of each built-in constant already used, so that each one is
    // added to the pool at most once.
    std::unordered_map<std::string, int32_t> builtinConsts_;

    // cur_ points to the procedure currently receiving code. decl_ is its declaration, or null
    // while module-level code is compiled.
    CompiledProc* cur_ = nullptr;
    const ProcDecl* decl_ = nullptr;
    std::unordered_map<std::string, NameInfo> locals_;
    std::unordered_map<std::string, int32_t> labels_;
    // A jump to a label that is resolved in EndProc. Field 0 patches operand A (GoTo, GoSub), and
    // Field 1 patches operand B (On Error and Resume with a label).
    struct Fixup { size_t Instr; std::string Label; int Line; int Field; };
    std::vector<Fixup> fixups_;
    // Stacks with one entry per enclosing For or Do loop. Each entry lists the Exit jumps to patch
    // once the loop's end is known.
    std::vector<std::vector<size_t>> exitFor_, exitDo_;
    std::vector<size_t> exitProc_;
    // Slots holding the objects of the enclosing With blocks; the innermost one is last.
    std::vector<int32_t> withVars_;
    int line_ = 0;

    bool InModule() const { return decl_ == nullptr; }

    // Errors are reported at line_, the line of the statement or declaration being compiled.
    [[noreturn]] void Fail(int32_t number, const std::string& text = {}) const {
        throw CompileError(line_, number, text);
    }

    // Returns the index of the new instruction, so that jump targets can be patched later. The
    // field after the opcode starts at 0.
    size_t Emit(Op op, int32_t a = 0, int32_t b = 0, int32_t c = 0) {
        cur_->Code.push_back(Instr{op, 0, a, b, c});
        return cur_->Code.size() - 1;
    }
    // The index the next instruction will get; this is what jump targets and labels record.
    int32_t Pc() const { return static_cast<int32_t>(cur_->Code.size()); }

    // Appends without looking for an equal entry, so the same literal used twice takes two pool
    // entries.
    int32_t AddConst(const Value& v) {
        prog_.Consts.push_back(v);
        return static_cast<int32_t>(prog_.Consts.size() - 1);
    }
    // Unlike AddConst, this searches the existing names first, so each member name is stored once.
    int32_t AddName(const std::string& n) {
        for (size_t i = 0; i < prog_.Names.size(); ++i)
            if (prog_.Names[i] == n) return static_cast<int32_t>(i);
        prog_.Names.push_back(n);
        return static_cast<int32_t>(prog_.Names.size() - 1);
    }

    // Resets everything that belongs to one procedure. exitFor_ and exitDo_ are left alone because
    // every loop pops its own entry. The starting line is the declaration's line, or 1 for module
    // code.
    void BeginProc(CompiledProc& p, const ProcDecl* d) {
        cur_ = &p;
        decl_ = d;
        locals_.clear();
        labels_.clear();
        fixups_.clear();
        exitProc_.clear();
        withVars_.clear();
        line_ = d ? d->Line : 1;
    }

    // Every Exit Sub or Exit Function jump is sent to the Ret appended here. Label jumps are then
    // patched, and a missing label is reported at the line of the jump that named it.
    void EndProc() {
        int32_t end = Pc();
        for (size_t i : exitProc_) cur_->Code[i].A = end;
        Emit(Op::Ret);
        for (const Fixup& f : fixups_) {
            auto it = labels_.find(f.Label);
            if (it == labels_.end()) throw CompileError(f.Line, ErrLabelNotDefined, "Label not defined: '" + f.Label + "'");
            Instr& in = cur_->Code[f.Instr];
            (f.Field == 0 ? in.A : in.B) = it->second;
        }
    }

    // Slots are handed out in increasing order within the current procedure. NewPair relies on
    // this.
    int32_t NewSlot() { return cur_->SlotCount++; }

    // Where a new variable lives: a global at module level, a global reached only through locals_
    // inside a Static procedure, and otherwise a new slot of the current procedure.
    int32_t NewVar(const std::string& name, DeclType type, int32_t width = 0) {
        if (InModule()) {
            int32_t g = prog_.GlobalCount++;
            globals_[name] = NameInfo{BK::Var, GlobalVar(g), type, width};
            return GlobalVar(g);
        }
        if (decl_ && decl_->Static) {
            // A global slot that only this procedure's name reaches: it keeps its value.
            const int32_t g = GlobalVar(prog_.GlobalCount++);
            locals_[name] = NameInfo{BK::Var, g, type, width};
            return g;
        }
        int32_t s = NewSlot();
        locals_[name] = NameInfo{BK::Var, s, type, width};
        return s;
    }

    // A module-level name clashes with any global or procedure of the same name. A procedure-level
    // name clashes with its locals, and inside a Function also with the function's own name, which
    // stands for its result.
    void CheckFree(const std::string& name, const std::string& display, bool moduleLevel) {
        auto& scope = moduleLevel ? globals_ : locals_;
        if (scope.count(name) || (moduleLevel && procIndex_.count(name)))
            Fail(ErrNameRedefined, "Name redefined: '" + display + "'");
        if (!moduleLevel && decl_ && decl_->IsFunction && name == decl_->Name)
            Fail(ErrNameRedefined, "Name redefined: '" + display + "'");
    }

    // Declares the Dim'd names of a body before its code, so a use above the Dim binds to it.
    void CollectDims(const Block& block, bool moduleLevel) {
        // Only Dim statements declare anything here. Every statement is still walked, so that Dims
        // nested in If, Select or loop bodies are found.
        for (const StmtPtr& s : block) {
            if (s->Kind == SK::Dim) {
                for (const DimItem& d : s->Dims) {
                    line_ = d.Line;
                    CheckFree(d.Name, d.Display, moduleLevel);
                    int32_t var;
                    // A Dim marked Static, or any Dim inside a Static procedure, gets global
                    // storage. Its initialiser goes to GlobalInits, so it is set up once rather
                    // than on every call.
                    const bool isStatic = d.Static || (decl_ && decl_->Static);
                    bool global = moduleLevel || isStatic;
                    if (!moduleLevel && isStatic) {
                        // A global slot that only this procedure's name reaches.
                        var = GlobalVar(prog_.GlobalCount++);
                        locals_[d.Name] = NameInfo{BK::Var, var, d.Type, d.Width};
                    } else {
                        var = NewVar(d.Name, d.Type, d.Width);
                    }
                    SlotInit init;
                    init.Line = d.Line;
                    init.Var = var;
                    init.Type = d.Type;
                    init.Width = d.Width;
                    init.IsArray = d.IsArray;
                    bool constant = true;
                    for (size_t k = 0; k < d.Bounds.size(); ++k) {
                        // A bound without a lower part starts at OptionBase. With Option Base 1,
                        // Dim a(5) spans 1 to 5.
                        auto lo = d.Bounds[k].first ? Fold(*d.Bounds[k].first) : std::optional<Value>(Value(m_.OptionBase));
                        auto hi = Fold(*d.Bounds[k].second);
                        // A bound that does not fold, such as one that uses a variable, marks the
                        // whole array as non-constant. It then gets Dims 0 here and is built when
                        // the Dim statement runs.
                        if (!lo || !hi) { constant = false; break; }
                        try {
                            init.Lower[k] = lo->ToLong();
                            init.Upper[k] = hi->ToLong();
                        } catch (const BasicError& e) {
                            // A bound that folds but will not convert to a Long is reported at the
                            // Dim's line.
                            Fail(e.Number(), e.what());
                        }
                        // Dim a(5 To 2) fails here with a subscript error.
                        if (init.Upper[k] < init.Lower[k]) Fail(ErrSubscript);
                    }
                    // When the bounds are not constant, this product stays 1 and cannot trigger
                    // the size check.
                    int64_t total = 1;
                    for (size_t k = 0; k < d.Bounds.size() && constant; ++k)
                        total *= static_cast<int64_t>(init.Upper[k]) - init.Lower[k] + 1;
                    if (total > MaxArrayElements) Fail(ErrOutOfMemory);
                    // Dims 0 tells the run-time setup and the Dim statement that this array is not
                    // built in advance.
                    init.Dims = constant ? static_cast<int>(d.Bounds.size()) : 0;
                    (global ? prog_.GlobalInits : cur_->Inits).push_back(init);
                }
            }
            // Declarations inside blocks count for the whole procedure.
            for (auto& br : s->Branches) CollectDims(br.second, moduleLevel);
            // Each Case body is searched too.
            for (auto& c : s->Cases) CollectDims(c.Body, moduleLevel);
            CollectDims(s->Body, moduleLevel);
        }
    }

    // ---- names ----

    Binding Lookup(const std::string& name) {
        // Resolution order: locals, globals, procedures, built-in constants already cached, new
        // built-in constants, built-in functions, extensions by name, and finally members of
        // global extension objects. An earlier kind shadows a later one, so a local named like a
        // built-in hides it. A name that matches nothing yields BK::None.
        auto it = locals_.find(name);
        if (it != locals_.end()) return Binding{it->second.Kind, it->second.Index, it->second.Type, it->second.Width};
        it = globals_.find(name);
        if (it != globals_.end()) return Binding{it->second.Kind, it->second.Index, it->second.Type, it->second.Width};
        auto p = procIndex_.find(name);
        if (p != procIndex_.end()) return Binding{BK::Proc, p->second, DeclType::Variant};
        auto c = builtinConsts_.find(name);
        if (c != builtinConsts_.end()) return Binding{BK::Const, c->second, DeclType::Variant};
        // The first use of a built-in constant adds it to the pool and caches the index; later
        // uses take the cached index.
        Value cv;
        if (FindBuiltinConstant(name, cv)) {
            int32_t idx = AddConst(cv);
            builtinConsts_[name] = idx;
            return Binding{BK::Const, idx, DeclType::Variant};
        }
        int b = FindBuiltin(name);
        if (b >= 0) return Binding{BK::Builtin, b, DeclType::Variant};
        // Non-global extensions are reached by their own name. A global extension instead makes
        // its object's members usable as bare names, and the first such extension that has the
        // member is chosen.
        for (size_t i = 0; i < ext_.size(); ++i)
            if (!ext_[i].Global && ext_[i].Name == name) return Binding{BK::Ext, static_cast<int32_t>(i), DeclType::Variant};
        for (size_t i = 0; i < ext_.size(); ++i)
            if (ext_[i].Global && ext_[i].Object && ext_[i].Object->FindMember(name) >= 0)
                return Binding{BK::ExtMember, static_cast<int32_t>(i), DeclType::Variant};
        return Binding{};
    }

    bool IsSelfResult(const std::string& name) const {
        // Inside a Function, its own name means the result slot 0, unless a local of that name
        // exists.
        return decl_ && decl_->IsFunction && name == decl_->Name && !locals_.count(name);
    }

    // A name used as a variable: existing or made now (unless Option Explicit).
    Binding VarBinding(const Expr& e) {
        // The result slot takes the function's declared type, so a typed result is stored with
        // conversion.
        if (IsSelfResult(e.Name)) return Binding{BK::Var, 0, decl_->Type};
        Binding b = Lookup(e.Name);
        if (b.Kind != BK::None) return b;
        if (m_.OptionExplicit) Fail(ErrVariableUndefined, "Variable is undefined: '" + e.Display + "'");
        // An unknown name becomes a Variant variable: a global in module code, a slot (or a static
        // global) in a procedure.
        int32_t v = NewVar(e.Name, DeclType::Variant);
        return Binding{BK::Var, v, DeclType::Variant};
    }

    // ---- constants ----

    std::optional<Value> Fold(const Expr& e, bool strict = true) {
        // Evaluates an expression at compile time with the same operator functions the machine
        // uses. Any part that is not constant yields nullopt: a variable, a call, a comparison,
        // Xor, Eqv, Imp, Like or Is. In strict mode an operator error becomes a CompileError.
        // Otherwise nullopt is returned, and the expression is compiled to run normally.
        try {
            switch (e.Kind) {
            case EK::Literal: return e.Lit;
            case EK::Paren: return e.A ? Fold(*e.A, strict) : std::nullopt;
            case EK::Name: {
                Binding b = Lookup(e.Name);
                // Only Const bindings fold; a variable's value is never known here.
                if (b.Kind == BK::Const) return prog_.Consts[static_cast<size_t>(b.Index)];
                return std::nullopt;
            }
            case EK::Unary: {
                auto a = Fold(*e.A, strict);
                if (!a) return std::nullopt;
                // A unary node is either negation or Not.
                return e.Name == "-" ? OpNeg(*a) : OpNot(*a);
            }
            case EK::Binary: {
                auto a = Fold(*e.A, strict);
                if (!a) return std::nullopt;
                auto b = Fold(*e.B, strict);
                if (!b) return std::nullopt;
                const std::string& o = e.Name;
                if (o == "+") return OpAdd(*a, *b);
                if (o == "-") return OpSub(*a, *b);
                if (o == "*") return OpMul(*a, *b);
                if (o == "/") return OpDiv(*a, *b);
                if (o == "\\") return OpIntDiv(*a, *b);
                if (o == "mod") return OpMod(*a, *b);
                if (o == "&") return OpConcat(*a, *b);
                if (o == "^") return OpPow(*a, *b);
                if (o == "and") return OpAnd(*a, *b);
                if (o == "or") return OpOr(*a, *b);
                return std::nullopt;
            }
            default: return std::nullopt;
            }
        } catch (const BasicError& err) {
            // Left to run time, where a handler can take it.
            if (!strict) return std::nullopt;
            // For example, Const X = 1 / 0 fails to compile, while the same division inside an
            // ordinary expression raises its error at run time.
            throw CompileError(e.Line, err.Number(), err.what());
        }
    }

    // ---- expressions ----

    // The arguments of a call in parameter order (null where one is left out), named ones
    // (Start:=2) put at their parameter's place.
    std::vector<const Expr*> Ordered(const Expr& call, const std::vector<std::string>& params) {
        std::vector<const Expr*> out;
        // positional becomes the index of the first named argument; a named argument may only fill
        // a parameter at or after it. For Sub F(a, b, c), the call F 1, c:=3 gives [1, null, 3],
        // while F 1, a:=2 fails as already specified. The result can be shorter than the parameter
        // list; the caller treats missing trailing entries as omitted.
        size_t positional = call.Args.size();
        for (size_t i = 0; i < call.Args.size(); ++i) {
            bool named = !call.ArgNames.empty() && !call.ArgNames[i].empty();
            if (!named) {
                out.push_back(call.ArgMissing[i] ? nullptr : call.Args[i].get());
                continue;
            }
            positional = std::min(positional, i);
            const std::string& name = call.ArgNames[i];
            auto it = std::find(params.begin(), params.end(), name);
            if (it == params.end()) Fail(ErrNamedArgNotFound, "Named argument not found: '" + name + "'");
            size_t k = static_cast<size_t>(it - params.begin());
            if (k < positional) Fail(ErrSyntax, "Named argument already specified: '" + name + "'");
            if (out.size() <= k) out.resize(k + 1, nullptr);
            out[k] = call.Args[i].get();
        }
        return out;
    }

    // The names of a member call's named arguments as the machine passes them (0: none).
    int32_t ArgNamesOf(const Expr& call) {
        // The returned index is 1-based, so 0 can mean that there are no named arguments.
        if (call.ArgNames.empty()) return 0;
        std::vector<std::string> names;
        // Positional entries have empty names and are dropped, so the list holds only the named
        // arguments, in source order.
        for (const std::string& n : call.ArgNames)
            if (!n.empty()) names.push_back(n);
        prog_.ArgNames.push_back(std::move(names));
        return static_cast<int32_t>(prog_.ArgNames.size());
    }

    // What an argument passed by reference gives back once the call has returned: an array
    // element, and a fixed-length string (which keeps its length), go to the procedure as a
    // copy in a hidden slot, written back into the element or the variable after the call.
    struct WriteBack {
        // The variable or array that receives the value after the call.
        int32_t Var = 0;
        std::vector<int32_t> Subscripts;  // slots holding the element's subscripts
        int32_t Copy = 0;                 // the slot the procedure got
        int32_t Code = 0;                 // the element's or the variable's TypeCode
    };

    // The arguments of a procedure call, the call, and what goes back to the caller.
    void CompileProcCall(const Expr& call, int procIndex) {
        // Procedure index i corresponds to module declaration i-1, because index 0 is module code.
        const CompiledProc& p = prog_.Procs[static_cast<size_t>(procIndex)];
        const ProcDecl& d = m_.Procs[static_cast<size_t>(procIndex - 1)];
        std::vector<std::string> names;
        for (const Param& prm : d.Params) names.push_back(prm.Name);
        std::vector<const Expr*> args = Ordered(call, names);
        size_t n = args.size();
        // Too many arguments is an error here. Too few is checked below, one parameter at a time.
        if (static_cast<int>(n) > p.ParamCount)
            Fail(ErrWrongArgCount, "Wrong number of arguments: '" + d.Display + "'");
        std::vector<WriteBack> writeBacks;
        for (size_t i = 0; i < static_cast<size_t>(p.ParamCount); ++i) {
            const Param& prm = d.Params[i];
            bool missing = i >= n || args[i] == nullptr;
            // An omitted argument is allowed only for an Optional parameter. Its folded default is
            // pushed, or Empty when there is no default or the default does not fold. Because the
            // default is folded again for each call site, each call adds its own pool entry.
            if (missing) {
                if (!prm.Optional) Fail(ErrWrongArgCount, "Argument not optional: '" + d.Display + "'");
                int32_t def = -1;
                if (prm.Default) {
                    auto v = Fold(*prm.Default);
                    def = v ? AddConst(*v) : -1;
                }
                if (def >= 0) Emit(Op::Const, def);
                else Emit(Op::Const, AddConst(Value()));
                continue;
            }
            const Expr& a = *args[i];
            // By reference, a plain variable is passed as a Ref to its own slot. A name that is
            // not a variable, such as a constant or a procedure, falls through and is passed by
            // value.
            if (!prm.ByVal && a.Kind == EK::Name) {
                Binding b = IsSelfResult(a.Name) ? Binding{BK::Var, 0, DeclType::Variant} : Lookup(a.Name);
                // Under Option Explicit no variable is made here; the unknown name then fails in
                // CompileExpr.
                if (b.Kind == BK::None && !m_.OptionExplicit) b = VarBinding(a);
                // A fixed-length string goes through a copy, so the callee cannot change its
                // length. The write-back uses StoreTyped with the variable's width, which pads or
                // cuts the returned text to fit.
                if (b.Kind == BK::Var && b.Type == DeclType::FixedString) {
                    WriteBack w{b.Index, {}, NewSlot(), TypeCode(b.Type, b.Width)};
                    Emit(Op::Load, b.Index);
                    Emit(Op::Store, w.Copy);
                    Emit(Op::Ref, w.Copy);
                    writeBacks.push_back(std::move(w));
                    continue;
                }
                if (b.Kind == BK::Var) { Emit(Op::Ref, b.Index); continue; }
            }
            // A by-reference array element with one or two subscripts, none named or omitted, is
            // passed as a copy. Any other indexed argument, including one with three subscripts,
            // is passed by value.
            if (!prm.ByVal && a.Kind == EK::Index && a.A->Kind == EK::Name && !IsSelfResult(a.A->Name) &&
                (a.Args.size() == 1 || a.Args.size() == 2) && a.ArgNames.empty() &&
                std::find(a.ArgMissing.begin(), a.ArgMissing.end(), true) == a.ArgMissing.end()) {
                const Binding b = Lookup(a.A->Name);
                if (b.Kind == BK::Var) {
                    WriteBack w{b.Index, {}, 0, TypeCode(b.Type, b.Width)};
                    // Each subscript is evaluated once into its own slot. The write-back reuses
                    // these slots, so a subscript such as i + f() is not evaluated a second time.
                    for (const ExprPtr& sub : a.Args) {
                        w.Subscripts.push_back(NewSlot());
                        CompileExpr(*sub);
                        Emit(Op::Store, w.Subscripts.back());
                    }
                    for (int32_t slot : w.Subscripts) Emit(Op::Load, slot);
                    Emit(Op::LoadIdx, b.Index, static_cast<int32_t>(w.Subscripts.size()));
                    w.Copy = NewSlot();
                    Emit(Op::Store, w.Copy);
                    Emit(Op::Ref, w.Copy);
                    writeBacks.push_back(std::move(w));
                    continue;
                }
            }
            // Everything else, including ByVal arguments, is passed as the plain value of the
            // expression.
            CompileExpr(a);
        }
        // The call always receives ParamCount values, because omitted parameters were filled
        // above.
        Emit(Op::Call, procIndex, p.ParamCount);
        // Write-backs run after the call returns, in argument order.
        for (const WriteBack& w : writeBacks) {
            if (w.Subscripts.empty()) {
                Emit(Op::Load, w.Copy);
                // The copy is stored back into the fixed-length variable, converted with its type
                // and width.
                Emit(Op::StoreTyped, w.Var, static_cast<int32_t>(CodeType(w.Code)), CodeWidth(w.Code));
                continue;
            }
            for (int32_t slot : w.Subscripts) Emit(Op::Load, slot);
            Emit(Op::Load, w.Copy);
            // StoreBack receives the subscripts, then the copy, and writes the copy into the same
            // element, converting it with the element's TypeCode.
            Emit(Op::StoreBack, w.Var, static_cast<int32_t>(w.Subscripts.size()), w.Code);
        }
    }

    // Pushes every argument in source order, with Empty for an omitted one, and returns the count
    // including the omitted ones. Named arguments are rejected unless the target is an object
    // member.
    int32_t CompileArgs(const Expr& call, bool namesAllowed = false) {
        if (!namesAllowed && !call.ArgNames.empty())
            Fail(ErrNamedArgsNotSupported, "Named arguments are not allowed here");
        for (size_t i = 0; i < call.Args.size(); ++i) {
            if (call.ArgMissing[i]) Emit(Op::Const, AddConst(Value()));
            else CompileExpr(*call.Args[i]);
        }
        return static_cast<int32_t>(call.Args.size());
    }

    void CheckBuiltinArgs(int b, size_t n) {
        // The count checked is the length after Ordered, so named arguments that reach a later
        // parameter raise the count.
        const Builtin& bi = BuiltinAt(b);
        if (static_cast<int>(n) < bi.MinArgs || static_cast<int>(n) > bi.MaxArgs)
            Fail(ErrWrongArgCount, std::string("Wrong number of arguments: '") + bi.Name + "'");
    }

    void CompileWithBase(const Expr& member) {
        // An explicit object is evaluated. A leading-dot member such as .Name uses the innermost
        // With object, and outside any With it is a syntax error.
        if (member.A) { CompileExpr(*member.A); return; }
        if (withVars_.empty()) Fail(ErrSyntax, "Invalid or unqualified reference");
        Emit(Op::Load, withVars_.back());
    }

    // Pushes the value of a call or index expression; method selects MemCall over MemGet.
    void CompileIndex(const Expr& e, bool method) {
        // A call or index on a plain name is resolved by what the name binds to. A member base
        // becomes a member call or get, and any other base is indexed as a value.
        const Expr& base = *e.A;
        if (base.Kind == EK::Name) {
            // Inside a Function, its own name with arguments is a recursive call. Without
            // arguments it reads the result slot through the Var case below.
            if (IsSelfResult(base.Name) && !e.Args.empty()) {
                CompileProcCall(e, procIndex_[base.Name]);
                return;
            }
            Binding b = IsSelfResult(base.Name) ? Binding{BK::Var, 0, DeclType::Variant} : Lookup(base.Name);
            switch (b.Kind) {
            case BK::Var:
                if (e.Args.empty()) { Emit(Op::Load, b.Index); return; }
                // The subscripts are pushed first, and LoadIdx gets the array and the subscript
                // count.
                Emit(Op::LoadIdx, b.Index, CompileArgs(e));
                return;
            case BK::Const:
                Emit(Op::Const, b.Index);
                // A constant followed by arguments is indexed as a value, such as a string or
                // array constant.
                if (!e.Args.empty()) Emit(Op::IdxValue, 0, CompileArgs(e));
                return;
            case BK::Proc:
                CompileProcCall(e, b.Index);
                return;
            case BK::Builtin: {
                // Built-in arguments are ordered by the built-in's parameter names, so named
                // arguments work for built-ins too.
                std::vector<const Expr*> args = Ordered(e, BuiltinParamNames(b.Index));
                CheckBuiltinArgs(b.Index, args.size());
                // Variables go by reference: Len(s) and Mid(s, i, 1) do not copy s.
                DeclType lastType = DeclType::Variant;
                for (const Expr* arg : args) {
                    lastType = DeclType::Variant;
                    if (!arg) { Emit(Op::Const, AddConst(Value())); continue; }
                    const Expr& a = *arg;
                    if (a.Kind == EK::Name) {
                        // decl_ is read only when IsSelfResult holds, which already requires decl_
                        // to be set.
                        Binding v = IsSelfResult(a.Name) ? Binding{BK::Var, 0, decl_->Type} : Lookup(a.Name);
                        if (v.Kind == BK::Var) {
                            lastType = v.Type;
                            Emit(Op::Ref, v.Index);
                            continue;
                        }
                    }
                    // An element of an array declared with a type: Put #1, , names(2).
                    if (a.Kind == EK::Index && a.A->Kind == EK::Name && !a.Args.empty() && !IsSelfResult(a.A->Name)) {
                        const Binding v = Lookup(a.A->Name);
                        if (v.Kind == BK::Var) lastType = v.Type;
                    }
                    CompileExpr(a);
                }
                int32_t count = static_cast<int32_t>(args.size());
                // A TypedLast built-in gets one more trailing constant: the declared type of its
                // last argument, or Variant when that argument was an expression or omitted. For
                // example, with names declared As String, Put #1, , names(2) appends the String
                // type.
                if (BuiltinAt(b.Index).TypedLast) {
                    Emit(Op::Const, AddConst(Value(static_cast<int32_t>(lastType))));
                    ++count;
                }
                Emit(Op::CallB, b.Index, count);
                return;
            }
            case BK::Ext:
                // An extension object followed by arguments is indexed as a value.
                Emit(Op::LoadExt, b.Index);
                Emit(Op::IdxValue, 0, CompileArgs(e));
                return;
            case BK::ExtMember: {
                Emit(Op::LoadExt, b.Index);
                int32_t n = CompileArgs(e, true);
                // A bare member of a global extension object. MemCall is chosen when the
                // expression is used as a statement and MemGet when it is used as a value. The
                // last operand carries the named arguments, if any.
                Emit(method ? Op::MemCall : Op::MemGet, AddName(base.Display), n, ArgNamesOf(e));
                return;
            }
            case BK::None:
                // Unlike a bare name, an unknown name with parentheses never becomes an implicit
                // variable.
                Fail(ErrSubNotDefined, "Sub or Function not defined: '" + base.Display + "'");
            }
        }
        if (base.Kind == EK::Member) {
            CompileWithBase(base);
            int32_t n = CompileArgs(e, true);
            Emit(method ? Op::MemCall : Op::MemGet, AddName(base.Display), n, ArgNamesOf(e));
            return;
        }
        // Any other base, such as a parenthesised expression, is evaluated and then indexed.
        CompileExpr(base);
        Emit(Op::IdxValue, 0, CompileArgs(e));
    }

    // Compiles a bare name as a value: load a variable, push a constant, or call a procedure or
    // built-in with no arguments.
    void CompileName(const Expr& e) {
        if (IsSelfResult(e.Name)) { Emit(Op::Load, 0); return; }
        Binding b = Lookup(e.Name);
        switch (b.Kind) {
        case BK::Var: Emit(Op::Load, b.Index); return;
        case BK::Const: Emit(Op::Const, b.Index); return;
        case BK::Proc: {
            // An empty Index node stands for a call with no arguments, so a procedure with
            // required parameters fails with Argument not optional.
            Expr none;
            none.Kind = EK::Index;
            CompileProcCall(none, b.Index);
            return;
        }
        case BK::Builtin:
            // A built-in named without parentheses must accept zero arguments.
            CheckBuiltinArgs(b.Index, 0);
            Emit(Op::CallB, b.Index, 0);
            return;
        case BK::Ext: Emit(Op::LoadExt, b.Index); return;
        case BK::ExtMember:
            Emit(Op::LoadExt, b.Index);
            Emit(Op::MemGet, AddName(e.Display), 0);
            return;
        case BK::None: {
            // An unknown bare name is read as an implicit Variant variable, or is an error under
            // Option Explicit.
            Binding v = VarBinding(e);
            Emit(Op::Load, v.Index);
            return;
        }
        }
    }

    void CompileExpr(const Expr& e, int depth = 0) {
        // The depth rises only through parentheses, unary operands and binary operands, so
        // MaxNesting * 4 limits how deeply operators nest.
        if (depth > MaxNesting * 4) throw CompileError(e.Line, ErrNestingTooDeep, {});
        switch (e.Kind) {
        case EK::Literal: Emit(Op::Const, AddConst(e.Lit)); return;
        case EK::Nothing: Emit(Op::Const, AddConst(Value::Nothing())); return;
        case EK::Paren: CompileExpr(*e.A, depth + 1); return;
        case EK::Name: CompileName(e); return;
        case EK::Member:
            CompileWithBase(e);
            Emit(Op::MemGet, AddName(e.Display), 0);
            return;
        case EK::Index: CompileIndex(e, false); return;
        case EK::Unary:
            CompileExpr(*e.A, depth + 1);
            Emit(e.Name == "-" ? Op::Neg : Op::Not);
            return;
        case EK::Binary: {
            // A binary operation whose operands are both constant is replaced by one Const. For
            // example, 2 * 3 becomes a single Const holding 6. An error while folding leaves it to
            // be raised at run time.
            if (auto v = Fold(e, false)) { Emit(Op::Const, AddConst(*v)); return; }
            CompileExpr(*e.A, depth + 1);
            CompileExpr(*e.B, depth + 1);
            // Both operands are already on the stack, left then right, and the matching opcode
            // combines them. An operator not in this table is a syntax error.
            static const std::pair<const char*, Op> ops[] = {
                {"+", Op::Add}, {"-", Op::Sub}, {"*", Op::Mul}, {"/", Op::Div}, {"\\", Op::IntDiv},
                {"mod", Op::Mod}, {"^", Op::Pow}, {"&", Op::Concat}, {"and", Op::And}, {"or", Op::Or},
                {"xor", Op::Xor}, {"eqv", Op::Eqv}, {"imp", Op::Imp}, {"=", Op::Eq}, {"<>", Op::Ne},
                {"<", Op::Lt}, {">", Op::Gt}, {"<=", Op::Le}, {">=", Op::Ge}, {"like", Op::Like}, {"is", Op::Is}};
            for (auto& [text, op] : ops)
                if (e.Name == text) { Emit(op); return; }
            throw CompileError(e.Line, ErrSyntax, {});
        }
        }
    }

    // ---- statements ----

    size_t BeginStmt(int line) {
        // Each statement starts with a Stmt mark holding its line. EndStmt fills B with the index
        // after the statement's code, where execution continues after it.
        line_ = line;
        return Emit(Op::Stmt, line, 0);
    }
    void EndStmt(size_t stmt) { cur_->Code[stmt].B = Pc(); }

    void CompileBlock(const Block& block) {
        for (const StmtPtr& s : block) CompileStmt(*s);
    }

    // A Variant is stored as is; a typed variable is converted through StoreTyped with its type
    // and width.
    void StoreVar(const Binding& b) {
        if (b.Type == DeclType::Variant) Emit(Op::Store, b.Index);
        else Emit(Op::StoreTyped, b.Index, static_cast<int32_t>(b.Type), b.Width);
    }

    static bool IsSameName(const Expr* e, const std::string& name) {
        return e && e->Kind == EK::Name && e->Name == name;
    }

    void CompileAssign(const Stmt& s, bool isSet) {
        const Expr& t = *s.Target;
        if (t.Kind == EK::Name) {
            // Assigning to an unknown name creates it, unless Option Explicit is on. A bare member
            // of a global extension object is set as a property.
            Binding b = VarBinding(t);
            if (b.Kind == BK::ExtMember) {
                Emit(Op::LoadExt, b.Index);
                CompileExpr(*s.E1);
                Emit(Op::MemPut, AddName(t.Display), 0);
                return;
            }
            // Constants, procedures and built-ins cannot be assigned to; inside a Function, its
            // own name binds to the result slot and is accepted.
            if (b.Kind != BK::Var) Fail(ErrSyntax, "Illegal assignment: '" + t.Display + "'");
            if (isSet) {
                CompileExpr(*s.E1);
                Emit(Op::SetVar, b.Index);
                return;
            }
            // s = s & x appends in place.
            const Expr& v = *s.E1;
            // Only for a Variant target whose right side is the same name followed by &. For s = s
            // & "x", only "x" is compiled and AppendVar extends s without loading it. A typed
            // target takes the ordinary path so that its conversion still applies.
            if (b.Type == DeclType::Variant && v.Kind == EK::Binary && v.Name == "&" && IsSameName(v.A.get(), t.Name)) {
                CompileExpr(*v.B);
                Emit(Op::AppendVar, b.Index);
                return;
            }
            CompileExpr(v);
            StoreVar(b);
            return;
        }
        if (t.Kind == EK::Member) {
            // obj.Prop = v: the object is pushed, then the value, and MemPut gets zero arguments.
            CompileWithBase(t);
            CompileExpr(*s.E1);
            Emit(Op::MemPut, AddName(t.Display), 0);
            return;
        }
        if (t.Kind == EK::Index) {
            const Expr& base = *t.A;
            // obj.Item(i) = v: the object, the arguments, then the value. Named arguments are not
            // allowed here.
            if (base.Kind == EK::Member) {
                CompileWithBase(base);
                int32_t n = CompileArgs(t);
                CompileExpr(*s.E1);
                Emit(Op::MemPut, AddName(base.Display), n);
                return;
            }
            if (base.Kind == EK::Name) {
                Binding b = IsSelfResult(base.Name) ? Binding{BK::Var, 0, DeclType::Variant} : Lookup(base.Name);
                // Mid used as an assignment target replaces part of a variable. The first argument
                // must be a plain name. Start and optional length are pushed, then the new text,
                // and B is the number of those arguments: Mid(s, 2, 3) = "abc" gives 2.
                if (b.Kind == BK::Builtin && base.Name == "mid") {
                    // Mid(var, start[, length]) = text
                    if (t.Args.size() < 2 || t.Args.size() > 3 || t.ArgMissing[0] || t.Args[0]->Kind != EK::Name)
                        Fail(ErrWrongArgCount);
                    Binding target = VarBinding(*t.Args[0]);
                    if (target.Kind != BK::Var) Fail(ErrSyntax, "Illegal assignment");
                    for (size_t i = 1; i < t.Args.size(); ++i) {
                        if (t.ArgMissing[i]) Emit(Op::Const, AddConst(Value()));
                        else CompileExpr(*t.Args[i]);
                    }
                    CompileExpr(*s.E1);
                    Emit(Op::MidStmt, target.Index, static_cast<int32_t>(t.Args.size() - 1));
                    return;
                }
                // An unknown array name is created as an implicit variable here. StoreIdx converts
                // the value with the TypeCode of the array's declared element type.
                if (b.Kind == BK::None) b = VarBinding(base);
                if (b.Kind == BK::Var) {
                    int32_t n = CompileArgs(t);
                    CompileExpr(*s.E1);
                    Emit(Op::StoreIdx, b.Index, n, TypeCode(b.Type, b.Width));
                    return;
                }
                if (b.Kind == BK::ExtMember) {
                    Emit(Op::LoadExt, b.Index);
                    int32_t n = CompileArgs(t);
                    CompileExpr(*s.E1);
                    Emit(Op::MemPut, AddName(base.Display), n);
                    return;
                }
            }
        }
        Fail(ErrSyntax, "Illegal assignment");
    }

    // Compiles a statement that is a call. The result is always discarded with Pop. A plain
    // variable or extension name used as a statement is rejected.
    void CompileCall(const Expr& t) {
        if (t.Kind == EK::Index) {
            // method is true, so a member call here uses MemCall rather than MemGet.
            CompileIndex(t, true);
            Emit(Op::Pop);
            return;
        }
        if (t.Kind == EK::Member) {
            CompileWithBase(t);
            Emit(Op::MemCall, AddName(t.Display), 0);
            Emit(Op::Pop);
            return;
        }
        if (t.Kind == EK::Name) {
            Binding b = Lookup(t.Name);
            if (b.Kind == BK::Proc || b.Kind == BK::Builtin) {
                CompileName(t);
                Emit(Op::Pop);
                return;
            }
            if (b.Kind == BK::ExtMember) {
                Emit(Op::LoadExt, b.Index);
                Emit(Op::MemCall, AddName(t.Display), 0);
                Emit(Op::Pop);
                return;
            }
            Fail(ErrSubNotDefined, "Sub or Function not defined: '" + t.Display + "'");
        }
        Fail(ErrExpectedStatement);
    }

    // The loop variable must resolve to a variable; under Option Explicit it must already exist.
    int32_t LoopVar(const Expr& target) {
        Binding b = VarBinding(target);
        if (b.Kind != BK::Var) Fail(ErrSyntax, "Invalid loop variable: '" + target.Display + "'");
        return b.Index;
    }

    // Two adjacent slots (or globals) for a loop's hidden state; returns the first.
    int32_t NewPair() {
        // The second slot is not kept; callers reach it as the first plus one, which holds because
        // NewSlot numbers slots consecutively.
        int32_t a = NewSlot();
        NewSlot();
        return a;
    }

    void CompileStmt(const Stmt& s) {
        // Labels, groups, Dim, Const and ReDim are handled first. The Dim and ReDim cases emit
        // their own Stmt marks where they produce code.
        line_ = s.Line;
        switch (s.Kind) {
        case SK::Label:
            // Labels belong to one procedure, and a second label with the same name is an error.
            if (labels_.count(s.Name)) Fail(ErrNameRedefined, "Label redefined: '" + s.Name + "'");
            labels_[s.Name] = Pc();
            return;
        case SK::Group:
            CompileBlock(s.Body);
            return;
        case SK::Dim: {
            // Fixed arrays whose bounds are not constants are made when the Dim runs.
            for (const DimItem& d : s.Dims) {
                // Scalars and arrays whose bounds were constant were already set up through their
                // SlotInit. Only arrays left with Dims 0 are built here, when the statement runs.
                if (!d.IsArray || d.Bounds.empty()) continue;
                Binding b = Lookup(d.Name);
                bool made = false;
                // Both lists are searched, because a static array's initialiser is kept with the
                // globals.
                for (const auto* inits : {&prog_.GlobalInits, &cur_->Inits})
                    for (const SlotInit& in : *inits)
                        if (in.Var == b.Index && in.Dims > 0) made = true;
                if (made) continue;
                size_t st = BeginStmt(d.Line);
                for (auto& bound : d.Bounds) {
                    if (bound.first) CompileExpr(*bound.first);
                    else Emit(Op::Const, AddConst(Value(m_.OptionBase)));
                    CompileExpr(*bound.second);
                }
                // The dimensions are made at run time from the pushed lower/upper pairs, with the
                // ReDimCode flag false.
                Emit(Op::ReDim, b.Index, static_cast<int32_t>(d.Bounds.size()), ReDimCode(d.Type, d.Width, false));
                EndStmt(st);
            }
            return;
        }
        case SK::Const:
            for (const DimItem& d : s.Dims) {
                line_ = d.Line;
                // A Const emits no code. It is folded strictly, converted to its declared type,
                // and bound as a Const. Const X As Integer = 40000 therefore fails to compile with
                // Overflow.
                CheckFree(d.Name, d.Display, InModule());
                auto v = Fold(*d.Init);
                if (!v) Fail(ErrSyntax, "Expected literal constant");
                Value cv = *v;
                if (d.Type != DeclType::Variant) {
                    try { cv = CoerceTo(cv, d.Type); } catch (const BasicError& e) { Fail(e.Number(), e.what()); }
                }
                (InModule() ? globals_ : locals_)[d.Name] = NameInfo{BK::Const, AddConst(cv), d.Type};
            }
            return;
        case SK::ReDim: {
            for (const DimItem& d : s.Dims) {
                size_t st = BeginStmt(d.Line);
                Binding b = Lookup(d.Name);
                // An unknown name becomes a new Variant variable here. The check is done through
                // Lookup, not VarBinding.
                if (b.Kind == BK::None) b = Binding{BK::Var, NewVar(d.Name, DeclType::Variant), DeclType::Variant};
                if (b.Kind != BK::Var) Fail(ErrSyntax, "Illegal ReDim: '" + d.Display + "'");
                // For each dimension the lower bound is pushed, or OptionBase when omitted,
                // followed by the upper bound.
                for (auto& bound : d.Bounds) {
                    if (bound.first) CompileExpr(*bound.first);
                    else Emit(Op::Const, AddConst(Value(m_.OptionBase)));
                    CompileExpr(*bound.second);
                }
                // The elements take the type the array was declared with, else the ReDim's.
                const bool declared = b.Type != DeclType::Variant;
                Emit(Op::ReDim, b.Index, static_cast<int32_t>(d.Bounds.size()),
                     ReDimCode(declared ? b.Type : d.Type, declared ? b.Width : d.Width, s.Flag));
                EndStmt(st);
            }
            return;
        }
        default:
            break;
        }

        // Every remaining statement gets a Stmt mark at its line.
        size_t st = BeginStmt(s.Line);
        switch (s.Kind) {
        case SK::Call:
            CompileCall(*s.Target);
            EndStmt(st);
            return;
        case SK::Assign:
        case SK::Set:
            CompileAssign(s, s.Kind == SK::Set);
            EndStmt(st);
            return;
        case SK::If: {
            std::vector<size_t> toEnd;
            EndStmt(st);
            // EndStmt is called first and the mark is then removed, so no If-level mark remains.
            // Each condition below gets its own mark at its branch line instead.
            cur_->Code.pop_back();  // each branch has its own statement mark
            for (size_t i = 0; i < s.Branches.size(); ++i) {
                const auto& br = s.Branches[i];
                size_t jf = 0;
                // A branch with a condition tests it and jumps past its body when it is false. A
                // branch without a condition is the Else and always runs when reached.
                if (br.first) {
                    size_t bs = BeginStmt(s.BranchLines[i]);
                    CompileExpr(*br.first);
                    jf = Emit(Op::JumpF);
                    EndStmt(bs);
                }
                CompileBlock(br.second);
                if (br.first) {
                    // Every conditioned branch except the last jumps to the end after its body;
                    // the last one simply falls through.
                    if (i + 1 < s.Branches.size()) toEnd.push_back(Emit(Op::Jump));
                    cur_->Code[jf].A = Pc();
                }
            }
            for (size_t j : toEnd) cur_->Code[j].A = Pc();
            return;
        }
        case SK::Select: {
            // The selector is evaluated once into a hidden slot, and every test compares that slot
            // again.
            int32_t tmp = NewSlot();
            CompileExpr(*s.E1);
            Emit(Op::Store, tmp);
            EndStmt(st);
            std::vector<size_t> toEnd;
            for (const CaseClause& c : s.Cases) {
                size_t cs = BeginStmt(c.Line);
                size_t skip = 0;
                if (!c.IsElse) {
                    std::vector<size_t> toBody;
                    for (const CaseTest& t : c.Tests) {
                        Emit(Op::Load, tmp);
                        CompileExpr(*t.A);
                        // Kind 0 is an equality test. Kind 1 is a range: Case 1 To 5 compiles to
                        // tmp >= 1 And tmp <= 5, evaluating both sides. Any other kind compares
                        // with the operator of the Is form.
                        if (t.Kind == 0) Emit(Op::Eq);
                        else if (t.Kind == 1) {
                            Emit(Op::Ge);
                            Emit(Op::Load, tmp);
                            CompileExpr(*t.B);
                            Emit(Op::Le);
                            Emit(Op::And);
                        } else {
                            static const std::pair<const char*, Op> ops[] = {
                                {"=", Op::Eq}, {"<>", Op::Ne}, {"<", Op::Lt}, {">", Op::Gt}, {"<=", Op::Le}, {">=", Op::Ge}};
                            for (auto& [text, op] : ops)
                                if (t.Op == text) Emit(op);
                        }
                        // Any test that holds jumps into the body; if none holds, the Jump below
                        // skips to the next clause.
                        toBody.push_back(Emit(Op::JumpT));
                    }
                    skip = Emit(Op::Jump);
                    for (size_t j : toBody) cur_->Code[j].A = Pc();
                }
                EndStmt(cs);
                CompileBlock(c.Body);
                // After its body, each clause jumps to the end of the Select, so at most one
                // clause runs.
                toEnd.push_back(Emit(Op::Jump));
                if (!c.IsElse) cur_->Code[skip].A = Pc();
            }
            for (size_t j : toEnd) cur_->Code[j].A = Pc();
            return;
        }
        case SK::For: {
            // The start value is stored into the counter. The limit goes to state and the step to
            // state + 1, with a default step of the Long 1.
            int32_t var = LoopVar(*s.Target);
            int32_t state = NewPair();
            CompileExpr(*s.E1);
            // A counter declared with a type takes it (As Integer: an Integer, and its range).
            const Binding counter = VarBinding(*s.Target);
            // A counter with a declared type, other than Object, keeps that type. Flag 1 on
            // ForTest reports this to the machine.
            const bool typed = counter.Type != DeclType::Variant && counter.Type != DeclType::Object;
            if (typed) Emit(Op::StoreTyped, var, static_cast<int32_t>(counter.Type), counter.Width);
            else Emit(Op::Store, var);
            CompileExpr(*s.E2);
            Emit(Op::Store, state);
            if (s.E3) CompileExpr(*s.E3);
            else Emit(Op::Const, AddConst(Value(int32_t{1})));
            Emit(Op::Store, state + 1);
            size_t test = Emit(Op::ForTest, var, state);
            cur_->Code[test].Flag = typed ? 1 : 0;
            EndStmt(st);
            int32_t body = Pc();
            exitFor_.emplace_back();
            CompileBlock(s.Body);
            BeginStmt(s.EndLine);
            // ForNext receives the counter, the state pair and the body's start, to which it jumps
            // back.
            Emit(Op::ForNext, var, state, body);
            for (size_t j : exitFor_.back()) cur_->Code[j].A = Pc();
            // ForTest's C and every Exit For jump lead to the instruction after ForNext.
            cur_->Code[test].C = Pc();
            exitFor_.pop_back();
            // The Next mark resumes after the loop.
            cur_->Code[static_cast<size_t>(Pc() - 2)].B = Pc();
            return;
        }
        case SK::ForEach: {
            int32_t var = LoopVar(*s.Target);
            int32_t state = NewPair();
            // The collection is kept in state and prepared by ForEachInit. ForEachNext at the top
            // assigns the next item to the loop variable, and its C leads out of the loop when no
            // item remains.
            CompileExpr(*s.E1);
            Emit(Op::Store, state);
            Emit(Op::ForEachInit, state);
            EndStmt(st);
            int32_t top = Pc();
            size_t next = Emit(Op::ForEachNext, state, var);
            exitFor_.emplace_back();
            CompileBlock(s.Body);
            size_t ns = BeginStmt(s.EndLine);
            Emit(Op::Jump, top);
            EndStmt(ns);
            for (size_t j : exitFor_.back()) cur_->Code[j].A = Pc();
            cur_->Code[next].C = Pc();
            exitFor_.pop_back();
            return;
        }
        case SK::Do:
        case SK::While: {
            // A While loop is compiled as mode 0. Modes 0 and 1 test at the top: mode 0 leaves
            // when the condition is false, mode 1 when it is true. Modes 2 and 3 test at the
            // bottom: mode 2 loops back while the condition is true, mode 3 while it is false. Any
            // other mode loops until an Exit.
            int mode = s.Kind == SK::While ? 0 : s.Mode;
            // The loop restarts at its own Stmt mark, so a top test is evaluated again on every
            // pass. Do While x < 3 gives: mark, condition, JumpF to end, body, mark, Jump to the
            // first mark.
            int32_t top = static_cast<int32_t>(st);
            size_t exitJump = 0;
            bool hasExitJump = false;
            if (mode == 0 || mode == 1) {
                CompileExpr(*s.E1);
                exitJump = Emit(mode == 0 ? Op::JumpF : Op::JumpT);
                hasExitJump = true;
            }
            EndStmt(st);
            exitDo_.emplace_back();
            CompileBlock(s.Body);
            size_t ls = BeginStmt(s.EndLine);
            if (mode == 2 || mode == 3) {
                CompileExpr(*s.E1);
                Emit(mode == 2 ? Op::JumpT : Op::JumpF, top);
            } else {
                Emit(Op::Jump, top);
            }
            EndStmt(ls);
            // Both the top exit and every Exit Do lead to the instruction after the loop.
            if (hasExitJump) cur_->Code[exitJump].A = Pc();
            for (size_t j : exitDo_.back()) cur_->Code[j].A = Pc();
            exitDo_.pop_back();
            return;
        }
        case SK::With: {
            // The With object is evaluated once into a hidden slot. Members with a leading dot
            // inside the block load it from there.
            int32_t tmp = NewSlot();
            CompileExpr(*s.E1);
            Emit(Op::WithObj, tmp);
            EndStmt(st);
            withVars_.push_back(tmp);
            CompileBlock(s.Body);
            withVars_.pop_back();
            // The slot is set to Empty once the block ends, so it no longer holds the object.
            Emit(Op::Const, AddConst(Value()));
            Emit(Op::Store, tmp);
            return;
        }
        case SK::Exit: {
            // The jump's target is patched later. Exit For and Exit Do go after the innermost loop
            // of their kind, and Exit Sub or Exit Function goes to the Ret that EndProc appends.
            size_t j = Emit(Op::Jump);
            EndStmt(st);
            if (s.Name == "for") {
                if (exitFor_.empty()) Fail(ErrSyntax, "Invalid 'Exit For'");
                exitFor_.back().push_back(j);
            } else if (s.Name == "do") {
                if (exitDo_.empty()) Fail(ErrSyntax, "Invalid 'Exit Do'");
                exitDo_.back().push_back(j);
            } else {
                bool fn = s.Name == "function";
                // The Exit must match the kind of the enclosing procedure, and it is an error in
                // module-level code, where decl_ is null.
                if (!decl_ || decl_->IsFunction != fn) Fail(ErrSyntax, fn ? "Invalid 'Exit Function'" : "Invalid 'Exit Sub'");
                exitProc_.push_back(j);
            }
            return;
        }
        case SK::GoTo: {
            size_t j = Emit(Op::Jump);
            EndStmt(st);
            // The label can appear after the GoTo, so the jump target is set in EndProc.
            fixups_.push_back(Fixup{j, s.Name, s.Line, 0});
            return;
        }
        case SK::GoSub: {
            size_t j = Emit(Op::GoSub);
            EndStmt(st);
            fixups_.push_back(Fixup{j, s.Name, s.Line, 0});
            return;
        }
        case SK::Return:
            Emit(Op::Return);
            EndStmt(st);
            return;
        case SK::OnError: {
            // A is the mode. For mode 2, B is set to the label's position in EndProc; for the
            // other modes it stays -1.
            size_t j = Emit(Op::OnError, s.Mode, -1);
            EndStmt(st);
            if (s.Mode == 2) fixups_.push_back(Fixup{j, s.Name, s.Line, 1});
            return;
        }
        case SK::Resume: {
            size_t j = Emit(Op::Resume, s.Mode, -1);
            EndStmt(st);
            if (s.Mode == 2) fixups_.push_back(Fixup{j, s.Name, s.Line, 1});
            return;
        }
        case SK::Erase: {
            // Only a plain variable name can be erased.
            if (s.Target->Kind != EK::Name) Fail(ErrSyntax);
            Binding b = VarBinding(*s.Target);
            if (b.Kind != BK::Var) Fail(ErrSyntax);
            // A name Dim'd as an array stays one (without dimensions); another becomes Empty.
            bool declaredArray = false;
            // Both initialiser lists are searched, since a static array's initialiser is kept with
            // the globals.
            for (const auto* inits : {&prog_.GlobalInits, &cur_->Inits})
                for (const SlotInit& in : *inits)
                    if (in.Var == b.Index && in.IsArray) declaredArray = true;
            Emit(Op::Erase, b.Index, TypeCode(b.Type, b.Width), declaredArray ? 1 : 0);
            EndStmt(st);
            return;
        }
        case SK::End:
            Emit(Op::End);
            EndStmt(st);
            return;
        default:
            Fail(ErrExpectedStatement);
        }
    }
};

} // namespace

// Entry point. Each call uses a fresh Compiler, so no state carries over from one compilation to
// the next.
Program Compile(const Module& module, const std::vector<Extension>& extensions) {
    Compiler c(module, extensions);
    return c.Run();
}

} // namespace zv::basic
