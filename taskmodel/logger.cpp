/*
 * Writes time-stamped lines to one log file, with a mutex guarding the stream, its name, the
 * threshold and the enabled flag, so any thread may log. ToggleActivate opens or closes the file,
 * and LogEvent and AppendRaw write only while it is open, flushing after each write. ClearLog
 * empties the file and reopens it. The methods ending in Locked expect the caller to hold the
 * lock.
 */
#include "taskmodel/logger.h"

#include "taskmodel/programfolder.h"

namespace zv {

namespace {
constexpr const char* DefaultLogName = "Zentrova.log";
constexpr const char* CouldNotClearLog = "Could not clear log.";
constexpr const char* FileErrorTitle = "File Error";
} // namespace

std::string FormatLogLine(TDateTime when, const std::string& text) {
    std::string stamp = FormatDateTimeShort(when);
    // A time of exactly midnight is taken as a date alone, and the stamp keeps only what comes
    // before its first blank.
    if (TimeOf(when) == 0.0)
        stamp = stamp.substr(0, stamp.find(' '));
    return "(" + stamp + ") - " + text;
}

TZVLogger::TZVLogger() = default;

TZVLogger::~TZVLogger() {
    std::lock_guard<std::mutex> guard(lock_);
    CloseLocked();
}

bool TZVLogger::Enabled() const {
    std::lock_guard<std::mutex> guard(lock_);
    return enabled_;
}

std::string TZVLogger::LogFile() const {
    std::lock_guard<std::mutex> guard(lock_);
    return logFile_;
}

void TZVLogger::SetLogFile(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock_);
    logFile_ = path;
}

int TZVLogger::Threshold() const {
    std::lock_guard<std::mutex> guard(lock_);
    return threshold_;
}

void TZVLogger::SetThreshold(int threshold) {
    std::lock_guard<std::mutex> guard(lock_);
    threshold_ = threshold;
}

std::string TZVLogger::GetFilePath() { return GetProgramFolder(); }

void TZVLogger::CloseLocked() {
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    enabled_ = false;
}

void TZVLogger::OpenLocked() {
    // Enabling an open log reopens it, so the old stream is never left behind.
    CloseLocked();
    if (logFile_.empty())
        logFile_ = GetFilePath() + DefaultLogName;
    // Binary, so the line end is written exactly as CR LF on every platform.
    file_ = std::fopen(logFile_.c_str(), "ab+");
    enabled_ = file_ != nullptr;
}

void TZVLogger::ToggleActivate(bool on) {
    std::lock_guard<std::mutex> guard(lock_);
    if (on)
        OpenLocked();
    else
        CloseLocked();
}

bool TZVLogger::LogEvent(const std::string& text, int level) {
    std::lock_guard<std::mutex> guard(lock_);
    // A line is dropped when its level is below the threshold, and a threshold of 1 drops every
    // line.
    if (!enabled_ || !file_ || level < threshold_ || threshold_ == 1)
        return false;
    const std::string line = FormatLogLine(Clock(), text) + "\r\n";
    // Append mode puts every write at the end, whatever others wrote since the open.
    const bool written = std::fwrite(line.data(), 1, line.size(), file_) == line.size();
    return std::fflush(file_) == 0 && written;
}

bool TZVLogger::AppendRaw(const std::string& text) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!enabled_ || !file_)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file_) == text.size();
    return std::fflush(file_) == 0 && written;
}

bool TZVLogger::ClearLog(UserPrompt* prompt) {
    bool cleared = false;
    bool failed = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        CloseLocked();
        // With no file name yet there is nothing to empty, and the call answers false.
        if (!logFile_.empty()) {
            if (std::FILE* f = std::fopen(logFile_.c_str(), "wb")) {
                std::fclose(f);
                cleared = true;
            } else {
                failed = true;
            }
        }
        // The log is reopened whether or not logging was on before the clear, using the default
        // file in the program folder when no name was set.
        OpenLocked();
    }
    // The prompt is called outside the lock: it may take its time.
    if (failed)
        ShowIf(prompt, CouldNotClearLog, FileErrorTitle, PromptIcon::Information);
    return cleared;
}

} // namespace zv
