/*
 * Keeps the message traffic of one connection: outgoing messages are stamped, checksummed and
 * written through the host, then kept in a list that Sweep resends from or deletes once they are
 * acknowledged, timed out or failed. Received bytes are cut into pieces that are checked, decoded,
 * deduplicated and acknowledged, then stored under a number and posted to the host. A delivered
 * message is remembered by client, sequence number and a fingerprint, together with its senders'
 * stamps, so that a resend arriving after delivery is acknowledged again but not posted twice.
 * Sends take named host locks, and the host wakes or idles the sweeper.
 */
#include "kelvash/ipcmgr.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "kelvash/tracetext.h"

namespace zv::kelvash {

namespace {

// Turns the sender's stamp, a day count and milliseconds within the day, into one millisecond
// number.
constexpr int64_t MsPerDay = 86400000;

// Holds one named send lock for a scope.
class SendLockHold {
public:
    // Held records whether LockSend succeeded, so the destructor unlocks only a lock actually
    // taken; copying is deleted so that it is unlocked at most once.
    SendLockHold(ConnectionHost& host, SendLock lock) : host_(host), lock_(lock), held_(host.LockSend(lock)) {}
    ~SendLockHold() {
        if (held_)
            host_.UnlockSend(lock_);
    }
    SendLockHold(const SendLockHold&) = delete;
    SendLockHold& operator=(const SendLockHold&) = delete;
    bool Held() const { return held_; }

private:
    ConnectionHost& host_;
    SendLock lock_;
    bool held_;
};

} // namespace

// The type and body join the delivery key, so a reused sequence number carrying a different
// message is not mistaken for a copy.
size_t Fingerprint(const TIPCMsg& msg) {
    return std::hash<std::string>{}(std::to_string(msg.MsgType) + '\n' + msg.DataText());
}

// The received stream is cut at end characters, so text containing one, or a NUL, is refused.
bool CanTravel(std::string_view text) {
    return text.find(EndChar) == std::string_view::npos && text.find('\0') == std::string_view::npos;
}

TIPCMgr::TIPCMgr(ConnectionHost& host) : host_(host) { LastActivityMs = host.NowMs(); }

void TIPCMgr::TraceText(std::string_view text) {
    if (host_.TracesEnabled())
        host_.Trace(RedactPasswords(text));
}

void TIPCMgr::TraceDump(const TIPCMsg& msg, bool sent) {
    if (!host_.TracesEnabled())
        return;
    for (const auto& line : DumpLines(msg, sent))
        host_.Trace(line);
}

// The log-in is sent acknowledged. An absent or empty ALIAS is replaced by the system name and
// added to the body, and DisplayName falls back to the alias.
bool TIPCMgr::ServerLogin(std::string_view loginText) {
    TraceText("TIPCMgr::ServerLogin");
    TIPCMsg* msg = NewOutgoing(MsgLogin, Server, MsgTimeout, MaxRetries, true);
    msg->Data = SplitBody(loginText);
    const auto alias = LineValue(msg->Data, "ALIAS");
    if (!alias || alias->empty()) {
        Alias = host_.SystemName();
        msg->Data.push_back("ALIAS=" + Alias);
    } else {
        Alias = *alias;
    }
    const auto display = LineValue(msg->Data, "DISPLAYNAME");
    DisplayName = display && !display->empty() ? *display : Alias;
    Send(*msg);
    return true;
}

// The log-out asks for no acknowledgement, so Send marks it Done at once and the next sweep
// deletes it.
bool TIPCMgr::ServerLogout() {
    TraceText("TIPCMgr::ServerLogout");
    TIPCMsg* msg = NewOutgoing(MsgLogout, Server, 0, 0, false);
    Send(*msg);
    ShutDown = true;
    return true;
}

// Returns false on oversize or unsendable input, or when the lock is not had in time; MsgNoAck
// messages go out unacknowledged.
bool TIPCMgr::SendMsg(int32_t type, std::string_view client, std::string_view text) {
    TraceText("TIPCMgr::SendMsg");
    // A type that no receiver takes would only come back as a failed send after the resends.
    if (text.size() >= MaxMsgSize || !IsWireType(type) || !CanTravel(text) || !CanTravel(client) ||
        client.find_first_of("\r\n") != std::string_view::npos)
        return false;
    SendLockHold lock(host_, SendLock::Messages);
    if (!lock.Held()) {
        TraceText("MessageMutex1 was not had in time; the message is not sent");
        return false;
    }
    TraceText("START MUTEX");
    TIPCMsg* msg = NewOutgoing(type, client, MsgTimeout, MaxRetries, type != MsgNoAck);
    if (host_.TracesEnabled()) { // the texts are not even made while traces are off
        TraceText("Result->MsgType:" + std::to_string(msg->MsgType));
        TraceText("Result->Client:" + msg->Client);
        TraceText(std::string("Result->Acknowledge:") + BoolToChar(msg->Acknowledge));
        TraceText("Result->MaxRetries:" + std::to_string(msg->MaxRetries));
        TraceText("Result->Timeout:" + std::to_string(msg->Timeout));
    }
    msg->Data = SplitBody(text);
    Send(*msg);
    TraceText("MUTEX ENDS");
    return true;
}

// Every send, resends included, restamps the message, so SentAtMs is what Sweep measures the
// time-out from, and the checksum is recomputed over the new stamp and retry count.
// Acknowledgements are never acknowledged themselves but stay listed until their hold time passes,
// so they wake the sweeper too.
void TIPCMgr::Send(TIPCMsg& msg) {
    msg.TimeStamp = host_.LocalStamp();
    msg.SentAtMs = host_.NowMs();
    msg.CalculateCRC();
    TraceDump(msg, true);
    host_.Write(msg.GetMsgData());
    if (msg.Acknowledge || msg.MsgType == MsgAck) {
        TraceText("Send Sweeper->Resume");
        host_.WakeSweeper();
    } else {
        msg.Done = true;
    }
}

// Pieces completed before an overlong stretch are still handled; LastActivityMs moves even when
// the connection is then closed.
bool TIPCMgr::OnReceived(std::string_view bytes) {
    TraceText("TIPCMgr::ClientSocketRead");
    const bool whole = splitter_.Feed(bytes, [this](std::string_view piece) { HandlePiece(piece); });
    LastActivityMs = host_.NowMs();
    if (!whole) {
        TraceText("The received stream has no end character within " + std::to_string(ReceiveCap) +
                  " bytes; the connection is closed");
        host_.CloseSocket();
    }
    return whole;
}

void TIPCMgr::HandlePiece(std::string_view piece) {
    if (host_.TracesEnabled())
        host_.Trace("the received message:" + RedactWireText(piece));
    if (auto fault = StructureFault(piece)) {
        TraceText("Message dropped: " + *fault);
        return;
    }
    auto msg = std::make_unique<TIPCMsg>();
    msg->Decode(piece);
    msg->Ready = true;
    TraceDump(*msg, false);
    if (!msg->ValidCRC()) {
        TraceText("Message dropped: wrong checksum");
        return;
    }
    // The sender's stamp, before the record takes the time of its receipt.
    const Transmission copy{msg->Retries, int64_t(msg->TimeStamp.Date) * MsPerDay + msg->TimeStamp.Time};
    msg->TimeStamp = host_.LocalStamp();
    msg->SentAtMs = host_.NowMs();
    if (IsMessageDuplicate(*msg, copy))
        return;
    if (msg->MsgType == MsgAck) {
        ProcessAcknowledgement(*msg);
        return;
    }
    // The acknowledgement goes out before the message is remembered and posted.
    AcknowledgeMsg(*msg);
    RememberDelivered({msg->Client, msg->SeqNo, Fingerprint(*msg)}, copy, msg->Timeout);
    Post(AddIncoming(std::move(msg)));
}

// Numbers run up to 0x7FFFFFFF and wrap to 1, skipping numbers whose messages have not been freed
// yet.
uint32_t TIPCMgr::AddIncoming(std::unique_ptr<TIPCMsg> msg) {
    uint32_t number = nextNumber_;
    // Numbers stay below 2^31 so that they read the same as a signed window parameter.
    nextNumber_ = nextNumber_ >= 0x7FFFFFFFu ? 1 : nextNumber_ + 1;
    while (incoming_.count(number))
        number = number >= 0x7FFFFFFFu ? 1 : number + 1;
    incoming_[number] = std::move(msg);
    return number;
}

TIPCMsg* TIPCMgr::NewOutgoing(int32_t type, std::string_view client, int32_t timeout, uint8_t maxRetries,
                              bool acknowledge) {
    TIPCMsg* msg = outgoing_.CreateMsg(type, client, timeout, maxRetries, acknowledge);
    bySeq_[msg->SeqNo] = msg;
    return msg;
}

// index counts from zero, while GetMsgByIndex counts from one. Map entries are erased only if they
// still point at this message, because a newer message may have taken the same key.
void TIPCMgr::DeleteOutgoing(size_t index) {
    TIPCMsg* msg = outgoing_.GetMsgByIndex(index + 1);
    if (!msg)
        return;
    if (auto it = bySeq_.find(msg->SeqNo); it != bySeq_.end() && it->second == msg)
        bySeq_.erase(it);
    if (msg->MsgType == MsgAck && !msg->Data.empty()) {
        auto it = heldAcks_.find({msg->Client, ReadNumber(msg->Data.front()).value_or(0)});
        if (it != heldAcks_.end() && it->second == msg)
            heldAcks_.erase(it);
    }
    outgoing_.Delete(index);
}

namespace {

// Two sends of one message: the later one counts more resends and carries a later stamp, by
// no more than the resends between them can take. A resend comes once the message's time-out
// has passed without an acknowledgement; a busy sender may be late, so each is allowed twice
// the time-out and two seconds more. The same resend count is the same send, stamp for stamp.
bool SendsOfOneMessage(int32_t retriesA, int64_t sentA, int32_t retriesB, int64_t sentB, int32_t timeout) {
    if (retriesA == retriesB)
        return sentA == sentB;
    if (retriesA > retriesB) {
        std::swap(retriesA, retriesB);
        std::swap(sentA, sentB);
    }
    const int64_t gap = sentB - sentA;
    // A negative time-out counts as zero. With a time-out of 5000, each resend may add up to 12000
    // ms: retries 0 at 1000 and retries 2 at 20000 give a gap of 19000, within 24000, so they are
    // one message.
    const int64_t mostPerResend = 2 * int64_t(std::max(timeout, 0)) + 2000;
    return gap >= 0 && gap <= int64_t(retriesB - retriesA) * mostPerResend;
}

} // namespace

// Each remembered send is compared with the copy, using the time-out of the key's latest delivery.
bool TIPCMgr::IsCopyOfDelivered(const DeliveredKey& key, const Transmission& copy) const {
    auto it = delivered_.find(key);
    if (it == delivered_.end())
        return false;
    for (const Transmission& seen : it->second.Seen)
        if (SendsOfOneMessage(seen.Retries, seen.SentMs, copy.Retries, copy.SentMs, it->second.Timeout))
            return true;
    return false;
}

void TIPCMgr::RememberDelivered(const DeliveredKey& key, const Transmission& copy, int32_t timeout) {
    DeliveredMsg& entry = delivered_[key];
    // A key seen before is a new message of a sender that logged on again: its sends join the
    // old ones, and it counts as delivered now.
    constexpr size_t MostSends = 8;
    // At most eight sends are kept per key, the oldest going first.
    if (entry.Seen.size() >= MostSends)
        entry.Seen.erase(entry.Seen.begin());
    entry.Seen.push_back(copy);
    entry.Timeout = timeout;
    entry.Order = ++nextOrder_;
    deliveredOrder_.emplace_back(entry.Order, key);
    // The order queue keeps stale entries for keys remembered again; only an entry whose order
    // still matches erases its key, so a refreshed key survives, and the 2 * DeliveredMemory bound
    // keeps stale entries from piling up.
    while (delivered_.size() > DeliveredMemory || deliveredOrder_.size() > 2 * DeliveredMemory) {
        const auto& [order, oldest] = deliveredOrder_.front();
        if (auto it = delivered_.find(oldest); it != delivered_.end() && it->second.Order == order)
            delivered_.erase(it);
        deliveredOrder_.pop_front();
    }
}

bool TIPCMgr::IsMessageDuplicate(const TIPCMsg& received, const Transmission& copy) {
    const DeliveredKey key{received.Client, received.SeqNo, Fingerprint(received)};
    if (!IsCopyOfDelivered(key, copy))
        return false;
    TraceText("TIPCMgr::IsMessageDuplicate: a duplicate of " + std::to_string(received.SeqNo) + " from " +
              received.Client);
    // Acknowledged again, so that the sender stops resending; the new acknowledgement takes the
    // place of one still held.
    TIPCMsg* old = nullptr;
    // The old acknowledgement is found before AcknowledgeMsg overwrites the map entry;
    // DeleteOutgoing then leaves the new entry, since it no longer points at the old one.
    if (auto held = heldAcks_.find({received.Client, received.SeqNo}); held != heldAcks_.end())
        old = held->second;
    AcknowledgeMsg(received);
    if (old)
        if (auto index = outgoing_.IndexOf(old))
            DeleteOutgoing(*index);
    return true;
}

void TIPCMgr::AcknowledgeMsg(const TIPCMsg& received) {
    TraceText("TIPCMgr::AcknowledgeMsg");
    SendLockHold lock(host_, SendLock::Acknowledgements);
    if (!lock.Held()) {
        TraceText("MessageMutex2 was not had in time; the acknowledgement is not sent");
        return;
    }
    TraceText("MUTEX STARTS");
    // The acknowledgement is held for the sender's time-out plus AckTimeOut, capped at the int32
    // maximum, with no retries; Sweep deletes it when that passes. Without the lock none is sent
    // and the sender resends.
    const int64_t hold = int64_t(received.Timeout) + AckTimeOut;
    TIPCMsg* ack =
        NewOutgoing(MsgAck, received.Client,
                    static_cast<int32_t>(std::min<int64_t>(hold, std::numeric_limits<int32_t>::max())), 0, false);
    ack->Data = {std::to_string(received.SeqNo)};
    heldAcks_[{received.Client, received.SeqNo}] = ack;
    Send(*ack);
    TraceText("MUTEX ENDS");
}

void TIPCMgr::ProcessAcknowledgement(const TIPCMsg& ack) {
    TraceText("TIPCMgr::ProcessAcknowledgement");
    // A missing, unreadable or zero sequence number is ignored, as is one matching no outgoing
    // message.
    const int32_t seq = ack.Data.empty() ? 0 : ReadNumber(ack.Data.front()).value_or(0);
    if (seq == 0) {
        TraceText("Exception caught in ProcessAcknowledgement");
        return;
    }
    if (auto it = bySeq_.find(seq); it != bySeq_.end()) {
        // Marked Done, the message is deleted on the next sweep.
        it->second->Done = true;
        if (it->second->MsgType == MsgWatchdog)
            WatchDogPending = false;
    }
}

void TIPCMgr::Post(uint32_t number) {
    TIPCMsg& msg = *incoming_.at(number);
    if (msg.MsgType == MsgLoginAnswer)
        Alias = LineValue(msg.Data, "ALIAS").value_or("");
    host_.Post(number, msg.GetDataSize());
}

void TIPCMgr::NotifySendFailure(TIPCMsg& failed) {
    TraceText("TIPCMgr::NotifySendFailure");
    auto notice = std::make_unique<TIPCMsg>();
    // Failure notices are numbered from their own counter, which wraps to 1. They come from the
    // own alias and carry the whole failed message as their body.
    notice->SeqNo = nextIncomingSeq_;
    nextIncomingSeq_ = nextIncomingSeq_ == std::numeric_limits<int32_t>::max() ? 1 : nextIncomingSeq_ + 1;
    notice->Client = Alias;
    notice->MsgType = MsgSendFailed;
    notice->TimeStamp = host_.LocalStamp();
    notice->SentAtMs = host_.NowMs();
    notice->Data = SplitBody(failed.GetMsgString());
    notice->Ready = true;
    Post(AddIncoming(std::move(notice)));
}

void TIPCMgr::Sweep() {
    const int64_t now = host_.NowMs();
    size_t i = 0;
    // i advances only when the message at i stays, because a deletion moves the next message into
    // place.
    while (i < outgoing_.Count()) {
        TIPCMsg& msg = *outgoing_.GetMsgByIndex(i + 1);
        if (!msg.Ready) {
            ++i;
            continue;
        }
        if (msg.Done) {
            DeleteOutgoing(i);
            continue;
        }
        // A message is overdue only strictly after its time-out: sent at 1000 with time-out 3000,
        // it waits at 4000 and is handled at 4001. With MaxRetries 0, the first time-out reports
        // failure.
        if (now <= msg.SentAtMs + msg.Timeout) {
            ++i;
            continue;
        }
        TraceText("Time to delete or resend the msg");
        if (msg.MsgType == MsgAck) {
            DeleteOutgoing(i);
        } else if (msg.Retries < msg.MaxRetries) {
            ++msg.Retries;
            Send(msg);
            ++i;
        } else {
            NotifySendFailure(msg);
            DeleteOutgoing(i);
        }
    }
    // The host is told to idle only once nothing is left, acknowledgements included.
    if (outgoing_.Count() == 0) {
        TraceText("TMsgSweeper::Execute TMsgSweeper->Suspend()");
        host_.SweeperIdle();
    }
}

// Returns null for a number never given or already freed.
TIPCMsg* TIPCMgr::Incoming(uint32_t number) {
    auto it = incoming_.find(number);
    return it == incoming_.end() ? nullptr : it->second.get();
}

// Returns false for an unknown number; a freed number may be given again by AddIncoming.
bool TIPCMgr::FreeMsg(uint32_t number) { return incoming_.erase(number) > 0; }

} // namespace zv::kelvash
