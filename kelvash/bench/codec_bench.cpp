// Encode and decode rates of the wire format, and a whole receive (split, decode, check,
// acknowledge, post) through a connection; each beside the plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "kelvash/ipcmgr.h"

using namespace zv::kelvash;

namespace {

TIPCMsg Request(size_t bodyLines) {
    TIPCMsg msg;
    msg.SeqNo = 12345;
    msg.MsgType = MsgApplication;
    msg.Client = "entserv";
    msg.Timeout = 1500;
    msg.TimeStamp = {43200000, 739000};
    msg.Data = {"IDMESSAGE=12", "USERNAME=administrator", "VERSION=4.2"};
    for (size_t i = 0; i < bodyLines; ++i)
        msg.Data.push_back("CLIENT" + std::to_string(i) + "=some/value#with a comment");
    return msg;
}

void BM_CopyBaseline(benchmark::State& state) {
    TIPCMsg msg = Request(static_cast<size_t>(state.range(0)));
    msg.CalculateCRC();
    const std::string wire = msg.GetMsgData();
    for (auto _ : state) {
        std::string copy(wire.size(), '\0');
        std::memcpy(copy.data(), wire.data(), wire.size());
        benchmark::DoNotOptimize(copy);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(wire.size()));
}
BENCHMARK(BM_CopyBaseline)->Arg(0)->Arg(100);

void BM_Encode(benchmark::State& state) {
    TIPCMsg msg = Request(static_cast<size_t>(state.range(0)));
    int64_t bytes = 0;
    for (auto _ : state) {
        msg.CalculateCRC();
        std::string wire = msg.GetMsgData();
        bytes += static_cast<int64_t>(wire.size());
        benchmark::DoNotOptimize(wire);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_Encode)->Arg(0)->Arg(100);

void BM_Decode(benchmark::State& state) {
    TIPCMsg msg = Request(static_cast<size_t>(state.range(0)));
    msg.CalculateCRC();
    const std::string wire = msg.GetMsgData();
    const std::string_view text(wire.data(), wire.size() - 1);
    for (auto _ : state) {
        TIPCMsg back;
        const bool ok = !StructureFault(text);
        back.Decode(text);
        benchmark::DoNotOptimize(ok && back.ValidCRC());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(wire.size()));
}
BENCHMARK(BM_Decode)->Arg(0)->Arg(100);

class NullHost : public ConnectionHost {
public:
    int64_t now = 0;
    int64_t NowMs() override { return now; }
    TTimeStamp LocalStamp() override { return {1, 1}; }
    void Write(std::string_view wire) override { benchmark::DoNotOptimize(wire.data()); }
    void CloseSocket() override {}
    void Post(uint32_t, uint32_t) override {}
    bool TracesEnabled() override { return false; }
    void Trace(std::string_view) override {}
    bool LockSend(SendLock) override { return true; }
    void UnlockSend(SendLock) override {}
    void WakeSweeper() override {}
    void SweeperIdle() override {}
    std::string SystemName() override { return "BENCH"; }
};

// Receive, acknowledge, post and free; the sweeper clears the held acknowledgements.
void BM_ReceiveThroughConnection(benchmark::State& state) {
    NullHost host;
    TIPCMgr mgr(host);
    TIPCMsg msg = Request(static_cast<size_t>(state.range(0)));
    uint32_t number = 1;
    int32_t seq = 1;
    for (auto _ : state) {
        msg.SeqNo = seq++;
        msg.CalculateCRC();
        mgr.OnReceived(msg.GetMsgData());
        mgr.FreeMsg(number++);
        if ((seq & 1023) == 0) {
            host.now += 10000;
            mgr.Sweep();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReceiveThroughConnection)->Arg(0)->Arg(100);

} // namespace

BENCHMARK_MAIN();
