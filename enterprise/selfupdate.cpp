/*
 * Finds the installer of a self-update and checks it on the way, either as a file at a network
 * location or as a download from the internet. The internet path fetches update.inf and its
 * signature through the host and verifies the signature with the configured key. It then parses
 * the .inf into UpdateInf and lets DecideUpdate rule on it. Last, it downloads the installer and
 * compares its SHA-256 with the one the .inf gives. Every refusal is reported through Fail, and
 * the caller gets nullopt; all file, network and signature work goes through SelfUpdateHost.
 */
#include "enterprise/selfupdate.h"

#include "enterprise/selfupdatenet.h"

#include <charconv>
#include <cstring>
#include <exception>

namespace zv::ent {

namespace {

// Strips leading spaces and tabs, and trailing spaces, tabs and carriage returns, so a line of a
// CRLF file loses its CR; a CR at the start stays.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Converts ASCII letters only, independent of the locale.
std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The whole trimmed text must be one int32_t: " 42\r" gives 42, while "42kb", "+42", "" and values
// outside the int32_t range give nullopt.
std::optional<int32_t> Decimal(std::string_view s) {
    s = Trim(s);
    int32_t value = 0;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, value);
    if (s.empty() || ec != std::errc() || p != end)
        return std::nullopt;
    return value;
}

// Accepts lowercase digits only, so the caller lowers A to F first.
bool IsHex64(const std::string& s) {
    if (s.size() != 64)
        return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

} // namespace

// Reads "KEY=value" lines split on '\n'. The key is everything before the first '=', so a value
// may itself contain '='. Keys ignore case, lines without '=' and unknown keys are skipped, and a
// later duplicate key overwrites an earlier one.
UpdateInf ParseUpdateInf(std::string_view text) {
    UpdateInf inf;
    std::optional<std::string> fileSize, reboot, buildId;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // A last line without a newline is still read, after which the text is empty and the loop
        // ends.
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string key = Upper(Trim(line.substr(0, eq)));
        const std::string value(Trim(line.substr(eq + 1)));
        if (key == "SERVER")
            inf.Server = value;
        else if (key == "FTPPATH")
            inf.FtpPath = value;
        else if (key == "DESCRIPTION")
            inf.Description = value;
        else if (key == "VERSION")
            inf.Version = value;
        else if (key == "FILESIZE")
            fileSize = value;
        else if (key == "REBOOT")
            reboot = value;
        else if (key == "BUILDID")
            buildId = value;
        else if (key == "SHA256") {
            // The hash is lowered so that it compares with the lowercase text of HexDigest. A
            // malformed value clears any earlier one, which later makes DecideUpdate answer
            // NoHash.
            std::string hex = value;
            for (char& c : hex)
                if (c >= 'A' && c <= 'F')
                    c = static_cast<char>(c - 'A' + 'a');
            inf.Sha256 = IsHex64(hex) ? hex : std::string();
        }
    }
    // A number that cannot be read ends the reading: the later ones stay unread.
    const auto size = Decimal(fileSize.value_or(""));
    if (!size)
        return inf;
    const auto rb = Decimal(reboot.value_or(""));
    if (!rb)
        return inf;
    // FileSize and Reboot are set only when both could be read; BuildId may still come out as
    // nullopt here.
    inf.FileSize = *size;
    inf.Reboot = *rb;
    inf.BuildId = Decimal(buildId.value_or(""));
    return inf;
}

// Checked in this order: a missing build id, a build that is not newer, a missing hash. An equal
// build counts as not newer; BuildId 500 against current 499, with a hash, gives Take.
UpdateDecision DecideUpdate(const UpdateInf& inf, int32_t currentBuild) {
    if (!inf.BuildId)
        return UpdateDecision::NoBuildId;
    if (*inf.BuildId <= currentBuild)
        return UpdateDecision::NotNewer;
    if (inf.Sha256.empty())
        return UpdateDecision::NoHash;
    return UpdateDecision::Take;
}

// ---- SHA-256 (FIPS 180-4) ----

namespace {
// The round constants of the standard, where K[i] is added in round i of Block.
constexpr uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
// Every caller passes n from 2 to 25, so neither shift is by 32.
constexpr uint32_t Rotr(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}
} // namespace

// Starts from the initial hash values that the standard gives.
Sha256::Sha256() : h_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

// Compresses one 64-byte block. Its 16 big-endian words are expanded into a 64-word schedule, and
// 64 rounds run over a copy of the state, which is then added back into h_.
void Sha256::Block(const uint8_t* p) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = (uint32_t{p[4 * i]} << 24) | (uint32_t{p[4 * i + 1]} << 16) | (uint32_t{p[4 * i + 2]} << 8) |
               uint32_t{p[4 * i + 3]};
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
        const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    h_[0] += a;
    h_[1] += b;
    h_[2] += c;
    h_[3] += d;
    h_[4] += e;
    h_[5] += f;
    h_[6] += g;
    h_[7] += h;
}

