// libFuzzer target: received texts through the decoder, the structure check, the trace
// redaction and a whole connection.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kelvash/ipcmgr.h"
#include "kelvash/tracetext.h"

using namespace zv::kelvash;

namespace {

// Answers every request without effect; its clock moves only in the sweep loop below.
class QuietHost : public ConnectionHost {
public:
    int64_t now = 0;
    int64_t NowMs() override { return now; }
    TTimeStamp LocalStamp() override { return {1, 1}; }
    void Write(std::string_view) override {}
    void CloseSocket() override {}
    void Post(uint32_t, uint32_t) override {}
    bool TracesEnabled() override { return true; }
    void Trace(std::string_view text) override { (void)text.size(); }
    bool LockSend(SendLock) override { return true; }
    void UnlockSend(SendLock) override {}
    void WakeSweeper() override {}
    void SweeperIdle() override {}
    std::string SystemName() override { return "FUZZ"; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TIPCMsg msg;
    msg.Decode(text);
    // Whatever the input, even an empty or short one, the decoder must leave the header buffer
    // terminated just past its last field.
    if (msg.Header[HeaderSize] != '\0')
        __builtin_trap();
    const bool wellFormed = !StructureFault(text);
    (void)msg.ValidCRC();
    (void)RedactWireText(text);
    (void)DumpLines(msg, false);
    // Only texts the structure check accepts must read back the same; the decoder reads the others
    // leniently, and nothing is compared for them.
    if (wellFormed) {
        // A well-formed text reads back to the same body and the same numbers.
        const std::string body(text.substr(HeaderSize + 2));
        TIPCMsg again;
        // Re-encodes the header, the line break and the body but not the end character, the form
        // in which a received text reaches the decoder.
        again.Decode(msg.GetMsgData().substr(0, HeaderSize + 2 + msg.DataText().size()));
        if (again.SeqNo != msg.SeqNo || again.MsgType != msg.MsgType || again.Data != msg.Data)
            __builtin_trap();
        // The body must split into the same lines that Decode produced.
        if (SplitBody(body) != msg.Data)
            __builtin_trap();
    }
    QuietHost host;
    TIPCMgr mgr(host);
    (void)mgr.OnReceived(text);
    // Sixty passes 200 ms apart move the clock twelve seconds, so the sweeper runs on whatever the
    // received text left waiting.
    for (int i = 0; i < 60; ++i) {
        host.now += 200;
        mgr.Sweep();
    }
    return 0;
}
