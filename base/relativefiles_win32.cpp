/*
 * Reaches files through handles to held folders by calling ntdll directly. Open builds object
 * attributes with the folder as their root and calls NtCreateFile; OpenInFolder, ReopenFolder and
 * ListEntry build on it. FactsOf asks an open handle about itself, StampAt asks a full path
 * without opening it, and RenameInFolder renames an open file into a held folder. Failures come
 * back as Win32 error codes through the error out-parameters, converted from NTSTATUS.
 * RenameFollowsTheHeldFolder tells Windows from Wine, whose renames go by a folder's old path.
 */
#include "base/relativefiles_win32.h"

#include <winternl.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "base/widetext_win32.h"

extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PVOID apcRoutine, PVOID apcContext,
                                               PIO_STATUS_BLOCK io, PVOID information, ULONG length,
                                               FILE_INFORMATION_CLASS informationClass, BOOLEAN singleEntry,
                                               PUNICODE_STRING fileName, BOOLEAN restartScan);

namespace {
// The fields must keep this order and these types for NtQueryFullAttributesFile to fill them as
// its structure.
struct NetworkOpenFacts { // FILE_NETWORK_OPEN_INFORMATION
    LARGE_INTEGER CreationTime, LastAccessTime, LastWriteTime, ChangeTime, AllocationSize, EndOfFile;
    ULONG FileAttributes;
};
} // namespace

extern "C" NTSTATUS NTAPI NtQueryFullAttributesFile(POBJECT_ATTRIBUTES attributes, NetworkOpenFacts* facts);

