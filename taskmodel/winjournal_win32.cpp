#include "taskmodel/winjournal_win32.h"

#include <algorithm>
#include <new>
#include <type_traits>

#include "base/fileio.h"
#include "taskmodel/recordingfile.h"

namespace zv {
namespace {

const char* ErrorTextOf(int code) {
    switch (code) {
    case 0: return "The last command completed successfully.";
    case -1: return "Could not get pointer to StartProc()";
    case -2: return "Could not get pointer to StopProc()";
    case -3: return "Could not get pointer to PlaybackProc()";
    case -4: return "Could not initialize DLL.";
    case -6: return "Could not open file to populate internal array";
    case -7: return "Could not allocate memory for internal array";
    case -8: return "Could not get pointer to CutOff()";
    case -9: return "Could not get pointer to SetMouseDoneEventt()";
    default: return "";
    }
}

template <typename Proc> Proc Entry(HMODULE dll, const char* name) {
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

// File names are limited to 259 characters.
bool UsableName(const std::string& name) { return !name.empty() && name.size() <= 259; }

} // namespace

TWinJournal::TWinJournal() { SetError(0); }

TWinJournal::~TWinJournal() { Shutdown(); }

void TWinJournal::SetError(int code) {
    LastError = code;
    LastErrorText = ErrorTextOf(code);
}

bool TWinJournal::Initialize() {
    dll_.reset(LoadLibraryA(LibraryName));
    if (!dll_) {
        SetError(-4);
        return false;
    }
    bool ok = true;
    auto need = [&](auto& slot, const char* name, int code) {
        using Proc = std::remove_reference_t<decltype(slot)>;
        slot = Entry<Proc>(dll_.get(), name);
        if (!slot) {
            SetError(code);
            ok = false;
        }
    };
    need(startRecording_, "StartRecording", -1);
    need(stopRecording_, "StopRecording", -2);
    need(playback_, "Playback", -3);
    need(cutOff_, "CutOff", -8);
    need(setMouseDoneEvent_, "SetMouseDoneEvent", -9);
    return ok;
}

void TWinJournal::StartRecording() {
    if (startRecording_)
        startRecording_();
}

int TWinJournal::StopRecording(const std::string& fileName) {
    const std::string name = fileName.empty() ? FileName : fileName;
    if (!UsableName(name) || !stopRecording_)
        return 0;
    const int recorded = stopRecording_(name.c_str());
    if (recorded > 0)
        LoadRecording(name);
    return recorded;
}

void WINAPI TWinJournal::PlaybackDone() {}

bool TWinJournal::Playback(const std::string& fileName) {
    std::string name;
    if (UsableName(fileName) && FileExists(fileName))
        name = fileName;
    else if (UsableName(FileName) && FileExists(FileName))
        name = FileName;
    if (name.empty() || !playback_)
        return false;
    playback_(name.c_str(), &TWinJournal::PlaybackDone, 0);
    return true;
}

void TWinJournal::LoadRecording(const std::string& fileName) {
    Events.reset(new (std::nothrow) JournalEvent[MaxEvents]);
    if (!Events) {
        SetError(-7);
        return;
    }
    const auto bytes = UsableName(fileName) ? ReadFileBytes(fileName) : std::nullopt;
    if (!bytes) {
        SetError(-6);
        return;
    }
    const RecordingFile file = ParseRecordingFile(*bytes, MaxEvents);
    EventCount = file.Count;
    EventsRead = static_cast<int>(file.Events.size());
    std::copy(file.Events.begin(), file.Events.end(), Events.get());
}

void TWinJournal::SetDoneEvent(HANDLE event) {
    DoneEvent = event;
    if (setMouseDoneEvent_)
        setMouseDoneEvent_(event);
}

void TWinJournal::Shutdown() {
    if (dll_ && cutOff_)
        cutOff_();
    Events.reset();
    startRecording_ = nullptr;
    stopRecording_ = nullptr;
    playback_ = nullptr;
    cutOff_ = nullptr;
    setMouseDoneEvent_ = nullptr;
    dll_.reset();
}

} // namespace zv
