#include "stepeditor/stepwriter.h"

namespace zv {

std::string EscapeQuotes(std::string_view text) { return std::string(text); }
std::string EscapeLineBreaks(std::string_view text) { return std::string(text); }
std::string BuildStepLine(unsigned, const PageValues&, const MailBodySaver&) { return {}; }

} // namespace zv