// Collects bytes in a 64-byte buffer and compresses each block as soon as it fills. total_ counts
// every byte passed in, including the padding that HexDigest adds.
void Sha256::Add(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    total_ += size;
    while (size > 0) {
        const size_t n = std::min(size, buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, p, n);
        used_ += n;
        p += n;
        size -= n;
        if (used_ == buffer_.size()) {
            Block(buffer_.data());
            used_ = 0;
        }
    }
}

// Finishes the hash, so it is called once, after the last Add. The bit count is taken first
// because the padding passes through Add, which keeps counting.
std::string Sha256::HexDigest() {
    const uint64_t bits = total_ * 8;
    const uint8_t one = 0x80, zero = 0;
    Add(&one, 1);
    // After the 0x80 byte, zeros fill the block up to byte 56. For "abc", used_ is 4 after the
    // 0x80, 52 zeros follow and the length is 24 bits. When used_ is past 56 the zeros run through
    // a whole block boundary to byte 56 of the next block.
    while (used_ != 56)
        Add(&zero, 1);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    // The 8-byte big-endian length completes the final block, which Add compresses.
    Add(length, 8);
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Eight words of eight hex digits each give 64 lowercase characters, the form that IsHex64
    // accepts.
    for (uint32_t v : h_)
        for (int shift = 28; shift >= 0; shift -= 4)
            out += digits[(v >> shift) & 15];
    return out;
}

std::string Sha256Hex(std::string_view bytes) {
    Sha256 sha;
    sha.Add(bytes.data(), bytes.size());
    return sha.HexDigest();
}

// Decodes the standard alphabet and skips whitespace anywhere. "=" is taken only as the third or
// fourth character of a group, and after an "=" only further "=" or whitespace may follow.
std::optional<std::string> DecodeBase64(std::string_view text) {
    std::string out;
    uint32_t bits = 0;
    int count = 0;   // characters of the current group of four
    int padding = 0; // "=" seen: only more "=" may follow
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        int value = -1;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        else if (c == '=' && count >= 2) {
            ++padding;
            ++count;
            if (count == 4)
                count = 0;
            continue;
        } else
            return std::nullopt;
        if (padding > 0)
            return std::nullopt;
        // Each character adds 6 bits, and a full group of 24 bits yields three bytes.
        bits = (bits << 6) | static_cast<uint32_t>(value);
        if (++count == 4) {
            out += static_cast<char>((bits >> 16) & 0xFF);
            out += static_cast<char>((bits >> 8) & 0xFF);
            out += static_cast<char>(bits & 0xFF);
            bits = 0;
            count = 0;
        }
    }
    // A group cut short without padding, such as "QQ", is rejected.
    if (count != 0 || padding > 2)
        return std::nullopt;
    if (padding > 0) {
        // The group ended by padding held 1 or 2 bytes; its bits were counted with the "="s.
        const int kept = 3 - padding;
        // For "QQ==" the 12 bits held are shifted left by 12 to give 0x410000, and its top byte
        // 0x41 ("A") is the one byte kept.
        const uint32_t group = bits << (6 * padding);
        out += static_cast<char>((group >> 16) & 0xFF);
        if (kept == 2)
            out += static_cast<char>((group >> 8) & 0xFF);
    }
    return out;
}

// Takes a point of 65 bytes whose first byte is 0x04 and returns the 64 bytes after it.
std::optional<std::string> ParseUpdateKey(std::string_view setting) {
    const std::optional<std::string> point = DecodeBase64(setting);
    if (!point || point->size() != 65 || static_cast<unsigned char>((*point)[0]) != 0x04)
        return std::nullopt;
    return point->substr(1);
}

// Only a decoded signature of exactly 64 bytes is accepted.
std::optional<std::string> ParseUpdateSignature(std::string_view text) {
    std::optional<std::string> signature = DecodeBase64(text);
    if (!signature || signature->size() != 64)
        return std::nullopt;
    return signature;
}

// A path whose first two characters are slashes of either kind, such as "\\server\share" or
// "//server".
bool IsUncPath(std::string_view path) {
    return path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
}

std::string UpdateInfUrl(const std::string& serverSetting) {
    std::string base = serverSetting.empty() ? std::string(DefaultUpdateServer) : serverSetting;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + UpdateInfUrlPath;
}

