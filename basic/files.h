#pragma once
// The files of a script: numbered open files (Open, Print #, Input #, Get, Put, Close), the
// file-system statements (Kill, Dir, FileCopy, Name, MkDir, RmDir, ChDir) and the run's current
// folder, which relative names are taken from. Names are UTF-8 texts; on Windows they become
// wide-character paths, so names beyond the code page work.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "basic/value.h"

namespace zv::basic {

// Attributes as scripts test them (vbNormal, vbReadOnly, ...).
enum FileAttribute : int32_t {
    AttrNormal = 0,
    AttrReadOnly = 1,
    AttrHidden = 2,
    AttrSystem = 4,
    AttrVolume = 8,
    AttrDirectory = 16,
    AttrArchive = 32,
};

// The few calls that differ between the systems (files_win32.cpp, files_posix.cpp).
struct FileCloser {
    void operator()(std::FILE* f) const { if (f) std::fclose(f); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;
UniqueFile OpenFileAt(const std::filesystem::path& path, const char* mode);
std::optional<int32_t> FileAttributesAt(const std::filesystem::path& path);
// Last write time in seconds since 1970 (UTC).
std::optional<int64_t> FileModifiedAt(const std::filesystem::path& path);
bool SeekFile(std::FILE* f, int64_t offset);
int64_t TellFile(std::FILE* f);
// Copies a file over whatever the target name holds; 0, or the language's error number.
int32_t CopyFileOver(const std::filesystem::path& from, const std::filesystem::path& to);

// "*" and "?" (one character) against a name, ignoring case as the Windows file system does.
bool FileNameMatches(const std::string& name, const std::string& pattern);

// The UTF-8 text of a path and back (a text's characters as basic/text.h reads them); a text
// that is no path throws error 52.
std::string PathText(const std::filesystem::path& path);
std::filesystem::path TextPath(const std::string& text);

class ScriptFiles {
public:
    enum class Mode : int32_t { Input = 1, Output = 2, Append = 8, Binary = 32, Random = 4 };
    enum Access : int32_t { AccessDefault = 0, AccessRead = 1, AccessWrite = 2, AccessReadWrite = 3 };

    // currentFolder: where relative names start (empty: the process's current folder).
    // root: when not empty, names outside this folder fail with "Permission denied".
    // writeLimit: bytes a run may write before "Disk full" (0: no limit).
    ScriptFiles(const std::string& currentFolder, const std::string& root = {}, uint64_t writeLimit = 0);
    ~ScriptFiles();
    ScriptFiles(const ScriptFiles&) = delete;
    ScriptFiles& operator=(const ScriptFiles&) = delete;

    // An absolute, normalised path for a name as a script writes it.
    std::filesystem::path Resolve(const std::string& name) const;

    std::string CurrentFolder() const { return PathText(folder_); }
    void ChDir(const std::string& name);

    // ---- numbered files ----
    void Open(const std::string& name, Mode mode, int32_t access, int32_t number, int32_t recordLength);
    void Close(int32_t number);
    void CloseAll();
    // The lowest free number: 1-255, or 256-511 with range 1.
    int32_t FreeFile(int32_t range) const;
    // Print # and Write #: text written at the file's position; Column() is where the line stands.
    void WriteText(int32_t number, const std::string& text);
    int32_t Column(int32_t number);
    // Input #: the next field, converted as the language does (quoted text, numbers, #TRUE#...).
    Value ReadField(int32_t number);
    std::string ReadLine(int32_t number);
    std::string ReadChars(int32_t number, int32_t count);
    bool Eof(int32_t number);
    int64_t Lof(int32_t number);
    int64_t Loc(int32_t number);
    // The next position (1-based byte, or record for Random files), and moving it.
    int64_t SeekPosition(int32_t number);
    void SetSeekPosition(int32_t number, int64_t position);
    // Get and Put. position: 1-based byte or record, or 0 for the current position.
    // typeCode: the target's declared type (DeclType), so Integer reads two bytes and Long four.
    Value Get(int32_t number, int64_t position, const Value& current, int typeCode);
    void Put(int32_t number, int64_t position, const Value& value, int typeCode);

    // ---- the file system ----
    void Kill(const std::string& pattern);
    // First call with a pattern; later calls with none continue ("" at the end).
    std::string Dir(const std::optional<std::string>& pattern, int32_t attributes);
    void FileCopy(const std::string& from, const std::string& to);
    void Rename(const std::string& from, const std::string& to);
    void MkDir(const std::string& name);
    void RmDir(const std::string& name);
    int64_t FileLen(const std::string& name);
    double FileDateTime(const std::string& name);
    int32_t GetAttr(const std::string& name);

private:
    // What the C library's stream last did at the file's position: only right after a read or
    // write of our own does its position stand where Pos says; anything else seeks first.
    enum class StreamOp { None, Read, Write };
    struct OpenFile {
        UniqueFile File;
        std::filesystem::path Path;
        Mode FileMode = Mode::Input;
        int32_t RecordLength = 128;
        int64_t Column = 0;
        bool CanRead = false, CanWrite = false;
        // The byte the next read or write takes, kept here: LOF, EOF, Loc and Seek never
        // move it (a flush of a stream last read leaves the C library's position elsewhere).
        int64_t Pos = 0;
        StreamOp LastOp = StreamOp::None;
        bool Unflushed = false;    // written bytes may still wait in the C library's buffer
        bool PastEnd = false;      // the last Get read beyond the end
        int64_t NextRecord = 1;    // Random: the record of a Get or Put without a number
        int64_t LastRecord = 0;    // Random: the record of the last Get or Put
    };
    OpenFile& Find(int32_t number);
    void FlushAll();
    void CountWrite(uint64_t bytes);
    void Ready(OpenFile& f, StreamOp op);
    int GetByte(OpenFile& f);
    void UngetByte(OpenFile& f, int c);
    void MoveTo(OpenFile& f, int64_t offset);
    int64_t Size(OpenFile& f);
    // The file of a Get or Put, checked for its mode, at the record (random files) or byte
    // (binary files) given; position 0 keeps the current place.
    OpenFile& SeekRecord(int32_t number, int64_t position, bool forWriting);
    void EndRecord(OpenFile& f);
    std::string ReadRaw(OpenFile& f, size_t count);
    void WriteRaw(OpenFile& f, const std::string& bytes);

    std::filesystem::path folder_;
    std::filesystem::path root_;
    uint64_t writeLimit_ = 0;
    uint64_t written_ = 0;
    std::map<int32_t, OpenFile> files_;
    std::vector<std::string> dirMatches_;
    size_t dirNext_ = 0;
    bool dirStarted_ = false;
};

} // namespace zv::basic
