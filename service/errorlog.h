#pragma once
// Records of "zverr.log", the log of exceptions that escaped the service's event handlers.
#include <string>

namespace zv {

inline constexpr const char* ErrorLogName = "zverr.log";

// The exception text as the handlers compose it: "Exception <class> in module <module> at
// <address>." a line feed and the message, with a final "." when it has none; at most 511
// characters, the room of the 512-byte buffer.
std::string ExceptionErrorMessage(const std::string& className, const std::string& moduleName, unsigned address,
                                  const std::string& message);

// One record: "ZENTROVA.EXE: ", the date-time text, a blank and the exception text; no line end.
std::string ErrorLogRecord(const std::string& dateTimeText, const std::string& exceptionText);

} // namespace zv
