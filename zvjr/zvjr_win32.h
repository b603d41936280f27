#pragma once
// The journal library ZVJR.dll, loaded by name at run time: records the user's mouse and
// keyboard input into a recording file and plays recording files back. Every entry point uses
// the Windows standard calling convention and is exported under its plain name.
//   void StartRecording()                      recording of the input begins
//   int  StopRecording(const char* file)       recording ends and is written; the event count
//   void Playback(const char* file, void (*done)(), int reserved)
//                                              plays the file on a thread of the library; the
//                                              done event is signalled and done() called at its end
//   void CutOff()                              stops any recording or playback, removes the hooks
//   void SetMouseDoneEvent(HANDLE event)       the event to signal when a playback is done
// The recording file: a little-endian 32-bit count, then 20-byte records (message, first and
// second parameter, time in milliseconds, extra value), as taskmodel/recordingfile.h reads them.
// Keys: message WM_KEYDOWN/UP or WM_SYSKEYDOWN/UP, first parameter the virtual key with the
// scan code in bits 8-15, second parameter 1, with 0x8000 for an extended key. Mouse: the
// button or move message, the screen point in the two parameters; a wheel turn carries its
// signed delta in the extra value.
namespace zv::zvjr {

inline constexpr const char* LibraryName = "ZVJR.dll";
inline constexpr unsigned ExtendedKeyFlag = 0x8000;

} // namespace zv::zvjr
