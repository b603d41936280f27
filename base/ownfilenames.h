#pragma once
// The names of the files this program makes for itself beside other files: a file's staged copy,
// the link that makes an old file a backup, a download's part file, the record of a program's part
// files and a pushed file's new copy. Each is "<name>.~zv<8 hex digits><ending>" beside the file it
// serves, or "~zv<8 hex digits><ending>" alone in that folder where the longer name would not fit.
// Every such name is made and recognised here. Paths are in the system code page.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv {

enum class OwnFileKind {
    Staged,     // ".zvtmp": a file written whole before it takes its target's place
    BackupLink, // ".zvlink": the old file linked under a name of its own before it becomes the backup
    PartFile,   // ".zvpart": a download's bytes before they take the target's place
    PartRecord, // ".zvparts": the record of a program's part files (short form only)
    Pushed,     // ".zvpush": a pushed file's new copy before it takes the target's place
};

// The ending of a kind's names, with its dot.
std::string_view OwnFileEnding(OwnFileKind kind);

// "~zv<8 hex digits><ending>".
std::string OwnFileShortName(OwnFileKind kind, uint32_t tag);

// The name of a kind's file for the file at `path`, in its folder: "<path>.~zv<8 hex><ending>", or
// the short name in the path's folder where the longer name would pass the longest name a folder
// holds, or the whole path would pass `longestPath` characters.
std::string OwnSiblingPath(const std::string& path, OwnFileKind kind, uint32_t tag,
                           size_t longestPath = std::string::npos);

// What a name says of the file it names when it is one of this program's own.
struct OwnFileName {
    OwnFileKind Kind;
    std::string_view Owner; // the name of the file it serves; empty for the short form
};

// Whether a file name (one part of a path, as stored) is one of this program's own: the tag and the
// ending in any case, the short form alone or after the served file's name and a dot. A record
// of part files has only the short form.
std::optional<OwnFileName> ParseOwnFileName(std::string_view name);

// Whether a local name or path names a file as this program names its own files, taken as Windows
// stores it (the last part, without a stream, without the dots and blanks that end it, letters in
// any case), a record of part files also in the long form it is never made under; kind narrows it
// to one kind.
bool IsOwnFileName(std::string_view path, std::optional<OwnFileKind> kind = std::nullopt);

} // namespace zv
