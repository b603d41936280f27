#pragma once
// The file a download writes before it takes its target's place.
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <string_view>

#include "base/fileio.h"

namespace zv {

// A download's part file, in the target's folder: "<target>.~zv<8 hex digits>.zvpart", or
// "~zv<8 hex digits>.zvpart" where the target's path or name leaves no room for the longer name
// (so every target the system takes has a part file). It is a staged file: made under a name no
// file has, never opened over one, held open while the download runs, put in place of the target
// only when whole and removed through its handle on every other way out.
// Each part file is written into the program's record (KeepPartFileRecordIn) before it is made,
// and struck from it once it took its target's place or was removed, so that the part files a
// download left when its program ended midway are known to the next start, and no other file
// is ever taken for one.
class PartFile {
public:
    PartFile() = default;
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    ~PartFile(); // removes a part file that did not take its target's place

    // Holds the folder the target's path leads to now: the part file is made in that very folder
    // and takes the target's place there (by their names in it, relative to the held folder),
    // whatever lies at the folder's path later. False when it cannot be opened.
    [[nodiscard]] bool Hold(const std::string& target);
    bool Held() const { return static_cast<bool>(folder_); }
    const HeldFolder& Folder() const { return folder_; }
    // Whether the target's folder path leads to the held folder now.
    bool FolderAtItsPath() const { return folder_.AtItsPath(); }
    enum class Start { Made, Failed, FolderMoved };
    // Makes the part file in the held folder, whose path must lead to it just before (else
    // FolderMoved, nothing made). Where the system makes and renames a file relative to a held
    // folder by the path that folder had (Wine), the part file's path must also lead to the part
    // file just after (else FolderMoved, nothing left). Failed (nothing made) when the folder
    // takes no new file or none is held.
    [[nodiscard]] Start Begin();
    // Hold and Begin in one: false when no part file was made.
    [[nodiscard]] bool Begin(const std::string& target) { return Hold(target) && Begin() == Start::Made; }
    const std::string& Path() const { return file_.Path(); }
    // Whether the part file's path leads to this very part file now: false where the folder on
    // its way was moved or swapped for a link since it was made.
    bool AtItsPath() const;
    // The first write (or Finish) waits for the file's identity to be in the record.
    [[nodiscard]] bool Write(std::string_view bytes);
    // The whole file takes the target's place, renamed relative to the held folder. It is flushed
    // to the disk first only where it replaces a file: a power cut right after the replace could
    // otherwise leave, in place of the file that was there, one whose bytes never reached the
    // disk. False also where the held folder's name does not lead to the file written once it was
    // put in place; where the rename goes by the folder's path (Wine), also where the target's
    // path does not, or the folder's path no longer leads to the held folder.
    [[nodiscard]] bool Finish();
    // All the bytes are in: where the file is to replace one, it is flushed to the disk now, while
    // the download's closing reply is on its way, and Finish need not flush it again; where none
    // has the target's name, Finish puts it in place only while none has.
    void Settle();

private:
    void Drop();
    void Identify();
    void IdentityBeforeTheFirstByte();
    std::string target_, name_; // the target's path, and its name in the held folder
    HeldFolder folder_;          // outlives the part file made in it
    StagedFile file_;
    std::optional<uint64_t> index_;
    std::future<std::optional<uint64_t>> volume_; // asked while the download's commands go out
    bool identified_ = true;
    bool flushed_ = false;
    bool settledFree_ = false; // Settle found no file of the target's name
};

// The program keeps the record of its part files in the folder, in a file of its own that it
// holds while it runs ("~zv<8 hex digits>.zvparts"). The records there that no running program
// holds are of runs that ended: the part files they list are removed now (each only while it is
// the very file that was made, and no program has it open) and the records with them. Until this
// is called, part files are made without a record; a call with another folder moves the record
// there once no part file it lists is outstanding.
void KeepPartFileRecordIn(const std::string& folder);

// Whether a local name or path names a file as this program names its part files, taken as
// Windows stores it (the last part, without a stream, without the dots and blanks that end it,
// letters in any case).
bool IsPartFileName(std::string_view name);
// The part file's path for a download to the target, with the given tag.
std::string PartFilePath(const std::string& target, uint32_t tag);

} // namespace zv
