// The enterprise log-on, log-off and registration requests, the saved client settings they
// read and the Net-Update choices, against a recording host and a registry in memory.
#include <gtest/gtest.h>

#include <cstring>

#include "settings/enterpriselogon.h"
#include "settings/logonrequests.h"
#include "taskmodel/password.h"
#include "taskmodel/zvmessages.h"

using namespace zv;

namespace {

class RecordingHost : public LogonRequestHost {
public:
    struct ShownBox {
        std::string text, caption;
        BoxKind kind;
        bool ownerless;
    };
    bool connected = false;
    bool running = true;
    bool startWorks = true;
    bool blockExists = true;
    std::vector<BoxAnswer> answers; // in order; Ok/No once they run out
    std::vector<ShownBox> boxes;
    std::vector<unsigned> posts;
    std::vector<unsigned> starts;
    std::vector<uint8_t> block = std::vector<uint8_t>(SharedBlockSize, 0xEE);
    DialogOutcome dialogOutcome = DialogOutcome::Ok;
    LogonDialogAnswer dialogAnswer{"typed-user", "typed-pw", "typed.server"};
    std::optional<LogonDialogFill> dialogFill;
    std::vector<std::string> pending; // "show <text>" / "finish"
    int preferencesShown = 0;
    int wizardResult = 1;
    RegistrationChoice wizardChoice;
    std::optional<LogonPrefsStruct> wizardPrefill;
    bool wizardShown = false;

