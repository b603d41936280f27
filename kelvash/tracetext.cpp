/*
 * Builds the text of the message trace and keeps secrets out of it. RedactPasswords masks each
 * non-empty "PASSWD=" value up to its line end. IsSecretMessage picks messages whose data is
 * hidden whole. RedactWireText decodes a wire text and then either shows only its header or shows
 * it with passwords masked. DumpLines cuts the header into named fields by offset and width and
 * applies the same data rule.
 */
#include "kelvash/tracetext.h"

#include <algorithm>
#include <cctype>

namespace zv::kelvash {

namespace {

// EndChar also ends a value, so a password at the very end of a message stops there.
bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == EndChar; }

std::string Upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return out;
}

} // namespace

std::string RedactPasswords(std::string_view text) {
    static constexpr std::string_view key = "PASSWD=";
    // toupper maps one char to one char, so a position found in the upper-case copy indexes the
    // original text directly.
    const std::string upper = Upper(text);
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    // Each search resumes at the end of the previous value. For "a\r\nPasswd=xy\r\n": hit 3,
    // valueStart 10, valueEnd 12, and the output is "a\r\nPasswd=" plus the mark plus "\r\n".
    for (size_t hit = upper.find(key); hit != std::string::npos; hit = upper.find(key, pos)) {
        const size_t valueStart = hit + key.size();
        size_t valueEnd = valueStart;
        while (valueEnd < text.size() && !IsLineEnd(text[valueEnd]))
            ++valueEnd;
        out.append(text.substr(pos, valueStart - pos));
        // An empty value such as "PASSWD=\r\n" gets no mark.
        if (valueEnd > valueStart)
            out.append(RedactedMark);
        pos = valueEnd;
    }
    out.append(text.substr(pos));
    return out;
}

bool IsSecretMessage(int32_t type, const std::vector<std::string>& data) {
    if (type == MsgLogin)
        return true;
    if (data.empty())
        return false;
    // Only the first data line decides, and it must match exactly.
    return data.front() == "IDMESSAGE=17" || data.front() == "IDMESSAGE=18";
}

std::string RedactWireText(std::string_view text) {
    TIPCMsg msg;
    msg.Decode(text);
    if (!IsSecretMessage(msg.MsgType, msg.Data))
        return RedactPasswords(text);
    // A secret message keeps only its header; its data is replaced by the fixed text.
    return msg.HeaderAsString() + "\r\n" + std::string(RedactedData);
}

std::vector<std::string> DumpLines(const TIPCMsg& msg, bool sent) {
    const std::string_view h(msg.Header.data(), HeaderSize);
    // Each field is the header slice at that field's offset and width.
    auto field = [&](HeaderField f) { return std::string(h.substr(f.Offset, f.Width)); };
    std::string data = IsSecretMessage(msg.MsgType, msg.Data) ? std::string(RedactedData)
                                                               : RedactPasswords(msg.DataText());
    return {
        sent ? "****************** Msg Sent *********************"
             : "****************** Msg Received *********************",
        "----> MsgHeader " + std::string(h.substr(0, rClient.Offset)),
        "*******rSeqNo:" + field(rSeqNo),
        "*******rClient:" + field(rClient),
        "*******rMsgType:" + field(rMsgType),
        "*******rSentTime:" + field(rSentTime),
        "*******rSentDate:" + field(rSentDate),
        "*******rTimeOut:" + field(rTimeOut),
        "*******rRetries:" + field(rRetries),
        "*******rAcknowledge:" + field(rAcknowledge),
        "*******rDataLength:" + field(rDataLength),
        "*******Data:" + data,
        "*******Retries:" + std::to_string(msg.Retries),
        "*******MaxRetries:" + std::to_string(msg.MaxRetries),
    };
}

} // namespace zv::kelvash
