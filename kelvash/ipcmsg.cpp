/*
 * Builds and parses the wire form of a message record and keeps a list of outgoing records. A
 * TIPCMsg holds its fields twice, as typed members and as the fixed-width Header: UpdateHeader and
 * CalculateCRC write members into the header, while Decode and UpdateMsgProperties read a received
 * text back into members. StructureFault is meant to run on a received text before Decode and
 * ValidCRC, since the checksum alone catches little. TMsgList owns its records, hands out their
 * sequence numbers, and mixes positions from 1 (GetMsgByIndex) with indexes from 0 (Delete,
 * IndexOf).
 */
#include "kelvash/ipcmsg.h"

#include <algorithm>
#include <limits>

#include "taskmodel/crc16.h"

namespace zv::kelvash {

namespace {

// Pads short text with leading zeros; longer text keeps only its first width characters, so the
// result is always exactly width long.
std::string PadLeftZero(std::string digits, size_t width) {
    if (digits.size() < width)
        digits.insert(0, width - digits.size(), '0');
    digits.resize(width);
    return digits;
}

} // namespace

bool IsWireType(int32_t type) {
    switch (type) {
    case MsgLogin:
    case MsgLogout:
    case MsgAck:
    case MsgNoAck:
    case MsgLoginAnswer:
    case MsgConnectionList:
    case MsgWatchdog:
    case MsgServerNotice:
    case MsgApplication:
        return true;
    default:
        return false;
    }
}

namespace {

// Reads a field straight from the raw text, before any Decode, so StructureFault can check fields
// the record has not parsed.
std::string_view Slice(std::string_view text, HeaderField f) { return text.substr(f.Offset, f.Width); }

} // namespace

std::string ZeroPad10(int32_t value) { return PadLeftZero(std::to_string(value), 10); }

std::string ZeroPad3(uint8_t value) { return PadLeftZero(std::to_string(value), 3); }

char BoolToChar(bool value) { return value ? '1' : '0'; }

std::string StrToClientStr(std::string_view text) {
    std::string out(rClient.Width, ' ');
    std::copy_n(text.begin(), std::min(text.size(), out.size()), out.begin());
    return out;
}

// A shorter input is padded with NUL to five characters, so the character read past the four stays
// inside the buffer.
uint16_t MessageCrc(std::string_view fiveChars) {
    // The shared CRC-16 takes a length and always includes one more character: ask for four.
    std::string buffer(fiveChars.substr(0, 5));
    buffer.resize(5, '\0');
    return Crc16Update(0, buffer.data(), 4);
}

// Example: crc 0x12AB has the low byte 0xAB, giving "AAAB".
std::string CrcToHex(uint16_t crc) {
    static constexpr char digits[] = "0123456789ABCDEF";
    const unsigned low = crc & 0xFF;
    const char high = digits[low >> 4];
    return {high, high, high, digits[low & 15]};
}

std::optional<int32_t> ReadNumber(std::string_view field) {
    if (field.empty())
        return std::nullopt;
    // The value is accumulated in 64 bits and checked after each digit, so "2147483648" yields
    // empty rather than wrapping.
    int64_t value = 0;
    for (char c : field) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<int32_t>::max())
            return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

std::vector<std::string> SplitBody(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Example: "a\r\n\r\nb\n" gives {"a", "", "b"}: the CR LF pair counts as one break, and the
    // final LF adds no line.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

std::string JoinBody(const std::vector<std::string>& lines) {
    size_t size = 0;
    // Each line is followed by CR LF, so an empty list gives an empty text.
    for (const auto& line : lines)
        size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::optional<std::string> LineValue(const std::vector<std::string>& lines, std::string_view name) {
    for (const auto& line : lines) {
        const size_t eq = line.find('=');
        // Only the first '=' splits the line: name "a" on "a=b=c" gives "b=c".
        if (eq != std::string::npos && std::string_view(line).substr(0, eq) == name)
            return line.substr(eq + 1);
    }
    return std::nullopt;
}

TIPCMsg::TIPCMsg() {
    Header.fill(' ');
    Header[HeaderSize] = '\0';
}

void TIPCMsg::Put(HeaderField field, std::string_view text) {
    // Text longer than the field is cut, and shorter text leaves the rest of the field as it was;
    // every caller in this file passes text of exactly the field's width.
    std::copy_n(text.begin(), std::min(text.size(), field.Width), Header.begin() + field.Offset);
}

std::string_view TIPCMsg::Field(HeaderField field) const {
    return std::string_view(Header.data() + field.Offset, field.Width);
}

void TIPCMsg::UpdateHeader() {
    Put(rSeqNo, ZeroPad10(SeqNo));
    Put(rClient, StrToClientStr(Client));
    Put(rMsgType, ZeroPad10(MsgType));
    Put(rSentTime, ZeroPad10(TimeStamp.Time));
    Put(rSentDate, ZeroPad10(TimeStamp.Date));
    Put(rTimeOut, ZeroPad10(Timeout));
    Put(rRetries, ZeroPad3(Retries));
    Header[rAcknowledge.Offset] = BoolToChar(Acknowledge);
    // The length counts the body plus one. Example: Data {"ab"} joins to "ab\r\n", four
    // characters, so "0000000005" is written.
    const auto length = static_cast<int64_t>(DataText().size()) + 1;
    Put(rDataLength, ZeroPad10(static_cast<int32_t>(std::min<int64_t>(length, std::numeric_limits<int32_t>::max()))));
}

void TIPCMsg::CalculateCRC() {
    UpdateHeader();
    // The header is refreshed first, so the checksum follows the current SeqNo. Any SeqNo below
    // 100000 gives the five digits "00000" and therefore the same checksum.
    Put(rCrc, CrcToHex(MessageCrc(Field(rSeqNo).substr(0, 5))));
}

std::string TIPCMsg::DataText() const { return JoinBody(Data); }

// Sends the header as it stands, so CalculateCRC or UpdateHeader must run first for the members to
// reach the wire.
std::string TIPCMsg::GetMsgData() const {
    std::string text = HeaderAsString();
    text += "\r\n";
    text += DataText();
    text += EndChar;
    return text;
}

std::string TIPCMsg::GetMsgString() {
    UpdateHeader();
    return GetMsgData();
}

// A header shorter than 100 characters keeps spaces in the missing part, which UpdateMsgProperties
// then reads as 0.
void TIPCMsg::Decode(std::string_view text) {
    Header.fill(' ');
    Header[HeaderSize] = '\0';
    const size_t crlf = text.find("\r\n");
    std::string_view head = crlf == std::string_view::npos ? text : text.substr(0, crlf);
    head = head.substr(0, HeaderSize);
    std::copy(head.begin(), head.end(), Header.begin());
    Data = crlf == std::string_view::npos ? std::vector<std::string>{} : SplitBody(text.substr(crlf + 2));
    UpdateMsgProperties();
}

void TIPCMsg::UpdateMsgProperties() {
    // A field that is not all digits, or is blank, becomes 0 rather than failing the decode.
    SeqNo = ReadNumber(Field(rSeqNo)).value_or(0);
    MsgType = ReadNumber(Field(rMsgType)).value_or(0);
    Timeout = ReadNumber(Field(rTimeOut)).value_or(0);
    const int32_t retries = ReadNumber(Field(rRetries)).value_or(0);
    // Retries above 255 would not fit uint8_t and become 0.
    Retries = static_cast<uint8_t>(retries <= 255 ? retries : 0);
    TimeStamp.Time = ReadNumber(Field(rSentTime)).value_or(0);
    TimeStamp.Date = ReadNumber(Field(rSentDate)).value_or(0);
    std::string_view client = Field(rClient);
    const size_t first = client.find_first_not_of(' ');
    client = first == std::string_view::npos ? std::string_view{} : client.substr(first);
    // When the name is empty or all spaces, find_last_not_of gives npos, npos + 1 is 0, and the
    // client stays empty.
    client = client.substr(0, client.find_last_not_of(' ') + 1);
    Client = std::string(client);
    Acknowledge = Header[rAcknowledge.Offset] == '1';
}

bool TIPCMsg::ValidCRC() const {
    return Field(rCrc) == CrcToHex(MessageCrc(Field(rSeqNo).substr(0, 5)));
}

std::string TIPCMsg::HeaderAsString() const { return std::string(Header.data(), HeaderSize); }

// The 103 added is the header's 100 characters, its CR LF and the end character, which is the
// length GetMsgData produces.
uint32_t TIPCMsg::GetDataSize() const { return static_cast<uint32_t>(DataText().size()) + WireOverhead; }

std::optional<std::string> StructureFault(std::string_view text) {
    if (text.size() < HeaderSize + 2)
        return "shorter than a header";
    // This also rejects a header that holds a CR LF of its own before character 100.
    if (text.find("\r\n") != HeaderSize)
        return "the header is not 100 characters followed by CR LF";
    const std::pair<HeaderField, const char*> numbers[] = {
        {rSeqNo, "sequence number"}, {rMsgType, "type"},       {rSentTime, "sent time"},
        {rSentDate, "sent date"},    {rTimeOut, "time-out"},   {rRetries, "retries"},
        {rDataLength, "data length"},
    };
    for (const auto& [field, name] : numbers)
        if (!ReadNumber(Slice(text, field)))
            return std::string("the ") + name + " is not a number";
    // The dereferences are safe because the loop above has already rejected every field that is
    // not a number.
    if (*ReadNumber(Slice(text, rRetries)) > 255)
        return "the retries are out of range";
    if (*ReadNumber(Slice(text, rSentTime)) >= 86400000)
        return "the sent time is out of range";
    // Day 3652059 is 31 December 9999; 0 is a sender that gives no date.
    if (*ReadNumber(Slice(text, rSentDate)) > 3652059)
        return "the sent date is out of range";
    for (const char c : Slice(text, rClient))
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            return "the client name holds a control character";
    const char ack = text[rAcknowledge.Offset];
    if (ack != '0' && ack != '1')
        return "the acknowledge flag is not 0 or 1";
    if (!IsWireType(*ReadNumber(Slice(text, rMsgType))))
        return "the type is not one that travels on the wire";
    const size_t bodyLength = text.size() - HeaderSize - 2;
    // The text checked here is expected without the end character, so the length must be the
    // characters after the header's CR LF plus one, as UpdateHeader writes it.
    if (static_cast<size_t>(*ReadNumber(Slice(text, rDataLength))) != bodyLength + 1)
        return "the data length does not match the data";
    return std::nullopt;
}

TIPCMsg* TMsgList::AddMsg() {
    auto msg = std::make_unique<TIPCMsg>();
    // A record made by AddMsg alone stays not ready until CreateMsg has filled its fields.
    msg->Ready = false;
    msg->SeqNo = GetNextSeqNo();
    items_.push_back(std::move(msg));
    return items_.back().get();
}

TIPCMsg* TMsgList::CreateMsg(int32_t type, std::string_view client, int32_t timeout, uint8_t maxRetries,
                             bool acknowledge) {
    TIPCMsg* msg = AddMsg();
    msg->MsgType = type;
    msg->Client = std::string(client);
    msg->Acknowledge = acknowledge;
    msg->MaxRetries = maxRetries;
    msg->Timeout = timeout;
    msg->Ready = true;
    return msg;
}

int32_t TMsgList::GetNextSeqNo() {
    const int32_t seq = nextSeqNo_;
    // After the largest number the count starts again at 1 rather than going negative.
    nextSeqNo_ = nextSeqNo_ == std::numeric_limits<int32_t>::max() ? 1 : nextSeqNo_ + 1;
    return seq;
}

TIPCMsg* TMsgList::GetMsgByIndex(size_t position) const {
    // A position of 0, or one past the count, gives nullptr rather than throwing.
    if (position < 1 || position > items_.size())
        return nullptr;
    return items_[position - 1].get();
}

void TMsgList::Delete(size_t index) {
    // An index out of range is ignored. Erasing frees the record, so any pointer to it, such as
    // one held in an index outside the list, must be dropped first.
    if (index < items_.size())
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TMsgList::Delete(const TIPCMsg* msg) {
    if (auto index = IndexOf(msg))
        Delete(*index);
}

std::optional<size_t> TMsgList::IndexOf(const TIPCMsg* msg) const {
    // A linear search by address; a record that is not in the list gives empty.
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == msg)
            return i;
    return std::nullopt;
}

} // namespace zv::kelvash
