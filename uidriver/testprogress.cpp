#include "uidriver/testprogress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>

namespace zv::uidriver {
namespace {

class StartTimes : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        const std::time_t now = std::time(nullptr);
        char clock[16] = "?";
        if (const std::tm* local = std::localtime(&now))
            std::strftime(clock, sizeof clock, "%H:%M:%S", local);
        const std::chrono::duration<double> since = std::chrono::steady_clock::now() - start_;
        std::printf("[ STARTED  ] %s, %.1f s into the run\n", clock, since.count());
        // Shown at once, whatever buffering the output has: the run may be stopped any moment.
        std::fflush(stdout);
    }

private:
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

} // namespace

void PrintTestStartTimes() {
    // gtest owns its listeners.
    ::testing::UnitTest::GetInstance()->listeners().Append(std::make_unique<StartTimes>().release());
}

} // namespace zv::uidriver
