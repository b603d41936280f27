/*
 * Builds and recognises the names the program gives its own side files: the mark "~zv", eight hex
 * digits of a tag and a kind's ending, either alone or after the served file's name and a dot.
 * OwnFileShortName makes the short form, and OwnSiblingPath picks the long or short form by the
 * name and path limits. ParseOwnFileName takes one stored name apart and checks the mark and
 * digits of the first ending that matches. IsOwnFileName applies that to a path and also accepts
 * the long form of a part-file record, which parsing rejects.
 */
#include "base/ownfilenames.h"

#include <algorithm>
#include <array>

#include "base/devicename.h"
#include "base/fileio.h"
#include "base/textconv.h"

namespace zv {
namespace {

constexpr std::string_view TagMark = "~zv";
// Always eight, because OwnFileShortName writes every nibble of the 32-bit tag, leading zeros
// included.
constexpr size_t TagDigits = 8;

// No ending is the end of another, so a name has at most one kind.
constexpr std::array<OwnFileKind, 5> KindsByEnding = {OwnFileKind::PartRecord, OwnFileKind::Staged,
                                                      OwnFileKind::BackupLink, OwnFileKind::PartFile,
                                                      OwnFileKind::Pushed};

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool EndsWithText(std::string_view name, std::string_view ending) {
    return name.size() >= ending.size() && SameText(name.substr(name.size() - ending.size()), ending);
}

} // namespace

std::string_view OwnFileEnding(OwnFileKind kind) {
    switch (kind) {
    case OwnFileKind::Staged: return ".zvtmp";
    case OwnFileKind::BackupLink: return ".zvlink";
    case OwnFileKind::PartFile: return ".zvpart";
    case OwnFileKind::PartRecord: return ".zvparts";
    case OwnFileKind::Pushed: return ".zvpush";
    }
    return {};
}

std::string OwnFileShortName(OwnFileKind kind, uint32_t tag) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string name(TagMark);
    // Highest nibble first, zero-padded: tag 0x1A gives "~zv0000001a". The digits are lowercase,
    // but parsing accepts either case.
    for (int shift = 28; shift >= 0; shift -= 4)
        name += Digits[(tag >> shift) & 0xF];
    return name += OwnFileEnding(kind);
}

std::string OwnSiblingPath(const std::string& path, OwnFileKind kind, uint32_t tag, size_t longestPath) {
    const std::string name = OwnFileShortName(kind, tag);
    // The long form is used only when the served name, a dot and the short name fit MaxFileName
    // and the whole path fits longestPath. The default npos leaves only the name limit. A part
    // record always takes the short form.
    if (kind != OwnFileKind::PartRecord && ExtractFileName(path).size() + 1 + name.size() <= MaxFileName &&
        path.size() + 1 + name.size() <= longestPath)
        return path + "." + name;
    return ExtractFilePath(path) + name;
}

std::optional<OwnFileName> ParseOwnFileName(std::string_view name) {
    // The first ending that matches decides the kind: a wrong mark or digit before it returns none
    // at once, without trying the other kinds.
    for (OwnFileKind kind : KindsByEnding) {
        const std::string_view ending = OwnFileEnding(kind);
        // For ".zvtmp" this is 3 + 8 + 6 = 17 characters.
        const size_t tagged = TagMark.size() + TagDigits + ending.size();
        if (name.size() < tagged || !EndsWithText(name, ending))
            continue;
        // The eleven characters just before the ending: the mark and the eight digits.
        const std::string_view tag = name.substr(name.size() - tagged, TagMark.size() + TagDigits);
        if (!SameText(tag.substr(0, TagMark.size()), TagMark) ||
            !std::all_of(tag.begin() + static_cast<std::ptrdiff_t>(TagMark.size()), tag.end(), IsHexDigit))
            return std::nullopt;
        if (name.size() == tagged)
            return OwnFileName{kind, {}};
        // The long form: the served file's name and a dot before the tag.
        if (kind == OwnFileKind::PartRecord || name.size() == tagged + 1 || name[name.size() - tagged - 1] != '.')
            return std::nullopt;
        // This is reached only with at least one character before the dot. Owner views the
        // caller's text, so it lives only as long as that text does.
        return OwnFileName{kind, name.substr(0, name.size() - tagged - 1)};
    }
    return std::nullopt;
}

bool IsOwnFileName(std::string_view path, std::optional<OwnFileKind> kind) {
    const std::string_view name = StoredFileName(path);
    if (const auto own = ParseOwnFileName(name))
        return !kind || own->Kind == *kind;
    // A name that does not parse can still count only as a part record in the long form.
    if (kind && *kind != OwnFileKind::PartRecord)
        return false;
    // A record of part files is only ever made under its short name; the long form is still named
    // as the program names its own, and no file is written under it for someone else.
    const size_t tagged = TagMark.size() + TagDigits + OwnFileEnding(OwnFileKind::PartRecord).size();
    // Needs at least one owner character, then a dot, before the short part, so tagged + 2
    // characters at least.
    if (name.size() < tagged + 2 || name[name.size() - tagged - 1] != '.')
        return false;
    // Only the trailing short part is parsed again, because ParseOwnFileName turns down
    // "<name>.~zv<hex>.zvparts" as a whole.
    const auto shortForm = ParseOwnFileName(name.substr(name.size() - tagged));
    return shortForm && shortForm->Kind == OwnFileKind::PartRecord;
}

} // namespace zv
