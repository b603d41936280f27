/*
 * Keeps SMTP mail bodies as .zvm files in the SmtpMail folder below the program folder. Load reads
 * a body either by bare name from that folder or, for older steps, from a full path, and turns its
 * line breaks into CR LF. Save writes the body under a checked or freshly generated name and moves
 * an older full-path body into the folder. MakeMailBodySaver defers a save into a callback that
 * switches the shared MailBodyState to the saved name in folder form. Problems come back as
 * exclamation PageMessages, not exceptions.
 */
#include "stepeditor/mailbody.h"

#include "base/fileio.h"
#include "base/textconv.h"
#include "taskmodel/folders.h"
#include "taskmodel/programfolder.h"

namespace zv {

namespace {

constexpr std::string_view Extension = ".zvm";

PageMessage MailMessage(std::string text, std::string caption) {
    return PageMessage{std::move(text), std::move(caption), MessageIcon::Exclamation, {}};
}

// The suffix test is case-sensitive, so "body.ZVM" counts as lacking it and WithMailExtension
// makes it "body.ZVM.zvm".
bool HasMailExtension(std::string_view name) {
    return name.size() >= Extension.size() && name.substr(name.size() - Extension.size()) == Extension;
}

std::string WithMailExtension(std::string name) {
    if (!HasMailExtension(name))
        name += Extension;
    return name;
}

bool SamePath(const std::string& a, const std::string& b) {
#ifdef _WIN32
    return UpperCase(a) == UpperCase(b);
#else
    return a == b;
#endif
}

// Every line break (CR LF, a lone CR, a lone LF) as CR LF.
std::string WithCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            // A CR directly followed by LF is consumed as one break, so "a\r\nb" keeps one break
            // while "a\n\rb" gets two.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::string MailBodyFileName(const DateParts& when) {
    std::string name;
    // Parts are joined unpadded and without separators, so Month 1 with Day 12 and Month 11 with
    // Day 2 both give "112" there. NewFileName deals with the clashes this causes.
    for (int part : {when.Year, when.Month, when.Day, when.Hour, when.Minute, when.Second, when.MSec})
        name += std::to_string(part);
    return name + std::string(Extension);
}

TMailBodyStore::TMailBodyStore(std::string programFolder, Clock clock)
    : programFolder_(std::move(programFolder)), clock_(std::move(clock)) {}

std::string TMailBodyStore::Folder() const {
    // The program folder is joined without adding a separator, so it must already end with one.
    return programFolder_ + "SmtpMail" + PathDelim;
}

std::string TMailBodyStore::NewFileName() const {
    const std::string name = MailBodyFileName(DecodeDateTime(clock_()));
    if (!FileExists(Folder() + name))
        return name;
    // Taken (the same millisecond, or dates whose digits run together alike): a counter goes between the
    // digits and ".zvm", so the name stays digits, "." and "zvm".
    const std::string digits = name.substr(0, name.size() - Extension.size());
    // The counter starts at 1: if "123.zvm" is taken, "1231.zvm" is tried, then "1232.zvm", and so
    // on with no upper bound.
    for (unsigned n = 1;; ++n) {
        std::string candidate = digits + std::to_string(n) + std::string(Extension);
        if (!FileExists(Folder() + candidate))
            return candidate;
    }
}

// The empty name passes this check; Save then gives it a fresh name, while Load reports it as
// missing.
std::optional<PageMessage> TMailBodyStore::CheckFileName(std::string_view fileName) {
    // Without a separator or a drive, only "." and ".." could still lead out of the folder.
    if (fileName.find_first_of("\\/:") == std::string_view::npos && fileName != "." && fileName != "..")
        return std::nullopt;
    return MailMessage("The mail body file \"" + std::string(fileName) +
                           "\" must be a file name of the SmtpMail folder, without a folder or \"..\".",
                       "Mail file error");
}

MailBodySave TMailBodyStore::Save(std::string_view mailFileName, MailBodyOrigin origin, std::string_view body) const {
    MailBodySave result;
    // An older step's full path gives its file name; a name of the SmtpMail folder is taken as it is.
    std::string name =
        origin == MailBodyOrigin::FullPath ? ExtractFileName(std::string(mailFileName)) : std::string(mailFileName);
    if (auto refused = CheckFileName(name)) {
        result.Message = std::move(refused);
        return result;
    }
    // An empty name gets a fresh timestamp name; any other name gets ".zvm" appended when it lacks
    // it.
    name = name.empty() ? NewFileName() : WithMailExtension(std::move(name));
    result.FileName = name;
    result.FullPath = Folder() + name;
    // WriteFileReplacing is tried only when the folder exists or could be created.
    result.Written = ForceDirectories(Folder()) && WriteFileReplacing(result.FullPath, std::string(body));
    if (!result.Written) {
        result.Message = MailMessage("Could not successfully create temporary mail file.", "Mail file error");
        return result;
    }
    // The older step's body has moved into the SmtpMail folder: its own file goes, unless it is that file.
    if (origin == MailBodyOrigin::FullPath && !mailFileName.empty()) {
        const std::string old(mailFileName);
        if (!SamePath(old, result.FullPath) && FileExists(old)) {
            (void)DeleteFileIfExists(old);
            // Another spelling of the same file: the body is written again.
            if (!FileExists(result.FullPath))
                result.Written = WriteFileReplacing(result.FullPath, std::string(body));
        }
    }
    return result;
}

MailBodyLoad TMailBodyStore::Load(std::string_view mailFileName, MailBodyOrigin origin) const {
    MailBodyLoad result;
    std::string path;
    if (origin == MailBodyOrigin::SmtpMailFolder) {
        if (auto refused = CheckFileName(mailFileName)) {
            result.Message = std::move(refused);
            return result;
        }
        path = Folder() + std::string(mailFileName);
    } else {
        path = std::string(mailFileName);
    }
    // An empty name fails for both origins, even though the folder form would otherwise point at
    // the folder itself.
    if (mailFileName.empty() || !FileExists(path)) {
        result.Message = MailMessage("Couldn't find temporary mail file.", "Missing Mail File");
        return result;
    }
    const std::optional<std::string> bytes = ReadFileBytes(path);
    if (!bytes) {
        result.Message = MailMessage("Couldn't open temporary mail file.", "Missing Mail File");
        return result;
    }
    result.Body = WithCrLf(*bytes);
    return result;
}

std::optional<PageMessage> CheckMailBodyState(const MailBodyState& state) {
    // Full-path states are not checked, because Save reduces them to their file name first.
    if (state.Origin != MailBodyOrigin::SmtpMailFolder)
        return std::nullopt;
    return TMailBodyStore::CheckFileName(state.MailFileName);
}

MailBodySaver MakeMailBodySaver(const TMailBodyStore& store, MailBodyState& state, std::string body,
                                std::function<void(const PageMessage&)> show) {
    // The saver holds references to store and state, so both must outlive it. A refused name
    // leaves FileName empty, keeps the state unchanged and answers "". A failed write still has a
    // FileName, so the state moves to it.
    return [&store, &state, body = std::move(body), show = std::move(show)] {
        MailBodySave saved = store.Save(state.MailFileName, state.Origin, body);
        if (saved.Message && show)
            show(*saved.Message);
        if (!saved.FileName.empty())
            state = MailBodyState{saved.FileName, MailBodyOrigin::SmtpMailFolder};
        return saved.FileName;
    };
}

} // namespace zv
