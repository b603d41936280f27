/*
 * Builds and reads task packages, which carry one task's text together with the files its
 * deployables attach, and reads single-task files. A package is a header line, a line count, a
 * 0x0B line and the task text lines, then a little-endian int32 count of attachments; each
 * attachment is a length-prefixed source path, length-prefixed bytes and one filler byte.
 * ExportTask puts a package together through BuildPackageBytes. ImportTask takes one apart through
 * ParsePackageText and ParsePackageAttachments, then writes each attachment to its target, either
 * through the writer UseAttachmentWriter installed or directly. PackageIsWhole,
 * PackageHeaderIsWhole and PackageHeaderMayFollow judge bytes without importing them.
 */
#include "taskmodel/taskpackage.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "base/fileio.h"
#include "taskmodel/constants.h"
#include "taskmodel/crc16.h"
#include "taskmodel/folders.h"
#include "taskmodel/messages.h"
#include "taskmodel/password.h"
#include "taskmodel/programfolder.h"
#include "taskmodel/tasklist.h"

namespace zv {
namespace {

// The writer ImportTask hands attachments to; while it is null, ImportTask makes the folders and
// writes the files itself. Atomic, so a store and a load on different threads do not race.
std::atomic<AttachmentWriter> attachmentWriter{nullptr};

// Appends the value low byte first: 300 gives 0x2C 0x01 0x00 0x00, the form GetLength reads back.
void PutInt32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A little-endian int32 that must lie between 0 and `limit` and, when `withinBytes`, not
// exceed the bytes that remain after it; false otherwise.
bool GetLength(std::string_view bytes, size_t& pos, size_t limit, bool withinBytes, size_t& value) {
    // Fewer than four bytes left: no length can be read, and pos stays where it was.
    if (bytes.size() - pos < 4)
        return false;
    uint32_t raw = 0;
    for (int i = 0; i < 4; ++i)
        raw |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[pos + static_cast<size_t>(i)])) << (8 * i);
    // pos moves past the four bytes even when the value is then refused; every caller gives up on
    // false.
    pos += 4;
    // Read as signed, so a value with the top bit set, such as FF FF FF FF (-1), is refused rather
    // than taken as a huge size.
    const int32_t signedValue = static_cast<int32_t>(raw);
    if (signedValue < 0 || static_cast<size_t>(signedValue) > limit ||
        (withinBytes && static_cast<size_t>(signedValue) > bytes.size() - pos))
        return false;
    value = static_cast<size_t>(signedValue);
    return true;
}

} // namespace

// A line ends at CR, and the CR and the byte after it (taken to be LF) are stepped over; the last
// line may have no CR. False only when nothing is left.
bool ReadPackageLine(std::string_view bytes, size_t& pos, std::string& line) {
    if (pos >= bytes.size())
        return false;
    const size_t cr = bytes.find('\r', pos);
    if (cr == std::string_view::npos) {
        line.assign(bytes.substr(pos));
        pos = bytes.size();
        return true;
    }
    line.assign(bytes.substr(pos, cr - pos));
    // min keeps pos within the bytes when a CR is the very last byte.
    pos = std::min(bytes.size(), cr + 2);
    return true;
}

// The count line counts the 0x0B line and the task text lines, so a three-line text writes 4.
std::string BuildPackageBytes(const TaskPackage& package) {
    const TStrings text = SplitLines(package.TaskText);
    std::string out = package.Header + "\r\n" + IntToStr(static_cast<long long>(text.size()) + 1) + "\r\n\x0B\r\n";
    out += JoinLines(text);
    PutInt32(out, static_cast<uint32_t>(package.Attachments.size()));
    for (const auto& a : package.Attachments) {
        PutInt32(out, static_cast<uint32_t>(a.SourcePath.size()));
        out += a.SourcePath;
        PutInt32(out, static_cast<uint32_t>(a.Bytes.size()));
        out += a.Bytes;
        // An empty file gets a NUL; every reader here skips this byte without looking at it.
        out += a.Bytes.empty() ? '\0' : a.Bytes.back(); // the filler repeats the last byte
    }
    return out;
}

