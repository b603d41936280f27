// SCRIPT: runs a BASIC script with the run's task as CurrentTask, the system object as
// Zentrova and the action object as Action, then reads the task back into the run.
#include <windows.h>

#include <ole2.h>

#include "Tindrel_h.h"
#include "base/fileio.h"
#include "base/handles_win32.h"
#include "base/widetext_win32.h"
#include "basic/automation_win32.h"
#include "basic/engine.h"
#include "basic/systemtext.h"
#include "interpreter/interpreter.h"
#include "interpreter/scripthost.h"
#include "interpreter/scripttask.h"
#include "interpreter/steptable.h"
#include "taskmodel/programfolder.h"

namespace zv {

namespace {

template <class T>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() { reset(); }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    void reset() {
        if (p_)
            p_->Release();
        p_ = nullptr;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    void** out() {
        reset();
        return reinterpret_cast<void**>(&p_);
    }

private:
    T* p_ = nullptr;
};

class Variant {
public:
    Variant() { VariantInit(&v_); }
    ~Variant() { VariantClear(&v_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    VARIANT* get() { return &v_; }
    static void Text(Variant& v, const std::string& text) {
        VariantClear(&v.v_);
        const std::wstring wide = WideFromAnsi(text);
        V_VT(&v.v_) = VT_BSTR;
        V_BSTR(&v.v_) = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    }
    std::string AsText() {
        if (V_VT(&v_) != VT_BSTR)
            return {};
        return AnsiFromWide({V_BSTR(&v_), SysStringLen(V_BSTR(&v_))});
    }

private:
    VARIANT v_;
};

// Creates an automation object from the library beside the program, on this thread and
// without a proxy (the objects live in this thread's apartment); else by class through COM.
HRESULT CreateTindrelObject(const CLSID& clsid, REFIID iid, void** out, UniqueModule& library) {
    if (!library)
        library.reset(LoadLibraryA((GetProgramFolder() + "Tindrel.dll").c_str()));
    using GetClassObject = HRESULT(__stdcall*)(REFCLSID, REFIID, void**);
    auto get = library ? reinterpret_cast<GetClassObject>(
                             reinterpret_cast<void*>(GetProcAddress(library.get(), "DllGetClassObject")))
                       : nullptr;
    if (get) {
        ComRef<IClassFactory> factory;
        HRESULT hr = get(clsid, IID_IClassFactory, factory.out());
        if (SUCCEEDED(hr))
            hr = factory->CreateInstance(nullptr, iid, out);
        return hr;
    }
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, out);
}

void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// The script file as the step names it (its double quotes and outer blanks dropped), taken
// from the run's current folder when relative.
std::string ScriptFileName(ZVTaskInterpreter& run, const std::string& params) {
    std::string name = run.ExpandParam(params);
    const size_t first = name.find_first_not_of(' '), last = name.find_last_not_of(' ');
    name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    return run.ResolvePath(name);
}

int DoScript(ZVTaskInterpreter& run, const std::string& params) {
    const std::string fileName = ScriptFileName(run, params);
    const ComInitScope ole(ComInitScope::Kind::Ole);
    UniqueModule library; // released after the objects below
    ComRef<ITask> task;
    ComRef<IZVSystem> system;
    ComRef<IZVAction> action;
    HRESULT hr = CreateTindrelObject(CLSID_Task, __uuidof(ITask), task.out(), library);
    if (SUCCEEDED(hr))
        hr = CreateTindrelObject(CLSID_ZVSystem, __uuidof(IZVSystem), system.out(), library);
    if (SUCCEEDED(hr))
        hr = CreateTindrelObject(CLSID_ZVAction, __uuidof(IZVAction), action.out(), library);
    if (FAILED(hr))
        return run.FailStep("The automation objects of scripts (Tindrel.dll) could not be created (" +
                            run.ErrorText(static_cast<uint32_t>(hr)) + ").");

    ZVTask& working = run.Task();
    if (!run.ScriptChanged)
        run.ScriptOriginalText = run.ScriptComparableText();
    const ScriptHandOver handedIn{working.Steps, working.LateFlags};
    {
        Variant text;
        Variant::Text(text, ScriptTaskText(working));
        if (FAILED(task->put_TaskData(*text.get())))
            return run.FailStep("The task could not be handed to the script.");
    }
    system->put_TaskCount(run.OwnerTaskCount());
    task->put_Active(1);

    ScriptHost host(run, "Zentrova Basic");
    basic::BasicEngine engine(&host);
    host.StopWithRun(&engine);
    engine.Caption = "Zentrova Basic";
    engine.AddExtension("CurrentTask.", basic::WrapDispatch(task.get()));
    engine.AddExtension("Zentrova.", basic::WrapDispatch(system.get()));
    engine.AddExtension("Action.", basic::WrapDispatch(action.get()));
    const std::string legacy = GetProgramFolder() + "LEGACY.BAS";
    if (FileExists(legacy)) {
        if (auto code = ReadFileBytes(legacy))
            engine.SetHiddenCode(JoinLines(SplitLines(*code)));
    }
    bool failed = false;
    basic::ScriptError error;
    engine.OnDoEvents = [&] {
        PumpMessages();
        if (run.IsTerminated())
            engine.SetRun(false);
    };
    engine.OnErrorAlert = [&](const basic::ScriptError& e) {
        failed = true;
        error = e;
    };
    // Synchronous: the engine returns when the script ends, fails or is stopped.
    const bool ran = engine.RunFile(fileName);
    if (!ran && !failed) {
        failed = true;
        error = engine.LastError();
    }

    int result = rsGoOn;
    if (failed) {
        // The status text and the log are 8-bit texts of the code page.
        const std::string text = "Script error (Line #" + IntToStr(error.Line) + ", Error #" + IntToStr(error.Number) +
                                 ", Text: " + basic::ToSystemAnsi(error.Text);
        run.SetStatusText(text, stError);
        run.ReportStep(run.TaskName() + ": " + text, 90, 0);
        result = rsFailed;
    }

    Variant back;
    LONG active = 1;
    if (FAILED(task->get_TaskData(back.get())) || FAILED(task->get_Active(&active)))
        return run.FailStep("The task could not be read back from the script.");
    const Status read = ReadBackScriptTask(back.AsText(), handedIn, working);
    if (!read.ok())
        return run.FailStep(read.message());
    run.ScriptChanged = true;
    if (result == rsGoOn && active == 0)
        result = rsStopped;

    // Shutting down: bounded, so that an engine that never lets go cannot hold the run.
    for (int i = 0; i < 100 && engine.Shutdown(); ++i) {
        PumpMessages();
        ::Sleep(10);
    }
    engine.RemoveExtensions();
    engine.Disconnect();
    return result;
}

const StepEntry Steps[] = {{"SCRIPT", DoScript}};

} // namespace

std::span<const StepEntry> ScriptSteps() { return Steps; }

} // namespace zv
