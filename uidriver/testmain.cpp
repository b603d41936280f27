// Entry of the Windows test programs that show no windows of their own: gtest's, with the start
// time of each test in the output.
#include <gtest/gtest.h>

#include "uidriver/testprogress.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    zv::uidriver::PrintTestStartTimes();
    return RUN_ALL_TESTS();
}
