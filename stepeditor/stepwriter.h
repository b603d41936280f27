#pragma once
// Writing a step line from the values of the step parameter dialog's page.
#include <functional>
#include <string>
#include <string_view>

#include "stepeditor/pagevalues.h"

namespace zv {

// Every double quote doubled.
std::string EscapeQuotes(std::string_view text);
// Every CR LF pair stored as the single byte 0x02.
std::string EscapeLineBreaks(std::string_view text);

// Writes the mail body of an SMTPEX step and returns the bare file name for the line.
using MailBodySaver = std::function<std::string()>;

// The step line of the type from the page's values; "" for a type without a page.
std::string BuildStepLine(unsigned stepType, const PageValues& page, const MailBodySaver& saveMailBody);

} // namespace zv
