#pragma once
// Receiving a task another service pushed to this machine: reading the push notice's options,
// the texts reported back to the pusher (statuses and run progress), the question shown to the
// user, and the reading of the statuses that come back for this machine's own pushes. Pure
// functions; the service's main window does the waiting, importing and sending.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "enterprise/entmessages.h"

namespace zv {

// The options of one push notice.
struct PushTaskParams {
    bool RunImmediately = false;
    bool KeepCopy = false;
    bool AskPermission = false;
    bool Overwrite = false;
    std::string From;
    int32_t ReplyWindow = 9999;
    int32_t ResponseItem = -1;
    int32_t NotifyDeployParams = 0;
};

// Statuses reported to the pusher in "STATUS=".
enum PushStatus : int32_t {
    psAccepted = 0,
    psAtomUnreadable = 100,
    psFileMissing = 101,
    psImportFailed = 102,
    psTransferFailed = 110,
    psAsking = 120,
    psRefused = 121,
    psKept = 130,
    psExists = 140,
    psReplaced = 150,
};

// Run states in a progress report.
enum PushRunState : int32_t { prsOther = 0, prsDone = 1, prsRunning = 2, prsFailed = 4, prsStopped = 8 };

namespace push {

// Texts of the handling.
constexpr const char* TransferCompleteText = "Transfer complete.";
constexpr const char* AskText = "A task has been pushed to you.  Would you like to accept it?";
constexpr const char* AskCaption = "Accept pushed task?";
constexpr const char* NoReason = "no reason";

// The most files one pushed task may carry. Its files are staged, checked and written one by one
// while other pushes wait, so a package of thousands would hold every other push up for minutes:
// one that carries more is refused before anything is staged.
constexpr size_t MostPushedFiles = 256;

// Reads the options from the nine lines after "PUSHTASK"; later lines (the task text) are not
// read. None when fewer than nine lines follow or an integer option is not a number: the
// notice is then dropped without a report.
std::optional<PushTaskParams> DecodePushTaskParams(const EntLines& notice);

// The final report: "REPLYWINDOW=", "RESPONSEITEM=", "TASKNAME=", "STATUS=", "TAG=".
EntLines BuildPushStatusReport(const PushTaskParams& params, const std::string& taskName, const std::string& tag,
                               int32_t status);
// A progress report of the run: "DEPLOYPARAMS=", "ICON=0", "STATE=", "TEXT=".
EntLines BuildPushProgress(const std::string& text, int32_t targetId, int32_t state);

// The details shown with the question: who pushed, run, keep, the task's step lines and the
// full path of every file the task would write on this machine.
std::string PushDetailsText(const PushTaskParams& params, const std::vector<std::string>& stepLines,
                            const std::vector<std::string>& files = {});
// The question's message: for a package that cannot be tied to its notice (untied), the warning
// first, where it is read before anything else, then the question itself.
std::string AskMessage(bool untied);
constexpr const char* UntiedPackageText =
    "Warning: the notice of this push does not name its package (an earlier version of Zentrova sent it), so "
    "nothing shows that the files listed under Details are the ones the sender pushed. They are written only if "
    "you choose OK.";

// The key after the nine options in which a pusher names its package: the lower-case hex SHA-256
// of the bytes it sent to the transfer port.
constexpr const char* FingerprintKey = "PACKAGESHA256";
// The notice's package fingerprint (lower case), none when the pusher put none there (an older
// pusher).
std::optional<std::string> NoticeFingerprint(const EntLines& notice);
// The task text the notice carries after its options (and fingerprint), each line followed by
// CR LF.
std::string NoticeTaskText(const EntLines& notice);

// The name of the task the notice announces (the first line of its task text), "0" when it
// carries none: every status to the pusher names the task it is about.
std::string AnnouncedTaskName(const EntLines& notice);

// The reason of a failed import as the log line names it.
std::string ImportFailureReason(int code);

// The tag of a refusal: "<alias> has refused your pushed task '<name>' because <reason>."
std::string RefusalTag(const std::string& ownAlias, const std::string& taskName, const std::string& reason);
// The tag of a push that failed here: "<alias> could not take your pushed task '<name>': <why>."
// ("... your pushed task: <why>." while no task name is known, "0").
std::string FailureTag(const std::string& ownAlias, const std::string& taskName, const std::string& why);
// What a package's files came to when one of them could not be written: the file that failed
// and why, then those written before it and those not written.
std::string PartlyWrittenText(const std::vector<std::string>& written, const std::string& failed,
                              const std::string& why, const std::vector<std::string>& notWritten);

// Keeping a copy: the status by whether a task of that name exists and may be replaced.
int32_t KeepStatus(bool nameExists, bool overwrite);

// A report about one of this machine's own pushes that Settings is told about: the text, the
// target id (lParam of the messages) and the run state. None for the final status reports
// (no "DEPLOYPARAMS=") and for reports whose numbers are not numbers.
struct PushProgressReport {
    std::string Text;
    int32_t TargetId = 0;
    int32_t State = 0;
};
std::optional<PushProgressReport> ReadPushTaskStatus(const EntLines& notice);

// Waiting for a notice's package: the file from the notice's peer is taken as soon as it has
// arrived; while one from that peer is still arriving the notice waits; otherwise, or once the
// limit has passed, the push is refused with the missing-file status.
enum class FileWait { Take, Wait, GiveUp };
constexpr std::chrono::milliseconds DefaultFileWaitLimit{120'000};
FileWait NextFileWait(bool fileReady, bool arriving, std::chrono::milliseconds waited,
                      std::chrono::milliseconds limit = DefaultFileWaitLimit);

} // namespace push
} // namespace zv

namespace zv::push {
// The network address under which the connection list names a client alias (groups of three
// lines: name, address, client identifier). None when the alias is not connected.
std::optional<std::string> PeerAddressOf(const EntLines& connectionList, const std::string& alias);
// A loopback address (127.x.y.z): the server lists a pusher on its own machine so.
bool IsLoopbackAddress(const std::string& address);
// The addresses from which the pusher's package may arrive: the one the connection list gives.
// A loopback address means the pusher runs on the server's own machine (the server lists it so),
// from which it reaches this machine through the server's own addresses: only those then, and this
// machine's loopback (where any local program could send) only when the server runs here as well.
std::vector<std::string> PairingAddresses(const std::string& listed, const std::vector<std::string>& serverAddresses);
} // namespace zv::push

namespace zv {
class ZVTask;
}

// The trust decisions on a push, each on its own.
namespace zv::push {
// Whether a notice may be taken as coming from the pusher its FROM names: where the server's relay
// header names the sender, only from that sender. Empty when it may, otherwise why not.
std::string NoticeSenderRefusal(const std::string& from, const std::optional<std::string>& relaySender);

// A push report as judged by who sent it, where the server's relay header names that: one whose
// FROM names another client is refused (none, why set); one without FROM is the sender's own, and
// comes back with "FROM=" and the sender put in, so that the checks of the push it reports on take
// it only from that push's target. Without a relay sender the report stands as it came.
std::optional<EntLines> AttributeReport(const EntLines& report, const std::optional<std::string>& relaySender,
                                        std::string& why);

// A notice that names no package (an older pusher's) pairs by the task it carries: the packaged
// task must be that one. Empty when it is, otherwise why not.
std::string AnnouncedTaskRefusal(const EntLines& notice, const ZVTask& packaged, int version);

// Whether the user is asked before a push is accepted: when the pusher asks for it, or pushed
// tasks are not accepted without asking. A package that writes files but cannot be tied to its
// notice by its fingerprint is always asked about, and only a plain yes accepts it.
enum class Consent { NotAsked, Asked, AskedExplicitly };
Consent PushConsent(bool askPermission, bool autoAccept, bool tiedToNotice, bool writesFiles);
} // namespace zv::push
