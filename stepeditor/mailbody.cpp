#include "stepeditor/mailbody.h"

namespace zv {

TMailBodyStore::TMailBodyStore(std::string programFolder, Clock clock)
    : programFolder_(std::move(programFolder)), clock_(std::move(clock)) {}
std::string TMailBodyStore::Folder() const { return programFolder_ + "SmtpMail"; }
std::string TMailBodyStore::NewFileName() const { return {}; }
std::optional<PageMessage> TMailBodyStore::CheckFileName(std::string_view) { return std::nullopt; }
MailBodySave TMailBodyStore::Save(std::string_view, MailBodyOrigin, std::string_view) const { return {}; }
MailBodyLoad TMailBodyStore::Load(std::string_view, MailBodyOrigin) const { return {}; }
std::string MailBodyFileName(const DateParts&) { return {}; }

} // namespace zv