    bool Connected() override { return connected; }
    BoxAnswer Box(const std::string& text, const std::string& caption, BoxKind kind, bool ownerless) override {
        boxes.push_back({text, caption, kind, ownerless});
        if (answers.empty())
            return kind == BoxKind::Information || kind == BoxKind::Exclamation ? BoxAnswer::Ok : BoxAnswer::No;
        BoxAnswer a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    bool ServiceRunning() override { return running; }
    bool StartService(unsigned pauseMs) override {
        starts.push_back(pauseMs);
        running = startWorks;
        return running;
    }
    void PostToService(unsigned msg) override {
        if (running)
            posts.push_back(msg);
    }
    bool SharedBlockExists() override { return blockExists; }
    bool WriteSharedBlock(const uint8_t* data, std::size_t size) override {
        if (!blockExists)
            return false;
        std::memcpy(block.data(), data, size);
        return true;
    }
    DialogOutcome ShowLogonDialog(const LogonDialogFill& fill, LogonDialogAnswer& answer) override {
        dialogFill = fill;
        answer = dialogAnswer;
        return dialogOutcome;
    }
    void ShowLogonPending(const std::string& text) override { pending.push_back("show " + text); }
    void FinishLogonPending() override { pending.push_back("finish"); }
    void ShowEnterprisePreferences() override { ++preferencesShown; }
    int ShowRegistrationWizard(const LogonPrefsStruct* prefill, RegistrationChoice& choice) override {
        wizardShown = true;
        if (prefill)
            wizardPrefill = *prefill;
        choice = wizardChoice;
        return wizardResult;
    }
    bool HasBox(const std::string& caption) const {
        for (const auto& b : boxes)
            if (b.caption == caption)
                return true;
        return false;
    }
};

void StoreClient(MemoryProductValues& values, const std::string& remember = "1", const std::string& attempt = "1") {
    values.SetText("Client", "Username", "joe");
    values.SetText("Client", "Password", EncodePassword("stored-pw"));
    values.SetText("Client", "Server", "ent.example.com");
    values.SetText("Client", "Remember", remember);
    values.SetText("Client", "AttemptLogon", attempt);
    values.SetText("Client", "ClientName", "Front Desk");
}

class Requests : public testing::Test {
protected:
    RecordingHost host;
    MemoryProductValues values;
    EnterpriseRequests requests{host, values};
    ZVLogonRecord BlockLogonRecord() const { return UnpackLogonRecord(host.block.data()); }
};

} // namespace

// GetLogonPreferences reads the Client values one after another and stops at the first one
// missing. It returns true only once ClientName, the last value read, is also there. Values read
// before a gap stay in the output, which the two erasures below show.
TEST(ClientSettings, ReadInTurnAndTrueOnlyWithTheClientName) {
    MemoryProductValues values;
    LogonPrefsStruct out;
    EXPECT_FALSE(GetLogonPreferences(values, out)); // no Client key

    StoreClient(values, "0");
    // Ninety characters is longer than any field of the packed record, yet the preferences keep
    // the whole string, so they are not cut to a record field.
    const std::string longServer(90, 's'); // longer than any record field: read whole
    values.SetText("Client", "Server", longServer);
    ASSERT_TRUE(GetLogonPreferences(values, out));
    EXPECT_EQ(out.UserName, "joe");
    EXPECT_EQ(out.Password, "stored-pw");
    EXPECT_EQ(out.Server, longServer);
    // A Remember text of "0" reads as false; StoreClient's other texts are "1".
    EXPECT_FALSE(out.Remember);
    EXPECT_TRUE(out.AttemptLogon);
    EXPECT_EQ(out.ClientName, "Front Desk");
    // No ConnectionType value is stored, so DialUp stays false.
    EXPECT_FALSE(out.DialUp);

    values.Keys["Client"].erase("ClientName");
    LogonPrefsStruct partial;
    EXPECT_FALSE(GetLogonPreferences(values, partial));
    EXPECT_EQ(partial.UserName, "joe"); // what was read stays
    EXPECT_TRUE(partial.AttemptLogon);

    values.Keys["Client"].erase("Server"); // the reads stop there
    LogonPrefsStruct stopped;
    EXPECT_FALSE(GetLogonPreferences(values, stopped));
    EXPECT_EQ(stopped.UserName, "joe");
    // AttemptLogon stays false here although it read true above with only ClientName missing, so
    // it is read after Server and before ClientName.
    EXPECT_FALSE(stopped.AttemptLogon);
}

// Each case pairs an AttemptLogon text, or none, and a FirstNetworkRun number, or none, with the
// two flags expected. "yes" counts as set for AttemptLogon, while FirstNetworkRun is stored only
// as a number entry.
TEST(ClientSettings, FlagsReadAsTextsOrNumbers) {
    struct Case {
        std::optional<std::string> attempt;
        std::optional<int> firstRunNumber;
        bool attemptSet, firstRun;
    } cases[] = {
        {"1", 1, true, true},
        {"0", 0, false, false},
        {"yes", std::nullopt, true, false},
        {std::nullopt, std::nullopt, false, false},
        {"", 1, true, true},
    };
    for (const auto& c : cases) {
        MemoryProductValues values;
        // Creates an empty Client key, so an absent value is checked with the key present; the
        // "none" values below cover the key missing altogether.
        values.Keys["Client"];
        if (c.attempt)
            values.SetText("Client", "AttemptLogon", *c.attempt);
        if (c.firstRunNumber)
            values.Keys["Client"]["FirstNetworkRun"] = {true, *c.firstRunNumber, {}};
        // Streaming the text names the failing case in the test output.
        EXPECT_EQ(IsAttemptLogonSet(values), c.attemptSet) << c.attempt.value_or("(none)");
        EXPECT_EQ(IsFirstNetworkRun(values), c.firstRun);
    }
    MemoryProductValues none;
    EXPECT_FALSE(IsAttemptLogonSet(none));
    EXPECT_FALSE(IsFirstNetworkRun(none));
}

// Remember "0" fills the dialog with the saved user and server, leaves the password blank and puts
// focus on the password. Any other Remember text also fills in the stored password and focuses the
// user name. With no settings the fill is marked not filled and has no focus.
TEST_F(Requests, TheDialogStartsFromTheSavedSettingsAsRememberSays) {
    StoreClient(values, "0");
    requests.RequestLogon(true, true);
    ASSERT_TRUE(host.dialogFill);
    EXPECT_EQ(host.dialogFill->UserName, "joe");
    EXPECT_EQ(host.dialogFill->Server, "ent.example.com");
    EXPECT_EQ(host.dialogFill->Password, "");
    EXPECT_EQ(host.dialogFill->FocusEdit, LogonDialogFill::Focus::Password);

    // "anything" is not "0", so it counts as remembered.
    StoreClient(values, "anything");
    requests.RequestLogon(true, true);
    EXPECT_EQ(host.dialogFill->Password, "stored-pw");
    EXPECT_EQ(host.dialogFill->FocusEdit, LogonDialogFill::Focus::UserName);

    values.Keys.clear();
    requests.RequestLogon(true, true);
    EXPECT_FALSE(host.dialogFill->Filled);
    EXPECT_EQ(host.dialogFill->FocusEdit, LogonDialogFill::Focus::None);
}

// The record takes user, password and server from the dialog's answer and the rest from the saved
// settings. ConnectionType 1 becomes ConnectionDialUp with RASName as its name. Only then is the
// manual log-on posted, once, after the pending text "Initializing..." is shown.
TEST_F(Requests, OkWritesTheLogonRecordThenPostsTheManualLogon) {
    StoreClient(values);
    values.Keys["Client"]["ConnectionType"] = {true, 1, {}};
    values.SetText("Client", "RASName", "Office ISP");
    requests.RequestLogon(true, true);
    const ZVLogonRecord r = BlockLogonRecord();
    EXPECT_EQ(r.UserName, "typed-user");
    EXPECT_EQ(r.Password, "typed-pw");
    EXPECT_EQ(r.Server, "typed.server");
    EXPECT_EQ(r.Remember, 1);
    EXPECT_EQ(r.ClientName, "Front Desk");
    EXPECT_EQ(r.AttemptLogon, 1);
    EXPECT_EQ(r.ConnectionType, ConnectionDialUp);
    EXPECT_EQ(r.DialUpName, "Office ISP");
    EXPECT_EQ(host.block[LogonRecordSize], 0xEE); // only the record is written
    EXPECT_EQ(host.posts, std::vector<unsigned>{ZVM_ATTEMPTLOGONMANUAL});
    EXPECT_EQ(host.pending, std::vector<std::string>{"show Initializing..."});
    EXPECT_TRUE(host.boxes.empty());

    // Unreadable settings: the record has no machine name and a LAN connection.
    values.Keys.clear();
    requests.RequestLogon(true, true);
    EXPECT_EQ(BlockLogonRecord().ClientName, "");
    EXPECT_EQ(BlockLogonRecord().ConnectionType, ConnectionLan);
    // With nothing readable, AttemptLogon falls back to 0, alongside the empty name and the LAN
    // connection.
    EXPECT_EQ(BlockLogonRecord().AttemptLogon, 0);
}

// Cancel ends quietly: nothing is posted, no box is shown and block[0] keeps its 0xEE fill. Failed
// shows one Exclamation box, which is why exactly one box is counted after both calls.
TEST_F(Requests, CancelOrNoDialogSendsNothing) {
    StoreClient(values);
    host.dialogOutcome = DialogOutcome::Cancel;
    requests.RequestLogon(true, true);
    EXPECT_TRUE(host.posts.empty());
    EXPECT_EQ(host.block[0], 0xEE);

    host.dialogOutcome = DialogOutcome::Failed;
    requests.RequestLogon(true, true);
    EXPECT_TRUE(host.posts.empty());
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].caption, "Cannot display dialog");
    EXPECT_EQ(host.boxes[0].kind, BoxKind::Exclamation);
}

