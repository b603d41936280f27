#pragma once
// The machine that runs compiled code: frames of procedure calls, the operand stack, error
// handlers, and the run state it shares with the engine.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "basic/compiler.h"
#include "basic/engine.h"
#include "basic/files.h"

namespace zv::basic {

// Thrown when the running flag is cleared or the script runs End: the run ends quietly.
struct StopSignal {};

// An error no handler took: the run fails with it.
struct ScriptFailure {
    int32_t Line, Number;
    std::string Text;
};

struct RunControl {
    std::atomic<bool>* Stop = nullptr;
    std::function<void()>* DoEvents = nullptr;
    std::chrono::milliseconds Period{20};
    int MaxDepth = 1000;
    uint64_t Statements = 0;
    // The engine's current folder: relative names start there, ChDir moves it.
    std::string* CurrentFolder = nullptr;
    std::string FileRoot;
    uint64_t FileWriteLimit = 0;
};

// Err: the last error a handler took.
class ErrObject : public BasicObject {
public:
    int32_t Number = 0;
    std::string Description, Source;
    void Clear() { Number = 0; Description.clear(); Source.clear(); }
    void Set(int32_t number, const std::string& text, const std::string& source) {
        Number = number;
        Description = text;
        Source = source;
    }
    int32_t FindMember(const std::string& name) override;
    Value Invoke(int32_t member, CallKind kind, std::vector<Value>& args) override;
    Value InvokeNamed(int32_t member, CallKind kind, std::vector<Value>& args,
                      const std::vector<std::string>& names) override;
    Value DefaultValue() override { return Value(Number); }
    std::string TypeName() const override { return "ErrObject"; }
};

class Vm {
public:
    Vm(const Program& program, const std::vector<Extension>& extensions, BasicHost& host, RunControl& control);
    ~Vm();
    Vm(const Vm&) = delete;
    Vm& operator=(const Vm&) = delete;
    // Runs the module-level code, then Sub Main. Throws ScriptFailure or StopSignal.
    void Run();

    BasicHost& Host() { return host_; }
    ErrObject& Err() { return *err_; }
    const ObjectRef& ErrRef() const { return errRef_; }
    const ObjectRef& DebugRef() const { return debugRef_; }
    bool TextCompare() const { return program_.TextCompare; }
    int32_t OptionBase() const { return program_.OptionBase; }
    // Calls the do-events event when its period has passed (always when forced) and stops the
    // run when the running flag was cleared.
    void Poll(bool force = false);
    // Waits the seconds while keeping the host responsive.
    void Wait(double seconds);
    ScriptFiles& Files() { return files_; }
    // Debug.Print: where its line stands, and its text; the host gets each line once ended
    // (a list ending in ";" or "," leaves it open; what is open at the end goes at the end).
    int64_t DebugColumn() const { return debugColumn_; }
    void DebugPrint(const std::string& text, int64_t column);
    std::mt19937& Random() { return random_; }
    // Before the script keeps `bytes` more (a text stored, an array made): error 7 when what
    // it holds would pass MaxScriptMemory. `pending` says the bytes are not made yet, so a
    // count of what the script holds does not find them.
    void Hold(uint64_t bytes, bool pending = false) {
        madeSinceCount_ += bytes;
        if (heldAtCount_ + madeSinceCount_ > MaxScriptMemory) Recount(pending ? bytes : 0);
    }
    // Before the script makes `bytes` more that a count cannot find yet (a text or an array a
    // built-in is building): error 7 when what it holds and those would pass MaxScriptMemory.
    // Unlike Hold, nothing is added: the result counts once it is made.
    void CheckRoom(uint64_t bytes) {
        if (heldAtCount_ + madeSinceCount_ + bytes > MaxScriptMemory) Recount(bytes);
    }
    // A text or an array the run has just made (a copy of a variable's text, a result, a
    // joined text), already where a count of what the script holds finds it.
    void HoldMade(const Value& v) {
        if (v.IsString()) {
            if (v.StrRaw().size() > 15) Hold(v.StrRaw().size());
        } else if (v.IsArray()) {
            Hold(BytesOf(v));
        }
    }
    // What a value takes beyond its own place: a text's buffer, an array's elements.
    static uint64_t BytesOf(const Value& v);
    double& LastRnd() { return lastRnd_; }

private:
    struct Frame {
        const CompiledProc* Proc = nullptr;
        int32_t Pc = 0;
        std::unique_ptr<Value[]> Storage;
        std::unique_ptr<Value*[]> Slots;
        size_t StackBase = 0;
        int32_t StmtPc = 0;
        int OnError = 0;  // 0 none, 1 resume next, 2 go to HandlerPc
        int32_t HandlerPc = 0;
        bool InHandler = false;
        int32_t ErrStmtPc = 0;
        size_t Capacity = 0;
        std::vector<int32_t> GoSubReturns;
    };
    struct Spare {
        std::unique_ptr<Value[]> Storage;
        std::unique_ptr<Value*[]> Slots;
        size_t Size = 0;
    };
    void Recycle(Frame& f);
    std::vector<Spare> spare_;

    void Execute(int procIndex);
    void Loop(size_t baseDepth);
    void PushFrame(int procIndex, int argc);
    void InitSlot(Value& slot, const SlotInit& init);
    bool HandleError(const BasicError& e, size_t baseDepth);
    Value& Var(Frame& f, int32_t v) { return v >= 0 ? *f.Slots[v] : globals_[static_cast<size_t>(-v - 1)]; }
    Value CallMember(Value& object, int32_t nameIndex, CallKind kind, Value* args, int argc, int32_t argNames = 0);
    Value IndexValue(Value& base, Value* args, int argc);
    // Stores args[count] at the subscripts args[0..count) of an array, as its TypeCode says.
    static void StoreElement(Value& array, Value* args, int count, int32_t code);
    // code: ReDimCode (basic/compiler.h).
    void ReDim(Value& var, Value* bounds, int dims, int32_t code);

    // Counts what the script holds now; error 7 when that and `pending` pass the bound.
    void Recount(uint64_t pending);
    uint64_t heldAtCount_ = 0, madeSinceCount_ = 0;

    const Program& program_;
    const std::vector<Extension>& extensions_;
    BasicHost& host_;
    RunControl& control_;
    std::vector<Value> globals_;
    std::vector<Value> stack_;
    std::vector<Frame> frames_;
    std::shared_ptr<ErrObject> err_;
    ObjectRef errRef_, debugRef_;
    int pollCounter_ = 1024;
    std::chrono::steady_clock::time_point lastEvents_;
    std::mt19937 random_{12345};
    double lastRnd_ = 0;
    ScriptFiles files_;
    std::string debugLine_;
    int64_t debugColumn_ = 0;
};

} // namespace zv::basic
