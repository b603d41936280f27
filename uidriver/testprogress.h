#pragma once
// The progress lines of a test program under Wine: when each test starts, so that the output of a
// run stopped at its time limit tells which test it was in and how long that test had run.
namespace zv::uidriver {

// Adds a line after gtest's "[ RUN      ]" line of each test: the time of day and the seconds
// since this call, "[ STARTED  ] 14:03:27, 512.3 s into the run".
void PrintTestStartTimes();

} // namespace zv::uidriver
