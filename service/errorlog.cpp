#include "service/errorlog.h"

#include <cstdio>

namespace zv {

std::string ExceptionErrorMessage(const std::string& className, const std::string& moduleName, unsigned address,
                                  const std::string& message) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", address);
    std::string text = "Exception " + className + " in module " + moduleName + " at " + hex + ".\n" + message;
    if (message.empty() || message.back() != '.')
        text += '.';
    if (text.size() > 511)
        text.resize(511);
    return text;
}

std::string ErrorLogRecord(const std::string& dateTimeText, const std::string& exceptionText) {
    return "ZENTROVA.EXE: " + dateTimeText + " " + exceptionText;
}

} // namespace zv
