#pragma once
// Serving the forms application from a test: its messages and the calls worker threads synchronise onto this thread.
#include <windows.h>

#include <chrono>

#include "forms/application_win32.h"

namespace zv::testing {

// Serves the application's messages and synchronised calls for the given time, in small slices.
inline void PumpApplication(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    do {
        forms::Application().ProcessMessages();
        ::Sleep(5);
    } while (std::chrono::steady_clock::now() < end);
}

} // namespace zv::testing