// A 30-character answer is cut to the 24 characters the field holds, and byte 24 of the block is
// zero right after them. The user gets a box with ShortenedTitle, and the log-on is still posted.
TEST_F(Requests, ALongUserNameIsCutToItsFieldAndTheUserIsTold) {
    StoreClient(values);
    host.dialogAnswer.UserName = std::string(30, 'u');
    requests.RequestLogon(true, true);
    EXPECT_EQ(BlockLogonRecord().UserName, std::string(24, 'u'));
    EXPECT_EQ(host.block[24], 0);
    ASSERT_TRUE(host.HasBox(logontext::ShortenedTitle));
    EXPECT_NE(host.boxes[0].text.find("User name: first 24 characters kept"), std::string::npos);
    EXPECT_EQ(host.posts, std::vector<unsigned>{ZVM_ATTEMPTLOGONMANUAL});
}

// With no shared block the request stops before the pending text and before any post; only the
// NoSharedBlockTitle box is shown.
TEST_F(Requests, WithoutTheSharedBlockTheUserIsToldAndNothingIsPosted) {
    StoreClient(values);
    host.blockExists = false;
    requests.RequestLogon(true, true);
    EXPECT_TRUE(host.posts.empty());
    EXPECT_TRUE(host.pending.empty());
    EXPECT_TRUE(host.HasBox(logontext::NoSharedBlockTitle));
}

