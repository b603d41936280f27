#pragma once
// The task package ("__ZVTSTF__", extension "zvt"): one task with its attached files, as
// exchanged between machines. The layout:
//   text part, lines ended by CR LF: the header line, N = task text lines + 1, a line
//   holding 0x0B, the task text (password coded);
//   int32 A (little-endian): the number of attachments, one per deployable, in order;
//   A times: int32 L, L bytes of the source path, int32 S, S bytes of the file, one filler byte.
// Packages come from other machines: the reader checks every length and count against the
// bytes that remain and the task's deployables before anything is used.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

// Import result codes.
enum ImportCode : int {
    icImported = 0,
    icInvalidFormat = 1,
    icCannotWriteTarget = 2,
    icEmptyTarget = 3,
    icChecksum = 4,
    icCannotOpen = 5,
};

struct PackageAttachment {
    std::string SourcePath; // on the exporting machine; not used by the reader
    std::string Bytes;
};

struct TaskPackage {
    std::string Header;
    std::string TaskText; // each line followed by CR LF
    std::vector<PackageAttachment> Attachments;
};

// How an imported package's attached files are written, each to the target the package names:
// empty when `bytes` went to `target`, else why not. None (the default): the target's folders are
// made and the file is written whole. The task service, which imports packages a macro names,
// gives the writer of pushed files, which refuses the places that hold its own files.
using AttachmentWriter = std::string (*)(const std::string& target, const std::string& bytes);
void UseAttachmentWriter(AttachmentWriter writer);

// The next line of a package: the bytes up to a CR or the end; after a CR one more byte (the
// LF) is consumed. False at the end of the bytes.
bool ReadPackageLine(std::string_view bytes, size_t& pos, std::string& line);

// The whole package file.
std::string BuildPackageBytes(const TaskPackage& package);

struct PackageParse {
    int Code = icImported;
    int Version = -1;
    TaskPackage Package;
    size_t AttachmentsAt = 0; // where the attachment count starts
};

// The text part: header, line count and task text, with the version and checksum checks.
PackageParse ParsePackageText(std::string_view bytes);
// The attachment block after the text part; exactly `expected` attachments (the task's
// deployables), every length within the bytes that remain. False when damaged.
// The bytes are one whole package, exactly: its text part reads, and the attachment block that
// follows holds as many attachments as it says, each as long as its lengths say, and nothing
// after the last. A package cut short, or with bytes beyond its end, is not whole.
bool PackageIsWhole(std::string_view bytes);
// The bytes begin with a whole package header: the header line of a known version and the line
// count, each ended by CR LF. What a real sender sends first, at once.
bool PackageHeaderIsWhole(std::string_view bytes);
// The bytes are a whole package header, or may still become one as more come: false for bytes a
// header cannot begin with (a flood's filler, another protocol's greeting).
bool PackageHeaderMayFollow(std::string_view bytes);
bool ParsePackageAttachments(std::string_view bytes, size_t pos, size_t expected,
                             std::vector<PackageAttachment>& out);

} // namespace zv
