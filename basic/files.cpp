// Numbered files and the file-system statements of scripts.
#include "basic/files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <chrono>
#include <climits>
#include <cmath>
#include <ctime>
#include <system_error>

#include "base/datetime.h"
#include "basic/compiler.h"
#include "basic/systemtext.h"
#include "basic/text.h"

namespace zv::basic {

namespace fs = std::filesystem;

namespace {

// File numbers run from 1 to this value. FreeFile hands out 1–255 for range 0 and 256–511 for
// range 1; Find and Open reject anything outside with error 52.
constexpr int32_t MaxFileNumber = 511;

// Every script error leaves this file as a BasicError carrying the script's error number. Being
// noreturn lets FreeFile and TextPath end on it without a return statement.
[[noreturn]] void Fail(int32_t number) { throw BasicError(number); }

// Only "*" and "?" count as wildcards. FileCopy and Rename refuse them with error 52, while Kill
// and Dir switch to matching names in a folder.
bool HasWildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// "*.*" means every name, with a point or without, as on Windows.
std::string NamePattern(std::string pattern) { return pattern == "*.*" ? std::string("*") : pattern; }

// The error_code overloads make a path that cannot be examined count as absent rather than
// throwing filesystem_error.
bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}
bool IsDirectory(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}
// An empty parent (a bare name) counts as present. For "/tmp/new/a.txt" with no "/tmp/new" this
// gives false, and Open, FileCopy, Rename and MkDir then fail with error 76.
bool ParentExists(const fs::path& p) {
    fs::path parent = p.parent_path();
    return parent.empty() || IsDirectory(parent);
}

// On Windows the native strings are compared character by character after towlower, so "C:\A.TXT"
// and "c:\a.txt" match. Elsewhere paths compare exactly, case included. Callers pass paths from
// Resolve, already lexically normal, so "a/./b" and "a/b" agree.
bool SamePath(const fs::path& a, const fs::path& b) {
#ifdef _WIN32
    std::wstring x = a.native(), y = b.native();
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (std::towlower(x[i]) != std::towlower(y[i])) return false;
    return true;
#else
    return a == b;
#endif
}

// Turns seconds since the Unix epoch into local calendar parts and encodes them as a script Date.
// A tm_sec of 60 is clamped to 59 so the encoder gets a valid second. A failed conversion gives
// ErrInvalidCall; a date the encoder cannot hold gives ErrOverflow.
double LocalDate(int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &t) != 0) Fail(ErrInvalidCall);
#else
    if (!localtime_r(&t, &local)) Fail(ErrInvalidCall);
#endif
    DateParts p{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec > 59 ? 59 : local.tm_sec, 0};
    auto d = TryEncodeDateTime(p);
    if (!d) Fail(ErrOverflow);
    return *d;
}

// Turns one Input # field into a Value. Quoted fields stay text. Unquoted: empty gives Empty;
// #TRUE#, #FALSE# and #NULL# are matched in any case; #ERROR n# gives a Long; other #...# text is
// tried as a date; otherwise a number, else text. "42" gives Long 42, "42.0" a Double, "abc" a
// string.
Value FieldValue(const std::string& text, bool quoted) {
    if (quoted) return Value(text);
    if (text.empty()) return Value();
    std::string upper;
    for (char c : text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "#TRUE#") return Value(true);
    if (upper == "#FALSE#") return Value(false);
    if (upper == "#NULL#") return Value::Null();
    if (upper.size() > 2 && upper.front() == '#' && upper.back() == '#') {
        // The inner text is cut from the original rather than the upper-cased copy, so a date
        // keeps its spelling for ParseDate.
        std::string inner = text.substr(1, text.size() - 2);
        if (upper.rfind("#ERROR ", 0) == 0) {
            double n;
            // For "#ERROR 13#" inner is "ERROR 13", and substr(6) leaves "13". The range check
            // keeps the int32_t cast defined; a number out of range falls through to the date
            // attempt and then to text.
            if (ParseNumber(inner.substr(6), n) && std::fabs(n) < 2147483648.0) return Value(static_cast<int32_t>(n));
        }
        double d;
        if (ParseDate(inner, d)) return Value::Date(d);
        return Value(text);
    }
    double d;
    // A whole number within Long range, written without a point or exponent, becomes a Long.
    // "2147483648" exceeds the range and stays a Double; "3e2" becomes Double 300.
    if (ParseNumber(text, d)) {
        if (d == std::floor(d) && std::fabs(d) <= 2147483647.0 && text.find_first_of(".eE") == std::string::npos)
            return Value(static_cast<int32_t>(d));
        return Value(d);
    }
    return Value(text);
}

} // namespace

// Matches a whole name against a pattern, where "*" is any run and "?" is any one element. Both
// texts go through text::Chars with the same flag, so "?" takes a character produced there rather
// than a single UTF-8 byte.
bool FileNameMatches(const std::string& name8, const std::string& pattern8) {
    const std::u32string name = text::Chars(name8, true), pattern = text::Chars(pattern8, true);
    // Iterative matching with one backtrack point for the last "*".
    size_t n = 0, p = 0, starP = std::u32string::npos, starN = 0;
    // On a mismatch after a "*", matching restarts one name position further from just after the
    // star. For "ab.txt" against "*.txt": 'a' and then 'b' fail against '.', starN advances to 2,
    // and '.' followed by "txt" matches.
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::u32string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*') ++p;
    // The loop above has already skipped trailing stars, so "abc" matches "abc*", and an empty
    // pattern matches only an empty name.
    return p == pattern.size();
}