// Without the dialog, AttemptLogon "0" sends nothing and "1" posts ZVM_ATTEMPTLOGON. The stored
// settings are not copied into the block. With unreadable settings and ask set, an ownerless
// Yes/No/Cancel "Unconfigured Client" box appears. Yes opens the preferences and adds no post, so
// the count stays at the earlier one.
TEST_F(Requests, WithoutDialogOnlyAConfiguredAttemptIsSent) {
    StoreClient(values, "1", "0");
    requests.RequestLogon(false, false);
    EXPECT_TRUE(host.posts.empty());

    StoreClient(values, "1", "1");
    requests.RequestLogon(false, false);
    EXPECT_EQ(host.posts, std::vector<unsigned>{ZVM_ATTEMPTLOGON});
    EXPECT_EQ(host.block[0], 0xEE); // no record for the stored settings

    values.Keys.clear();
    host.answers = {BoxAnswer::Yes};
    requests.RequestLogon(true, false);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].caption, "Unconfigured Client");
    EXPECT_EQ(host.boxes[0].kind, BoxKind::QuestionYesNoCancel);
    EXPECT_TRUE(host.boxes[0].ownerless);
    EXPECT_EQ(host.preferencesShown, 1);
    EXPECT_EQ(host.posts.size(), 1u);
}

// Each case starts with the service not running. Yes, or no question at all, starts it with a 3500
// ms pause. No ends with "Logon Aborted"; a failed start ends with "Error Starting Task Service".
// The pending text is shown before the question and finished on either end. Without the dialog a
// started service gets no post.
TEST_F(Requests, AnAbsentServiceIsStartedOrTheLogonEndsAsTheAnswersSay) {
    struct Case {
        bool ask, withDialog, startWorks;
        std::vector<BoxAnswer> answers;
        std::vector<unsigned> starts;
        std::vector<unsigned> posts;
        const char* lastBox;
        std::vector<std::string> pending;
    } cases[] = {
        {true,
         true,
         true,
         {BoxAnswer::Yes},
         {3500},
         {ZVM_ATTEMPTLOGONMANUAL},
         "Unconfigured Client",
         {"show Initializing..."}},
        {true, true, true, {BoxAnswer::No}, {}, {}, "Logon Aborted", {"show Initializing...", "finish"}},
        {true,
         true,
         false,
         {BoxAnswer::Yes},
         {3500},
         {},
         "Error Starting Task Service",
         {"show Initializing...", "finish"}},
        {false, true, true, {}, {3500}, {ZVM_ATTEMPTLOGONMANUAL}, nullptr, {"show Initializing..."}},
        // A service started without the dialog logs on by itself.
        {false, false, true, {}, {3500}, {}, nullptr, {}},
    };
    for (const auto& c : cases) {
        RecordingHost h;
        h.running = false;
        h.startWorks = c.startWorks;
        h.answers = c.answers;
        MemoryProductValues v;
        StoreClient(v);
        // A temporary EnterpriseRequests per case gives each case its own host and values,
        // untouched by the fixture's.
        EnterpriseRequests(h, v).RequestLogon(c.ask, c.withDialog);
        EXPECT_EQ(h.starts, c.starts);
        EXPECT_EQ(h.posts, c.posts);
        EXPECT_EQ(h.pending, c.pending);
        if (c.lastBox) {
            ASSERT_FALSE(h.boxes.empty());
            EXPECT_EQ(h.boxes.back().caption, c.lastBox);
        } else {
            EXPECT_TRUE(h.boxes.empty());
        }
    }
}

