// A journal library that lacks "SetMouseDoneEvent", for the binding's error test.
#include <windows.h>

extern "C" {
__declspec(dllexport) void WINAPI StartRecording() {}
__declspec(dllexport) int WINAPI StopRecording(const char*) { return 0; }
__declspec(dllexport) void WINAPI Playback(const char*, void(WINAPI*)(), int) {}
__declspec(dllexport) void WINAPI CutOff() {}
}
