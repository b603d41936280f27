// Fuzz target of the package reader: the text part, the task text and the attachment block.
// Files are never written here: the import's targets come from the package itself.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "taskmodel/task.h"
#include "taskmodel/taskpackage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    zv::PackageParse parse = zv::ParsePackageText(bytes);
    if (parse.Code != zv::icImported)
        return 0;
    zv::ZVTask task;
    if (!task.FromText(parse.Package.TaskText, parse.Version, false))
        return 0;
    std::vector<zv::PackageAttachment> attachments;
    if (zv::ParsePackageAttachments(bytes, parse.AttachmentsAt, task.Deployables.size(), attachments) &&
        attachments.size() != task.Deployables.size())
        __builtin_trap();
    return 0;
}