// A path that cannot be given as UTF-8 yields an empty string. Kill then reports file-not-found,
// and Dir skips the entry.
std::string PathText(const fs::path& path) {
    try {
        auto u = path.u8string();
        return std::string(u.begin(), u.end());
    } catch (...) {
        return {};
    }
}

// A NUL would end the name early for the operating system, so it is refused with 52 first.
// Building the path from a u8string makes std::filesystem read the bytes as UTF-8 on every
// platform.
fs::path TextPath(const std::string& text) {
    if (text.find('\0') != std::string::npos) Fail(52);
    const std::string utf8 = text::ToUtf8(text);
    try {
        return fs::path(std::u8string(utf8.begin(), utf8.end()));
    } catch (...) {
        Fail(52);
    }
}

// Normalises the folder and root once. Resolve relies on folder_ being absolute and lexically
// normal, and on root_ having no trailing empty element.
ScriptFiles::ScriptFiles(const std::string& currentFolder, const std::string& root, uint64_t writeLimit)
    : writeLimit_(writeLimit) {
    std::error_code ec;
    try {
        if (!currentFolder.empty()) folder_ = TextPath(currentFolder);
        if (!root.empty()) root_ = TextPath(root).lexically_normal();
    } catch (const BasicError&) {
        // A folder that is no path: relative names start from the process's folder, and a
        // root that is no path lets nothing through.
        if (!root.empty()) root_ = "/nonexistent-root";
    }
    // A missing or unusable folder falls back to the process's current path; a failure there is
    // ignored through ec.
    if (folder_.empty()) folder_ = fs::current_path(ec);
    if (folder_.is_relative()) folder_ = fs::absolute(folder_, ec);
    folder_ = folder_.lexically_normal();
    // A root given as "/data/" normalises with a trailing empty element ("/", "data", ""). Against
    // "/data/x" that empty element would mismatch "x" in Resolve's prefix check, so it is dropped.
    if (!root_.empty() && root_.filename().empty()) root_ = root_.parent_path();
}

ScriptFiles::~ScriptFiles() = default;

// Every script file name goes through here. Relative names are joined to folder_, then ".." is
// folded lexically before the root check. With folder "/data" and root "/data", "../etc/x" becomes
// "/etc/x" and fails with "Permission denied". The check compares whole elements, so root "/data"
// does not admit "/database".
fs::path ScriptFiles::Resolve(const std::string& name) const {
    if (name.empty()) Fail(52);
    fs::path p = TextPath(name);
    if (p.is_relative()) p = folder_ / p;
    p = p.lexically_normal();
    if (!root_.empty()) {
        auto mismatch = std::mismatch(root_.begin(), root_.end(), p.begin(), p.end());
        if (mismatch.first != root_.end()) Fail(70);
    }
    return p;
}

// Moves only this object's folder_, not the process's current folder. Later Resolve calls start
// from the new folder.
void ScriptFiles::ChDir(const std::string& name) {
    fs::path p = Resolve(name);
    if (!IsDirectory(p)) Fail(76);
    folder_ = p;
}

// ---- numbered files ----

ScriptFiles::OpenFile& ScriptFiles::Find(int32_t number) {
    // A number out of range and a number not open both give error 52.
    if (number < 1 || number > MaxFileNumber) Fail(52);
    auto it = files_.find(number);
    if (it == files_.end()) Fail(52);
    return it->second;
}

// Kill, FileCopy, Rename, FileLen and FileDateTime call this first so the file system sees bytes
// still buffered for open files. Clearing LastOp makes the next read or write seek again through
// Ready.
void ScriptFiles::FlushAll() {
    for (auto& [number, f] : files_)
        if (f.Unflushed) {
            std::fflush(f.File.get());
            f.Unflushed = false;
            f.LastOp = StreamOp::None;
        }
}

// Keeps a running total across all files of this object and checks before writing, so a write that
// would pass the limit writes nothing. With limit 100, 90 written and a 20-byte write, it fails
// and the total stays 90. A limit of 0 means no limit.
void ScriptFiles::CountWrite(uint64_t bytes) {
    if (writeLimit_ && written_ + bytes > writeLimit_) Fail(61);
    written_ += bytes;
}