// When asking and not connected, an Information box "Not logged in" appears and nothing is posted.
// When connected, a "Logoff?" question defaulting to No posts only on Yes. Without asking, the
// log-off is posted whatever the connection state.
TEST_F(Requests, LogoffAsksOnlyWhileConnected) {
    struct Case {
        bool ask, connected;
        std::vector<BoxAnswer> answers;
        bool posted;
        const char* box;
    } cases[] = {
        {true, false, {}, false, "Not logged in"},
        {true, true, {BoxAnswer::No}, false, "Logoff?"},
        {true, true, {BoxAnswer::Yes}, true, "Logoff?"},
        {false, false, {}, true, nullptr},
    };
    for (const auto& c : cases) {
        RecordingHost h;
        h.connected = c.connected;
        h.answers = c.answers;
        MemoryProductValues v;
        EnterpriseRequests(h, v).RequestLogoff(c.ask);
        EXPECT_EQ(h.posts, c.posted ? std::vector<unsigned>{ZVM_ATTEMPTLOGOFF} : std::vector<unsigned>{});
        if (c.box) {
            ASSERT_EQ(h.boxes.size(), 1u);
            EXPECT_EQ(h.boxes[0].caption, c.box);
            EXPECT_EQ(h.boxes[0].kind, c.connected ? BoxKind::QuestionYesNoDefaultNo : BoxKind::Information);
        }
    }
}

// The click chooses by the exact caption text. "&Logout..." goes through the same connected
// question as RequestLogoff. "&Logon..." starts a stopped service with a 3000 ms pause, shorter
// than the 3500 of RequestLogon. If the start fails, the dialog is never reached.
TEST_F(Requests, TheMenuItemLogsOffByItsCaptionAndStartsTheServiceToLogOn) {
    host.connected = true;
    host.answers = {BoxAnswer::Yes};
    requests.itmLogonClick("&Logout...");
    EXPECT_EQ(host.posts, std::vector<unsigned>{ZVM_ATTEMPTLOGOFF});

    RecordingHost h;
    h.running = false;
    h.startWorks = false;
    MemoryProductValues v;
    EnterpriseRequests(h, v).itmLogonClick("&Logon...");
    EXPECT_EQ(h.starts, std::vector<unsigned>{3000});
    EXPECT_FALSE(h.dialogFill);
    ASSERT_EQ(h.boxes.size(), 1u);
    EXPECT_EQ(h.boxes[0].caption, "Cannot Start Task Service");

    // Reusing h keeps its earlier start; clearing boxes lets a new box be counted by itself.
    h.startWorks = true;
    h.boxes.clear();
    EnterpriseRequests(h, v).itmLogonClick("&Logon...");
    EXPECT_TRUE(h.dialogFill);
    EXPECT_EQ(h.posts, std::vector<unsigned>{ZVM_ATTEMPTLOGONMANUAL});
}