namespace zv {

namespace {

constexpr ULONG FileOpenDisposition = 1;   // FILE_OPEN
constexpr ULONG FileCreateDisposition = 2; // FILE_CREATE
constexpr ULONG DirectoryFile = 0x00000001;
// FILE_SYNCHRONOUS_IO_NONALERT; Open adds it to every open, with SYNCHRONIZE access, which it
// requires.
constexpr ULONG SynchronousIo = 0x00000020;
constexpr ULONG NonDirectoryFile = 0x00000040;
// FILE_OPEN_REPARSE_POINT: the link itself is opened, not its target.
constexpr ULONG OpenReparsePoint = 0x00200000;
constexpr NTSTATUS NoSuchFile = static_cast<NTSTATUS>(0xC000000FL);
constexpr NTSTATUS NoMoreFiles = static_cast<NTSTATUS>(0x80000006L);

// A name as the object attributes take it (in bytes, at most 32,767 characters).
UNICODE_STRING Counted(const std::wstring& text) {
    // Buffer points into text, so text must outlive the result. The length is in bytes and counts
    // no terminator.
    UNICODE_STRING counted;
    counted.Buffer = const_cast<PWSTR>(text.c_str());
    counted.Length = static_cast<USHORT>(text.size() * sizeof(wchar_t));
    counted.MaximumLength = counted.Length;
    return counted;
}

UniqueHandle Open(HANDLE folder, const std::wstring& name, ULONG disposition, ULONG options, ACCESS_MASK access,
                  ULONG sharing, DWORD& error) {
    UNICODE_STRING counted = Counted(name);
    OBJECT_ATTRIBUTES attributes;
    // The folder handle as root makes the name relative to that very folder, and
    // OBJ_CASE_INSENSITIVE matches it in any case.
    InitializeObjectAttributes(&attributes, &counted, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    const NTSTATUS status = NtCreateFile(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr,
                                         FILE_ATTRIBUTE_NORMAL, sharing, disposition, options | SynchronousIo,
                                         nullptr, 0);
    error = NT_SUCCESS(status) ? 0 : RtlNtStatusToDosError(status);
    // The handle is kept only on success; a failure returns an empty one with error set.
    return UniqueHandle(NT_SUCCESS(status) ? handle : nullptr);
}

constexpr ACCESS_MASK FolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
// Folders are held without delete sharing, files are shared for reading only while they are written.
constexpr ULONG FolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

} // namespace

std::optional<HandleFacts> FactsOf(HANDLE handle, bool volume) {
    // Each asked of the open file itself: Wine answers a question that takes in the file's name
    // (GetFileInformationByHandle's) from the path the file had when it was opened, which a
    // folder swapped since then no longer leads to.
    IO_STATUS_BLOCK io{};
    FILE_INTERNAL_INFORMATION internal{};
    FILE_STANDARD_INFORMATION standard{};
    FILE_BASIC_INFORMATION basic{};
    // Any of the three queries failing gives none.
    if (!NT_SUCCESS(NtQueryInformationFile(handle, &io, &internal, sizeof internal, FileInternalInformation)) ||
        !NT_SUCCESS(NtQueryInformationFile(handle, &io, &standard, sizeof standard, FileStandardInformation)) ||
        !NT_SUCCESS(NtQueryInformationFile(handle, &io, &basic, sizeof basic, FileBasicInformation)))
        return std::nullopt;
    HandleFacts facts;
    facts.Id.Index = static_cast<uint64_t>(internal.IndexNumber.QuadPart);
    facts.Attributes = basic.FileAttributes;
    facts.Links = standard.NumberOfLinks;
    // As GetFileInformationByHandle has it: none where the system tells none (Wine, for a file).
    struct {
        FILE_FS_VOLUME_INFORMATION Info;
        wchar_t Label[MAX_PATH];
    } onVolume{};
    if (volume) {
        const NTSTATUS asked =
            NtQueryVolumeInformationFile(handle, &io, &onVolume, sizeof onVolume, FileFsVolumeInformation);
        if (NT_SUCCESS(asked) || asked == static_cast<NTSTATUS>(0x80000005L)) // or cut short (a long label)
            facts.Id.Volume = onVolume.Info.VolumeSerialNumber;
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    // The tag is asked only of a reparse point; if the ask fails, the tag stays 0.
    if ((facts.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag))
        facts.ReparseTag = tag.ReparseTag;
    return facts;
}

UniqueHandle OpenInFolder(HANDLE folder, const std::wstring& name, bool directory, bool create, ACCESS_MASK access,
                          DWORD& error, bool follow) {
    // Example: a file opened with follow false gets the non-directory option together with the
    // open-as-reparse-point option.
    const ULONG options = (directory ? DirectoryFile : NonDirectoryFile) | (follow ? 0 : OpenReparsePoint);
    return Open(folder, name, create ? FileCreateDisposition : FileOpenDisposition, options,
                directory ? FolderAccess | access : access, directory ? FolderSharing : FILE_SHARE_READ, error);
}

UniqueHandle ReopenFolder(HANDLE folder, DWORD& error) {
    // An empty name with the folder as root opens the folder itself.
    return Open(folder, std::wstring(), FileOpenDisposition, DirectoryFile, FolderAccess, FolderSharing, error);
}

std::optional<ListedEntry> ListEntry(HANDLE folder, const std::wstring& name, DWORD& error) {
    // A handle keeps the name it was first listed for: each look gets a handle of its own.
    const UniqueHandle listing = ReopenFolder(folder, error);
    if (!listing)
        return std::nullopt;
    // Room for the entry's fixed part and a name of up to 4096 characters.
    std::vector<char> buffer(offsetof(FILE_ID_BOTH_DIR_INFORMATION, FileName) + 4096 * sizeof(wchar_t));
    UNICODE_STRING mask = Counted(name);
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = NtQueryDirectoryFile(listing.get(), nullptr, nullptr, nullptr, &io, buffer.data(),
                                                 static_cast<ULONG>(buffer.size()), FileIdBothDirectoryInformation,
                                                 TRUE, &mask, TRUE);
    // Absence is not an error: error is 0 and the result is none.
    if (status == NoSuchFile || status == NoMoreFiles) {
        error = 0;
        return std::nullopt;
    }
    if (!NT_SUCCESS(status)) {
        error = RtlNtStatusToDosError(status);
        return std::nullopt;
    }
    error = 0;
    FILE_ID_BOTH_DIR_INFORMATION found;
    // Only the fixed part is copied out, into an aligned structure; the name is read straight from
    // the buffer after it.
    std::memcpy(&found, buffer.data(), offsetof(FILE_ID_BOTH_DIR_INFORMATION, FileName));
    ListedEntry entry;
    entry.Name.assign(reinterpret_cast<const wchar_t*>(buffer.data() + offsetof(FILE_ID_BOTH_DIR_INFORMATION, FileName)),
                      found.FileNameLength / sizeof(wchar_t));
    entry.Attributes = found.FileAttributes;
    // The listing carries a reparse point's tag where extended attributes are counted otherwise.
    entry.ReparseTag = (found.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? found.EaSize : 0;
    const uint64_t id = static_cast<uint64_t>(found.FileId.QuadPart);
    // An all-ones file index means the file system gives none, stored as 0.
    entry.FileId = id == ~uint64_t{0} ? 0 : id;
    return entry;
}

std::optional<PathStamp> StampAt(const std::string& fullPath) {
    // The system's own name of a full path: \??\C:\..., \??\UNC\server\share\...
    const std::wstring wide = WideFromAnsi(fullPath);
    std::wstring name;
    if (wide.starts_with(L"\\\\?\\"))
        name = L"\\??\\" + wide.substr(4);
    else if (wide.starts_with(L"\\\\"))
        name = L"\\??\\UNC\\" + wide.substr(2);
    else if (wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\')
        name = L"\\??\\" + wide;
    else
        return std::nullopt;
    UNICODE_STRING counted = Counted(name);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &counted, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    NetworkOpenFacts facts{};
    // Any failure, absence included, gives none.
    if (!NT_SUCCESS(NtQueryFullAttributesFile(&attributes, &facts)))
        return std::nullopt;
    return PathStamp{facts.CreationTime.QuadPart, facts.LastWriteTime.QuadPart, facts.ChangeTime.QuadPart,
                     facts.EndOfFile.QuadPart, facts.FileAttributes};
}

bool IsNameSurrogate(DWORD attributes, DWORD reparseTag) {
    constexpr DWORD NameSurrogateBit = 0x20000000;
    // A tag of 0 counts as a surrogate, since Wine gives no tag; otherwise bit 29 of the tag
    // decides.
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && (reparseTag == 0 || (reparseTag & NameSurrogateBit));
}

bool RenameInFolder(HANDLE file, HANDLE folder, const std::wstring& name, bool replace, DWORD& error) {
    // The structure ends in the name.
    const size_t nameAt = offsetof(FILE_RENAME_INFORMATION, FileName);
    // The block is zero-filled, with room for a terminator after the name that FileNameLength does
    // not count.
    std::vector<char> block(nameAt + (name.size() + 1) * sizeof(wchar_t), '\0');
    FILE_RENAME_INFORMATION info{};
    info.ReplaceIfExists = replace ? TRUE : FALSE;
    info.RootDirectory = folder;
    info.FileNameLength = static_cast<ULONG>(name.size() * sizeof(wchar_t));
    // The fixed part goes first and the name at the FileName offset, as the structure ends in the
    // name.
    std::memcpy(block.data(), &info, nameAt);
    std::memcpy(block.data() + nameAt, name.c_str(), name.size() * sizeof(wchar_t));
    IO_STATUS_BLOCK io{};
    // The Win32 call takes the name as a path of its own under Wine; the system call takes it as
    // given.
    const NTSTATUS status =
        NtSetInformationFile(file, &io, block.data(), static_cast<ULONG>(block.size()), FileRenameInformation);
    error = NT_SUCCESS(status) ? 0 : RtlNtStatusToDosError(status);
    return NT_SUCCESS(status);
}

bool RenameFollowsTheHeldFolder() {
    static const bool follows = [] {
        const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        // ntdll exporting wine_get_version marks Wine. The answer is worked out once, at the first
        // call, through a function-local static.
        return !(ntdll && GetProcAddress(ntdll, "wine_get_version"));
    }();
    return follows;
}

} // namespace zv
