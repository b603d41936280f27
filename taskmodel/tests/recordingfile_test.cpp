// The recording file of the journal library: a 32-bit count and 20-byte records, the same in
// every build, read only as far as the file goes.
#include <gtest/gtest.h>

#include "taskmodel/recordingfile.h"

namespace zv {
namespace {

TEST(RecordingFile, WritesACountAndTwentyByteLittleEndianRecords) {
    // EncodeRecordingFile writes a little-endian 32-bit count and then 20 bytes per event. The
    // first field fills bytes 4 to 7 as a 32-bit value, and Time, the fourth field, fills bytes 16
    // to 19.
    const std::string bytes = EncodeRecordingFile({{0x0100, 0x41, 0x1E01, 0x01020304, 0}});
    ASSERT_EQ(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(bytes.substr(4, 4), std::string("\x00\x01\x00\x00", 4));
    EXPECT_EQ(bytes.substr(16, 4), std::string("\x04\x03\x02\x01", 4));
    const RecordingFile back = ParseRecordingFile(bytes);
    ASSERT_TRUE(back.Valid);
    ASSERT_EQ(back.Events.size(), 1u);
    EXPECT_EQ(back.Events[0].ParamH, 0x1E01u);
    EXPECT_EQ(back.Events[0].Time, 0x01020304u);
}

// The number of events read is the smallest of the header count, the whole records present and the
// limit. A count of 10 over 7 records and 13 spare bytes reads 7, and a limit of 6 reads 6. A
// count of 0xFFFFFFFF reads as -1 with no records, and fewer than 4 bytes make the file invalid.
TEST(RecordingFile, ReadsOnlyWhatTheCountTheFileAndTheLimitAllow) {
    std::vector<JournalEvent> ten(10, JournalEvent{0x200, 1, 2, 0, 0});
    for (uint32_t i = 0; i < 10; ++i)
        ten[i].Time = 100 * i;
    const std::string full = EncodeRecordingFile(ten);
    struct Case {
        std::string Bytes;
        size_t Limit;
        bool Valid;
        int32_t Count;
        size_t Read;
    };
    const Case cases[] = {
        {full, SIZE_MAX, true, 10, 10},
        {full.substr(0, 4 + 7 * 20 + 13), SIZE_MAX, true, 10, 7}, // a count of 10, 7 records and a piece
        {full, 6, true, 10, 6},
        {std::string("\x02\x00\x00\x00", 4) + full.substr(4), SIZE_MAX, true, 2, 2},
        {std::string("\xFF\xFF\xFF\xFF", 4) + full.substr(4), SIZE_MAX, true, -1, 0},
        {"abc", SIZE_MAX, false, 0, 0},
        {"", SIZE_MAX, false, 0, 0},
    };
    for (const Case& c : cases) {
        const RecordingFile file = ParseRecordingFile(c.Bytes, c.Limit);
        EXPECT_EQ(file.Valid, c.Valid);
        EXPECT_EQ(file.Count, c.Count);
        EXPECT_EQ(file.Events.size(), c.Read);
    }
    // The duration is the last Time minus the first: 900 - 0 = 900 ms.
    EXPECT_EQ(ParseRecordingFile(full).DurationMs(), 900u);
}

TEST(RecordingFile, DurationSurvivesAWrapOfTheTickCount) {
    // The times 0xFFFFFF00 and then 0x100 are subtracted in unsigned 32-bit arithmetic, so 0x100 -
    // 0xFFFFFF00 wraps to 0x200 rather than giving a negative span.
    const RecordingFile file = ParseRecordingFile(
        EncodeRecordingFile({{0x200, 0, 0, 0xFFFFFF00u, 0}, {0x200, 0, 0, 0x100u, 0}}));
    EXPECT_EQ(file.DurationMs(), 0x200u);
}

} // namespace
} // namespace zv