// The first of the counted lines (the 0x0B line) is dropped, and the rest make TaskText, each with
// CR LF appended. Version is set as soon as the header reads, so a caller can tell an unreadable
// header (Version below 0) from a damaged count or text.
PackageParse ParsePackageText(std::string_view bytes) {
    PackageParse result;
    size_t pos = 0;
    std::string line;
    if (!ReadPackageLine(bytes, pos, result.Package.Header) ||
        (result.Version = HeaderVersion(result.Package.Header)) < 0) {
        result.Code = icInvalidFormat;
        return result;
    }
    std::optional<int> count;
    if (ReadPackageLine(bytes, pos, line))
        count = StrToIntOpt(line);
    // N counts the 0x0B line and the task text lines; no more lines than bytes can follow.
    if (!count || *count < 1 || static_cast<size_t>(*count) > bytes.size() - pos) {
        result.Code = icInvalidFormat;
        return result;
    }
    std::string text;
    for (int i = 0; i < *count; ++i) {
        if (!ReadPackageLine(bytes, pos, line)) {
            result.Code = icInvalidFormat;
            return result;
        }
        if (i > 0) {
            text += line;
            text += "\r\n";
        }
    }
    // Set before the checksum check, so PackageIsWhole can still walk the attachments of a package
    // whose checksum is wrong.
    result.AttachmentsAt = pos;
    // Version 0 packages are taken unchecked; from version 1 on, a header without a readable
    // checksum counts as a mismatch.
    if (result.Version > 0) {
        const int stored = HeaderCrc(result.Package.Header);
        if (stored < 0 || static_cast<uint16_t>(stored) != Crc16OfText(text)) {
            result.Code = icChecksum;
            return result;
        }
    }
    result.Package.TaskText = std::move(text);
    return result;
}

// The text part must read (a wrong checksum still counts), and the attachment records must end
// exactly at the last byte: one extra byte makes it false.
bool PackageIsWhole(std::string_view bytes) {
    const PackageParse parse = ParsePackageText(bytes);
    if (parse.Code != icImported && parse.Code != icChecksum)
        return false;
    size_t pos = parse.AttachmentsAt, count = 0;
    // The count is not bounded here; a count larger than the records present fails once fewer than
    // four bytes remain.
    if (pos > bytes.size() || !GetLength(bytes, pos, SIZE_MAX, false, count))
        return false;
    for (size_t j = 0; j < count; ++j) {
        size_t pathLength = 0, size = 0;
        if (!GetLength(bytes, pos, SIZE_MAX, true, pathLength))
            return false;
        pos += pathLength;
        if (!GetLength(bytes, pos, SIZE_MAX, true, size) || bytes.size() - pos < size + 1)
            return false;
        pos += size + 1;
    }
    return pos == bytes.size();
}

// Only the first two lines are checked: a header whose version reads and a line count of at least
// 1, not weighed against the bytes that follow.
bool PackageHeaderIsWhole(std::string_view bytes) {
    const size_t first = bytes.find("\r\n");
    if (first == std::string_view::npos || HeaderVersion(std::string(bytes.substr(0, first))) < 0)
        return false;
    const size_t second = bytes.find("\r\n", first + 2);
    if (second == std::string_view::npos)
        return false;
    const std::optional<int> count = StrToIntOpt(bytes.substr(first + 2, second - first - 2));
    return count && *count >= 1;
}

