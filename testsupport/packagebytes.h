#pragma once
// A whole task package of exactly the given size, for tests that send packages over the
// transfer port: the receiver takes only whole packages.
#include <string>

#include "taskmodel/taskpackage.h"
#include "taskmodel/tasklist.h"

namespace zvtest {

// One task and one attachment filled with a pattern that the seed varies; never smaller than
// the package's own frame.
inline std::string PackageOfSize(size_t size, int seed = 0) {
    zv::TaskPackage package;
    package.TaskText = "TASK\r\n";
    package.Header = zv::ZVTaskList().BuildHeaderLine(package.TaskText, zv::fmPackage);
    package.Attachments.push_back({"a", ""});
    const size_t frame = zv::BuildPackageBytes(package).size();
    std::string& bytes = package.Attachments[0].Bytes;
    bytes.assign(size > frame ? size - frame : 0, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 13 + i / 1000 + static_cast<size_t>(seed)) & 0xFF);
    return zv::BuildPackageBytes(package);
}

} // namespace zvtest
