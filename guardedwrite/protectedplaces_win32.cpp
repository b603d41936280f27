#include "guardedwrite/protectedplaces_win32.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/devicename.h"
#include "base/fileio.h"
#include "base/handles_win32.h"
#include "base/ownfilenames.h"
#include "base/ownplaces.h"
#include "base/relativefiles_win32.h"
#include "base/widetext_win32.h"
#include "base/win32error_win32.h"
#include "taskmodel/constants.h"
#include "taskmodel/programfolder.h"
#include "taskmodel/tasklist.h"

namespace zv {

namespace {

// The folder as the file system names it, without its trailing separator.
std::string TargetFolderWithoutSeparator(std::string folder) {
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    return folder;
}

} // namespace

std::string FolderOfTarget(const std::string& path) {
    const size_t slash = path.find_last_of('\\');
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash == 2 ? 3 : slash);
}

std::wstring FinalPathOf(HANDLE handle) {
    std::wstring final(32768, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= final.size())
        return {};
    final.resize(length);
    if (final.rfind(L"\\\\?\\UNC\\", 0) == 0)
        return L"\\" + final.substr(7);
    if (final.rfind(L"\\\\?\\", 0) == 0)
        return final.substr(4);
    return final;
}

std::optional<DiskEntry> OpenDiskEntry(const std::string& path) {
    // Only the attributes are read: the open takes nothing from anyone using the file, and folders
    // open too. Links and junctions are followed, so the identity is that of what they lead to.
    const UniqueHandle handle(CreateFileW(WideFromAnsi(path).c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const auto facts = handle ? FactsOf(handle.get()) : std::nullopt;
    if (!facts)
        return std::nullopt;
    return DiskEntry{facts->Id, FinalPathOf(handle.get())};
}

bool SameFileName(const std::string& a, const std::string& b) {
    const std::wstring wa = WideFromAnsi(a), wb = WideFromAnsi(b);
    return CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(), static_cast<int>(wb.size()),
                                TRUE) == CSTR_EQUAL;
}

std::optional<std::string> ResolveTargetPath(const std::string& target, std::string& why) {
    auto canonical = CanonicalTargetPath(target, why);
    if (!canonical)
        return std::nullopt;
    char full[32768] = "";
    const DWORD length = GetFullPathNameA(canonical->c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) {
        why = "it cannot be made a full path";
        return std::nullopt;
    }
    canonical = CanonicalTargetPath(full, why);
    if (!canonical)
        return std::nullopt;
    // Only a name with a tilde is taken for a short one, as Windows' own expansion does: under Wine
    // the expansion looks every part of the path up in its folder, at a cost that grows with the
    // folder, for nothing where no part is short; and so does each look for the part that exists
    // (a name missing from a folder is looked for through all of it, in any case).
    if (canonical->find('~') == std::string::npos)
        return canonical;
    // Short (8.3) names are expanded on the longest part of the path that exists; what does not
    // exist yet cannot stand for an existing file under another name.
    std::string existing = *canonical, rest;
    while (existing.size() > 3 && GetFileAttributesA(existing.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const size_t slash = existing.rfind('\\');
        rest = existing.substr(slash) + rest;
        existing.resize(slash == 2 ? 3 : slash);
    }
    if (existing.find('~') != std::string::npos) {
        char longName[32768] = "";
        const DWORD longLength = GetLongPathNameA(existing.c_str(), longName, sizeof longName);
        if (longLength > 0 && longLength < sizeof longName)
            existing = longName;
    }
    return CanonicalTargetPath(TargetFolderWithoutSeparator(existing) + rest, why);
}

TProtectedPlaces::TProtectedPlaces(const std::vector<std::string>& folders, const std::vector<std::string>& files) {
    std::string why;
    for (const std::string& folder : folders) {
        const auto resolved = ResolveTargetPath(TargetFolderWithoutSeparator(folder), why);
        if (!resolved)
            continue;
        paths_.Folders.push_back(*resolved);
        const auto entry = OpenDiskEntry(*resolved);
        folders_.push_back({*resolved, entry ? std::optional<DiskIdentity>(entry->Id) : std::nullopt});
        // Its files as what they are: under Wine a link to a file is listed as that file, so the
        // program's files, linked from anywhere, are told only by their identity.
        WIN32_FIND_DATAW found;
        const UniqueFindHandle find(FindFirstFileW((WideFromAnsi(*resolved) + L"\\*").c_str(), &found));
        if (find)
            do {
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    continue;
                const std::string shown = *resolved + "\\" + AnsiFromWide(found.cFileName);
                if (const auto file = OpenDiskEntry(shown))
                    folderFiles_.push_back({shown, AnsiFromWide(found.cFileName), file->Id,
                                            entry ? std::optional<DiskIdentity>(entry->Id) : std::nullopt});
            } while (FindNextFileW(find.get(), &found));
    }
    for (const std::string& file : files) {
        const auto resolved = ResolveTargetPath(file, why);
        if (!resolved)
            continue;
        paths_.Files.push_back(*resolved);
        File place{*resolved, ExtractFileName(*resolved), std::nullopt, std::nullopt};
        if (const auto entry = OpenDiskEntry(*resolved)) {
            place.Id = entry->Id;
            if (!entry->FinalPath.empty())
                place.Name = ExtractFileName(AnsiFromWide(entry->FinalPath));
        }
        if (const auto folder = OpenDiskEntry(FolderOfTarget(*resolved)))
            place.FolderId = folder->Id;
        files_.push_back(std::move(place));
    }
    for (const Folder& folder : folders_)
        if (folder.Id)
            indexes_.push_back(folder.Id->Index);
    for (const std::vector<File>* list : {&files_, &folderFiles_})
        for (const File& file : *list)
            for (const auto& id : {file.Id, file.FolderId})
                if (id)
                    indexes_.push_back(id->Index);
    std::sort(indexes_.begin(), indexes_.end());
}

namespace {

// The volumes of paths whose file or folder proved to be a protected place's (its number on its
// volume and the volume both): under Wine each question costs milliseconds, and a download into the
// list's folder would ask it at every look. Kept a few seconds, as the part files keep theirs. An
// answer kept only ever says "that protected place": a file or folder put at the path meanwhile
// with the same number on another volume is refused as that place would be, never let through.
class ProtectedVolumes {
public:
    std::optional<DWORD> Known(const std::string& path, uint64_t index) {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex_);
        const auto at = known_.find({path, index});
        if (at == known_.end() || now - at->second.Asked >= KeptFor)
            return std::nullopt;
        return at->second.Volume;
    }
    void Learn(const std::string& path, const DiskIdentity& id) {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex_);
        if (known_.size() >= 64)
            std::erase_if(known_, [&](const auto& k) { return now - k.second.Asked >= KeptFor; });
        known_[{path, id.Index}] = {id.Volume, now};
    }

private:
    static constexpr std::chrono::seconds KeptFor{5};
    struct Answer {
        DWORD Volume;
        std::chrono::steady_clock::time_point Asked;
    };
    std::mutex mutex_;
    std::map<std::pair<std::string, uint64_t>, Answer> known_;
};

ProtectedVolumes& VolumesOfProtectedPlaces() {
    static ProtectedVolumes volumes;
    return volumes;
}

} // namespace

