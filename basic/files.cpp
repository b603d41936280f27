// Numbered files and the file-system statements of scripts.
#include "basic/files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cwctype>
#include <chrono>
#include <climits>
#include <cmath>
#include <ctime>
#include <system_error>

#include "base/datetime.h"
#include "basic/compiler.h"

namespace zv::basic {

namespace fs = std::filesystem;

namespace {

constexpr int32_t MaxFileNumber = 511;

[[noreturn]] void Fail(int32_t number) { throw BasicError(number); }

bool HasWildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// "*.*" means every name, with a point or without, as on Windows.
std::string NamePattern(std::string pattern) { return pattern == "*.*" ? std::string("*") : pattern; }

char Fold(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}
bool IsDirectory(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}
bool ParentExists(const fs::path& p) {
    fs::path parent = p.parent_path();
    return parent.empty() || IsDirectory(parent);
}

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

// Latin-1 bytes as UTF-8, for names that are not UTF-8 (scripts saved in the 8-bit code page).
std::string Latin1ToUtf8(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x80) out += static_cast<char>(c);
        else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool ValidUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t follow = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 4;
        if (follow == 4 || (follow > 0 && i + follow >= s.size())) return false;
        for (size_t k = 1; k <= follow; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += follow + 1;
    }
    return true;
}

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

Value FieldValue(const std::string& text, bool quoted) {
    if (quoted) return Value(text);
    if (text.empty()) return Value();
    std::string upper;
    for (char c : text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "#TRUE#") return Value(true);
    if (upper == "#FALSE#") return Value(false);
    if (upper == "#NULL#") return Value::Null();
    if (upper.size() > 2 && upper.front() == '#' && upper.back() == '#') {
        std::string inner = text.substr(1, text.size() - 2);
        if (upper.rfind("#ERROR ", 0) == 0) {
            double n;
            if (ParseNumber(inner.substr(6), n) && std::fabs(n) < 2147483648.0) return Value(static_cast<int32_t>(n));
        }
        double d;
        if (ParseDate(inner, d)) return Value::Date(d);
        return Value(text);
    }
    double d;
    if (ParseNumber(text, d)) {
        if (d == std::floor(d) && std::fabs(d) <= 2147483647.0 && text.find_first_of(".eE") == std::string::npos)
            return Value(static_cast<int32_t>(d));
        return Value(d);
    }
    return Value(text);
}

} // namespace

bool FileNameMatches(const std::string& name, const std::string& pattern) {
    // Iterative matching with one backtrack point for the last "*".
    size_t n = 0, p = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::string PathText(const fs::path& path) {
    try {
        auto u = path.u8string();
        return std::string(u.begin(), u.end());
    } catch (...) {
        return {};
    }
}

fs::path TextPath(const std::string& text) {
    if (text.find('\0') != std::string::npos) Fail(52);
    const std::string utf8 = ValidUtf8(text) ? text : Latin1ToUtf8(text);
    try {
        return fs::path(std::u8string(utf8.begin(), utf8.end()));
    } catch (...) {
        Fail(52);
    }
}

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
    if (folder_.empty()) folder_ = fs::current_path(ec);
    if (folder_.is_relative()) folder_ = fs::absolute(folder_, ec);
    folder_ = folder_.lexically_normal();
    if (!root_.empty() && root_.filename().empty()) root_ = root_.parent_path();
}

ScriptFiles::~ScriptFiles() = default;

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

void ScriptFiles::ChDir(const std::string& name) {
    fs::path p = Resolve(name);
    if (!IsDirectory(p)) Fail(76);
    folder_ = p;
}

// ---- numbered files ----

ScriptFiles::OpenFile& ScriptFiles::Find(int32_t number) {
    if (number < 1 || number > MaxFileNumber) Fail(52);
    auto it = files_.find(number);
    if (it == files_.end()) Fail(52);
    return it->second;
}

void ScriptFiles::FlushAll() {
    for (auto& [number, f] : files_)
        if (f.CanWrite) std::fflush(f.File.get());
}

