// libFuzzer target: whatever an FTP or mail server sends goes through the line splitter, the
// reply reader and the listing, passive-reply and POP readers without a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "inetkit/neterror.h"
#include "inetkit/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zv::inet;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        LineSplitter lines;
        ReplyReader reply;
        // Feed in uneven pieces, as a network would.
        for (size_t i = 0; i < bytes.size();) {
            const size_t n = 1 + (static_cast<uint8_t>(bytes[i]) % 17);
            lines.Append(bytes.data() + i, std::min(n, bytes.size() - i));
            i += n;
            std::string line;
            while (lines.Next(line)) {
                if (reply.Feed(line))
                    reply.Reset();
                (void)ParsePasvReply(line);
                (void)ParsePopStat(line);
                (void)SplitHostPort(line, 21);
            }
        }
    } catch (const NetError&) {
    }
    for (const std::string& name : ParseNameList(bytes))
        (void)name.size();
    (void)DotStuff(bytes);
    (void)Base64Encode(bytes, bytes.empty() ? 76 : static_cast<uint8_t>(bytes[0]));
    return 0;
}
