#include "enterprise/selfupdate.h"
#include "enterprise/selfupdatenet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#ifndef _WIN32
#include <csignal>
#endif

namespace zv::ent {
namespace {

// The digest of FakeHost's default Served bytes, so a download matches only while Served keeps
// "installer bytes"; the "tampered download" case serves other bytes under this same hash.
const std::string GoodHash = Sha256Hex("installer bytes");
// A key setting and a signature file of the right form (the fake host decides their match).
const std::string TestKey = "BAABAgMEBQYHCAkKCwwNDg8QERITFBUWFxgZGhscHR4fICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj8=";
// FakeHost::VerifySignature accepts only this signature once decoded, so the signature cases fail
// either by changing this text or by clearing SignatureValid.
const std::string TestSignature =
    "ZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXp7fH1+f4CBgoOEhYaHiImKi4yNjo+QkZKTlJWWl5iZmpucnZ6foKGiow==";

// The cases fix DecodeBase64: blanks and line breaks between characters are skipped, padding must
// fill the last group of four, and anything after the padding or outside the alphabet gives
// nullopt; empty text decodes to an empty string rather than failing.
TEST(UpdateSignature, Base64KeysAndSignaturesOfTheirSizeOnly) {
    struct Case {
        std::string text;
        // nullopt where the text must be refused.
        std::optional<std::string> decoded;
    };
    const Case cases[] = {
        {"", std::string()},
        {"QQ==", std::string("A")},
        {"QUI=", std::string("AB")},
        {"QUJD", std::string("ABC")},
        {" QU\r\nJD\n", std::string("ABC")}, // line breaks and blanks between characters
        {"QQ", std::nullopt},                   // padding missing
        {"QQ=", std::nullopt},
        {"Q===", std::nullopt},
        {"QQ==QUJD", std::nullopt}, // data after the padding
        {"QU*D", std::nullopt},
        {"QUJD=", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeBase64(c.text), c.decoded) << "'" << c.text << "'";

    const std::optional<std::string> key = ParseUpdateKey(TestKey);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 64u);
    EXPECT_EQ((*key)[0], '\0');
    EXPECT_EQ((*key)[63], '\x3f');
    // Cutting four characters removes three decoded bytes, so the length no longer fits a key.
    EXPECT_FALSE(ParseUpdateKey(TestKey.substr(4)));       // shorter than a point
    // Replacing the first two characters changes the first decoded byte; the length still fits, so
    // the key is refused on that byte alone.
    EXPECT_FALSE(ParseUpdateKey("Aw" + TestKey.substr(2))); // not an uncompressed point
    // Text in PEM form is refused: only the bare base64 form is read.
    EXPECT_FALSE(ParseUpdateKey("-----BEGIN PUBLIC KEY-----"));
    // value_or("") turns a failed parse into size 0, so a failure shows as a wrong size instead of
    // dereferencing an empty optional.
    EXPECT_EQ(ParseUpdateSignature(TestSignature).value_or("").size(), 64u);
    EXPECT_FALSE(ParseUpdateSignature(TestKey)); // 65 bytes
    EXPECT_FALSE(ParseUpdateSignature("not base64!"));
}

// As the cases show, a FILESIZE or REBOOT that is no number leaves both at 0 and BuildId unset,
// while a bad BUILDID alone leaves only BuildId unset; the order of the keys in the text does not
// matter.
TEST(UpdateInf, ReadsKeysAndStopsAtTheFirstNumberThatIsNoNumber) {
    struct Case {
        const char* text;
        int32_t fileSize;
        int32_t reboot;
        std::optional<int32_t> buildId;
    };
    const Case cases[] = {
        {"FILESIZE=100\r\nREBOOT=1\r\nBUILDID=4323\r\n", 100, 1, 4323},
        {"BUILDID=4400\nFILESIZE=7\nREBOOT=0\n", 7, 0, 4400},
        {"FILESIZE=big\nREBOOT=1\nBUILDID=4400\n", 0, 0, std::nullopt},
        {"FILESIZE=5\nREBOOT=x\nBUILDID=4400\n", 0, 0, std::nullopt},
        {"FILESIZE=5\nREBOOT=0\nBUILDID=44a\n", 5, 0, std::nullopt},
        {"FILESIZE=5\nREBOOT=0\n", 5, 0, std::nullopt},
        {"", 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const UpdateInf inf = ParseUpdateInf(c.text);
        EXPECT_EQ(inf.FileSize, c.fileSize) << c.text;
        EXPECT_EQ(inf.Reboot, c.reboot) << c.text;
        EXPECT_EQ(inf.BuildId, c.buildId) << c.text;
    }
    // The text keys are kept as written: DESCRIPTION keeps everything after its first '=', and a
    // line with no '=' disturbs none of the others.
    const UpdateInf inf = ParseUpdateInf("SERVER=ftp.example\nFTPPATH=/pub/ZV4UP.EXE\nVERSION=4.1 beta\n"
                                         "DESCRIPTION=a=b\nSHA256=" +
                                         std::string(64, 'A') + "\nnoise line\n");
    EXPECT_EQ(inf.Server, "ftp.example");
    EXPECT_EQ(inf.FtpPath, "/pub/ZV4UP.EXE");
    EXPECT_EQ(inf.Version, "4.1 beta");
    EXPECT_EQ(inf.Description, "a=b");
    // The 64 upper-case 'A's come back as 'a', so the hash is stored in lower case.
    EXPECT_EQ(inf.Sha256, std::string(64, 'a'));
    EXPECT_EQ(ParseUpdateInf("SHA256=abc\n").Sha256, "") << "a hash of the wrong length counts as none";
}

// DecideUpdate checks in this order: no BuildId gives NoBuildId, builds up to 4322 (even negative
// ones) give NotNewer, and only then does a missing hash give NoHash; 4323 with a hash is taken.
TEST(UpdateInf, TakesOnlyANewerBuildWithAHash) {
    const std::string hash(64, '0');
    struct Case {
        std::optional<int32_t> build;
        std::string sha;
        UpdateDecision expected;
    };
    const Case cases[] = {
        {std::nullopt, hash, UpdateDecision::NoBuildId},
        {4322, hash, UpdateDecision::NotNewer},
        {-5, hash, UpdateDecision::NotNewer},
        {4323, hash, UpdateDecision::Take},
        {4323, "", UpdateDecision::NoHash},
        {4322, "", UpdateDecision::NotNewer},
    };
    for (const Case& c : cases) {
        UpdateInf inf;
        inf.BuildId = c.build;
        inf.Sha256 = c.sha;
        // value_or(-1) labels the case with no build in the failure output.
        EXPECT_EQ(DecideUpdate(inf), c.expected) << c.build.value_or(-1);
    }
}

// The digests of the empty string, "abc" and the 56-byte string are well-known SHA-256 results.
TEST(Sha256, MatchesKnownDigests) {
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    Sha256 pieces; // a million 'a' in uneven pieces crosses every block boundary
    const std::string chunk(997, 'a');
    // 997 does not divide the 64-byte block, so every piece starts at a shifted offset: 1,000,000
    // bytes make 1,003 full pieces of 997 and a last piece of 9.
    size_t left = 1000000;
    while (left > 0) {
        const size_t n = std::min(left, chunk.size());
        pieces.Add(chunk.data(), n);
        left -= n;
    }
    // HexDigest after many Add calls must equal the digest of the whole stream at once.
    EXPECT_EQ(pieces.HexDigest(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// An empty server falls back to DefaultUpdateServer, and a trailing slash on the given server is
// not doubled before "/updates/zvupdate.inf".
TEST(UpdateAddresses, UrlsAndNetworkPaths) {
    EXPECT_EQ(UpdateInfUrl(""), std::string(DefaultUpdateServer) + "/updates/zvupdate.inf");
    EXPECT_EQ(UpdateInfUrl("http://127.0.0.1:8080/"), "http://127.0.0.1:8080/updates/zvupdate.inf");
    const auto url = ParseHttpUrl("http://127.0.0.1:8080/updates/zvupdate.inf");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->Host, "127.0.0.1");
    EXPECT_EQ(url->Port, 8080);
    EXPECT_EQ(url->Path, "/updates/zvupdate.inf");
    // Refused: another scheme, an empty host, port 0 or above 65535, and a blank in the path.
    for (const char* bad : {"ftp://x/", "http://", "http://h:0/", "http://h:70000/", "http://h/a b"})
        EXPECT_FALSE(ParseHttpUrl(bad)) << bad;
    for (const char* unc : {"\\\\srv\\share\\ZV4UP.EXE", "//srv/share/x.exe", "\\\\?\\UNC\\srv\\s\\x.exe"})
        EXPECT_TRUE(IsUncPath(unc)) << unc;
    for (const char* local : {"C:\\setup\\ZV4UP.EXE", "\\setup\\x.exe", "x.exe"})
        EXPECT_FALSE(IsUncPath(local));
}

// Records what the update asked for; files are a map of path to content.
class FakeHost : public SelfUpdateHost {
public:
    // The text FetchUpdateInf returns unless FetchFails is set.
    std::string Inf;
    bool FetchFails = false;
    bool DownloadFails = false;
    bool Confirm = true;
    bool RebootAnswer = true;
    bool CancelInDownload = false; // the user stops the download halfway
    // What Cancelled() answers; Download sets it when CancelInDownload is on.
    bool Cancel = false;
    // Written to the local path on each download; GoodHash is the digest of the default.
    std::string Served = "installer bytes";
    // The fake file system behind FileExists, DeleteFile and FileSha256, so tests can see whether
    // a stale or partly written installer was removed.
    std::map<std::string, std::string> Files;
    std::optional<std::string> Signature = TestSignature; // none: the server has no signature file
    // When false, VerifySignature refuses even the expected signature.
    bool SignatureValid = true;
    std::optional<std::string> Stored; // the update.inf kept in the program folder
    // Statuses hold "step|status|progress", Logs hold "level text", SignatureUrls every signature
    // fetch and Verified the data handed to each check.
    std::vector<std::string> Statuses, Logs, Sent, SignatureUrls, Verified;
    // Counted per call, so a test can tell a step that never ran from one that ran and failed.
    int Downloads = 0, RebootQuestions = 0, Confirmations = 0;

    // Joined with '|' so tests compare whole entries, or only the "-2|" prefix of a failure.
    void Status(int step, const std::string& s, const std::string& p) override {
        Statuses.push_back(std::to_string(step) + "|" + s + "|" + p);
    }
    void Progress(int) override {}
    void Log(int level, const std::string& t) override { Logs.push_back(std::to_string(level) + " " + t); }
    void SendStatusText(const std::string& t) override { Sent.push_back(t); }
    // Thrown the way a failed HTTP fetch would be, so FindInstaller reports it with the server's
    // text.
    std::string FetchUpdateInf(const std::string&) override {
        if (FetchFails)
            throw inet::NetError("404 Not Found", 0);
        return Inf;
    }
    // The URL is recorded before any failure, so refused cases still show whether a fetch was
    // made.
    std::string FetchUpdateSignature(const std::string& url) override {
        SignatureUrls.push_back(url);
        if (!Signature)
            throw inet::NetError("404 Not Found", 0);
        // Stands in for a size-capped fetch: a signature file longer than MaxUpdateSignatureBytes
        // ends in ReplyTooLong, which the megabyte case relies on.
        if (Signature->size() > MaxUpdateSignatureBytes)
            throw ReplyTooLong("The reply from updates.example is too long.");
        return *Signature;
    }
    // The key passed in must equal the parsed TestKey, so FindInstaller has to hand over the
    // decoded key, not the setting's text.
    bool VerifySignature(const std::string& key, const std::string& data, const std::string& signature) override {
        Verified.push_back(data);
        EXPECT_EQ(key, ParseUpdateKey(TestKey).value_or(""));
        return SignatureValid && signature == ParseUpdateSignature(TestSignature).value_or("");
    }
    void StoreUpdateInf(const std::string& text) override { Stored = text; }
    // Downloads is counted before any failure, so the "download fails" case expects one download.
    void Download(const std::string&, const std::string&, const std::string& local, int32_t) override {
        ++Downloads;
        if (DownloadFails)
            throw inet::NetError("550 No such file", 550);
        // The bytes land before any cancel, leaving a part behind that FindInstaller has to
        // delete.
        Files[local] = Served;
        if (CancelInDownload) {
            // Cancel is set before the throw, so Cancelled() is already true when FindInstaller
            // handles the error.
            Cancel = true;
            throw inet::NetError("Interrupted", 0); // a transfer that leaves its part behind
        }
    }
    bool Cancelled() override { return Cancel; }
    bool FileExists(const std::string& p) override { return Files.count(p) != 0; }
    void DeleteFile(const std::string& p) override { Files.erase(p); }
    // nullopt for a missing file, otherwise the digest of its stored content.
    std::optional<std::string> FileSha256(const std::string& p) override {
        if (!Files.count(p))
            return std::nullopt;
        return Sha256Hex(Files[p]);
    }
    bool AskReboot() override {
        ++RebootQuestions;
        return RebootAnswer;
    }
    bool ConfirmNetworkInstall(const std::string&) override {
        ++Confirmations;
        return Confirm;
    }
};

// An update from the server, with the key set.
SelfUpdateRequest ServerRequest() {
    // With TempFolder "T/", the downloaded installer is expected at "T/ZV4UP.EXE" in these tests.
    SelfUpdateRequest request;
    request.TempFolder = "T/";
    request.PublicKey = TestKey;
    return request;
}

// Builds update.inf with a fixed server, path and version; FILESIZE 15 is the length of "installer
// bytes". The SHA256 line is left out when sha is empty, which leads to NoHash.
std::string Inf(const std::string& build, const std::string& sha, const std::string& reboot = "0") {
    std::string text = "SERVER=127.0.0.1\nFTPPATH=/ZV4UP.EXE\nVERSION=4.5\nFILESIZE=15\nREBOOT=" + reboot +
                       "\nBUILDID=" + build + "\n";
    if (!sha.empty())
        text += "SHA256=" + sha + "\n";
    return text;
}

// Each case puts a stale "T/ZV4UP.EXE" in the folder: a success must replace it with the download,
// and every failure must leave no file there, write exactly one log and end on a status of step
// -2.
TEST(SelfUpdateFromServer, OutcomesOfTheInfAndTheDownload) {
    struct Case {
        const char* name;
        std::string inf;
        bool fetchFails, downloadFails;
        std::string served;
        bool found;
        std::string lastSent;
        int downloads;
    };
    const std::string bad(64, '0');
    // "wrong hash" and "tampered download" still count one download, because the hash is compared
    // after the transfer; "build id unread" has a BUILDID of 9999, but its bad FILESIZE leaves
    // BuildId unset.
    const Case cases[] = {
        {"newer with good hash", Inf("4323", GoodHash), false, false, "installer bytes", true, "", 1},
        {"same build", Inf("4322", GoodHash), false, false, "installer bytes", false,
         "Zentrova Remote Update finished.  No new versions on the server.", 0},
        {"no hash", Inf("4323", ""), false, false, "installer bytes", false,
         "Zentrova Remote Update failed because the .inf file gives no SHA256 of the installer.", 0},
        {"wrong hash", Inf("4323", bad), false, false, "installer bytes", false,
         "Zentrova Remote Update failed because the downloaded update file does not match the SHA256 of the "
         ".inf file.",
         1},
        {"tampered download", Inf("4323", GoodHash), false, false, "evil bytes", false,
         "Zentrova Remote Update failed because the downloaded update file does not match the SHA256 of the "
         ".inf file.",
         1},
        {"build id unread", "FILESIZE=x\nBUILDID=9999\nSHA256=" + GoodHash, false, false, "", false,
         "Zentrova Remote Update failed because the .inf file could not be read.", 0},
        {"fetch fails", "", true, false, "", false, "Zentrova Remote Update failed because with code: 404 Not Found",
         0},
        {"download fails", Inf("4323", GoodHash), false, true, "", false,
         "Remote Update failed because an error occured during the transfer: 550 No such file", 1},
    };
    for (const Case& c : cases) {
        FakeHost host;
        host.Inf = c.inf;
        host.FetchFails = c.fetchFails;
        host.DownloadFails = c.downloadFails;
        host.Served = c.served;
        host.Files["T/ZV4UP.EXE"] = "stale";
        const auto installer = FindInstaller(ServerRequest(), host);
        EXPECT_EQ(installer.has_value(), c.found) << c.name;
        EXPECT_EQ(host.Downloads, c.downloads) << c.name;
        if (c.found) {
            EXPECT_EQ(*installer, "T/ZV4UP.EXE");
            EXPECT_EQ(host.Statuses.back(), "5|Installing update...|Installing...");
            EXPECT_TRUE(host.Sent.empty());
        } else {
            ASSERT_FALSE(host.Sent.empty()) << c.name;
            EXPECT_EQ(host.Sent.back(), c.lastSent) << c.name;
            EXPECT_EQ(host.Logs.size(), 1u) << c.name;
            // rfind with position 0 is a prefix test: the last status must be of step -2.
            EXPECT_EQ(host.Statuses.back().rfind("-2|", 0), 0u) << c.name;
            EXPECT_FALSE(host.Files.count("T/ZV4UP.EXE")) << c.name << ": no installer is left to run";
        }
    }
}

// update.inf is used only when its signature matches the key of the setting: without a key
// nothing is fetched; without a signature, or with a wrong one, nothing is downloaded or kept.
TEST(SelfUpdateFromServer, UpdateInfIsTakenOnlyWithAValidSignatureUnderTheSetKey) {
    // key is the setting's text, signature what the server returns (nullopt for none), valid the
    // fake check's answer, and fetched whether a signature fetch is expected.
    struct Case {
        const char* name;
        std::string key;
        std::optional<std::string> signature;
        bool valid;
        std::string progress, log;
        bool fetched;
    };
    const std::string refused = "Zentrova Remote Update refused the update because ";
    // With no key, or a key text too short to read, nothing is fetched; every other case fetches
    // the signature once and is still refused before downloading or storing anything.
    const Case cases[] = {
        {"no key", "", TestSignature, true, "No update key set.",
         refused + "no key to check its signature is set (UpdatePublicKey).", false},
        {"key unreadable", "BAAB", TestSignature, true, "Update key unreadable.",
         refused + "its key setting (UpdatePublicKey) is not an ECDSA P-256 public key.", false},
        {"no signature", TestKey, std::nullopt, true, "Update not signed.",
         refused + "the server gave no signature of update.inf.", true},
        {"signature file of a megabyte", TestKey, std::string(1 << 20, 'A'), true, "Update signature too large.",
         refused + "the signature file of update.inf is larger than 1024 bytes.", true},
        {"signature unreadable", TestKey, std::string("not a signature"), true, "Signature check failed.",
         refused + "the signature of update.inf does not match the update key.", true},
        {"wrong signature", TestKey, TestSignature, false, "Signature check failed.",
         refused + "the signature of update.inf does not match the update key.", true},
    };
    for (const Case& c : cases) {
        FakeHost host;
        host.Inf = Inf("4323", GoodHash);
        host.Signature = c.signature;
        host.SignatureValid = c.valid;
        host.Files["T/ZV4UP.EXE"] = "stale";
        SelfUpdateRequest request = ServerRequest();
        request.PublicKey = c.key;
        EXPECT_FALSE(FindInstaller(request, host)) << c.name;
        EXPECT_EQ(host.Downloads, 0) << c.name;
        EXPECT_FALSE(host.Stored) << c.name;
        EXPECT_FALSE(host.Files.count("T/ZV4UP.EXE")) << c.name;
        EXPECT_EQ(host.Statuses.back(), "-2|Remote Update Failed|" + c.progress) << c.name;
        EXPECT_EQ(host.Logs, std::vector<std::string>{"90 " + c.log}) << c.name;
        EXPECT_EQ(host.Sent, std::vector<std::string>{c.log}) << c.name;
        // Counts signature fetches: zero when the key already failed, one otherwise.
        EXPECT_EQ(host.SignatureUrls.size(), c.fetched ? 1u : 0u) << c.name;
    }

    // Signed: the signature beside update.inf is checked over its bytes as served, then kept.
    FakeHost host;
    // The success case: signed with the expected signature, so the inf is read and the download
    // goes ahead.
    host.Inf = Inf("4323", GoodHash);
    SelfUpdateRequest request = ServerRequest();
    request.UpdateServer = "http://updates.example:8080/";
    EXPECT_EQ(FindInstaller(request, host), std::optional<std::string>("T/ZV4UP.EXE"));
    // The signature URL is the inf URL with ".sig" added, under the server given in the request.
    EXPECT_EQ(host.SignatureUrls, std::vector<std::string>{"http://updates.example:8080/updates/zvupdate.inf.sig"});
    // The check runs over the inf text exactly as served, and Stored holds that same text only
    // after the check passes.
    EXPECT_EQ(host.Verified, std::vector<std::string>{host.Inf});
    EXPECT_EQ(host.Stored, host.Inf);
}

// The fake download writes its part and then throws with Cancel set; FindInstaller must delete the
// part and log at level 20, not the 90 that refusals use.
TEST(SelfUpdateFromServer, CancelledDownloadIsAbortedAndItsPartRemoved) {
    FakeHost host;
    host.Inf = Inf("4323", GoodHash);
    host.CancelInDownload = true;
    EXPECT_FALSE(FindInstaller(ServerRequest(), host));
    EXPECT_FALSE(host.Files.count("T/ZV4UP.EXE"));
    EXPECT_EQ(host.Statuses.back(), "-2|Remote Update Failed|Operation aborted.");
    EXPECT_EQ(host.Logs,
              std::vector<std::string>{"20 Zentrova Remote Update failed because the download was aborted."});
}

// The inf says REBOOT=1: UpdateAskReboot asks once and goes on only on yes, UpdateRebootIfNeeded
// goes on without asking, and UpdateNoReboot refuses.
TEST(SelfUpdateFromServer, RebootOptions) {
    struct Case {
        uint32_t options;
        bool answer;
        bool found;
        int questions;
    };
    const Case cases[] = {{UpdateAskReboot, true, true, 1},
                          {UpdateAskReboot, false, false, 1},
                          {UpdateRebootIfNeeded, true, true, 0},
                          {UpdateNoReboot, true, false, 0}};
    for (const Case& c : cases) {
        FakeHost host;
        host.Inf = Inf("5000", GoodHash, "1");
        host.RebootAnswer = c.answer;
        SelfUpdateRequest request = ServerRequest();
        request.Options = c.options;
        EXPECT_EQ(FindInstaller(request, host).has_value(), c.found) << c.options;
        EXPECT_EQ(host.RebootQuestions, c.questions) << c.options;
    }
}

// A missing file is refused before any question, and a pushed request for a UNC path is refused
// without asking, while a pushed local path is still confirmed.
TEST(SelfUpdateFromNetwork, NeedsTheFileAndConfirmationAndRefusesPushedUncPaths) {
    const std::string unc = "\\\\srv\\share\\ZV4UP.EXE";
    struct Case {
        const char* name;
        std::string path;
        bool exists, pushed, confirm;
        bool found;
        int confirmations;
    };
    const Case cases[] = {
        {"confirmed", unc, true, false, true, true, 1},
        {"declined", unc, true, false, false, false, 1},
        {"missing", "C:\\gone.exe", false, false, true, false, 0},
        {"pushed unc", unc, true, true, true, false, 0},
        {"pushed local", "C:\\setup.exe", true, true, true, true, 1},
    };
    for (const Case& c : cases) {
        FakeHost host;
        if (c.exists)
            host.Files[c.path] = "x";
        host.Confirm = c.confirm;
        // The fields, in order: file path, options, update server, temp folder, and whether the
        // request was pushed.
        SelfUpdateRequest request{c.path, UpdateFromFile | UpdateRebootIfNeeded, "", "T/", c.pushed};
        const auto installer = FindInstaller(request, host);
        EXPECT_EQ(installer.has_value(), c.found) << c.name;
        EXPECT_EQ(host.Confirmations, c.confirmations) << c.name;
        // A file installer is used where it lies; no copy is made to the temp folder.
        if (installer)
            EXPECT_EQ(*installer, c.path);
        else
            EXPECT_EQ(host.Logs.size(), 1u) << c.name;
    }
    // The log line (level 90) and the text sent differ in wording, so both are checked.
    FakeHost host;
    FindInstaller({"C:\\gone.exe", UpdateFromFile, "", "T/", false}, host);
    EXPECT_EQ(host.Logs.at(0),
              "90 Zentrova Remote Update failed because the update file C:\\gone.exe could not be found.");
    EXPECT_EQ(host.Sent.at(0), "Zentrova Remote Update failed because update file C:\\gone.exe could not be found.");
}

#ifndef _WIN32
// The real transfers against Python's HTTP server and pyftpdlib on 127.0.0.1.
class UpdateServers : public ::testing::Test {
protected:
    // The folder is named after the process id, so runs at the same time do not share files.
    void SetUp() override {
        root_ = std::filesystem::path(ZV_TEST_WORK_DIR) / ("updsrv_" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "updates");
        const std::string command = std::string("/usr/bin/python3 ") + ZV_UPDATE_SERVERS_SCRIPT + " " + root_.string();
        pipe_ = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe_, nullptr);
        // The helper prints its HTTP port, FTP port and process id; fewer than three numbers means
        // it could not start its servers.
        ASSERT_EQ(std::fscanf(pipe_, "%d %d %d", &http_, &ftp_, &pid_), 3) << "pyftpdlib is needed";
    }
    // SIGTERM ends the servers before pclose, which waits for the process on the pipe.
    void TearDown() override {
        if (pid_ > 0)
            ::kill(pid_, SIGTERM);
        if (pipe_)
            ::pclose(pipe_);
        std::filesystem::remove_all(root_);
    }
    // Writes under the folder both servers serve: "updates/zvupdate.inf" is fetched over HTTP and
    // "ZV4UP.EXE" over FTP.
    void Put(const std::string& name, const std::string& content) {
        std::ofstream(root_ / name, std::ios::binary) << content;
    }
    std::filesystem::path root_;
    FILE* pipe_ = nullptr;
    int http_ = 0, ftp_ = 0, pid_ = 0;
};

// Transfers for real; windows and questions recorded.
class NetHost : public FakeHost {
public:
    inet::WaitPolicy Wait{10000, {}};
    std::string FetchUpdateInf(const std::string& url) override { return HttpGet(url, Wait); }
    std::string FetchUpdateSignature(const std::string& url) override { return HttpGet(url, Wait); }
    // The servers' signature arrives in its form; the check itself is the system's (Windows tests).
    bool VerifySignature(const std::string&, const std::string& data, const std::string& signature) override {
        // Accepts any signature of 64 bytes, so this run proves only that the .sig file is fetched
        // and decoded.
        Verified.push_back(data);
        return signature.size() == 64;
    }
    void Download(const std::string& server, const std::string& remote, const std::string& local, int32_t) override {
        ++Downloads;
        // Trail collects the lines that FtpDownload hands to its first callback; a successful case
        // expects at least one.
        FtpDownload(server, remote, local, Wait, {[this](const std::string& l) { Trail.push_back(l); }, {}});
    }
    bool FileExists(const std::string& p) override { return std::filesystem::exists(p); }
    void DeleteFile(const std::string& p) override { std::filesystem::remove(p); }
    std::optional<std::string> FileSha256(const std::string& p) override { return ent::FileSha256(p); }
    std::vector<std::string> Trail;
};

// A 200,000-byte installer: the right hash downloads and is kept, a wrong hash downloads and is
// deleted, and no hash or an older build never downloads.
TEST_F(UpdateServers, NewerBuildDownloadsAndChecksTheHashOthersRefuse) {
    const std::string installer(200000, 'Z');
    Put("ZV4UP.EXE", installer);
    const std::string ftpServer = "127.0.0.1:" + std::to_string(ftp_);
    const auto inf = [&](const std::string& build, const std::string& sha) {
        return "SERVER=" + ftpServer +
               "\nFTPPATH=/ZV4UP.EXE\nVERSION=4.5\nFILESIZE=200000\nREBOOT=0\nBUILDID=" + build + "\n" +
               (sha.empty() ? "" : "SHA256=" + sha + "\n");
    };
    struct Case {
        std::string inf;
        bool found;
        int downloads;
    };
    const Case cases[] = {{inf("4323", Sha256Hex(installer)), true, 1},
                          {inf("4323", std::string(64, 'f')), false, 1},
                          {inf("4323", ""), false, 0},
                          {inf("4000", Sha256Hex(installer)), false, 0}};
    const std::filesystem::path temp = root_ / "temp";
    std::filesystem::create_directories(temp);
    // temp is shared by the cases, so each absence check also covers what earlier cases left
    // behind.
    for (const Case& c : cases) {
        Put("updates/zvupdate.inf", c.inf);
        NetHost host;
        // No file path and no options, so the update comes from the local HTTP server.
        SelfUpdateRequest request{"", 0, "http://127.0.0.1:" + std::to_string(http_), temp.string() + "/", false};
        request.PublicKey = TestKey;
        const auto found = FindInstaller(request, host);
        EXPECT_EQ(found.has_value(), c.found) << c.inf;
        EXPECT_EQ(host.Downloads, c.downloads) << c.inf;
        if (found) {
            EXPECT_EQ(*ent::FileSha256(*found), Sha256Hex(installer));
            EXPECT_FALSE(host.Trail.empty());
        } else {
            EXPECT_FALSE(std::filesystem::exists(temp / "ZV4UP.EXE")) << c.inf;
        }
    }
    // A path the server does not have ends in NetError rather than in a returned error page.
    EXPECT_THROW(HttpGet("http://127.0.0.1:" + std::to_string(http_) + "/nothing", {5000, {}}), inet::NetError);
}
#endif

} // namespace
} // namespace zv::ent