bool TProtectedPlaces::IsProtectedIdentity(const DiskIdentity& id) const {
    for (const Folder& folder : folders_)
        if (folder.Id && *folder.Id == id)
            return true;
    for (const std::vector<File>* list : {&files_, &folderFiles_})
        for (const File& file : *list)
            if ((file.Id && *file.Id == id) || (file.FolderId && *file.FolderId == id))
                return true;
    return false;
}

std::optional<HandleFacts> TProtectedPlaces::JudgedFacts(HANDLE opened, const std::string& path) const {
    auto facts = FactsOf(opened, false);
    if (!facts || !std::binary_search(indexes_.begin(), indexes_.end(), facts->Id.Index))
        return facts;
    if (!path.empty())
        if (const auto volume = VolumesOfProtectedPlaces().Known(path, facts->Id.Index)) {
            facts->Id.Volume = *volume;
            return facts;
        }
    facts = FactsOf(opened);
    if (facts && !path.empty() && IsProtectedIdentity(facts->Id))
        VolumesOfProtectedPlaces().Learn(path, facts->Id);
    return facts;
}

std::optional<DiskIdentity> TProtectedPlaces::JudgedIdentityAt(const std::string& path) const {
    const UniqueHandle handle(CreateFileW(WideFromAnsi(path).c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const auto facts = handle ? JudgedFacts(handle.get(), path) : std::nullopt;
    return facts ? std::optional<DiskIdentity>(facts->Id) : std::nullopt;
}

TProtectedPlaces TProtectedPlaces::Own(const std::string& taskFileName) {
    std::vector<std::string> files{TZVConstants::ConstantsFileName(*SystemConstantSources())};
    for (const std::string& list : ProtectedTaskFiles(taskFileName)) {
        files.push_back(list);
        files.push_back(ZVTaskList::BackupFileName(list));
    }
    return TProtectedPlaces({GetProgramFolder()}, files);
}

std::string TProtectedPlaces::FolderRefusal(const DiskIdentity& folder) const {
    for (const Folder& place : folders_)
        if (place.Id && *place.Id == folder)
            return "it lies in Zentrova's program folder " + place.Shown;
    return {};
}

std::string TProtectedPlaces::NameRefusal(const DiskIdentity& folder, const std::string& name) const {
    for (const File& file : files_) {
        if (!file.FolderId || !(*file.FolderId == folder))
            continue;
        if (SameFileName(name, file.Name))
            return "it would replace Zentrova's file " + file.Shown;
        if (IsNameWrittenThrough(name, file.Name))
            return "it takes a name through which Zentrova writes its file " + file.Shown;
    }
    return {};
}

std::string TProtectedPlaces::FileRefusal(const DiskIdentity& id) const {
    for (const std::vector<File>* list : {&files_, &folderFiles_})
        for (const File& file : *list)
            if (file.Id && *file.Id == id)
                return "it would replace Zentrova's file " + file.Shown;
    return {};
}

std::string TProtectedPlaces::OpenedFileRefusal(HANDLE opened, Reach reach) const {
    const auto facts = JudgedFacts(opened);
    if (!facts)
        return "what it is on the disk cannot be told: " + SystemErrorMessage(GetLastError());
    return RefusalOfWhatLiesAt(facts->Id, FinalPathOf(opened), reach);
}

std::string TProtectedPlaces::RefusalOfWhatLiesAt(const DiskIdentity& id, const std::wstring& realPath, Reach reach,
                                                  const KnownFolder* known) const {
    if (std::string why = FileRefusal(id); !why.empty())
        return why;
    // Where it really lies: its real folder and every folder above it, each by what it is.
    const std::string real = AnsiFromWide(realPath);
    if (real.empty())
        return {};
    std::string folder = FolderOfTarget(real);
    const auto realFolder = folder.empty()                                    ? std::nullopt
                            : known && SameFileName(folder, known->Path) ? std::optional(known->Id)
                                                                              : JudgedIdentityAt(folder);
    if (realFolder)
        if (std::string why = NameRefusal(*realFolder, ExtractFileName(real)); !why.empty())
            return why;
    for (bool first = true; !folder.empty();
         first = false,
              folder = folder.size() > 3 && reach == Reach::WithSubfolders ? FolderOfTarget(folder) : std::string())
        if (const auto entry = first ? realFolder : JudgedIdentityAt(folder))
            if (std::string why = FolderRefusal(*entry); !why.empty())
                return why;
    return {};
}

std::string TProtectedPlaces::TargetRefusal(const std::string& target, Reach reach) const {
    std::optional<Seen> seen;
    return TargetRefusal(target, reach, seen);
}

namespace {

UniqueHandle OpenToJudge(const std::string& at) {
    return UniqueHandle(CreateFileW(WideFromAnsi(at).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

} // namespace

std::string TProtectedPlaces::TargetRefusal(const std::string& target, Reach reach, std::optional<Seen>& seen,
                                            HANDLE heldFolder) const {
    seen.reset();
    if (std::string refusal = OwnNameRefusal(target); !refusal.empty())
        return refusal;
    std::string why;
    const auto resolved = ResolveTargetPath(target, why);
    const std::string path = resolved ? *resolved : target;
    if (resolved && reach == Reach::WithSubfolders)
        if (std::string refusal = ProtectedTargetReason(*resolved, paths_); !refusal.empty())
            return refusal;
    if (resolved && reach == Reach::FolderOnly) {
        for (const std::string& folder : paths_.Folders)
            if (SameFileName(FolderOfTarget(*resolved), folder))
                return "it lies in Zentrova's program folder " + folder;
        if (std::string refusal = ProtectedTargetReason(*resolved, {{}, paths_.Files}); !refusal.empty())
            return refusal;
    }
    Seen saw{FolderOfTarget(path), path, {}, std::nullopt, {}};
    bool folderSeen = false;
    if (const std::string& folderPath = saw.FolderPath; !folderPath.empty())
        if (const UniqueHandle opened = heldFolder ? UniqueHandle() : OpenToJudge(folderPath);
            heldFolder || opened) {
            const HANDLE folder = heldFolder ? heldFolder : opened.get();
            const auto facts = JudgedFacts(folder, folderPath);
            if (!facts)
                return "what its folder is on the disk cannot be told";
            saw.Folder = facts->Id;
            folderSeen = true;
            if (std::string refusal = FolderRefusal(facts->Id); !refusal.empty())
                return refusal;
            if (reach == Reach::WithSubfolders)
                if (std::string refusal = OpenedFileRefusal(folder); !refusal.empty())
                    return refusal;
            if (std::string refusal = NameRefusal(facts->Id, std::string(StoredFileName(path))); !refusal.empty())
                return refusal;
        }
    if (const UniqueHandle file = OpenToJudge(path)) {
        const auto facts = JudgedFacts(file.get(), path);
        if (!facts)
            return "what it is on the disk cannot be told: " + SystemErrorMessage(GetLastError());
        saw.FileRealPath = FinalPathOf(file.get());
        // A file that really lies at the held folder's path lies in that folder as far as the write
        // goes: the writer makes sure the path leads to it, and the target is written there.
        std::optional<KnownFolder> held;
        if (heldFolder && folderSeen)
            held = KnownFolder{saw.FolderPath, saw.Folder};
        if (std::string refusal = RefusalOfWhatLiesAt(facts->Id, saw.FileRealPath, reach, held ? &*held : nullptr);
            !refusal.empty())
            return refusal;
        // Only a file that really lies in the folder seen can be judged again by identity alone.
        if (saw.FileRealPath.empty() || !SameFileName(FolderOfTarget(AnsiFromWide(saw.FileRealPath)), saw.FolderPath))
            return {};
        saw.File = facts->Id;
    }
    if (folderSeen)
        seen = std::move(saw);
    return {};
}

bool TProtectedPlaces::StillAsSeen(const Seen& seen) const {
    const UniqueHandle folder = OpenToJudge(seen.FolderPath);
    const auto folderFacts = folder ? JudgedFacts(folder.get(), seen.FolderPath) : std::nullopt;
    if (!folderFacts || !(folderFacts->Id == seen.Folder))
        return false;
    const UniqueHandle file = OpenToJudge(seen.Path);
    if (!file)
        return !seen.File && GetLastError() == ERROR_FILE_NOT_FOUND;
    const auto fileFacts = JudgedFacts(file.get(), seen.Path);
    return seen.File && fileFacts && fileFacts->Id == *seen.File && FinalPathOf(file.get()) == seen.FileRealPath;
}

std::string OwnNameRefusal(const std::string& target) {
    return IsOwnFileName(target) ? "it is named like a file Zentrova makes for itself" : std::string();
}

bool IsNameWrittenThrough(const std::string& name, const std::string& fileName) {
    for (const OwnFileKind kind : {OwnFileKind::Staged, OwnFileKind::BackupLink})
        if (SameFileName(name, fileName + std::string(OwnFileEnding(kind))))
            return true;
    const auto own = ParseOwnFileName(name);
    return own && (own->Kind == OwnFileKind::Staged || own->Kind == OwnFileKind::BackupLink) &&
           !own->Owner.empty() && SameFileName(std::string(own->Owner), fileName);
}


namespace {

// The protected places, taken again only when the task lists are others, or the program folder, the
// constants file, a list or a list's backup is another folder or file than when they were taken
// (each told by its number on its volume, which asks no other process). Those numbers are looked
// at only when what the paths show without opening them (their times, including the time their
// entries last changed, sizes and attributes) changed: a file put in another's place, or a folder
// in another's, shows a change there. The generation counts the changes seen.
struct OwnPlacesNow {
    std::shared_ptr<const TProtectedPlaces> Places;
    uint64_t Generation = 0;
};

OwnPlacesNow OwnPlaces(const std::string& taskFile) {
    static std::mutex mutex;
    static std::shared_ptr<const TProtectedPlaces> places;
    static std::vector<std::string> placesTaskFiles;
    static std::vector<std::optional<uint64_t>> placesKey;
    static std::vector<std::string> placesFulls; // the full paths the stamps were taken at
    static std::vector<std::optional<PathStamp>> placesStamps;
    static uint64_t generation = 0;
    const std::vector<std::string> taskFiles = ProtectedTaskFiles(taskFile);
    std::vector<std::string> watched{TargetFolderWithoutSeparator(GetProgramFolder()),
                                     TZVConstants::ConstantsFileName(*SystemConstantSources())};
    for (const std::string& list : taskFiles) {
        watched.push_back(list);
        watched.push_back(ZVTaskList::BackupFileName(list));
    }
    // Each path is looked at by the full path it names now (a list's path may be relative or spelt
    // with "..", doubled separators or a trailing one: Settings and the service keep it as the user
    // gave it). Where no full path can be told, or it has a form that cannot be looked at without
    // opening (a device's), the numbers count.
    bool stamped = true;
    std::vector<std::string> fulls;
    std::vector<std::optional<PathStamp>> stamps;
    for (const std::string& path : watched) {
        char full[MAX_PATH * 4] = "";
        const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
        const std::string_view named(full, length < sizeof full ? length : 0);
        stamped = stamped && !named.empty() && !named.starts_with("\\\\.\\") && !named.starts_with("\\\\?\\.\\") &&
                  ((named.size() >= 3 && named[1] == ':' && named[2] == '\\') || named.starts_with("\\\\"));
        fulls.emplace_back(named);
        stamps.push_back(stamped ? StampAt(fulls.back()) : std::nullopt);
    }
    {
        std::lock_guard lock(mutex);
        if (places && stamped && taskFiles == placesTaskFiles && fulls == placesFulls && stamps == placesStamps)
            return {places, generation};
    }
    std::vector<std::optional<uint64_t>> key;
    for (const std::string& path : watched)
        key.push_back(FileIndexAt(path));
    std::lock_guard lock(mutex);
    if (!places || taskFiles != placesTaskFiles || !key.front() || key != placesKey) {
        places = std::make_shared<const TProtectedPlaces>(TProtectedPlaces::Own(taskFile));
        placesTaskFiles = taskFiles;
        placesKey = key;
    }
    placesFulls = std::move(fulls);
    placesStamps = stamps;
    ++generation;
    return {places, generation};
}

// What the last judgement of a download on a thread saw, where it let the file be written: a
// download judges its target again once its part file is made and before the rename, and those
// looks need only tell that the paths still lead to what was judged, while the places are the same.
struct JudgedDownload {
    std::string TaskFile, LocalFile;
    std::shared_ptr<const TProtectedPlaces> Places;
    uint64_t Generation = 0;
    TProtectedPlaces::Seen Seen;
};

// The last judgement of each thread that downloads. Not thread-local storage: the runtime frees
// that storage as a thread ends before it runs the destructors of what is kept there, which then
// freed what was no longer theirs. A thread that ended leaves its entry until the table is full;
// its number reused by a new thread finds a judgement that still has to hold by every identity.
class JudgedDownloads {
public:
    std::optional<JudgedDownload> Take(DWORD thread) {
        std::lock_guard lock(mutex_);
        const auto at = judged_.find(thread);
        if (at == judged_.end())
            return std::nullopt;
        std::optional<JudgedDownload> judged = std::move(at->second);
        judged_.erase(at);
        return judged;
    }
    void Keep(DWORD thread, JudgedDownload judged) {
        std::lock_guard lock(mutex_);
        if (judged_.size() >= MaxThreads)
            judged_.clear();
        judged_.insert_or_assign(thread, std::move(judged));
    }

private:
    static constexpr size_t MaxThreads = 256;
    std::mutex mutex_;
    std::map<DWORD, JudgedDownload> judged_;
};

JudgedDownloads& LastJudgements() {
    static JudgedDownloads judged;
    return judged;
}

} // namespace

std::string OwnFileDownloadRefusal(const std::string& taskFile, const std::string& localFile,
                                   const HeldFolder* folder) {
    const DWORD thread = GetCurrentThreadId();
    std::optional<JudgedDownload> last = LastJudgements().Take(thread);
    const OwnPlacesNow now = OwnPlaces(taskFile);
    const HANDLE held = folder && *folder ? reinterpret_cast<HANDLE>(folder->Handle()) : nullptr;
    // A held folder must be the very folder the last judgement saw: the path leading to that one
    // before and now does not make it so, as it may have led elsewhere in between.
    const auto heldIsSeen = [&](const TProtectedPlaces::Seen& seen) {
        if (!held)
            return true;
        const auto index = folder->Index();
        return index && *index == seen.Folder.Index;
    };
    if (last && last->TaskFile == taskFile && last->LocalFile == localFile && last->Places == now.Places &&
        last->Generation == now.Generation && heldIsSeen(last->Seen) && now.Places->StillAsSeen(last->Seen)) {
        LastJudgements().Keep(thread, std::move(*last));
        return {};
    }
    std::optional<TProtectedPlaces::Seen> seen;
    std::string why = now.Places->TargetRefusal(localFile, TProtectedPlaces::Reach::FolderOnly, seen, held);
    if (why.empty() && seen)
        LastJudgements().Keep(thread, JudgedDownload{taskFile, localFile, now.Places, now.Generation, std::move(*seen)});
    return why;
}

} // namespace zv
