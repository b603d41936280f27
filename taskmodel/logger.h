#pragma once
// The event log: "(" date-time ") - " text lines appended to one file, written when the
// entry's level reaches the threshold and the threshold is not 1.
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "base/datetime.h"
#include "taskmodel/userprompt.h"

namespace zv {

// Levels the callers use.
enum : int { llTrace = 0, llRun = 10, llNotice = 20, llWarning = 30, llError = 90 };

// "(" + date-time + ") - " + text, without the line end. The date-time is the service's
// display form, the date alone at exactly midnight.
std::string FormatLogLine(TDateTime when, const std::string& text);

class TZVLogger {
public:
    TZVLogger();
    ~TZVLogger();
    TZVLogger(const TZVLogger&) = delete;
    TZVLogger& operator=(const TZVLogger&) = delete;

    // The log file is open for appending.
    bool Enabled() const;
    void SetEnabled(bool on) { ToggleActivate(on); }
    // Path of the log file; empty means "Zentrova.log" in the program folder.
    std::string LogFile() const;
    void SetLogFile(const std::string& path);
    // Lowest level written; 1 means nothing is written.
    int Threshold() const;
    void SetThreshold(int threshold);

    // On: opens LogFile (the default file when empty) for appending, creating it; enabling
    // an open log reopens it. Off: closes it.
    void ToggleActivate(bool on);
    // Writes one whole line and flushes it; safe from several threads at once.
    bool LogEvent(const std::string& text, int level);
    // Truncates the log file and opens it again; "Could not clear log." through the prompt
    // when the file cannot be truncated.
    bool ClearLog(UserPrompt* prompt = nullptr);
    // Appends text as it stands (no date, no line end added) to the open log under the
    // same lock as LogEvent; for components that write their own lines into the event log.
    bool AppendRaw(const std::string& text);

    static std::string GetFilePath();

    // The clock of the log lines; tests set a fixed one.
    std::function<TDateTime()> Clock = [] { return Now(); };

private:
    void CloseLocked();
    void OpenLocked();

    mutable std::mutex lock_;
    std::FILE* file_ = nullptr;
    bool enabled_ = false;
    std::string logFile_;
    int threshold_ = 0;
};

} // namespace zv