void ScriptFiles::CountWrite(uint64_t bytes) {
    if (writeLimit_ && written_ + bytes > writeLimit_) Fail(61);
    written_ += bytes;
}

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
            f.File = OpenFileAt(p, exists ? "r+b" : "w+b");
            f.CanRead = access != AccessWrite;
            f.CanWrite = true;
            if (!f.File && exists && access == AccessDefault) {
                // A read-only file opens for reading when no access was asked for.
                f.File = OpenFileAt(p, "rb");
                f.CanWrite = false;
                f.CanRead = true;
            }
        }
        break;
    }
    if (!f.File) Fail(errno == EACCES ? 70 : 75);
    files_.emplace(number, std::move(f));
}

void ScriptFiles::Close(int32_t number) {
    if (number < 1 || number > MaxFileNumber) Fail(52);
    auto it = files_.find(number);
    if (it == files_.end()) return;
    std::FILE* raw = it->second.File.release();
    files_.erase(it);
    if (std::fclose(raw) != 0) Fail(57);
}

void ScriptFiles::CloseAll() {
    bool failed = false;
    for (auto& [number, f] : files_) failed |= std::fclose(f.File.release()) != 0;
    files_.clear();
    if (failed) Fail(57);
}

int32_t ScriptFiles::FreeFile(int32_t range) const {
    if (range != 0 && range != 1) Fail(ErrInvalidCall);
    int32_t first = range == 0 ? 1 : 256, last = range == 0 ? 255 : MaxFileNumber;
    for (int32_t n = first; n <= last; ++n)
        if (!files_.count(n)) return n;
    Fail(67);
}

void ScriptFiles::WriteRaw(OpenFile& f, const std::string& bytes) {
    if (!f.CanWrite) Fail(54);
    if (bytes.empty()) return;
    CountWrite(bytes.size());
    if (f.LastRead) SeekFile(f.File.get(), TellFile(f.File.get()));
    f.LastRead = false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), f.File.get()) != bytes.size()) Fail(61);
}

void ScriptFiles::WriteText(int32_t number, const std::string& text) {
    OpenFile& f = Find(number);
    if (f.FileMode == Mode::Input) Fail(54);
    WriteRaw(f, text);
    size_t nl = text.find_last_of('\n');
    if (nl == std::string::npos) f.Column = std::min<int64_t>(f.Column + static_cast<int64_t>(text.size()), INT32_MAX);
    else f.Column = static_cast<int64_t>(text.size() - nl - 1);
}

int32_t ScriptFiles::Column(int32_t number) { return static_cast<int32_t>(Find(number).Column); }

int ScriptFiles::ReadByte(OpenFile& f) {
    if (!f.CanRead) Fail(54);
    if (!f.LastRead) SeekFile(f.File.get(), TellFile(f.File.get()));
    f.LastRead = true;
    return std::fgetc(f.File.get());
}

Value ScriptFiles::ReadField(int32_t number) {
    OpenFile& f = Find(number);
    if (f.FileMode != Mode::Input && f.FileMode != Mode::Binary) Fail(54);
    std::FILE* file = f.File.get();
    int c = ReadByte(f);
    while (c == ' ' || c == '\t') c = std::fgetc(file);
    if (c == EOF) Fail(62);
    std::string text;
    auto endOfLine = [&](int ch) {
        if (ch == '\r') {
            int next = std::fgetc(file);
            if (next != '\n' && next != EOF) std::ungetc(next, file);
        }
    };
    if (c == '"') {
        for (c = std::fgetc(file); c != EOF && c != '"'; c = std::fgetc(file)) {
            text += static_cast<char>(c);
            if (text.size() > MaxStringLength) Fail(ErrOutOfMemory);
        }
        // Up to and including the delimiter after the closing quote.
        if (c == '"') {
            do c = std::fgetc(file);
            while (c == ' ' || c == '\t');
            while (c != EOF && c != ',' && c != '\r' && c != '\n') c = std::fgetc(file);
        }
        endOfLine(c);
        return FieldValue(text, true);
    }
    while (c != EOF && c != ',' && c != '\r' && c != '\n') {
        text += static_cast<char>(c);
        if (text.size() > MaxStringLength) Fail(ErrOutOfMemory);
        c = std::fgetc(file);
    }
    endOfLine(c);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    return FieldValue(text, false);
}

