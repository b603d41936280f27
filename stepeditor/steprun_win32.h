#pragma once
// The test run's delivery: the PLAYSTEPS macro to the running task service over DDE, the service
// started from the program's own folder by its full path when it does not answer.
#include <functional>
#include <string>

namespace zv {

struct TestRunTarget {
    std::string Service = "Zentrova";
    std::string Topic = "System";
    std::string ProgramFolder;    // ends with its separator; the service program is started from here
    unsigned TimeoutMs = 10000;   // one delivery
    unsigned StartWaitMs = 10000; // how long a started service may take to answer
    // Starts the service program by its full path; the system's start when empty.
    std::function<bool(const std::string& fullPath)> StartProgram;
};

// "<folder>Zentrova.exe" started minimised and not activated, by its full path (never a search).
bool StartServiceProgram(const std::string& fullPath);

// Delivers the macro; when no server answers, starts the service and tries once more until it
// answers or StartWaitMs passed. True when the macro was accepted. An empty macro sends nothing.
bool SendTestRun(const std::string& macro, const TestRunTarget& target);

} // namespace zv