// Checks run in this order: number range, number already open (55), conflicts with other open
// files, directory (75), missing parent (76). The same path may be open several times only while
// every opening reads. "a.txt" open for Input as #1 blocks Output as #2, but not a second Input.
void ScriptFiles::Open(const std::string& name, Mode mode, int32_t access, int32_t number, int32_t recordLength) {
    if (number < 1 || number > MaxFileNumber) Fail(52);
    if (files_.count(number)) Fail(55);
    fs::path p = Resolve(name);
    bool writes = mode == Mode::Output || mode == Mode::Append;
    for (const auto& [n, other] : files_)
        if (SamePath(other.Path, p) && (writes || other.FileMode == Mode::Output || other.FileMode == Mode::Append))
            Fail(55);
    if (IsDirectory(p)) Fail(75);
    bool exists = Exists(p);
    if (!exists && !ParentExists(p)) Fail(76);

    OpenFile f;
    f.Path = p;
    f.FileMode = mode;
    // A record length of 0 means the default of 128; anything outside 0..32767 is an invalid call.
    if (mode == Mode::Random) {
        if (recordLength < 0 || recordLength > 32767) Fail(ErrInvalidCall);
        f.RecordLength = recordLength > 0 ? recordLength : 128;
    }
    switch (mode) {
    case Mode::Input:
        if (!exists) Fail(ErrFileNotFound);
        f.File = OpenFileAt(p, "rb");
        f.CanRead = true;
        break;
    case Mode::Output:
        f.File = OpenFileAt(p, "wb");
        f.CanWrite = true;
        break;
    case Mode::Append:
        f.File = OpenFileAt(p, "ab");
        f.CanWrite = true;
        break;
    case Mode::Binary:
    case Mode::Random:
        if (access == AccessRead) {
            if (!exists) Fail(ErrFileNotFound);
            f.File = OpenFileAt(p, "rb");
            f.CanRead = true;
        } else {
            // "r+b" keeps an existing file's contents, while "w+b" creates a missing file.
            // Output's "wb" above empties the file.
            f.File = OpenFileAt(p, exists ? "r+b" : "w+b");
            f.CanRead = access != AccessWrite;
            f.CanWrite = true;
            // The read-only fallback applies only when the script named no access. An explicit
            // Read Write or Write on a read-only file fails below.
            if (!f.File && exists && access == AccessDefault) {
                // A read-only file opens for reading when no access was asked for.
                f.File = OpenFileAt(p, "rb");
                f.CanWrite = false;
                f.CanRead = true;
            }
        }
        break;
    }
    // A refused open fails with 70 when errno reports EACCES, and with 75 otherwise.
    if (!f.File) Fail(errno == EACCES ? 70 : 75);
    // In Append mode Pos starts at the current size, so Loc and Seek report the end before
    // anything is written. If the size cannot be read, Pos starts at 0.
    if (mode == Mode::Append) {
        std::error_code ec;
        auto size = fs::file_size(p, ec);
        f.Pos = ec ? 0 : static_cast<int64_t>(size);
    }
    files_.emplace(number, std::move(f));
}

// Closing a number that is not open does nothing. The entry is erased before fclose, so even when
// the close fails with 57 the number is free again.
void ScriptFiles::Close(int32_t number) {
    if (number < 1 || number > MaxFileNumber) Fail(52);
    auto it = files_.find(number);
    if (it == files_.end()) return;
    std::FILE* raw = it->second.File.release();
    files_.erase(it);
    if (std::fclose(raw) != 0) Fail(57);
}

// Closes every file even after one fails, then reports 57 once, with the table already empty.
void ScriptFiles::CloseAll() {
    bool failed = false;
    for (auto& [number, f] : files_) failed |= std::fclose(f.File.release()) != 0;
    files_.clear();
    if (failed) Fail(57);
}

// Returns the lowest unused number in the chosen range, or error 67 when the whole range is in
// use.
int32_t ScriptFiles::FreeFile(int32_t range) const {
    if (range != 0 && range != 1) Fail(ErrInvalidCall);
    int32_t first = range == 0 ? 1 : 256, last = range == 0 ? 255 : MaxFileNumber;
    for (int32_t n = first; n <= last; ++n)
        if (!files_.count(n)) return n;
    Fail(67);
}

// The stream at Pos for a read or a write: the C library needs a seek between reading and
// writing, and after anything but our own read or write its position is not trusted.
void ScriptFiles::Ready(OpenFile& f, StreamOp op) {
    // Consecutive reads, or consecutive writes, skip the seek. A switch between them, or a LastOp
    // cleared by MoveTo or a flush, seeks to Pos; a failed seek gives 63.
    if (f.LastOp == op) return;
    if (!SeekFile(f.File.get(), f.Pos)) Fail(63);
    f.LastOp = op;
}

// Pos counts each byte read, so positions never come from ftell (except after an Append write).
// Reaching EOF leaves Pos unchanged.
int ScriptFiles::GetByte(OpenFile& f) {
    if (!f.CanRead) Fail(54);
    Ready(f, StreamOp::Read);
    int c = std::fgetc(f.File.get());
    if (c != EOF) ++f.Pos;
    return c;
}

// EOF is ignored, so callers can hand back whatever GetByte returned. Pos steps back with the
// byte.
void ScriptFiles::UngetByte(OpenFile& f, int c) {
    if (c == EOF) return;
    std::ungetc(c, f.File.get());
    --f.Pos;
}

// Only the logical position changes here; the stream itself is moved later by Ready. Moving to the
// offset already held keeps LastOp, so a run of reads stays unseeked.
void ScriptFiles::MoveTo(OpenFile& f, int64_t offset) {
    if (offset < 0) Fail(63);
    if (offset != f.Pos) {
        f.Pos = offset;
        f.LastOp = StreamOp::None;
    }
}

// The file's length in bytes, with what was written to it.
int64_t ScriptFiles::Size(OpenFile& f) {
    // Flushes first so that file_size on the path includes buffered writes. An error reading the
    // size gives 0.
    if (f.Unflushed) {
        std::fflush(f.File.get());
        f.Unflushed = false;
        f.LastOp = StreamOp::None;
    }
    std::error_code ec;
    auto size = fs::file_size(f.Path, ec);
    return ec ? 0 : static_cast<int64_t>(size);
}

// Always returns exactly count bytes, with any part not read left as NUL. Asking for 4 bytes with
// 1 left gives that byte and three zeros, Pos grows by 1, and PastEnd is set.
std::string ScriptFiles::ReadRaw(OpenFile& f, size_t count) {
    if (!f.CanRead) Fail(54);
    std::string bytes(count, '\0');
    if (count == 0) return bytes;
    Ready(f, StreamOp::Read);
    size_t got = std::fread(bytes.data(), 1, count, f.File.get());
    f.Pos += static_cast<int64_t>(got);
    // Reading past the end gives zeros, as the language does, and marks the end.
    if (got < count) f.PastEnd = true;
    return bytes;
}