std::string ScriptFiles::ReadLine(int32_t number) {
    OpenFile& f = Find(number);
    if (f.FileMode != Mode::Input && f.FileMode != Mode::Binary) Fail(54);
    std::FILE* file = f.File.get();
    int c = ReadByte(f);
    if (c == EOF) Fail(62);
    std::string line;
    while (c != EOF && c != '\r' && c != '\n') {
        line += static_cast<char>(c);
        if (line.size() > MaxStringLength) Fail(ErrOutOfMemory);
        c = std::fgetc(file);
    }
    if (c == '\r') {
        int next = std::fgetc(file);
        if (next != '\n' && next != EOF) std::ungetc(next, file);
    }
    return line;
}

std::string ScriptFiles::ReadChars(int32_t number, int32_t count) {
    OpenFile& f = Find(number);
    if (count < 0) Fail(ErrInvalidCall);
    if (static_cast<size_t>(count) > MaxStringLength) Fail(ErrOutOfMemory);
    if (f.FileMode != Mode::Input && f.FileMode != Mode::Binary) Fail(54);
    if (count == 0) return {};
    if (!f.CanRead) Fail(54);
    if (!f.LastRead) SeekFile(f.File.get(), TellFile(f.File.get()));
    f.LastRead = true;
    int64_t left = Lof(number) - TellFile(f.File.get());
    if (left < count) Fail(62);
    std::string out(static_cast<size_t>(count), '\0');
    if (std::fread(out.data(), 1, out.size(), f.File.get()) != out.size()) Fail(62);
    return out;
}

bool ScriptFiles::Eof(int32_t number) {
    OpenFile& f = Find(number);
    if (!f.CanRead) return true;
    if (f.FileMode == Mode::Input) {
        int c = ReadByte(f);
        if (c == EOF) return true;
        std::ungetc(c, f.File.get());
        return false;
    }
    return f.PastEnd || TellFile(f.File.get()) >= Lof(number);
}

int64_t ScriptFiles::Lof(int32_t number) {
    OpenFile& f = Find(number);
    if (f.CanWrite) std::fflush(f.File.get());
    std::error_code ec;
    auto size = fs::file_size(f.Path, ec);
    return ec ? 0 : static_cast<int64_t>(size);
}

int64_t ScriptFiles::Loc(int32_t number) {
    OpenFile& f = Find(number);
    int64_t pos = TellFile(f.File.get());
    if (f.FileMode == Mode::Random) return f.LastRecord;
    if (f.FileMode == Mode::Binary) return pos;
    return (pos + 127) / 128;
}

int64_t ScriptFiles::SeekPosition(int32_t number) {
    OpenFile& f = Find(number);
    int64_t pos = TellFile(f.File.get());
    if (f.FileMode == Mode::Random) return pos / f.RecordLength + 1;
    return pos + 1;
}

void ScriptFiles::MoveTo(OpenFile& f, int64_t offset) {
    if (f.CanWrite) std::fflush(f.File.get());
    if (!SeekFile(f.File.get(), offset)) Fail(63);
    f.LastRead = false;
    f.PastEnd = false;
}

void ScriptFiles::SetSeekPosition(int32_t number, int64_t position) {
    OpenFile& f = Find(number);
    if (position < 1) Fail(63);
    MoveTo(f, f.FileMode == Mode::Random ? (position - 1) * f.RecordLength : position - 1);
}

namespace {

// How Get and Put store a value: its byte width, or 0 for a text.
int WidthOf(DeclType type) {
    switch (type) {
    case DeclType::Byte: return 1;
    case DeclType::Integer:
    case DeclType::Boolean: return 2;
    case DeclType::Long: return 4;
    case DeclType::Double:
    case DeclType::Date: return 8;
    default: return 0;
    }
}

DeclType StoredType(const Value& v, int typeCode) {
    DeclType t = static_cast<DeclType>(typeCode);
    if (t != DeclType::Variant && t != DeclType::Object) return t;
    switch (v.Type()) {
    case VType::String: return DeclType::String;
    case VType::Long: return DeclType::Long;
    case VType::Double: return DeclType::Double;
    case VType::Boolean: return DeclType::Boolean;
    case VType::Date: return DeclType::Date;
    case VType::Null: throw BasicError(ErrInvalidNull);
    default: throw BasicError(ErrTypeMismatch);
    }
}

} // namespace

