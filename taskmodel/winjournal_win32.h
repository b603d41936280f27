#pragma once
// TWinJournal: the binding of the journal library ZVJR.dll, loaded by name at run time. It
// keeps the library's five entry points, passes file names to it, keeps an error code and
// text for the caller and reads a finished recording back into memory.
#include <windows.h>

#include <memory>
#include <string>

#include "base/handles_win32.h"
#include "taskmodel/journalevent.h"

namespace zv {

class TWinJournal {
public:
    static constexpr const char* LibraryName = "ZVJR.dll";
    static constexpr int MaxEvents = 6500; // 130000 bytes of 20-byte records

    TWinJournal();
    ~TWinJournal();
    TWinJournal(const TWinJournal&) = delete;
    TWinJournal& operator=(const TWinJournal&) = delete;

    // Loads the library and finds its entry points; false with LastError set when either fails.
    bool Initialize();
    void StartRecording();
    // Ends the recording into the file (the argument, else FileName); the number of events
    // recorded, 0 when no file was named. A recording of events is read back.
    int StopRecording(const std::string& fileName);
    int StopRecording() { return StopRecording(std::string()); }
    // Plays the file (the argument when it exists, else FileName when it exists); false when
    // no playback began (no usable file, or the library is not bound).
    bool Playback(const std::string& fileName);
    // Reads the recording file into Events (at most MaxEvents records).
    void LoadRecording(const std::string& fileName);
    // Stores the event and hands it to the library, which signals it when a playback is done.
    void SetDoneEvent(HANDLE event);
    // Cuts off what the library still does, frees the records and unloads the library.
    void Shutdown();

    int LastError = 0;
    std::string LastErrorText;
    std::unique_ptr<JournalEvent[]> Events;
    int EventCount = 0;
    std::string FileName;
    int EventsRead = 0;
    HANDLE DoneEvent = nullptr; // not owned

    bool Bound() const { return static_cast<bool>(dll_); }

private:
    using VoidProc = void(WINAPI*)();
    using StopProc = int(WINAPI*)(const char*);
    using PlaybackProcType = void(WINAPI*)(const char*, void(WINAPI*)(), int);
    using DoneEventProc = void(WINAPI*)(HANDLE);

    void SetError(int code);
    static void WINAPI PlaybackDone();

    UniqueModule dll_;
    VoidProc startRecording_ = nullptr;
    StopProc stopRecording_ = nullptr;
    PlaybackProcType playback_ = nullptr;
    VoidProc cutOff_ = nullptr;
    DoneEventProc setMouseDoneEvent_ = nullptr;
};

} // namespace zv
