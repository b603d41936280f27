#pragma once
// One connection of Kelvash: sending with acknowledgement and resends, receiving with
// duplicate detection, acknowledgements and notification of the caller. Portable: the socket,
// the clock, the caller's window, the trace file and the named send locks are behind
// ConnectionHost.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kelvash/ipcmsg.h"
#include "kelvash/streamsplit.h"

namespace zv::kelvash {

// The two named locks that serialise sends across the processes that load the library.
enum class SendLock { Messages = 1, Acknowledgements = 2 };

class ConnectionHost {
public:
    virtual ~ConnectionHost() = default;
    // Monotonic milliseconds, for the delivery timing.
    virtual int64_t NowMs() = 0;
    // Local time, for the headers.
    virtual TTimeStamp LocalStamp() = 0;
    // Writes the whole text to the socket; writes nothing while not connected.
    virtual void Write(std::string_view wire) = 0;
    virtual void CloseSocket() = 0;
    // The notification to the caller's window.
    virtual void Post(uint32_t wParam, uint32_t lParam) = 0;
    virtual bool TracesEnabled() = 0;
    virtual void Trace(std::string_view text) = 0;
    // False when the lock was not had in time; the send is then not made.
    virtual bool LockSend(SendLock lock) = 0;
    virtual void UnlockSend(SendLock lock) = 0;
    // The sweeper runs its passes while outgoing messages exist.
    virtual void WakeSweeper() = 0;
    virtual void SweeperIdle() = 0;
    virtual std::string SystemName() = 0;
};

class TIPCMgr {
public:
    explicit TIPCMgr(ConnectionHost& host);

    std::string Server;
    int32_t Port = 1024;
    std::string Alias;
    std::string DisplayName;
    int32_t MsgTimeout = 1500;
    int32_t AckTimeOut = 5000;
    uint8_t MaxRetries = 4;
    size_t MaxMsgSize = 8192;
    bool ShutDown = false;
    int64_t LastActivityMs = 0;
    bool WatchDogPending = false;

    // The log-in message (type 1) with the caller's log-in text.
    bool ServerLogin(std::string_view loginText);
    // The log-out message (type 2): sent once, no acknowledgement.
    bool ServerLogout();
    // A caller's message; false when refused (too long, a type or a character that cannot
    // travel) or when the send lock was not had in time.
    [[nodiscard]] bool SendMsg(int32_t type, std::string_view client, std::string_view text);
    // Received bytes from the socket. False when the stream broke the receive cap: the socket
    // has then been closed.
    bool OnReceived(std::string_view bytes);
    // A new connection starts a new stream.
    void OnDisconnected() { splitter_.Reset(); }
    // One pass of the sweeper over the outgoing messages.
    void Sweep();

    // The received message announced with this number, or none.
    TIPCMsg* Incoming(uint32_t number);
    bool FreeMsg(uint32_t number);
    size_t IncomingCount() const { return incoming_.size(); }
    size_t OutgoingCount() const { return outgoing_.Count(); }
    // How many delivered messages are remembered to recognise their copies.
    size_t RememberedCount() const { return delivered_.size(); }
    const TMsgList& Outgoing() const { return outgoing_; }

private:
    // One send of a received message, as its header tells it.
    struct Transmission {
        int32_t Retries = 0;
        int64_t SentMs = 0; // the sender's clock: day number and time of day in milliseconds
    };
    void Send(TIPCMsg& msg);
    void HandlePiece(std::string_view piece);
    bool IsMessageDuplicate(const TIPCMsg& received, const Transmission& copy);
    void AcknowledgeMsg(const TIPCMsg& received);
    void ProcessAcknowledgement(const TIPCMsg& ack);
    void Post(uint32_t number);
    void NotifySendFailure(TIPCMsg& failed);
    uint32_t AddIncoming(std::unique_ptr<TIPCMsg> msg);
    TIPCMsg* NewOutgoing(int32_t type, std::string_view client, int32_t timeout, uint8_t maxRetries, bool acknowledge);
    void DeleteOutgoing(size_t index);
    void TraceText(std::string_view text);
    void TraceDump(const TIPCMsg& msg, bool sent);

    ConnectionHost& host_;
    TMsgList outgoing_;
    // Indexes of the outgoing list, so that a received message costs the same however many
    // acknowledgements are held: every record by its sequence number, and each held
    // acknowledgement by the sender and sequence number of what it acknowledged.
    std::unordered_map<int32_t, TIPCMsg*> bySeq_;
    std::map<std::pair<std::string, int32_t>, TIPCMsg*> heldAcks_;

    // The memory of what was delivered to the caller. A sender keeps resending a message until
    // it is acknowledged, and a server may hold a copy back for longer than any time-out, so the
    // memory does not end with the acknowledgement's hold time: each delivered message (sender,
    // sequence number, fingerprint of its type and data) is kept, up to DeliveredMemory of
    // them, the oldest forgotten first. A sender that logged on again numbers its messages from
    // 1 anew; its new message is told from a copy of an old one by the copies' own stamps: each
    // send stamps the sender's clock and counts the resends, so the copies of one message are
    // the transmissions whose stamps and resend counts rise together.
    struct DeliveredMsg {
        std::vector<Transmission> Seen;
        int32_t Timeout = 0;
        uint64_t Order = 0;
    };
    using DeliveredKey = std::tuple<std::string, int32_t, size_t>;
    bool IsCopyOfDelivered(const DeliveredKey& key, const Transmission& copy) const;
    void RememberDelivered(const DeliveredKey& key, const Transmission& copy, int32_t timeout);
    std::map<DeliveredKey, DeliveredMsg> delivered_;
    std::deque<std::pair<uint64_t, DeliveredKey>> deliveredOrder_;
    uint64_t nextOrder_ = 0;

    // Received messages by the number their notification carries; the numbers stay put when
    // an earlier message is freed.
    std::map<uint32_t, std::unique_ptr<TIPCMsg>> incoming_;
    uint32_t nextNumber_ = 1;
    // Sequence numbers of the library's own notices.
    int32_t nextIncomingSeq_ = 1;
    StreamSplitter splitter_;
};

// Delivered messages remembered per connection to recognise late copies.
constexpr size_t DeliveredMemory = 8192;

// False when the text holds a character that cannot travel (the end character 25 or NUL).
bool CanTravel(std::string_view text);
// What a resend shares with the message it repeats: its type and its data.
size_t Fingerprint(const TIPCMsg& msg);

} // namespace zv::kelvash