ScriptFiles::OpenFile& ScriptFiles::SeekRecord(int32_t number, int64_t position, bool forWriting) {
    OpenFile& f = Find(number);
    if (f.FileMode != Mode::Binary && f.FileMode != Mode::Random) Fail(54);
    if (!(forWriting ? f.CanWrite : f.CanRead)) Fail(54);
    if (position < 0) Fail(63);
    if (f.FileMode == Mode::Random) {
        int64_t record = position > 0 ? position : TellFile(f.File.get()) / f.RecordLength + 1;
        MoveTo(f, (record - 1) * f.RecordLength);
        f.LastRecord = record;
    } else if (position > 0) {
        MoveTo(f, position - 1);
    }
    return f;
}

Value ScriptFiles::Get(int32_t number, int64_t position, const Value& current, int typeCode) {
    OpenFile& f = SeekRecord(number, position, false);
    DeclType type = StoredType(current, typeCode);
    auto readBytes = [&](size_t n) {
        std::string bytes(n, '\0');
        if (n == 0) return bytes;
        if (!f.LastRead) SeekFile(f.File.get(), TellFile(f.File.get()));
        f.LastRead = true;
        size_t got = std::fread(bytes.data(), 1, n, f.File.get());
        // Reading past the end gives zeros, as the language does, and marks the end.
        if (got < n) f.PastEnd = true;
        return bytes;
    };
    if (type == DeclType::String) {
        size_t length;
        if (f.FileMode == Mode::Random) {
            std::string prefix = readBytes(2);
            length = static_cast<unsigned char>(prefix[0]) | (static_cast<unsigned char>(prefix[1]) << 8);
            if (length + 2 > static_cast<size_t>(f.RecordLength)) Fail(59);
        } else {
            length = current.IsString() ? current.StrRaw().size() : 0;
        }
        return Value(readBytes(length));
    }
    int width = WidthOf(type);
    std::string raw = readBytes(static_cast<size_t>(width));
    uint64_t bits = 0;
    for (int i = width - 1; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>(raw[static_cast<size_t>(i)]);
    switch (type) {
    case DeclType::Byte: return Value(static_cast<int32_t>(bits));
    case DeclType::Integer: return Value(static_cast<int32_t>(static_cast<int16_t>(bits)));
    case DeclType::Boolean: return Value(bits != 0);
    case DeclType::Long: return Value(static_cast<int32_t>(static_cast<uint32_t>(bits)));
    default: {
        double d;
        static_assert(sizeof d == sizeof bits);
        std::memcpy(&d, &bits, sizeof d);
        if (!std::isfinite(d)) Fail(ErrOverflow);
        return type == DeclType::Date ? Value::Date(d) : Value(d);
    }
    }
}

void ScriptFiles::Put(int32_t number, int64_t position, const Value& value, int typeCode) {
    OpenFile& f = SeekRecord(number, position, true);
    DeclType type = StoredType(value, typeCode);
    std::string bytes;
    if (type == DeclType::String) {
        std::string s = value.ToStr();
        if (f.FileMode == Mode::Random) {
            if (s.size() + 2 > static_cast<size_t>(f.RecordLength)) Fail(59);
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
        case DeclType::Boolean: bits = value.ToBool() ? 0xFFFF : 0; break;
        case DeclType::Long: bits = static_cast<uint32_t>(value.ToLong()); break;
        default: {
            double d = type == DeclType::Date ? value.ToDate() : value.ToDouble();
            std::memcpy(&bits, &d, sizeof d);
            break;
        }
        }
        for (int i = 0; i < width; ++i) bytes += static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
    if (f.FileMode == Mode::Random && bytes.size() > static_cast<size_t>(f.RecordLength)) Fail(59);
    WriteRaw(f, bytes);
}

// ---- the file system ----

void ScriptFiles::Kill(const std::string& pattern) {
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
    for (const fs::path& v : victims)
        for (const auto& [n, f] : files_)
            if (SamePath(f.Path, v)) Fail(55);
    for (const fs::path& v : victims) {
        std::error_code ec;
        if (!fs::remove(v, ec) || ec) Fail(75);
    }
}

std::string ScriptFiles::Dir(const std::optional<std::string>& pattern, int32_t attributes) {
    if (!pattern) {
        if (!dirStarted_) Fail(ErrInvalidCall);
        return dirNext_ < dirMatches_.size() ? dirMatches_[dirNext_++] : std::string();
    }
    dirStarted_ = true;
    dirMatches_.clear();
    dirNext_ = 0;
    if (attributes & AttrVolume) return {};  // volume labels: none to give
    std::string text = *pattern;
    if (text.empty() || text.back() == '\\' || text.back() == '/') text += "*";
    fs::path p = Resolve(text);
    std::string wanted = NamePattern(PathText(p.filename()));
    std::error_code ec;
    for (fs::directory_iterator it(p.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = PathText(it->path().filename());
        if (name.empty() || !FileNameMatches(name, wanted)) continue;
        int32_t attr = FileAttributesAt(it->path()).value_or(AttrNormal);
        if ((attr & AttrDirectory) && !(attributes & AttrDirectory)) continue;
        if ((attr & AttrHidden) && !(attributes & AttrHidden)) continue;
        if ((attr & AttrSystem) && !(attributes & AttrSystem)) continue;
        dirMatches_.push_back(std::move(name));
        if (static_cast<int64_t>(dirMatches_.size()) > MaxArrayElements) Fail(ErrOutOfMemory);
    }
    std::sort(dirMatches_.begin(), dirMatches_.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return Fold(x) < Fold(y); });
    });
    return dirNext_ < dirMatches_.size() ? dirMatches_[dirNext_++] : std::string();
}

