/*
 * Creates the empty file with mkstemp in TMPDIR, or in /tmp when TMPDIR is unset or empty.
 */
#include <stdlib.h>
#include <unistd.h>

#include "interpreter/netplatform.h"

namespace zv {

std::string MakeTempFile(const std::string& prefix) {
    const char* folder = getenv("TMPDIR");
    std::string path = std::string(folder && *folder ? folder : "/tmp") + "/" + prefix + "XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0)
        return {};
    // Only the path is answered.
    close(fd);
    return path;
}

} // namespace zv
