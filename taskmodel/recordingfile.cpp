/*
 * Reads and writes the recording file byte by byte in little-endian order, so the layout does not
 * depend on the host. Parsing bounds the records by the claimed count, the bytes present and the
 * caller's limit.
 */
#include "taskmodel/recordingfile.h"

#include <algorithm>

namespace zv {
namespace {

uint32_t ReadLe32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void AppendLe32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

uint32_t RecordingFile::DurationMs() const {
    if (Events.size() < 2)
        return 0;
    // Each step may be on either side of a wrap of the tick count: unsigned differences.
    uint64_t total = 0;
    for (size_t i = 1; i < Events.size(); ++i)
        total += static_cast<uint32_t>(Events[i].Time - Events[i - 1].Time);
    // Example: times 0xFFFFFFF0 then 0x10 give a step of 0x20, that is 32 ms. The sum is capped at
    // half the 32-bit range.
    return total > UINT32_MAX / 2 ? UINT32_MAX / 2 : static_cast<uint32_t>(total);
}

RecordingFile ParseRecordingFile(std::string_view bytes, size_t maxRecords) {
    RecordingFile file;
    if (bytes.size() < RecordingHeaderSize)
        return file;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    file.Valid = true;
    file.Count = static_cast<int32_t>(ReadLe32(data));
    // A negative count reads no records, but Count keeps the claimed value.
    size_t wanted = file.Count > 0 ? static_cast<size_t>(file.Count) : 0;
    // Example: 54 bytes hold two whole records and two spare bytes, which are ignored, so a count
    // of 5 yields 2 events.
    const size_t present = (bytes.size() - RecordingHeaderSize) / RecordingRecordSize;
    wanted = std::min({wanted, present, maxRecords});
    file.Events.reserve(wanted);
    for (size_t i = 0; i < wanted; ++i) {
        const unsigned char* r = data + RecordingHeaderSize + i * RecordingRecordSize;
        file.Events.push_back({ReadLe32(r), ReadLe32(r + 4), ReadLe32(r + 8), ReadLe32(r + 12), ReadLe32(r + 16)});
    }
    return file;
}

std::string EncodeRecordingFile(const std::vector<JournalEvent>& events) {
    std::string out;
    out.reserve(RecordingHeaderSize + events.size() * RecordingRecordSize);
    // The count written is always the number of events given. Then come the five fields of each
    // event, in the order Message, ParamL, ParamH, Time, Window.
    AppendLe32(out, static_cast<uint32_t>(events.size()));
    for (const JournalEvent& e : events)
        for (uint32_t v : {e.Message, e.ParamL, e.ParamH, e.Time, e.Window})
            AppendLe32(out, v);
    return out;
}

} // namespace zv
