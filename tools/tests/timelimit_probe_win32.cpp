// A test program for the tests of what a test group shows: one test passes, the next says what it
// waits for and waits for ever (a group stopped at its time limit), the last is skipped (chosen by
// a filter: a group whose cases were all or partly skipped), and one crashes part-way.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>

TEST(TimeLimitProbe, Passes) {}

TEST(TimeLimitProbe, WaitsForEver) {
    std::puts("waiting for a window that never comes");
    std::fflush(stdout);
    Sleep(INFINITE);
}

TEST(TimeLimitProbe, Skips) { GTEST_SKIP() << "nothing to do on this machine"; }

TEST(TimeLimitProbe, Crashes) {
    std::puts("reading through a null pointer");
    std::fflush(stdout);
    volatile int* nowhere = nullptr;
    std::printf("%d\n", *nowhere);
}
