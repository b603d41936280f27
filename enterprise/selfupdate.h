#pragma once
// The service's self-update: reading "update.inf", deciding whether its build is newer, checking
// the installer's SHA-256, and the order of steps with their status and log texts. The transfers,
// the files and the windows sit behind SelfUpdateHost; the Windows thread supplies them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv::ent {

// The build of this service: an update is taken only when its BUILDID is greater.
inline constexpr int32_t CurrentBuildId = 4322;
// Where "update.inf" is fetched when the setting names no other server.
inline constexpr const char* DefaultUpdateServer = "http://update.velisk.com";
inline constexpr const char* UpdateInfUrlPath = "/updates/zvupdate.inf";
inline constexpr const char* UpdateProgramName = "ZV4RU.EXE";
inline constexpr const char* InstallerFileName = "ZV4UP.EXE";
inline constexpr const char* UpdateProgramClass = "TZVRUForm";
inline constexpr const char* UpdateProgramCaption = "Zentrova Remote Update";
inline constexpr const char* AnonymousFtpPassword = "update@zentrova.invalid";

// update.inf is signed: its signature is fetched from the same URL followed by this suffix, and
// checked with the public key of the service's setting before anything of it is used.
inline constexpr const char* UpdateSignatureSuffix = ".sig";
// The signature file's size limit (its text is 88 characters).
inline constexpr size_t MaxUpdateSignatureBytes = 1024;

// Option bits of a self-update request.
inline constexpr uint32_t UpdateFromFile = 1;
inline constexpr uint32_t UpdateShowProgress = 4;
inline constexpr uint32_t UpdateRebootIfNeeded = 8;
inline constexpr uint32_t UpdateAskReboot = 16;
inline constexpr uint32_t UpdateNoReboot = 32;

struct UpdateInf {
    std::string Server;
    std::string FtpPath;
    std::string Description;
    std::string Version;
    int32_t FileSize = 0;
    int32_t Reboot = 0;
    std::optional<int32_t> BuildId; // absent when it was not read
    std::string Sha256;             // lower-case hex, empty when absent
};

// NAME=value lines; FILESIZE, REBOOT and BUILDID are read in this order as decimal numbers and a
// value that is not one ends their reading (FILESIZE and REBOOT then count as 0).
UpdateInf ParseUpdateInf(std::string_view text);

enum class UpdateDecision { NoBuildId, NotNewer, NoHash, Take };
UpdateDecision DecideUpdate(const UpdateInf& inf, int32_t currentBuild = CurrentBuildId);

// Lower-case hex SHA-256 of the bytes.
std::string Sha256Hex(std::string_view bytes);
// Incremental form for files.
class Sha256 {
public:
    Sha256();
    void Add(const void* data, size_t size);
    std::string HexDigest();

private:
    void Block(const uint8_t* p);
    std::array<uint32_t, 8> h_{};
    std::array<uint8_t, 64> buffer_{};
    size_t used_ = 0;
    uint64_t total_ = 0;
};

// Base64 (RFC 4648, with its padding; blanks and line breaks between the characters are
// skipped). nullopt when the text is not base64.
std::optional<std::string> DecodeBase64(std::string_view text);
// The update key setting: base64 of an ECDSA P-256 public key as an uncompressed point (65 bytes,
// the first 0x04). Answers the 64 bytes of X and Y, or nullopt.
std::optional<std::string> ParseUpdateKey(std::string_view setting);
// The signature file: base64 of the ECDSA signature's r and s, 32 bytes each (big-endian), of
// the SHA-256 of update.inf's bytes as served. Answers the 64 bytes, or nullopt.
std::optional<std::string> ParseUpdateSignature(std::string_view text);

// "\\server\share" or "//server/share" (and the "\\?\UNC\" form).
bool IsUncPath(std::string_view path);

// The URL of "update.inf" on the configured server (an empty setting means the default).
std::string UpdateInfUrl(const std::string& serverSetting);

struct HttpUrl {
    std::string Host;
    uint16_t Port = 80;
    std::string Path;
};
std::optional<HttpUrl> ParseHttpUrl(std::string_view url);

// What the update needs from the machine. Fetch and Download throw std::exception on failure,
// its what() being the message the status shows.
class SelfUpdateHost {
public:
    virtual ~SelfUpdateHost() = default;
    virtual void Status(int step, const std::string& stepText, const std::string& progressText) = 0;
    virtual void Progress(int percent) = 0;
    virtual void Log(int level, const std::string& text) = 0;
    virtual void SendStatusText(const std::string& text) = 0;
    // Fetches the URL and returns its text.
    virtual std::string FetchUpdateInf(const std::string& url) = 0;
    // Fetches update.inf's signature file; throws when the server has none, ReplyTooLong when it
    // is larger than MaxUpdateSignatureBytes.
    virtual std::string FetchUpdateSignature(const std::string& url) = 0;
    // Whether signature (r and s) is a valid ECDSA P-256 signature with SHA-256 of data under
    // the public key (X and Y), as the system's crypto library finds it.
    virtual bool VerifySignature(const std::string& publicKey, const std::string& data,
                                 const std::string& signature) = 0;
    // Keeps the checked update.inf as the program folder's "update.inf".
    virtual void StoreUpdateInf(const std::string& text) = 0;
    virtual void Download(const std::string& server, const std::string& remotePath, const std::string& localFile,
                          int32_t fileSize) = 0;
    virtual bool Cancelled() = 0;
    virtual bool FileExists(const std::string& path) = 0;
    virtual void DeleteFile(const std::string& path) = 0;
    // nullopt when the file cannot be read.
    virtual std::optional<std::string> FileSha256(const std::string& path) = 0;
    virtual bool AskReboot() = 0;
    // The local user agrees to install from this network path.
    virtual bool ConfirmNetworkInstall(const std::string& path) = 0;
};

struct SelfUpdateRequest {
    std::string Location;
    uint32_t Options = 0;
    std::string UpdateServer;    // the setting; empty for the default
    std::string TempFolder;      // ends with a separator
    bool FromPushedTask = false; // asked for by a task that the enterprise server pushed
    std::string PublicKey;       // the update key setting (ParseUpdateKey); empty when not set
};

// The installer to hand over, or nullopt when the update ends here (its texts already given).
std::optional<std::string> FindInstaller(const SelfUpdateRequest& request, SelfUpdateHost& host);

} // namespace zv::ent