// The write limit is checked before anything reaches the stream. After a short fwrite, LastOp is
// cleared so the next operation seeks again.
void ScriptFiles::WriteRaw(OpenFile& f, const std::string& bytes) {
    if (!f.CanWrite) Fail(54);
    if (bytes.empty()) return;
    CountWrite(bytes.size());
    Ready(f, StreamOp::Write);
    f.Unflushed = true;
    if (std::fwrite(bytes.data(), 1, bytes.size(), f.File.get()) != bytes.size()) {
        f.LastOp = StreamOp::None;
        Fail(61);
    }
    // Appending writes at the end wherever the position was.
    f.Pos = f.FileMode == Mode::Append ? TellFile(f.File.get()) : f.Pos + static_cast<int64_t>(bytes.size());
}

// Text holding escaped bytes is written as the bytes text::ToBytes gives. Column counts the
// characters after the last newline: from column 3, "ab" gives 5 and "x\nyz" gives 2. The value is
// capped at INT32_MAX because Column returns int32_t.
void ScriptFiles::WriteText(int32_t number, const std::string& text) {
    OpenFile& f = Find(number);
    if (f.FileMode == Mode::Input) Fail(54);
    if (text::HoldsEscapedBytes(text)) WriteRaw(f, text::ToBytes(text));
    else WriteRaw(f, text);
    size_t nl = text.find_last_of('\n');
    int64_t tail = static_cast<int64_t>(text::CharCount(nl == std::string::npos ? std::string_view(text) : std::string_view(text).substr(nl + 1)));
    f.Column = nl == std::string::npos ? std::min<int64_t>(f.Column + tail, INT32_MAX) : tail;
}

int32_t ScriptFiles::Column(int32_t number) { return static_cast<int32_t>(Find(number).Column); }

// Reads one comma-separated field from an Input or Binary file. Leading blanks are skipped, and an
// immediate EOF is error 62. For the line "  "a,b" x,7", the first call gives "a,b" and drops " x"
// up to the comma; the next gives Long 7.
Value ScriptFiles::ReadField(int32_t number) {
    OpenFile& f = Find(number);
    if (f.FileMode != Mode::Input && f.FileMode != Mode::Binary) Fail(54);
    int c = GetByte(f);
    while (c == ' ' || c == '\t') c = GetByte(f);
    if (c == EOF) Fail(62);
    std::string text;
    // Treats a CR followed by LF as one line end. A lone CR gives the next byte back for the
    // following read.
    auto endOfLine = [&](int ch) {
        if (ch == '\r') {
            int next = GetByte(f);
            if (next != '\n') UngetByte(f, next);
        }
    };
    if (c == '"') {
        for (c = GetByte(f); c != EOF && c != '"'; c = GetByte(f)) {
            text += static_cast<char>(c);
            // A field longer than MaxStringLength fails with ErrOutOfMemory instead of growing
            // without bound.
            if (text.size() > MaxStringLength) Fail(ErrOutOfMemory);
        }
        // Up to and including the delimiter after the closing quote.
        if (c == '"') {
            do c = GetByte(f);
            while (c == ' ' || c == '\t');
            while (c != EOF && c != ',' && c != '\r' && c != '\n') c = GetByte(f);
        }
        endOfLine(c);
        return FieldValue(text::FromBytes(std::move(text)), true);
    }
    // An unquoted field stops at a comma, CR, LF or EOF. The delimiter is consumed, and trailing
    // blanks are trimmed afterwards.
    while (c != EOF && c != ',' && c != '\r' && c != '\n') {
        text += static_cast<char>(c);
        if (text.size() > MaxStringLength) Fail(ErrOutOfMemory);
        c = GetByte(f);
    }
    endOfLine(c);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    return FieldValue(text::FromBytes(std::move(text)), false);
}

// Returns the line without its terminator, where CR, LF and CRLF all end a line. An empty line
// gives "", but a read already at end of file fails with 62.
std::string ScriptFiles::ReadLine(int32_t number) {
    OpenFile& f = Find(number);
    if (f.FileMode != Mode::Input && f.FileMode != Mode::Binary) Fail(54);
    int c = GetByte(f);
    if (c == EOF) Fail(62);
    std::string line;
    while (c != EOF && c != '\r' && c != '\n') {
        line += static_cast<char>(c);
        if (line.size() > MaxStringLength) Fail(ErrOutOfMemory);
        c = GetByte(f);
    }
    if (c == '\r') {
        int next = GetByte(f);
        if (next != '\n') UngetByte(f, next);
    }
    return text::FromBytes(std::move(line));
}

