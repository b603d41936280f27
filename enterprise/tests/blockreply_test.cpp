/*
 * Checks the block framing of text replies and requests. BlockReplyText joins lines with CR LF and
 * ends the whole with a NUL within a byte limit, cutting at whole lines and reporting the cut.
 * BlockLines splits a block back into lines, stopping at the first NUL or at the end.
 */
#include "enterprise/blockreply.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(BlockReply, LinesEndWithCrLfAndTheWholeWithANul) {
    // 25 bytes = 12 + 2 + 8 + 2, plus 1 for the NUL.
    EXPECT_EQ(BlockReplyText({"IDMESSAGE=12", "RESULT=1"}, 8000), std::string("IDMESSAGE=12\r\nRESULT=1\r\n\0", 25));
    // An unusable client's empty reply is a single NUL.
    EXPECT_EQ(BlockReplyText({}, 8000), std::string(1, '\0'));
}

TEST(BlockReply, ALongReplyKeepsWholeLinesOnlyAndFitsTheBlock) {
    struct Case {
        std::size_t LineLength;
        std::size_t Lines;
        std::size_t KeptLines;
        bool Cut;
    };
    // 8000 bytes hold 7999 text bytes: 799 lines of 8 + CR LF need 7990; 800 would need 8000.
    const Case cases[] = {{8, 799, 799, false}, {8, 800, 799, true}, {7997, 1, 1, false}, {7998, 1, 0, true}};
    // A 7997-byte line takes 7999 with CR LF, and exactly 8000 with the NUL; at 7998 nothing fits
    // and the reply is the lone NUL.
    for (const Case& c : cases) {
        // cut starts opposite to the expected value, so the check proves BlockReplyText set it.
        bool cut = !c.Cut;
        const std::string text = BlockReplyText(TStrings(c.Lines, std::string(c.LineLength, 'x')), 8000, &cut);
        EXPECT_LE(text.size(), 8000u);
        EXPECT_EQ(text.back(), '\0');
        EXPECT_EQ(text.size(), c.KeptLines * (c.LineLength + 2) + 1);
        EXPECT_EQ(cut, c.Cut);
    }
}

TEST(BlockReply, RequestLinesAreReadUpToTheNulOrTheBlocksEnd) {
    const char block[] = "IDMESSAGE=6\r\nTARGET=a\r\n\0STALE\r\n";
    EXPECT_EQ(BlockLines(block, sizeof block), (TStrings{"IDMESSAGE=6", "TARGET=a"}));
    const char unended[4] = {'a', '\r', '\n', 'b'};
    // No NUL and no final CR LF: the trailing partial line still counts.
    EXPECT_EQ(BlockLines(unended, sizeof unended), (TStrings{"a", "b"}));
}

} // namespace
} // namespace zv
