// libFuzzer target: the recording file reader takes any bytes without reading past them, and
// what it read encodes back to the same records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "taskmodel/recordingfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const zv::RecordingFile file = zv::ParseRecordingFile(bytes, 6500);
    if (file.Events.size() > 6500 || (!file.Valid && !file.Events.empty()))
        std::abort();
    (void)file.DurationMs();
    const std::string again = zv::EncodeRecordingFile(file.Events);
    if (again.size() != 4 + 20 * file.Events.size() ||
        (file.Valid && bytes.substr(4, again.size() - 4) != again.substr(4)))
        std::abort();
    return 0;
}