// Input(count, #n): count characters, a UTF-8 sequence being one and any other byte one.
std::string ScriptFiles::ReadChars(int32_t number, int32_t count) {
    // Every character takes at least one byte, so when fewer than count bytes remain, the read
    // fails with 62 before anything is consumed (Size also flushes pending writes).
    OpenFile& f = Find(number);
    if (count < 0) Fail(ErrInvalidCall);
    if (static_cast<size_t>(count) > MaxStringLength) Fail(ErrOutOfMemory);
    if (f.FileMode != Mode::Input && f.FileMode != Mode::Binary) Fail(54);
    if (count == 0) return {};
    if (!f.CanRead) Fail(54);
    const size_t wanted = static_cast<size_t>(count);
    if (Size(f) - f.Pos < count) Fail(62);
    std::string out;
    size_t chars = 0;
    // Each round reads as many bytes as characters are still missing, then counts what arrived.
    // For count 3 on "éab": the first round reads C3 A9 61 and counts é and a (2); the second
    // round reads 'b' and reaches 3.
    while (chars < wanted) {
        // Every character takes a byte at least: read as many bytes as characters are missing.
        size_t i = out.size();
        out += ReadRaw(f, wanted - chars);
        if (f.PastEnd) Fail(62);
        while (i < out.size()) {
            const text::Char c = text::CharAt(out, i);
            const unsigned char lead = static_cast<unsigned char>(out[i]);
            // The file's own C0 or C1 is a character alone (FromBytes escapes it below).
            const size_t size = lead == 0xC0 || lead == 0xC1 ? 1 : c.Size;
            const size_t need = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            // A cut sequence is a valid lead byte whose remaining bytes, all continuation bytes so
            // far, run past what this round read.
            const bool cut = c.Byte && lead >= 0xC2 && lead <= 0xF4 && i + need > out.size() &&
                             std::all_of(out.begin() + static_cast<std::ptrdiff_t>(i) + 1, out.end(),
                                         [](char b) { return (static_cast<unsigned char>(b) & 0xC0) == 0x80; });
            if (cut) {
                // A sequence cut where the read stopped: one character when the file completes it.
                const int64_t resume = f.Pos;
                std::string sequence = out.substr(i);
                for (int b; sequence.size() < need && (b = GetByte(f)) != EOF;) sequence += static_cast<char>(b);
                if (text::CharAt(sequence, 0).Size == need) {
                    out.replace(i, std::string::npos, sequence);
                    ++chars;
                    // A completed sequence has taken everything after i, so this round's scan ends
                    // and the outer loop reads again if characters are still missing.
                    break;
                }
                MoveTo(f, resume);
            }
            i += size;
            ++chars;
        }
    }
    return text::FromBytes(std::move(out));
}

bool ScriptFiles::Eof(int32_t number) {
    OpenFile& f = Find(number);
    // A file opened without read access always reports end of file.
    if (!f.CanRead) return true;
    if (f.PastEnd) return true;
    // A look at the next byte, given back: the position stays.
    int c = GetByte(f);
    // PastEnd, set by a short ReadRaw, stays true until SetSeekPosition or a Get or Put clears it.
    UngetByte(f, c);
    return c == EOF;
}

int64_t ScriptFiles::Lof(int32_t number) { return Size(Find(number)); }

// Random files report the last record read or written and Binary files the bytes before the
// position. Sequential files report Pos / 128, so Pos 300 gives 2.
int64_t ScriptFiles::Loc(int32_t number) {
    OpenFile& f = Find(number);
    if (f.FileMode == Mode::Random) return f.LastRecord;
    if (f.FileMode == Mode::Binary) return f.Pos;
    // A sequential file: the bytes before the position, in whole blocks of 128.
    return f.Pos / 128;
}

// Positions the script sees start at 1; a Random file reports the record the next Get or Put
// without a number uses.
int64_t ScriptFiles::SeekPosition(int32_t number) {
    OpenFile& f = Find(number);
    if (f.FileMode == Mode::Random) return f.NextRecord;
    return f.Pos + 1;
}

// For a Random file with Len 128, position 3 moves to byte offset 256. The division guard keeps
// (position - 1) * RecordLength from overflowing.
void ScriptFiles::SetSeekPosition(int32_t number, int64_t position) {
    OpenFile& f = Find(number);
    if (position < 1) Fail(63);
    if (f.FileMode == Mode::Random) {
        if (position > INT64_MAX / f.RecordLength) Fail(63);
        f.NextRecord = position;
        MoveTo(f, (position - 1) * f.RecordLength);
    } else {
        MoveTo(f, position - 1);
    }
    f.PastEnd = false;
}

namespace {

// How Get and Put store a value: its byte width, or 0 for a text.
int WidthOf(DeclType type) {
    // Widths are in bytes stored low byte first; 0 marks text and any type not listed.
    switch (type) {
    case DeclType::Byte: return 1;
    case DeclType::Integer:
    case DeclType::Boolean: return 2;
    case DeclType::Long:
    case DeclType::Single: return 4;
    case DeclType::Double:
    case DeclType::Date: return 8;
    default: return 0;
    }
}

// A declared type is used as it stands; only Variant and Object look at the value held. A Variant
// holding Integer 5 is stored in 2 bytes, a String as text. Null gives ErrInvalidNull, and objects
// or arrays give a type mismatch.
DeclType StoredType(const Value& v, int typeCode) {
    DeclType t = static_cast<DeclType>(typeCode);
    if (t != DeclType::Variant && t != DeclType::Object) return t;
    switch (v.Type()) {
    case VType::String: return DeclType::String;
    // A Variant is stored as the value it holds, in that subtype's size.
    case VType::Long: return v.IsInteger() ? DeclType::Integer : v.IsByte() ? DeclType::Byte : DeclType::Long;
    case VType::Double: return DeclType::Double;
    case VType::Boolean: return DeclType::Boolean;
    case VType::Date: return DeclType::Date;
    case VType::Null: throw BasicError(ErrInvalidNull);
    default: throw BasicError(ErrTypeMismatch);
    }
}

} // namespace

