#pragma once
// The recording file of the journal library ("ZVRecording.dat"): a little-endian 32-bit
// record count, then that many 20-byte records (JournalEvent), the same in every build.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "taskmodel/journalevent.h"

namespace zv {

inline constexpr size_t RecordingHeaderSize = 4;
inline constexpr size_t RecordingRecordSize = 20;

struct RecordingFile {
    bool Valid = false;              // the count was there
    int32_t Count = 0;               // the count the file claims
    std::vector<JournalEvent> Events; // the records present, at most the count and the limit
    // The time between the first and the last record read, in milliseconds.
    uint32_t DurationMs() const;
};

// Reads at most maxRecords records, and never more than the count or the file hold; a file
// shorter than its count says gives the records present.
RecordingFile ParseRecordingFile(std::string_view bytes, size_t maxRecords = SIZE_MAX);
std::string EncodeRecordingFile(const std::vector<JournalEvent>& events);

} // namespace zv
