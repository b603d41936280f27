/*
 * Checks the link's rules apart from any window: which messages carry atoms, and in which
 * parameter; which messages the settings window takes; what each log-on status changes; where a
 * drop goes; and how dropped files become deployable rows. Each rule is a plain function of its
 * inputs, so the tests call it directly with table cases.
 */
#include <gtest/gtest.h>

#include "settings/servicelinkrules.h"
#include "taskmodel/zvmessages.h"

using namespace zv;

// Whether lParam counts as an atom can depend on its value: a log-on status with lParam 0 carries
// no atom, since atom 0 names nothing.
TEST(ServiceLinkRules, EveryTextTheServiceSendsIsAnAtomTheReceiverDeletes) {
    struct Case {
        unsigned message;
        std::intptr_t lParam;
        bool inW, inL;
    } cases[] = {
        {ZVM_TASKSTART, 5, true, false},
        {ZVM_STATUSTEXT, 5, true, false},
        {ZVM_DEPLOYSTATUSTEXT, 0x10002, true, false}, // lParam is the request id, not an atom
        {ZVM_TASKERROR, 0xC001, true, true},
        {ZVM_LOGONSTATUS, 0xC001, false, true},
        {ZVM_LOGONSTATUS, 0, false, false},
        {ZVM_ONLINESTATE, 1, false, false},
        {ZVM_TASKEND, 0, false, false},
        {ZVM_UPDATE, 0, false, false},
    };
    for (const Case& c : cases) {
        const CarriedAtoms atoms = AtomsCarriedBy(c.message, c.lParam);
        EXPECT_EQ(atoms.InWParam, c.inW) << c.message;
        EXPECT_EQ(atoms.InLParam, c.inL) << c.message;
    }
    // Every message that carries an atom is one the link takes, so its atom is never left behind.
    for (unsigned m = ZVM_BASE; m <= ZVM_TASKERROR; ++m) {
        const CarriedAtoms atoms = AtomsCarriedBy(m, 1);
        if (atoms.InWParam || atoms.InLParam) {
            EXPECT_TRUE(IsSettingsLinkMessage(m)) << m;
        }
    }
    EXPECT_FALSE(IsSettingsLinkMessage(ZVM_TASKEND));
    EXPECT_FALSE(IsSettingsLinkMessage(ZVM_ENABLEDSTATE));
    EXPECT_FALSE(IsSettingsLinkMessage(ZVM_RUNTASK)); // a request to the service, not to us
    EXPECT_TRUE(IsSettingsLinkMessage(DropFilesMessage));
}

TEST(ServiceLinkRules, LogonStatusReportsChangeOnlyWhatTheirStateSays) {
    // Status 0 only opens a box. Statuses 1, 2 and 3 set the connect icon to 2, 0 and 1 and the
    // connected flag, and status 2 alone stamps the connect time.
    const LogonStatusPlan box = PlanLogonStatus(0);
    EXPECT_TRUE(box.MessageBox);
    EXPECT_FALSE(box.StatusPanel || box.Connected || box.ConnectStatus || box.RefreshInfo || box.PendingText);

    const LogonStatusPlan attempting = PlanLogonStatus(1);
    EXPECT_EQ(attempting.ConnectStatus, std::optional<int>(2));
    EXPECT_EQ(attempting.Connected, std::optional<bool>(false));
    EXPECT_EQ(attempting.PendingCancelEnabled, std::optional<bool>(true));
    EXPECT_FALSE(attempting.PendingFinish);

    const LogonStatusPlan connected = PlanLogonStatus(2);
    EXPECT_EQ(connected.ConnectStatus, std::optional<int>(0));
    EXPECT_EQ(connected.Connected, std::optional<bool>(true));
    EXPECT_TRUE(connected.StampConnectTime && connected.PendingFinish);
    EXPECT_EQ(connected.PendingCancelEnabled, std::optional<bool>(false));

    const LogonStatusPlan failed = PlanLogonStatus(3);
    EXPECT_EQ(failed.ConnectStatus, std::optional<int>(1));
    EXPECT_EQ(failed.Connected, std::optional<bool>(false));
    EXPECT_FALSE(failed.StampConnectTime);
    EXPECT_TRUE(failed.PendingFinish);

    // Status 4 shows the text in the panel and in the pending window, changing nothing about the
    // connection.
    const LogonStatusPlan text = PlanLogonStatus(4);
    EXPECT_TRUE(text.StatusPanel && text.PendingText);
    EXPECT_FALSE(text.Connected || text.ConnectStatus || text.PendingFinish || text.PendingCancelEnabled);

    // Statuses outside 0 to 4, negative ones included, change nothing.
    for (std::intptr_t other : {-1, 5, 1000}) {
        const LogonStatusPlan none = PlanLogonStatus(other);
        EXPECT_FALSE(none.MessageBox || none.StatusPanel || none.Connected || none.PendingText) << other;
    }
}

TEST(ServiceLinkRules, ADropGoesWhereTheOpenWindowsSay) {
    using S = PropertiesDialogState;
    using A = DropAction;
    // Whenever the main window is active, the drop is ignored. Otherwise the dialog state chooses:
    // none imports packages, the deployables page adds deployables, another page imports task
    // files, and hidden ignores it.
    struct Case {
        bool active;
        S dialog;
        A action;
    } cases[] = {
        {true, S::None, A::Ignore},
        {false, S::None, A::ImportPackages},
        {false, S::DeployablesPage, A::AddDeployables},
        {false, S::OtherPage, A::ImportTaskFiles},
        {false, S::Hidden, A::Ignore},
        {true, S::DeployablesPage, A::Ignore},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlanDrop(c.active, c.dialog), c.action) << static_cast<int>(c.dialog) << c.active;
}

TEST(ServiceLinkRules, DroppedDeployablesTakeTheEnteredFolderOrTheirOwnPath) {
    const std::vector<std::string> files{"C:\\data\\a.txt", "D:\\b.bin"};
    // The proposal keeps the path up to and including its last backslash; a name without one gives
    // an empty folder.
    EXPECT_EQ(ProposedRemoteFolder(files[0]), "C:\\data\\");
    EXPECT_EQ(ProposedRemoteFolder("plain.txt"), "");
    // A backslash is put between folder and name unless the folder already ends in one. An empty
    // folder keeps each file's own path, and no files give no rows.
    EXPECT_EQ(DeployableRowsFor(files, "\\\\server\\share"),
              (std::vector<DeployableRow>{{"a.txt", "C:\\data\\a.txt", "\\\\server\\share\\a.txt"},
                                          {"b.bin", "D:\\b.bin", "\\\\server\\share\\b.bin"}}));
    EXPECT_EQ(DeployableRowsFor(files, "%ZVPROGDIR%\\")[1].RemotePath, "%ZVPROGDIR%\\b.bin");
    EXPECT_EQ(DeployableRowsFor(files, "")[0].RemotePath, "C:\\data\\a.txt");
    EXPECT_TRUE(DeployableRowsFor({}, "x").empty());
}