std::optional<HttpUrl> ParseHttpUrl(std::string_view url) {
    constexpr std::string_view scheme = "http://";
    if (url.size() < scheme.size() || Upper(url.substr(0, scheme.size())) != "HTTP://")
        return std::nullopt;
    url.remove_prefix(scheme.size());
    const size_t slash = url.find('/');
    std::string_view authority = url.substr(0, slash);
    HttpUrl out;
    out.Path = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
    const size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos) {
        const auto port = Decimal(authority.substr(colon + 1));
        if (!port || *port <= 0 || *port > 65535)
            return std::nullopt;
        out.Port = static_cast<uint16_t>(*port);
        authority = authority.substr(0, colon);
    }
    if (authority.empty())
        return std::nullopt;
    // Spaces, line breaks and NUL bytes are refused anywhere after the scheme, in the path as well
    // as in the host.
    for (char c : url)
        if (c == ' ' || c == '\r' || c == '\n' || c == '\0')
            return std::nullopt;
    out.Host = authority;
    return out;
}

// ---- The order of the update ----

namespace {

// Puts the progress text into the status, logs the log text at the given level, sends the status
// text, and always answers false.
bool Fail(SelfUpdateHost& host, const std::string& progress, int level, const std::string& log,
          const std::string& status) {
    host.Status(-2, "Remote Update Failed", progress);
    host.Log(level, log);
    host.SendStatusText(status);
    return false;
}

// Uses the same text for the log and the status message.
bool Fail(SelfUpdateHost& host, const std::string& progress, int level, const std::string& text) {
    return Fail(host, progress, level, text, text);
}

std::optional<std::string> NetworkUpdate(const SelfUpdateRequest& r, SelfUpdateHost& host) {
    host.Progress(0);
    host.Status(1, "Checking for update information...", "Connecting to network drive");
    // A pushed task with a UNC location is refused before anything on that path is touched.
    if (r.FromPushedTask && IsUncPath(r.Location)) {
        Fail(host, "Network path refused.", 90,
             "Zentrova Remote Update failed because a pushed task may not install from the network path " + r.Location +
                 ".");
        return std::nullopt;
    }
    // A missing file is logged and reported, but leaves the status display unchanged.
    if (!host.FileExists(r.Location)) {
        host.Log(90, "Zentrova Remote Update failed because the update file " + r.Location + " could not be found.");
        host.SendStatusText("Zentrova Remote Update failed because update file " + r.Location + " could not be found.");
        return std::nullopt;
    }
    if (!host.ConfirmNetworkInstall(r.Location)) {
        Fail(host, "Operation aborted.", 20,
             "Zentrova Remote Update failed because the installation from " + r.Location + " was not confirmed.");
        return std::nullopt;
    }
    // The network file itself serves as the installer.
    return r.Location;
}

std::optional<std::string> InternetUpdate(const SelfUpdateRequest& r, SelfUpdateHost& host) {
    const std::string installer = r.TempFolder + InstallerFileName;
    const std::string tempInf = r.TempFolder + "ZV4UP.inf";
    host.Status(-1, "", "Clearing temporary files...");
    // Deletes the installer and .inf left by an earlier run, so a stale file can never be taken as
    // this download.
    for (const std::string& f : {installer, tempInf})
        if (host.FileExists(f))
            host.DeleteFile(f);

    // Nothing is fetched without the key that checks what comes.
    if (r.PublicKey.empty()) {
        Fail(host, "No update key set.", 90,
             "Zentrova Remote Update refused the update because no key to check its signature is set "
             "(UpdatePublicKey).");
        return std::nullopt;
    }
    const std::optional<std::string> key = ParseUpdateKey(r.PublicKey);
    if (!key) {
        Fail(host, "Update key unreadable.", 90,
             "Zentrova Remote Update refused the update because its key setting (UpdatePublicKey) is not an "
             "ECDSA P-256 public key.");
        return std::nullopt;
    }

    host.Status(2, "Checking for update information...", "Contacting server ");
    const std::string url = UpdateInfUrl(r.UpdateServer);
    std::string text;
    try {
        // A failed fetch is reported with the exception's text.
        text = host.FetchUpdateInf(url);
    } catch (const std::exception& e) {
        Fail(host, e.what(), 90, std::string("Zentrova Remote Update failed because with code: ") + e.what());
        return std::nullopt;
    }
    std::string signatureText;
    try {
        signatureText = host.FetchUpdateSignature(url + UpdateSignatureSuffix);
    } catch (const ReplyTooLong&) {
        // There is a signature file, but no signature is that long.
        Fail(host, "Update signature too large.", 90,
             "Zentrova Remote Update refused the update because the signature file of update.inf is larger than " +
                 std::to_string(MaxUpdateSignatureBytes) + " bytes.");
        return std::nullopt;
    } catch (const std::exception&) {
        Fail(host, "Update not signed.", 90,
             "Zentrova Remote Update refused the update because the server gave no signature of update.inf.");
        return std::nullopt;
    }
    const std::optional<std::string> signature = ParseUpdateSignature(signatureText);
    // The signature is checked over the raw text before anything in it is read, so no unsigned
    // .inf drives a download.
    if (!signature || !host.VerifySignature(*key, text, *signature)) {
        Fail(host, "Signature check failed.", 90,
             "Zentrova Remote Update refused the update because the signature of update.inf does not match the "
             "update key.");
        return std::nullopt;
    }
    // The text is stored only after its signature has matched.
    host.StoreUpdateInf(text);
    // Reports an unreadable .inf and gives nullopt; it serves both a missing build id and a
    // missing server or path.
    const auto unreadable = [&] {
        Fail(host, "Could not read .inf file.", 90,
             "Zentrova Remote Update failed because the .inf file could not be read.");
        return std::nullopt;
    };
    const UpdateInf inf = ParseUpdateInf(text);
    switch (DecideUpdate(inf)) {
    case UpdateDecision::NoBuildId:
        return unreadable();
    case UpdateDecision::NotNewer:
        host.Status(-2, "Remote Update Complete", "No new updates on server.");
        host.Log(20, "Zentrova Remote Update finished.  No new versions on the server.");
        host.SendStatusText("Zentrova Remote Update finished.  No new versions on the server.");
        return std::nullopt;
    case UpdateDecision::NoHash:
        Fail(host, "Could not read .inf file.", 90,
             "Zentrova Remote Update failed because the .inf file gives no SHA256 of the installer.");
        return std::nullopt;
    case UpdateDecision::Take:
        break;
    }
    // Download needs both the server and the path.
    if (inf.Server.empty() || inf.FtpPath.empty())
        return unreadable();

    host.Status(3, "Update found", "Checking installation...");
    host.Progress(0);
    // With both reboot options set, a user who agrees to the reboot is still refused by the next
    // check.
    if (inf.Reboot == 1 && (r.Options & UpdateAskReboot) && !host.AskReboot()) {
        Fail(host, "Reboot required.", 90,
             "Zentrova Remote Update failed because a reboot was required, and the user chose to cancel the "
             "update as a result.");
        return std::nullopt;
    }
    if (inf.Reboot == 1 && (r.Options & UpdateNoReboot)) {
        Fail(host, "Reboot required.", 90, "Zentrova Remote Update failed because a reboot was required.",
             "Zentrova Remote Update failed because a reboot was required");
        return std::nullopt;
    }
    host.Status(4, "Downloading version " + inf.Version + " update...",
                "Downloaded 0 of " + std::to_string(inf.FileSize) + " bytes");
    try {
        host.Download(inf.Server, inf.FtpPath, installer, inf.FileSize);
        host.Progress(100);
    } catch (const std::exception& e) {
        // An error after a cancel is not reported as a transfer error; the cancel branch below
        // reports it.
        if (!host.Cancelled()) {
            Fail(host, "Transfer interrupted.", 90,
                 std::string("Remote Update failed because an error occured during the transfer: ") + e.what());
            return std::nullopt;
        }
    }
    // Cancelling is checked even after a download that succeeded.
    if (host.Cancelled()) {
        if (host.FileExists(installer))
            host.DeleteFile(installer); // what had arrived when the download was stopped
        Fail(host, "Operation aborted.", 20, "Zentrova Remote Update failed because the download was aborted.");
        return std::nullopt;
    }
    if (!host.FileExists(installer)) {
        Fail(host, "Could not download the update file.", 90,
             "Zentrova Remote Update failed because it could not download the update file.");
        return std::nullopt;
    }
    // A hash that cannot be read or does not match deletes the file, so it is never installed.
    const std::optional<std::string> hash = host.FileSha256(installer);
    if (!hash || *hash != inf.Sha256) {
        host.DeleteFile(installer);
        Fail(host, "Installer hash mismatch.", 90,
             "Zentrova Remote Update failed because the downloaded update file does not match the SHA256 of the "
             ".inf file.");
        return std::nullopt;
    }
    host.Status(5, "Installing update...", "Installing...");
    return installer;
}

} // namespace

// UpdateFromFile selects the network path. Any std::exception that escapes either path is reported
// as an unreadable .inf.
std::optional<std::string> FindInstaller(const SelfUpdateRequest& request, SelfUpdateHost& host) {
    try {
        return (request.Options & UpdateFromFile) ? NetworkUpdate(request, host) : InternetUpdate(request, host);
    } catch (const std::exception&) {
        Fail(host, "Could not read .inf file.", 90,
             "Zentrova Remote Update failed because the .inf file could not be read.");
        return std::nullopt;
    }
}

} // namespace zv::ent