void ScriptFiles::FileCopy(const std::string& from, const std::string& to) {
    FlushAll();
    if (HasWildcards(from) || HasWildcards(to)) Fail(52);
    fs::path src = Resolve(from), dst = Resolve(to);
    if (!Exists(src) || IsDirectory(src)) Fail(ErrFileNotFound);
    if (IsDirectory(dst)) Fail(75);
    if (!ParentExists(dst)) Fail(76);
    for (const auto& [n, f] : files_)
        if (SamePath(f.Path, src) || SamePath(f.Path, dst)) Fail(55);
    if (SamePath(src, dst)) Fail(75);
    std::error_code ec;
    auto size = fs::file_size(src, ec);
    CountWrite(ec ? 0 : size);
    fs::copy_file(src, dst, fs::copy_options::overwrite_existing, ec);
    if (ec) Fail(ec == std::errc::permission_denied ? 70 : 75);
}

void ScriptFiles::Rename(const std::string& from, const std::string& to) {
    FlushAll();
    if (HasWildcards(from) || HasWildcards(to)) Fail(52);
    fs::path src = Resolve(from), dst = Resolve(to);
    if (!Exists(src)) Fail(ErrFileNotFound);
    if (Exists(dst) && !SamePath(src, dst)) Fail(58);
    if (!ParentExists(dst)) Fail(76);
    for (const auto& [n, f] : files_)
        if (SamePath(f.Path, src)) Fail(55);
    std::error_code ec;
    fs::rename(src, dst, ec);
    if (ec) Fail(ec == std::errc::permission_denied ? 70 : 75);
}

void ScriptFiles::MkDir(const std::string& name) {
    fs::path p = Resolve(name);
    if (Exists(p)) Fail(75);
    if (!ParentExists(p)) Fail(76);
    std::error_code ec;
    if (!fs::create_directory(p, ec) || ec) Fail(75);
}

void ScriptFiles::RmDir(const std::string& name) {
    fs::path p = Resolve(name);
    if (!IsDirectory(p)) Fail(76);
    std::error_code ec;
    if (!fs::is_empty(p, ec) || ec) Fail(75);
    if (SamePath(p, folder_)) Fail(75);
    if (!fs::remove(p, ec) || ec) Fail(75);
}

int64_t ScriptFiles::FileLen(const std::string& name) {
    FlushAll();
    fs::path p = Resolve(name);
    std::error_code ec;
    if (IsDirectory(p)) Fail(ErrFileNotFound);
    auto size = fs::file_size(p, ec);
    if (ec) Fail(ErrFileNotFound);
    return static_cast<int64_t>(size);
}

double ScriptFiles::FileDateTime(const std::string& name) {
    FlushAll();
    auto t = FileModifiedAt(Resolve(name));
    if (!t) Fail(ErrFileNotFound);
    return LocalDate(*t);
}

int32_t ScriptFiles::GetAttr(const std::string& name) {
    auto a = FileAttributesAt(Resolve(name));
    if (!a) Fail(ErrFileNotFound);
    return *a;
}

} // namespace zv::basic
