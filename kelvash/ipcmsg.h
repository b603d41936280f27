#pragma once
// The message record of Kelvash and its wire form: a 100-character header, CR LF, the data
// lines (each ended by CR LF) and the end character 25.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::kelvash {

constexpr size_t HeaderSize = 100;
constexpr char EndChar = 25;
// Header and data length: what the caller is told with each notification.
constexpr uint32_t WireOverhead = 103;

// Header fields: offset and width.
struct HeaderField {
    size_t Offset;
    size_t Width;
};
constexpr HeaderField rCrc{0, 4};
constexpr HeaderField rSeqNo{4, 10};
constexpr HeaderField rClient{14, 32};
constexpr HeaderField rMsgType{46, 10};
constexpr HeaderField rSentTime{56, 10};
constexpr HeaderField rSentDate{66, 10};
constexpr HeaderField rTimeOut{76, 10};
constexpr HeaderField rRetries{86, 3};
constexpr HeaderField rAcknowledge{89, 1};
constexpr HeaderField rDataLength{90, 10};
static_assert(rDataLength.Offset + rDataLength.Width == HeaderSize);

// Message types.
enum : int32_t {
    MsgLogin = 1,
    MsgLogout = 2,
    MsgAck = 3,
    MsgSendFailed = 4,
    MsgNoAck = 5,
    MsgLoginAnswer = 7,
    MsgConnectionList = 8,
    MsgWatchdog = 9,
    MsgWatchdogSent = 10,
    MsgServerNotice = 11,
    MsgApplication = 10000,
};

// Milliseconds since midnight and day number (1 January of year 1 is day 1).
struct TTimeStamp {
    int32_t Time = 0;
    int32_t Date = 0;
};

// What publishes a received body to the caller (a named section on Windows); owned by the
// record and released with it.
class BodyPublication {
public:
    virtual ~BodyPublication() = default;
};

// The types that travel on the wire; the library's own notices (4, 10) and unknown types do not.
bool IsWireType(int32_t type);

// Header field writers.
std::string ZeroPad10(int32_t value);
std::string ZeroPad3(uint8_t value);
char BoolToChar(bool value);
std::string StrToClientStr(std::string_view text);
// CRC-16/ARC over exactly five characters (the leading digits of the sequence number). This is
// all the checksum of the wire format covers, and only its low byte is written: it tells a
// message of this format from other text, not a damaged message from a whole one. A change to
// any other header field, or to the data, passes it; the structure checks of StructureFault
// drop a header whose fields are out of range or whose data length disagrees with the data,
// and nothing on the wire protects the data itself (the transport's own checksums do).
uint16_t MessageCrc(std::string_view fiveChars);
// The checksum field: the high nibble digit of the low byte three times, then its low nibble digit.
std::string CrcToHex(uint16_t crc);
// A header field as an integer: empty unless the field is all decimal digits and fits 32 bits.
std::optional<int32_t> ReadNumber(std::string_view field);
// Body lines: split at CR LF, lone CR or lone LF; a final line break makes no empty line.
std::vector<std::string> SplitBody(std::string_view text);
// The lines, each followed by CR LF.
std::string JoinBody(const std::vector<std::string>& lines);
// The value of the first "name=" line (names compared exactly); empty when absent.
std::optional<std::string> LineValue(const std::vector<std::string>& lines, std::string_view name);

class TIPCMsg {
public:
    TIPCMsg();

    // The wire header with a terminator behind its 100 characters.
    std::array<char, HeaderSize + 1> Header{};
    std::unique_ptr<BodyPublication> SharedText;
    bool Ready = false;
    int32_t SeqNo = 0;
    int32_t MsgType = 0;
    std::string Client;
    std::vector<std::string> Data;
    TTimeStamp TimeStamp;
    bool Acknowledge = true;
    bool Done = false;
    uint8_t Retries = 0;
    uint8_t MaxRetries = 0;
    int32_t Timeout = 0;
    // Monotonic time of the latest send or of the receipt, for the delivery timing.
    int64_t SentAtMs = 0;

    void UpdateHeader();
    void CalculateCRC();
    std::string DataText() const;
    std::string GetMsgData() const;
    std::string GetMsgString();
    void Decode(std::string_view text);
    void UpdateMsgProperties();
    bool ValidCRC() const;
    std::string HeaderAsString() const;
    uint32_t GetDataSize() const;

private:
    void Put(HeaderField field, std::string_view text);
    std::string_view Field(HeaderField field) const;
};

// Why a received text is not a well-formed message; empty when it is one. Checked before the
// checksum: the header is exactly 100 characters followed by CR LF, every numeric field holds
// digits that fit 32 bits, the time of day and the day lie within a day and the calendar, the
// retries are 0 to 255, the flag is 0 or 1, the client name holds no control character, the
// type is one that travels on the wire and the data length matches what arrived. These checks,
// not the checksum, are what catch most damage to a header (see MessageCrc).
std::optional<std::string> StructureFault(std::string_view text);

// A collection of records that hands out sequence numbers from 1.
class TMsgList {
public:
    TIPCMsg* AddMsg();
    TIPCMsg* CreateMsg(int32_t type, std::string_view client, int32_t timeout, uint8_t maxRetries, bool acknowledge);
    int32_t GetNextSeqNo();
    // Position from 1.
    TIPCMsg* GetMsgByIndex(size_t position) const;
    size_t Count() const { return items_.size(); }
    // Removes and frees the record at position (from 0).
    void Delete(size_t index);
    void Delete(const TIPCMsg* msg);
    std::optional<size_t> IndexOf(const TIPCMsg* msg) const;

private:
    std::vector<std::unique_ptr<TIPCMsg>> items_;
    int32_t nextSeqNo_ = 1;
};

} // namespace zv::kelvash