// Remember "0" makes the wizard's prefill hold the saved user without the password. The finished
// choice is written to the block as a registration record, with ConnectionType 0 for LAN and 1
// otherwise, and ZVM_SETNETWORKPREFS is posted. The record's values are stored as the client
// settings with Remember and AttemptLogon "1", and the first-network-run flag is cleared.
TEST_F(Requests, AFinishedRegistrationStoresTheClientAndHandsTheRecordOver) {
    StoreClient(values, "0");
    values.Keys["Client"]["FirstNetworkRun"] = {true, 1, {}};
    host.wizardChoice.Record = {"ann", "ann-pw", "Ann", "DESK7", "Desk seven", "root", "root-pw", "srv", 0, "Dial"};
    struct Case {
        bool lan;
        int32_t type;
    } cases[] = {{true, 0}, {false, 1}};
    for (const auto& c : cases) {
        host.wizardChoice.Lan = c.lan;
        // Posts are cleared for each case so each case checks only its own post.
        host.posts.clear();
        EXPECT_EQ(requests.ShowNetworkWizard(true, true), 1);
        if (c.lan) {
            // The wizard started from the saved settings, without the password Remember keeps back.
            ASSERT_TRUE(host.wizardPrefill);
            EXPECT_EQ(host.wizardPrefill->UserName, "joe");
            EXPECT_EQ(host.wizardPrefill->Password, "");
        }
        const ZVRegistrationRecord r = UnpackRegistrationRecord(host.block.data());
        EXPECT_EQ(r.ConnectionType, c.type);
        EXPECT_EQ(r.UserName, "ann");
        EXPECT_EQ(r.AdminPassword, "root-pw");
        EXPECT_EQ(r.DialUpName, "Dial");
        EXPECT_EQ(host.posts, std::vector<unsigned>{ZVM_SETNETWORKPREFS});
    }
    auto& client = values.Keys["Client"];
    EXPECT_EQ(client["ClientName"].Text, "DESK7");
    EXPECT_EQ(DecodePassword(client["Password"].Text), "ann-pw");
    EXPECT_EQ(client["Username"].Text, "ann");
    EXPECT_EQ(client["Remember"].Text, "1");
    EXPECT_EQ(client["AttemptLogon"].Text, "1");
    EXPECT_FALSE(IsFirstNetworkRun(values));
}

// A wizard result of 0 returns 0 and stores, writes and posts nothing. No prefill reached the
// wizard in that call.
TEST_F(Requests, ARegistrationNotFinishedOrWithoutTheServiceSendsNothing) {
    host.wizardResult = 0;
    EXPECT_EQ(requests.ShowNetworkWizard(true, false), 0);
    EXPECT_TRUE(values.Keys.empty());
    EXPECT_TRUE(host.posts.empty());
    EXPECT_FALSE(host.wizardPrefill);

    host.wizardResult = 1;
    host.running = false;
    values.FailWrites = true; // registry errors do not stop the hand-over
    // With the service down the call still returns 1, but the block keeps its 0xEE fill and
    // nothing is posted, so the record is handed over only to a running service.
    EXPECT_EQ(requests.ShowNetworkWizard(true, false), 1);
    EXPECT_TRUE(host.posts.empty());
    EXPECT_EQ(host.block[0], 0xEE);
    host.running = true;
    EXPECT_EQ(requests.ShowNetworkWizard(true, false), 1);
    EXPECT_EQ(host.posts, std::vector<unsigned>{ZVM_SETNETWORKPREFS});
    // With false as the first argument a finished wizard posts nothing, and the count stays at the
    // one post from the call above.
    EXPECT_EQ(requests.ShowNetworkWizard(false, false), 1);
    EXPECT_EQ(host.posts.size(), 1u);
}