// Position 0 means the current place in a Binary file and the next record in a Random file. It
// also checks the file's mode and its read or write access, and clears PastEnd.
ScriptFiles::OpenFile& ScriptFiles::SeekRecord(int32_t number, int64_t position, bool forWriting) {
    OpenFile& f = Find(number);
    if (f.FileMode != Mode::Binary && f.FileMode != Mode::Random) Fail(54);
    if (!(forWriting ? f.CanWrite : f.CanRead)) Fail(54);
    if (position < 0) Fail(63);
    f.PastEnd = false;
    if (f.FileMode == Mode::Random) {
        // Record n starts at (n - 1) * Len, whatever the length of what the others hold.
        int64_t record = position > 0 ? position : f.NextRecord;
        // The division guard keeps (record - 1) * RecordLength within int64_t.
        if (record > INT64_MAX / f.RecordLength) Fail(63);
        MoveTo(f, (record - 1) * f.RecordLength);
        f.LastRecord = record;
    } else if (position > 0) {
        MoveTo(f, position - 1);
    }
    return f;
}

// After a Get or Put of a random file the next one without a number takes the next record.
void ScriptFiles::EndRecord(OpenFile& f) {
    // Moves to the start of the next record even when less than a full record was read or written,
    // so a record's unused tail is skipped. With Len 128, a 10-byte Put to record 2 leaves Pos 256
    // and NextRecord 3.
    if (f.FileMode != Mode::Random) return;
    f.NextRecord = f.LastRecord + 1;
    MoveTo(f, f.LastRecord * f.RecordLength);
}

