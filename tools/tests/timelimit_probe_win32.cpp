// A test program that never ends, for the test of what a test group stopped at its time limit
// shows: one test passes, the next says what it waits for and waits for ever.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>

TEST(TimeLimitProbe, Passes) {}

TEST(TimeLimitProbe, WaitsForEver) {
    std::puts("waiting for a window that never comes");
    std::fflush(stdout);
    Sleep(INFINITE);
}