// Each choice is paired with the Flags value, the transport and the location expected. FTP chosen
// with an empty server gives the "Missing FTP Server" problem, and the network path chosen with an
// empty path gives "Missing Network Path". UseOther is false in every case that succeeds.
TEST(RemoteUpdateOptions, FlagsAndLocationFollowTheChoices) {
    struct Case {
        RemoteUpdateChoice choice;
        int flags;
        bool ftp;
        std::string location;
        const char* problem;
    } cases[] = {
        {{true, "ftp.velisk.example", "\\\\srv\\zv\\setup.exe", true, 2}, 37, false, "\\\\srv\\zv\\setup.exe", nullptr},
        {{false, "ftp.velisk.example", "", false, 0}, 8, true, "ftp.velisk.example", nullptr},
        {{false, "ftp.velisk.example", "", true, 1}, 20, true, "ftp.velisk.example", nullptr},
        {{false, "", "x", true, 0}, 0, false, "", "Missing FTP Server"},
        {{true, "ftp", "", true, 0}, 0, false, "", "Missing Network Path"},
    };
    for (const auto& c : cases) {
        RemoteUpdateOptionsStruct options;
        const auto problem = FillRemoteUpdateOptions(c.choice, options);
        if (c.problem) {
            ASSERT_TRUE(problem);
            EXPECT_EQ(problem->Caption, c.problem);
            continue;
        }
        ASSERT_FALSE(problem);
        EXPECT_EQ(options.Flags, c.flags);
        EXPECT_EQ(options.UseFtp, c.ftp);
        EXPECT_EQ(options.UseNetworkPath, !c.ftp);
        EXPECT_FALSE(options.UseOther);
        EXPECT_EQ(options.Location, c.location);
    }
}

// With nothing stored the type reads false. A network choice with a path reads back as 1. An FTP
// choice stores type 0 but leaves the earlier network path in place, which is why "ignored" never
// appears.
TEST(RemoteUpdateOptions, TheLastChoiceIsStoredAndAnFtpChoiceKeepsTheOldPath) {
    MemoryProductValues values;
    EXPECT_FALSE(ReadUpdateChoice(values).Type);
    StoreUpdateChoice(values, true, "\\\\srv\\setup.exe");
    EXPECT_EQ(ReadUpdateChoice(values).Type, 1);
    StoreUpdateChoice(values, false, "ignored");
    StoreUpdateChoice(values, true, ""); // network chosen without a path counts as FTP
    const StoredUpdateChoice stored = ReadUpdateChoice(values);
    EXPECT_EQ(stored.Type, 0);
    EXPECT_EQ(stored.NetworkPath, "\\\\srv\\setup.exe");
}

// 10:50:30 to 11:10:10 is 1180 s, which is 19 minutes 40 seconds. 23:00 to 01:02:03 two days later
// is 26 h 2 min 3 s, which is 1 day 2 hours. A "now" before "since" gives all zeros. The server
// list always begins with "localhost", then takes LastServer values in number order, skipping the
// missing 2. LastServer6 and "Other" are left out.
TEST(ConnectionTexts, ElapsedTimeAndRecentServers) {
    const TDateTime day = *TryEncodeDate(2026, 12, 12);
    struct Case {
        TDateTime since, now;
        const char* text;
    } cases[] = {
        {day + *TryEncodeTime(10, 50, 30, 0), day + *TryEncodeTime(11, 10, 10, 0),
         "0 days, 0 hours, 19 minutes, 40 seconds"},
        {day + *TryEncodeTime(23, 0, 0, 0), day + 2 + *TryEncodeTime(1, 2, 3, 0),
         "1 days, 2 hours, 2 minutes, 3 seconds"},
        {day + 1, day, "0 days, 0 hours, 0 minutes, 0 seconds"}, // a clock set back
    };
    for (const auto& c : cases)
        EXPECT_EQ(ElapsedText(c.since, c.now), c.text);

    MemoryProductValues values;
    EXPECT_EQ(RecentServerList(values), std::vector<std::string>{"localhost"});
    values.SetText("Servers", "LastServer1", "alpha");
    values.SetText("Servers", "LastServer3", "gamma");
    values.SetText("Servers", "LastServer6", "never");
    values.SetText("Servers", "Other", "never");
    EXPECT_EQ(RecentServerList(values), (std::vector<std::string>{"localhost", "alpha", "gamma"}));
}