// True when the bytes could still grow into a package header. A CR or LF that is not at the end of
// a line, a version that does not read, or a non-digit in the version or the count makes it false.
bool PackageHeaderMayFollow(std::string_view bytes) {
    if (PackageHeaderIsWhole(bytes))
        return true;
    const auto digits = [](std::string_view text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // A line so far: a CR at its end may be the start of its line end.
    const auto begun = [](std::string_view line) {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return line;
    };
    const size_t first = bytes.find("\r\n");
    // Without a CR LF yet, all the bytes are the header line so far, a trailing CR dropped.
    const std::string_view line = first == std::string_view::npos ? begun(bytes) : bytes.substr(0, first);
    if (line.find_first_of("\r\n") != std::string_view::npos)
        return false;
    if (first != std::string_view::npos) {
        if (HeaderVersion(std::string(line)) < 0)
            return false;
        // The line count so far (ended, it would have made the header whole).
        const std::string_view count = bytes.substr(first + 2);
        // The count so far must be digits only, at most 9 of them, which stays within int; an
        // empty count may still follow.
        return count.find('\n') == std::string_view::npos && digits(begun(count)) && begun(count).size() <= 9;
    }
    // The header line so far: the marker, then the version's digits up to the first "_".
    if (line.size() <= HeaderMarkerLength)
        return true;
    const std::string_view rest = line.substr(HeaderMarkerLength);
    const size_t bar = rest.find('_');
    const std::string_view version = rest.substr(0, bar);
    // After the marker, "12_" and "12" pass, and "_" fails because no digit of a version comes
    // before the underscore.
    return digits(version) && version.size() <= 9 && (bar == std::string_view::npos || !version.empty());
}

// Exactly `expected` records must be present; the count is also capped at expected. Unlike
// PackageIsWhole, bytes after the last record are allowed. On false, out keeps the records read
// before the failure.
bool ParsePackageAttachments(std::string_view bytes, size_t pos, size_t expected,
                             std::vector<PackageAttachment>& out) {
    out.clear();
    if (pos > bytes.size())
        return false;
    size_t count = 0;
    if (!GetLength(bytes, pos, expected, false, count) || count != expected)
        return false;
    for (size_t j = 0; j < count; ++j) {
        size_t pathLength = 0, size = 0;
        if (!GetLength(bytes, pos, SIZE_MAX, true, pathLength))
            return false;
        PackageAttachment a;
        a.SourcePath.assign(bytes.substr(pos, pathLength));
        pos += pathLength;
        // The file bytes and the filler byte after them.
        if (!GetLength(bytes, pos, SIZE_MAX, true, size) || bytes.size() - pos < size + 1)
            return false;
        a.Bytes.assign(bytes.substr(pos, size));
        // The +1 steps over the filler byte.
        pos += size + 1;
        out.push_back(std::move(a));
    }
    return true;
}

// --- the task list's operations ----------------------------------------------------------

std::string ZVTaskList::CompleteTargetPath(const std::string& target, const std::string& sourcePath) {
    if (!DirectoryExists(target))
        return target;
    std::string completed = target;
    if (completed.empty() || (completed.back() != '\\' && completed.back() != '/'))
        completed += PathDelim;
    return completed + ExtractFileName(sourcePath);
}

bool ZVTaskList::ExportTask(const std::string& fileName, const ZVTask& task, UserPrompt* prompt) {
    // The exported copy: the password coded, and only the deployables whose files exist
    // (the user agreed to leave out each missing one), so attachment j stays deployable j.
    ZVTask copy;
    CopyTaskFields(task, copy);
    // Only the copy's password is coded; the task passed in keeps its own.
    copy.Password = EncodePassword(task.Password);
    // Cleared so that the copy holds only the deployables kept below, whatever CopyTaskFields
    // brought.
    copy.Deployables.clear();
    for (const auto& d : task.Deployables) {
        if (!d)
            continue;
        if (!FileExists(d->LocalPath)) {
            const std::string question = msg::MissingAttachmentBefore + d->LocalPath + msg::MissingAttachmentAfter;
            // Without a prompt the answer is No, so a missing file stops the export with nothing
            // written.
            if (!prompt || !prompt->AskYesNo(question, msg::ContinueExportTitle))
                return false;
            continue;
        }
        copy.Deployables.push_back(std::make_unique<ZVDeployable>(*d));
    }

    TaskPackage package;
    package.TaskText = copy.ToText();
    package.Header = BuildHeaderLine(package.TaskText, fmPackage);
    for (const auto& d : copy.Deployables) {
        auto bytes = ReadFileBytes(d->LocalPath);
        // A file that existed at the check but cannot be read now stops the export with a message.
        if (!bytes) {
            ShowIf(prompt, msg::CannotAttachBefore + d->LocalPath + msg::CannotAttachAfter, msg::CannotAttachFileTitle,
                   PromptIcon::Exclamation);
            return false;
        }
        package.Attachments.push_back({d->LocalPath, std::move(*bytes)});
    }
    // Written through a temporary file: a failure part-way leaves no partial package.
    if (!WriteFileReplacing(fileName, BuildPackageBytes(package))) {
        ShowIf(prompt, msg::CannotCreatePackage, msg::CannotOpenFileTitle, PromptIcon::Exclamation);
        return false;
    }
    return true;
}

void UseAttachmentWriter(AttachmentWriter writer) { attachmentWriter.store(writer); }

std::unique_ptr<ZVTask> ZVTaskList::ImportTask(const std::string& fileName, bool showMessages, int* code,
                                               UserPrompt* prompt) {
    // With showMessages false nothing is shown, even when there is a prompt.
    UserPrompt* shown = showMessages ? prompt : nullptr;
    int scratchCode = icImported;
    // The caller's code or a local one, so that fail and the steps below can set it either way.
    int& result = code ? *code : scratchCode;
    auto fail = [&](int c, const char* text, const char* title, PromptIcon icon) {
        result = c;
        if (text)
            ShowIf(shown, text, title, icon);
        return std::unique_ptr<ZVTask>();
    };

    const TZVConstants constants;
    auto bytes = ReadFileBytes(fileName);
    // No bytes: a file that exists is reported as cannot-open, and one that is missing as an
    // invalid format.
    if (!bytes)
        return FileExists(fileName) ? fail(icCannotOpen, msg::TaskOpenFailure, msg::TaskOpenFailureTitle,
                                           PromptIcon::Information)
                                    : fail(icInvalidFormat, msg::InvalidFormat, msg::InvalidFormatTitle,
                                           PromptIcon::Exclamation);
    PackageParse parse = ParsePackageText(*bytes);
    switch (parse.Code) {
    case icImported:
        break;
    case icChecksum:
        return fail(icChecksum, msg::CrcFailure, msg::CrcFailureTitle, PromptIcon::Information);
    default:
        // Below 0 the header itself did not read; otherwise the count line or the text lines were
        // wrong.
        if (parse.Version < 0)
            return fail(icInvalidFormat, msg::InvalidFormat, msg::InvalidFormatTitle, PromptIcon::Exclamation);
        return fail(icInvalidFormat, msg::PackageLineCount, msg::InvalidFormatTitle, PromptIcon::Exclamation);
    }

    auto task = std::make_unique<ZVTask>();
    if (!task->FromText(parse.Package.TaskText, parse.Version, false))
        return fail(icInvalidFormat, msg::InvalidFormat, msg::InvalidFormatTitle, PromptIcon::Exclamation);
    // Older packages hold the password as it is; decoding passes such text through.
    task->Password = DecodePassword(task->Password);

    std::vector<PackageAttachment> attachments;
    // There must be exactly one attachment per deployable, in order: attachment j goes to
    // deployable j.
    if (!ParsePackageAttachments(*bytes, parse.AttachmentsAt, task->Deployables.size(), attachments))
        return fail(icInvalidFormat, msg::InvalidFormat, msg::InvalidFormatTitle, PromptIcon::Exclamation);

    // Every target is known before the first file is written.
    std::vector<std::string> targets;
    for (const auto& d : task->Deployables) {
        // An empty RemotePath stops the import before any file is written.
        if (d->RemotePath.empty())
            return fail(icEmptyTarget, msg::InvalidDeployableName, msg::DeployableErrorTitle, PromptIcon::Information);
        targets.push_back(CompleteTargetPath(constants.ExpandConstants(d->RemotePath), d->LocalPath));
    }
    // Loaded once, so every attachment of this import goes through the same writer.
    const AttachmentWriter writer = attachmentWriter.load();
    for (size_t j = 0; j < targets.size(); ++j) {
        const std::string folder = ExtractFilePath(targets[j]);
        // A folder that cannot be made is only reported, and the write that follows decides the
        // result. With a writer installed, no folder is made here.
        if (!writer && !folder.empty() && !ForceDirectories(folder))
            ShowIf(shown, msg::ForceDirectoriesFailed, msg::DeployableErrorTitle, PromptIcon::Information);
        // The writer answers an empty text on success. A failed write returns null with
        // icCannotWriteTarget, and files written for earlier deployables stay where they were
        // written.
        if (writer ? !writer(targets[j], attachments[j].Bytes).empty()
                   : !WriteFileReplacing(targets[j], attachments[j].Bytes)) {
            const std::string text = msg::DeployableOutputBefore + targets[j] + msg::DeployableOutputAfter;
            result = icCannotWriteTarget;
            ShowIf(shown, text, msg::DeployableErrorTitle, PromptIcon::Information);
            return nullptr;
        }
        // LocalPath becomes the written file, so the imported task points at the copy on this
        // machine.
        task->Deployables[j]->LocalPath = targets[j];
    }
    result = icImported;
    return task;
}

std::unique_ptr<ZVTask> ZVTaskList::LoadTaskFromFile(const std::string& fileName, UserPrompt* prompt) {
    // The version is read against the single-task marker; a file without it, or whose version does
    // not read, is reported corrupt.
    const int version = ReadFileVersion(fileName, fmSingleTask);
    if (version < 0) {
        ShowIf(prompt, msg::CorruptTaskFile, msg::CorruptTaskFileTitle, PromptIcon::Stop);
        return nullptr;
    }
    return ReadTaskFromFile(fileName, version, prompt);
}

std::unique_ptr<ZVTask> ZVTaskList::ReadTaskFromFile(const std::string& fileName, int version, UserPrompt* prompt) {
    auto cannotLoad = [prompt] {
        ShowIf(prompt, msg::CannotLoadTask, msg::CannotLoadTaskTitle, PromptIcon::Exclamation);
        return std::unique_ptr<ZVTask>();
    };
    auto bytes = ReadFileBytes(fileName);
    if (!bytes)
        return cannotLoad();
    LineCursor cursor(*bytes);
    const std::string header(cursor.Next());
    // The checksum covers line 1 to the end, each line with CR LF, then the NUL.
    std::string checked;
    const std::string_view afterHeader = std::string_view(*bytes).substr(cursor.Offset());
    cursor.Next(); // line 1 is not interpreted
    const std::string_view taskText = std::string_view(*bytes).substr(cursor.Offset());
    // Each line the cursor gives gets CR LF appended, so the last line is summed with one even if
    // the file ends without it.
    for (LineCursor lines(afterHeader); !lines.AtEnd();) {
        checked += lines.Next();
        checked += "\r\n";
    }

    auto task = std::make_unique<ZVTask>();
    try {
        TaskTextReader reader(taskText);
        // The password group is always there; no deployable block.
        ReadTaskFields(reader, *task, TaskTextForm{std::clamp(version, 1, 2), false, true});
    } catch (const TaskTextError&) {
        return cannotLoad();
    }
    const int stored = HeaderCrc(header);
    // A mismatch, or a header without a readable checksum, is only reported: the task is still
    // returned, and unlike packages no version is exempt.
    if (stored < 0 || static_cast<uint16_t>(stored) != Crc16OfText(checked))
        ShowIf(prompt, msg::BadChecksum, msg::BadChecksumTitle, PromptIcon::Exclamation);
    return task;
}

} // namespace zv
