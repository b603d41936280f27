#pragma once
// One record of a recording file ("ZVRecording.dat": a 32-bit count, then these records). The
// layout is that of the 32-bit Windows EVENTMSG, with the window handle kept as 32 bits, so a
// recording made by either build plays back in the other.
#include <cstdint>

namespace zv {

struct JournalEvent {
    uint32_t Message;
    uint32_t ParamL;
    uint32_t ParamH;
    uint32_t Time;
    uint32_t Window;
};
static_assert(sizeof(JournalEvent) == 20, "recording files hold 20-byte records");

} // namespace zv