// Strings are handled first; every other type reads WidthOf bytes and rebuilds the value from
// them.
Value ScriptFiles::Get(int32_t number, int64_t position, const Value& current, int typeCode) {
    OpenFile& f = SeekRecord(number, position, false);
    DeclType type = StoredType(current, typeCode);
    // In a Random file a variable-length string is stored as a 2-byte little-endian length
    // followed by its bytes; the length plus 2 must fit in one record, else error 59.
    if (type == DeclType::String || type == DeclType::FixedString) {
        size_t length;
        if (type == DeclType::FixedString) {
            // Its length, without a count before it in either kind of file.
            length = text::CharCount(current.ToStr());
            if (f.FileMode == Mode::Random && length > static_cast<size_t>(f.RecordLength)) Fail(59);
        } else if (f.FileMode == Mode::Random) {
            std::string prefix = ReadRaw(f, 2);
            // Bytes 05 00 give length 5.
            length = static_cast<unsigned char>(prefix[0]) | (static_cast<unsigned char>(prefix[1]) << 8);
            if (length + 2 > static_cast<size_t>(f.RecordLength)) Fail(59);
        } else {
            // As many bytes as the variable holds characters: Space(LOF(1)) takes the whole file.
            length = current.IsString() ? text::CharCount(current.StrRaw()) : 0;
        }
        // A short read pads with NUL and sets PastEnd, so Eof is true afterwards.
        std::string raw = ReadRaw(f, length);
        EndRecord(f);
        // A fixed-length string's bytes are of the system's code page.
        if (type == DeclType::FixedString) return Value(Utf8FromSystemAnsi(raw));
        return Value(text::FromBytes(std::move(raw)));
    }
    int width = WidthOf(type);
    std::string raw = ReadRaw(f, static_cast<size_t>(width));
    EndRecord(f);
    uint64_t bits = 0;
    // Assembles the bytes low byte first: 34 12 gives 0x1234.
    for (int i = width - 1; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>(raw[static_cast<size_t>(i)]);
    switch (type) {
    case DeclType::Byte: return Value::Byte(static_cast<int32_t>(bits));
    // The int16_t cast restores the sign, so FF FF reads as -1.
    case DeclType::Integer: return Value::Integer(static_cast<int16_t>(bits));
    // Any nonzero pattern reads as True, not only the FF FF that Put writes.
    case DeclType::Boolean: return Value(bits != 0);
    case DeclType::Long: return Value(static_cast<int32_t>(static_cast<uint32_t>(bits)));
    case DeclType::Single: {
        const uint32_t single = static_cast<uint32_t>(bits);
        float x;
        static_assert(sizeof x == sizeof single);
        std::memcpy(&x, &single, sizeof x);
        if (!std::isfinite(x)) Fail(ErrOverflow);
        // The number its 7 significant digits show, as the language shows a Single: 0.1 written
        // as a Single reads back as 0.1.
        char shown[32];
        std::snprintf(shown, sizeof shown, "%.7g", static_cast<double>(x));
        return Value(std::strtod(shown, nullptr));
    }
    default: {
        double d;
        static_assert(sizeof d == sizeof bits);
        std::memcpy(&d, &bits, sizeof d);
        if (!std::isfinite(d)) Fail(ErrOverflow);
        return type == DeclType::Date ? Value::Date(d) : Value(d);
    }
    }
}

// Put mirrors Get's layout, so a value written with Put reads back with Get of the same type.
void ScriptFiles::Put(int32_t number, int64_t position, const Value& value, int typeCode) {
    OpenFile& f = SeekRecord(number, position, true);
    DeclType type = StoredType(value, typeCode);
    std::string bytes;
    // A fixed-length string carries no length prefix. Its bytes are cut or padded with blanks to
    // its character count, so "abc" takes 3 bytes.
    if (type == DeclType::FixedString) {
        // n bytes of the system's code page for its n characters, whatever the text's UTF-8
        // takes; a character the code page has not is written as "?".
        const std::string text = value.ToStr();
        const size_t width = text::CharCount(text);
        bytes = ToSystemAnsi(text);
        bytes.resize(width, ' ');
    } else if (type == DeclType::String) {
        std::string s = value.ToStr();
        if (text::HoldsEscapedBytes(s)) s = text::ToBytes(s);
        if (f.FileMode == Mode::Random) {
            if (s.size() + 2 > static_cast<size_t>(f.RecordLength)) Fail(59);
            // The length prefix is written low byte first, as Get reads it back.
            bytes += static_cast<char>(s.size() & 0xFF);
            bytes += static_cast<char>((s.size() >> 8) & 0xFF);
        }
        bytes += s;
    } else {
        uint64_t bits = 0;
        int width = WidthOf(type);
        switch (type) {
        case DeclType::Byte: {
            int32_t l = value.ToLong();
            if (l < 0 || l > 255) Fail(ErrOverflow);
            bits = static_cast<uint64_t>(l);
            break;
        }
        case DeclType::Integer: {
            int32_t l = value.ToLong();
            if (l < -32768 || l > 32767) Fail(ErrOverflow);
            bits = static_cast<uint16_t>(l);
            break;
        }
        // True is stored as FF FF, which reads back as Integer -1.
        case DeclType::Boolean: bits = value.ToBool() ? 0xFFFF : 0; break;
        case DeclType::Long: bits = static_cast<uint32_t>(value.ToLong()); break;
        case DeclType::Single: {
            const double d = value.ToDouble();
            // A value beyond FLT_MAX fails with ErrOverflow instead of narrowing to infinity.
            if (std::fabs(d) > FLT_MAX) Fail(ErrOverflow);
            const float x = static_cast<float>(d);
            uint32_t single;
            std::memcpy(&single, &x, sizeof single);
            bits = single;
            break;
        }
        default: {
            double d = type == DeclType::Date ? value.ToDate() : value.ToDouble();
            std::memcpy(&bits, &d, sizeof d);
            break;
        }
        }
        // Writes the value low byte first, width bytes in all.
        for (int i = 0; i < width; ++i) bytes += static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
    // In a Random file the whole stored value must fit one record, else error 59; Binary files
    // have no such limit.
    if (f.FileMode == Mode::Random && bytes.size() > static_cast<size_t>(f.RecordLength)) Fail(59);
    WriteRaw(f, bytes);
    EndRecord(f);
}

// ---- the file system ----

void ScriptFiles::Kill(const std::string& pattern) {
    // Deletes one named file, or every regular file in the folder whose name matches. Directories
    // are never deleted, and "*.*" matches names with or without a point.
    FlushAll();
    fs::path p = Resolve(pattern);
    std::string name = NamePattern(PathText(p.filename()));
    if (name.empty()) Fail(ErrFileNotFound);
    std::vector<fs::path> victims;
    if (!HasWildcards(name)) {
        if (!Exists(p) || IsDirectory(p)) Fail(ErrFileNotFound);
        victims.push_back(p);
    } else {
        std::error_code ec;
        for (fs::directory_iterator it(p.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            if (FileNameMatches(PathText(it->path().filename()), name)) victims.push_back(it->path());
        }
        if (victims.empty()) Fail(ErrFileNotFound);
    }
    // Every file to delete is checked against the open files before any is removed, so a single
    // open match stops the whole Kill with nothing deleted.
    for (const fs::path& v : victims)
        for (const auto& [n, f] : files_)
            if (SamePath(f.Path, v)) Fail(55);
    // A failure partway through leaves earlier files already deleted and reports 75.
    for (const fs::path& v : victims) {
        std::error_code ec;
        if (!fs::remove(v, ec) || ec) Fail(75);
    }
}

// A call with a pattern builds the whole sorted list at once and returns its first entry. Calls
// without one return the following entries, then "" once the list is used up. Calling without a
// pattern before any pattern was given is an invalid call.
std::string ScriptFiles::Dir(const std::optional<std::string>& pattern, int32_t attributes) {
    if (!pattern) {
        if (!dirStarted_) Fail(ErrInvalidCall);
        return dirNext_ < dirMatches_.size() ? dirMatches_[dirNext_++] : std::string();
    }
    dirStarted_ = true;
    dirMatches_.clear();
    dirNext_ = 0;
    // Asking for volume labels leaves the list empty, so this call and any following calls without
    // a pattern return "".
    if (attributes & AttrVolume) return {};  // volume labels: none to give
    std::string text = *pattern;
    // An empty pattern or one ending in a separator lists everything in that folder, so "C:\tmp\"
    // becomes "C:\tmp\*".
    if (text.empty() || text.back() == '\\' || text.back() == '/') text += "*";
    fs::path p = Resolve(text);
    std::string wanted = NamePattern(PathText(p.filename()));
    std::error_code ec;
    for (fs::directory_iterator it(p.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = PathText(it->path().filename());
        if (name.empty() || !FileNameMatches(name, wanted)) continue;
        int32_t attr = FileAttributesAt(it->path()).value_or(AttrNormal);
        // Directories, hidden files and system files appear only when their attribute bit is asked
        // for. Entries whose attributes cannot be read count as normal.
        if ((attr & AttrDirectory) && !(attributes & AttrDirectory)) continue;
        if ((attr & AttrHidden) && !(attributes & AttrHidden)) continue;
        if ((attr & AttrSystem) && !(attributes & AttrSystem)) continue;
        dirMatches_.push_back(std::move(name));
        if (static_cast<int64_t>(dirMatches_.size()) > MaxArrayElements) Fail(ErrOutOfMemory);
    }
    // The list is sorted with text::CompareTexts, so later calls return names in that order.
    std::sort(dirMatches_.begin(), dirMatches_.end(),
              [](const std::string& a, const std::string& b) { return text::CompareTexts(a, b, true) < 0; });
    return dirNext_ < dirMatches_.size() ? dirMatches_[dirNext_++] : std::string();
}

void ScriptFiles::FileCopy(const std::string& from, const std::string& to) {
    FlushAll();
    if (HasWildcards(from) || HasWildcards(to)) Fail(52);
    fs::path src = Resolve(from), dst = Resolve(to);
    if (!Exists(src) || IsDirectory(src)) Fail(ErrFileNotFound);
    // The target must not be a directory (75), its folder must exist (76), and neither path may be
    // open (55).
    if (IsDirectory(dst)) Fail(75);
    if (!ParentExists(dst)) Fail(76);
    for (const auto& [n, f] : files_)
        if (SamePath(f.Path, src) || SamePath(f.Path, dst)) Fail(55);
    // Copying a file onto itself, including through a case difference on Windows, fails with 75.
    if (SamePath(src, dst)) Fail(75);
    std::error_code ec;
    auto size = fs::file_size(src, ec);
    // The source's size counts against the write limit before any byte is copied; an unreadable
    // size counts as 0.
    CountWrite(ec ? 0 : size);
    // An existing target is replaced, as the language does.
    if (int32_t failure = CopyFileOver(src, dst)) Fail(failure);
}

void ScriptFiles::Rename(const std::string& from, const std::string& to) {
    FlushAll();
    if (HasWildcards(from) || HasWildcards(to)) Fail(52);
    fs::path src = Resolve(from), dst = Resolve(to);
    if (!Exists(src)) Fail(ErrFileNotFound);
    // An existing target fails with 58 unless it is the source itself. That exception can only
    // arise on Windows, where SamePath ignores case.
    if (Exists(dst) && !SamePath(src, dst)) Fail(58);
    if (!ParentExists(dst)) Fail(76);
    for (const auto& [n, f] : files_)
        if (SamePath(f.Path, src)) Fail(55);
    std::error_code ec;
    // This branch runs only when the names differ in case alone, which SamePath permits only on
    // Windows.
    if (SamePath(src, dst) && src != dst) {
        // The same name in another case: Wine takes a rename straight to it as done and leaves
        // the name, so the file goes through a free name of the same folder first.
        fs::path step;
        // Tries "~zvname0.tmp", "~zvname1.tmp" and so on in the target's folder, giving up with 75
        // once more than 1001 names are taken.
        for (int k = 0; step.empty() || Exists(step); ++k) {
            if (k > 1000) Fail(75);
            step = dst.parent_path() / ("~zvname" + std::to_string(k) + ".tmp");
        }
        // If the second rename fails, the file is moved back to its old name, and the error from
        // the failed step is reported.
        fs::rename(src, step, ec);
        if (!ec) {
            fs::rename(step, dst, ec);
            if (ec) {
                std::error_code back;
                fs::rename(step, src, back);
            }
        }
    } else {
        fs::rename(src, dst, ec);
    }
    // A refusal by the system gives 70; any other failure gives 75.
    if (ec) Fail(ec == std::errc::permission_denied ? 70 : 75);
}

// Creates one level only: an existing name gives 75 and a missing parent gives 76.
void ScriptFiles::MkDir(const std::string& name) {
    fs::path p = Resolve(name);
    if (Exists(p)) Fail(75);
    if (!ParentExists(p)) Fail(76);
    std::error_code ec;
    if (!fs::create_directory(p, ec) || ec) Fail(75);
}

// The folder must exist (else 76), be empty, and not be this object's current folder; each other
// failure gives 75.
void ScriptFiles::RmDir(const std::string& name) {
    fs::path p = Resolve(name);
    if (!IsDirectory(p)) Fail(76);
    std::error_code ec;
    if (!fs::is_empty(p, ec) || ec) Fail(75);
    if (SamePath(p, folder_)) Fail(75);
    if (!fs::remove(p, ec) || ec) Fail(75);
}

// Flushes first, so a file open for writing reports the bytes written so far. A directory or an
// unreadable size counts as not found.
int64_t ScriptFiles::FileLen(const std::string& name) {
    FlushAll();
    fs::path p = Resolve(name);
    std::error_code ec;
    if (IsDirectory(p)) Fail(ErrFileNotFound);
    auto size = fs::file_size(p, ec);
    if (ec) Fail(ErrFileNotFound);
    return static_cast<int64_t>(size);
}

// Reports the file's modification time as a local Date; a path with no readable time counts as not
// found.
double ScriptFiles::FileDateTime(const std::string& name) {
    FlushAll();
    auto t = FileModifiedAt(Resolve(name));
    if (!t) Fail(ErrFileNotFound);
    return LocalDate(*t);
}

// Returns the attribute bits FileAttributesAt gives for the resolved path; a path without
// attributes counts as not found.
int32_t ScriptFiles::GetAttr(const std::string& name) {
    auto a = FileAttributesAt(Resolve(name));
    if (!a) Fail(ErrFileNotFound);
    return *a;
}

} // namespace zv::basic
