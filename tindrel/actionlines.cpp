/*
 * Turns a named action method and its arguments into one step line, and wraps a step line into the
 * text sent to the task service. A table of forms gives each method a line prefix, an argument
 * count and a field list. BuildActionLine looks the method up, checks the count, then walks the
 * field list, appending each argument quoted or raw, or a literal 0. ActionMethodNames and
 * ActionArgCount read the same table, so the table's order is the order of the names list.
 * PlayStepsText adds the PLAYSTEPS frame and the length check.
 */
#include "tindrel/actionlines.h"

#include "tindrel/taskobject.h"

namespace zv::tindrel {

namespace {

// Fields of a line: Qn quotes argument n, Rn appends it raw, Z is the literal 0.
struct ActionForm {
    std::string_view Name;
    std::string_view Prefix;
    size_t ArgCount;
    // Space-separated tokens; the index after Q or R is one character, so a form can name
    // arguments 0 to 9 at most.
    std::string_view Fields;
};

// Shared by the six window methods: the title quoted, two raw values, then a literal 0, so three
// arguments give four fields.
constexpr std::string_view WindowFields = "Q0 R1 R2 Z";

// The order of entries is the order ActionMethodNames returns. Focus and FocusEx share the FOCUS:
// prefix with different forms. FTPDownload lists Q5 before Q4, so its fifth and sixth arguments
// trade places in the line. FTPLogout's prefix is its whole line, and with no fields nothing is
// appended.
const ActionForm Forms[] = {
    {"PlayRecording", "RECORD: ", 1, "Q0"},
    {"Focus", "FOCUS: ", 1, "R0"},
    {"DDE", "DDE: ", 3, "Q0 Q1 Q2"},
    {"Start", "START: ", 4, "Q0 Q1 R2 Q3"},
    {"OSCommand", "OS: ", 1, "R0"},
    {"SendKeys", "SEND: ", 3, "R0 Q1 R2"},
    {"PlaySound", "SOUND: ", 2, "Q0 R1"},
    {"RunScript", "SCRIPT: ", 1, "Q0"},
    {"OpenFile", "OPEN: ", 1, "Q0"},
    {"PrintFile", "PRINT: ", 1, "Q0"},
    {"MoveFile", "MOVE: ", 2, "Q0 Q1"},
    {"RenameFile", "RENAME: ", 2, "Q0 Q1"},
    {"CopyFile", "COPY: ", 2, "Q0 Q1"},
    {"FTPUpload", "FTPUPLOAD: ", 8, "Q0 Q1 Q2 Q3 Q4 Q5 Q6 R7"},
    {"FTPDownload", "FTPDOWNLOAD: ", 8, "Q0 Q1 Q2 Q3 Q5 Q4 Q6 R7"},
    {"FTPLogin", "FTPLOGIN: ", 6, "Q0 Q1 Q2 Q3 Q4 R5"},
    {"FTPLogout", "FTPLOGOUT: \"current\"", 0, ""},
    {"FTPUploadEx", "FTPUPLOADEX: ", 5, "Q0 Q1 R2 R3 Q4"},
    {"FTPDownloadEx", "FTPDNLOADEX: ", 5, "Q0 Q1 R2 R3 Q4"},
    {"FTPDelete", "FTPDELETE: ", 1, "Q0"},
    {"FTPRemDir", "FTPREMDIR: ", 1, "Q0"},
    {"FTPMakeDir", "FTPMAKEDIR: ", 1, "Q0"},
    {"DeleteFile", "DELETE: ", 1, "Q0"},
    {"MakeDir", "MAKEDIR: ", 1, "Q0"},
    {"RemDir", "REMDIR: ", 1, "Q0"},
    {"FTPChDir", "FTPCD: ", 1, "Q0"},
    {"ChDir", "CD: ", 1, "Q0"},
    {"FTPRename", "FTPRENAME: ", 2, "Q0 Q1"},
    {"SendMail", "SMTP: ", 6, "Q0 Q1 Q2 Q3 Q4 Q5"},
    {"FocusEx", "FOCUS: ", 3, WindowFields},
    {"Minimize", "MINIMIZE: ", 3, WindowFields},
    {"Maximize", "MAXIMIZE: ", 3, WindowFields},
    {"Restore", "RESTORE: ", 3, WindowFields},
    {"CloseWind", "CLOSEWIND: ", 3, WindowFields},
    {"Hide", "HIDE: ", 3, WindowFields},
    {"Unhide", "UNHIDE: ", 3, WindowFields},
    {"FindText", "FINDTEXT: ", 5, "Q0 R1 R2 Z Q3 R4"},
};

// Linear search on the exact, case-sensitive name; nullptr for an unknown name.
const ActionForm* FindForm(std::string_view name) {
    for (const ActionForm& f : Forms)
        if (f.Name == name)
            return &f;
    return nullptr;
}

[[noreturn]] void ThrowConversion() { throw TindrelError("Invalid variant type conversion"); }

} // namespace

const std::vector<std::string_view>& ActionMethodNames() {
    // Built once, on the first call, from the table.
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> out;
        for (const ActionForm& f : Forms)
            out.push_back(f.Name);
        return out;
    }();
    return names;
}

std::optional<size_t> ActionArgCount(std::string_view method) {
    const ActionForm* form = FindForm(method);
    if (!form)
        return std::nullopt;
    return form->ArgCount;
}

std::string BuildActionLine(std::string_view method, const std::vector<ActionArg>& args) {
    const ActionForm* form = FindForm(method);
    if (!form)
        throw TindrelError("Unknown action " + std::string(method));
    if (args.size() != form->ArgCount)
        throw TindrelError("Invalid number of parameters");
    std::string line(form->Prefix);
    std::string_view fields = form->Fields;
    bool first = true;
    while (!fields.empty()) {
        // Splits off the next token; when no blank remains, the whole rest is the token and fields
        // becomes empty, which ends the loop.
        const size_t blank = fields.find(' ');
        const std::string_view token = fields.substr(0, blank);
        fields = blank == std::string_view::npos ? std::string_view() : fields.substr(blank + 1);
        // A comma goes before every field but the first, with no blank after it.
        if (!first)
            line += ',';
        first = false;
        if (token == "Z") {
            line += '0';
            continue;
        }
        // For each form in the table the digit is below ArgCount, and args.size() equals ArgCount
        // by the check above.
        const ActionArg& arg = args[static_cast<size_t>(token[1] - '0')];
        // A raw field needs an argument passed as text; a converted non-text value throws even
        // when it has text.
        if (token[0] == 'R') {
            if (!arg.IsString || !arg.Text)
                ThrowConversion();
            line += *arg.Text;
        } else {
            if (!arg.Text)
                ThrowConversion();
            // A quoted field accepts any argument that has text and puts that text between quotes
            // unchanged. Focus therefore writes "a, b" bare, while FocusEx writes it quoted.
            line += '"' + *arg.Text + '"';
        }
    }
    return line;
}

std::optional<std::string> PlayStepsText(std::string_view line) {
    std::string text = "PLAYSTEPS: " + std::string(line) + "\r";
    // The frame adds 12 characters, so a 243-character line gives 255 and fits, while 244 gives
    // 256 and yields empty.
    if (text.size() > MaxAtomText)
        return std::nullopt;
    return text;
}

} // namespace zv::tindrel
