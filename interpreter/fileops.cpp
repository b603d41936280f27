/*
 * Copies, moves and deletes the files a folder-plus-wildcard pattern picks, through a
 * FileSystemApi that can be swapped. ProcessFiles splits source and target and refuses wildcard
 * moves and deletes in an empty folder or a drive root. Plan then walks the source recursively and
 * fills plan_ with folder and file actions, making every refusal before anything on disk changes.
 * Only then are the actions carried out in order, and the first failing one throws FileOpError
 * with its code.
 */
#include "interpreter/fileops.h"

#include <set>

#include "base/textconv.h"

namespace zv {

namespace {
// Null means DefaultFileSystem is used, so SetFileSystem(nullptr) brings the default back.
FileSystemApi* g_fileSystem = nullptr;
bool IsSeparator(char c) { return c == '\\' || c == '/'; }
} // namespace

FileSystemApi* DefaultFileSystem();

FileSystemApi* CurrentFileSystem() { return g_fileSystem ? g_fileSystem : DefaultFileSystem(); }
void SetFileSystem(FileSystemApi* fs) { g_fileSystem = fs; }

// Builds the target name by walking the mask against the name. A literal mask character replaces
// one name character, '?' copies one, and '*' copies up to the next literal. For example
// "report.txt" under "*.bak": '*' copies "report", '.' replaces the dot, and b, a, k replace t, x,
// t, giving "report.bak".
std::string ApplyFileMask(const std::string& name, const std::string& mask) {
    std::string out;
    size_t s = 0;
    for (size_t m = 0; m < mask.size(); ++m) {
        const char c = mask[m];
        const bool last = m + 1 == mask.size();
        const char d = last ? '\0' : mask[m + 1];
        const bool wildNext = d == '*' || d == '?';
        if (c == '*') {
            if (wildNext)
                continue;
            while (s < name.size() && (last || name[s] != d))
                out += name[s++];
        } else if (c == '?') {
            // A '?' just before another wildcard copies nothing and leaves the name to that
            // wildcard.
            if (!wildNext && s < name.size())
                out += name[s++];
        } else {
            out += c;
            ++s;
        }
    }
    // A name without an extension leaves a bare dot: "README" under "*.*" gives "README.", which
    // becomes "README".
    if (!out.empty() && out.back() == '.')
        out.pop_back();
    return out;
}

void SplitFilePattern(const std::string& pattern, std::string& folder, std::string& mask) {
    // ':' counts as a cut too, so "C:*.txt" gives folder "C:" and mask "*.txt". A pattern without
    // any separator has an empty folder, and the folder keeps its trailing separator.
    const size_t cut = pattern.find_last_of("\\:/");
    folder = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
    mask = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
}

bool HasWildcards(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

bool IsEmptyOrRootFolder(const std::string& folder) {
    std::string f = folder;
    // Trailing separators and spaces are dropped first, so "", "\\", "C:\\" and "C: " all count as
    // empty or a drive root.
    while (!f.empty() && (IsSeparator(f.back()) || f.back() == ' '))
        f.pop_back();
    if (f.empty())
        return true;
    return f.size() == 2 && f[1] == ':';
}

int clsFileIO2::CopyFiles(const std::string& source, const std::string& target) {
    return ProcessFiles(Operation::Copy, source, target);
}

int clsFileIO2::MoveFiles(const std::string& source, const std::string& target) {
    return ProcessFiles(Operation::Move, source, target);
}

int clsFileIO2::DeleteFiles(const std::string& source) { return ProcessFiles(Operation::Delete, source, ""); }

std::string clsFileIO2::WildcardRefusal(Operation op, const std::string& source) {
    std::string folder, mask;
    SplitFilePattern(source, folder, mask);
    // Copy is never refused, and neither is a literal mask or a deeper folder: deleting "C:\\*.*"
    // is refused, deleting "C:\\temp\\*.*" is not.
    if (op == Operation::Copy || !HasWildcards(mask) || !IsEmptyOrRootFolder(folder))
        return {};
    return "Refused to " + std::string(op == Operation::Delete ? "delete" : "move") +
           " by wildcard in an empty folder or a drive root: \"" + source + "\".";
}

int clsFileIO2::ProcessFiles(Operation op, const std::string& source, const std::string& target) {
    std::string srcFolder, srcMask, dstFolder, dstMask;
    SplitFilePattern(source, srcFolder, srcMask);
    SplitFilePattern(target, dstFolder, dstMask);
    // A target that is only a folder, such as "D:\\out\\", keeps every name unchanged.
    if (dstMask.empty())
        dstMask = "*.*";
    if (std::string why = WildcardRefusal(op, source); !why.empty())
        throw FileOpError{0, why};
    // Plan can throw part-way, and then nothing of the partial plan has been carried out.
    plan_.clear();
    Plan(op, srcFolder, srcMask, dstFolder, dstMask, true);
    for (const Action& a : plan_) {
        uint32_t code = 0;
        switch (a.What) {
        case Action::MakeDir: code = fs_.CreateDir(a.To); break;
        case Action::RemoveDir: code = fs_.RemoveDir(a.From); break;
        case Action::CopyFile: code = fs_.CopyOneFile(a.From, a.To); break;
        case Action::MoveFile: code = fs_.MoveOne(a.From, a.To); break;
        case Action::DeleteFile: code = fs_.DeleteOneFile(a.From, a.ReadOnly); break;
        }
        // Actions done before a failing one stay done; only the rest is skipped.
        if (code != 0)
            throw FileOpError{code, {}};
    }
    return 1;
}

bool clsFileIO2::IsInside(const std::string& inner, const std::string& outer) {
    // Full paths are compared without regard to case. The boundary test keeps "C:\\AB" from
    // counting as inside "C:\\A", while equal paths count as inside.
    std::string in = UpperCase(fs_.FullPath(inner)), out = UpperCase(fs_.FullPath(outer));
    while (!out.empty() && IsSeparator(out.back()))
        out.pop_back();
    return in.size() >= out.size() && in.compare(0, out.size(), out) == 0 &&
           (in.size() == out.size() || IsSeparator(in[out.size()]));
}

size_t clsFileIO2::Plan(Operation op, const std::string& srcFolder, const std::string& srcMask,
                      const std::string& dstFolder, const std::string& dstMask, bool top) {
    std::vector<FoundEntry> entries;
    // Answers how many entries matched, "." and ".." left out. Sub-folders are searched with the
    // same mask as the top folder.
    const uint32_t found = fs_.FindEntries(srcFolder + srcMask, entries);
    // Only the pattern itself must match; a sub-folder without matching entries is empty.
    if (found != 0) {
        // Only a failing search at the top is an error; in a sub-folder it means no match.
        if (top)
            throw FileOpError{found, {}};
        return 0;
    }
    // Upper-cased, so two names that differ only in case are caught as one target within a folder.
    std::set<std::string> targets;
    size_t matched = 0;
    for (const FoundEntry& e : entries) {
        if (e.Name == "." || e.Name == "..")
            continue;
        ++matched;
        const std::string from = srcFolder + e.Name;
        const std::string to = op == Operation::Delete ? std::string() : dstFolder + ApplyFileMask(e.Name, dstMask);
        if (op != Operation::Delete && !targets.insert(UpperCase(to)).second)
            throw FileOpError{0, "Several entries would be written to the one target \"" + to + "\"."};
        if (e.Directory && e.ReparsePoint) {
            // A junction or link is handled as itself, never followed into.
            if (op == Operation::Delete)
                plan_.push_back({Action::RemoveDir, from, {}});
            else if (op == Operation::Move)
                plan_.push_back({Action::MoveFile, from, to});
            // For Copy a junction or link gets no action at all and is skipped.
            continue;
        }
        if (e.Directory) {
            if (op != Operation::Delete) {
                // An empty target folder means the current folder.
                if (IsInside(dstFolder.empty() ? "." : dstFolder, from))
                    throw FileOpError{0, "Refused to copy or move the folder \"" + from + "\" into itself."};
                bool isDir = false;
                // An existing target folder stops the plan with code 183.
                if (fs_.Exists(to, isDir))
                    throw FileOpError{183, {}};
                // Pushed before the recursion, so the folder exists before the actions for its
                // contents run.
                plan_.push_back({Action::MakeDir, {}, to});
            }
            const size_t inside =
                Plan(op, from + "\\", srcMask, op == Operation::Delete ? std::string() : to + "\\", dstMask, false);
            if (op != Operation::Copy) {
                // The folder is removed afterwards: entries the mask leaves behind would make
                // that fail half-way, so it is refused before anything is touched.
                std::vector<FoundEntry> all;
                size_t total = 0;
                if (fs_.FindEntries(from + "\\*", all) == 0)
                    for (const FoundEntry& a : all)
                        total += a.Name != "." && a.Name != "..";
                // With mask "*.txt" and a folder holding a.txt and b.doc, total is 2 and inside is
                // 1, so the move or delete is refused with code 145.
                if (total > inside)
                    throw FileOpError{145, {}};
                // Queued after every action for the folder's contents, so the folder is already
                // empty when it is removed.
                plan_.push_back({Action::RemoveDir, from, {}});
            }
            continue;
        }
        switch (op) {
        case Operation::Copy: plan_.push_back({Action::CopyFile, from, to}); break;
        case Operation::Move: plan_.push_back({Action::MoveFile, from, to}); break;
        case Operation::Delete: plan_.push_back({Action::DeleteFile, from, {}, e.ReadOnly}); break;
        }
    }
    return matched;
}

} // namespace zv
