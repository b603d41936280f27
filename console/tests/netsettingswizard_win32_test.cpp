// The machine registration wizard under Wine, driven through its controls from a thread of its
// own while the test thread runs the wizard's modal loop.
#include "console/netsettingswizard_win32.h"

#include <gtest/gtest.h>

#include "forms/application_win32.h"
#include "taskmodel/logonrecords.h"
#include "testsupport/formdriver_win32.h"
#include "uidriver/driver_win32.h"

namespace zv {
namespace {

namespace ui = uidriver;
using forms::testing::DriverThread;
using forms::testing::ScreenshotPath;
using forms::testing::ShowModalAtMost;

// The six wizard pages in page order; Shown walks this array, so when two panels are visible at
// once the joined text lists them in this order.
const char* const PanelNames[] = {"pnlIntroduction", "pnlConnectionType", "pnlMachineName",
                                  "pnlUserName",     "pnlAdminDetails",   "pnlFinished"};

// An empty phone book, which the dial-up test reads as the library being absent: RasAvailable
// comes out false and the list holds only "( RAS Not Installed )".
DialUpPhoneBook NoRas() {
    return {};
}
// A phone book with both flags set and two entry names; the dial-up test shows that a wizard built
// from it has an enabled list with a select prompt ahead of the names.
DialUpPhoneBook TwoEntries() {
    return {true, true, {"Office ISP", "Backup line"}};
}

// The wizard as the script sees it.
struct Driven {
    // The wizard's top-level window as found by the script thread; it is null when FindForm finds
    // nothing, so each script asserts on it before using it.
    HWND W = nullptr;
    // Looks the child up by name on every call rather than caching it, so a control is fetched
    // fresh at each step of the script.
    HWND Ctl(const char* name) const { return ui::FindControl(W, name); }
    // The panels on screen, joined by "+" (exactly one when the pages change right).
    std::string Shown() const {
        // Starts empty so that the first visible panel goes in without a leading "+", and later
        // ones are appended as "+name".
        std::string shown;
        for (const char* panel : PanelNames)
            if (ui::IsVisible(ui::FindControl(W, panel, 0)))
                shown += shown.empty() ? panel : std::string("+") + panel;
        return shown;
    }
    // Polls until exactly the named panel, and no other, is visible, with 5000 as the wait limit;
    // it returns false if that never happens, so callers wrap it in ASSERT_TRUE to stop the
    // script.
    bool WaitShown(const char* panel) const {
        return ui::WaitUntil([&] { return Shown() == panel; }, 5000);
    }
    bool WaitFocus(const char* name) const {
        // The control is looked up once, before the wait, so each poll only compares the focused
        // window with it.
        const HWND control = Ctl(name);
        return ui::WaitUntil([&] { return ui::FocusedWindow(W) == control; }, 5000);
    }
    // The box of that caption: its text, answered with the button.
    std::string Box(const char* caption, const char* button = "OK") const {
        // If no box with that caption appears within the wait, the returned text names the
        // caption, so the caller's EXPECT_EQ shows which box was missing.
        const auto box = ui::FindMessageBox(caption, 5000);
        if (!box)
            return "(no box " + std::string(caption) + ")";
        ui::AnswerMessageBox(*box, button);
        // Waits for the box window to be destroyed before returning, so the next step does not act
        // while the modal box still blocks the wizard.
        ui::WaitUntil([&] { return !IsWindow(box->window); }, 5000);
        return box->text;
    }
    void Press(const char* button) const { ui::Click(Ctl(button)); }
    // A failed save is a non-fatal expectation, so the script carries on past a missing
    // screenshot.
    void Shot(const char* name) const { EXPECT_TRUE(ui::SaveScreenshot(W, ScreenshotPath(name))); }
};

// Goes forward through every page and triggers each page's checks, then goes back to page 0 with
// Back and forward again to Finish, and finally reads the registration record that the window's
// texts produce.
TEST(NetSettingsWizard, PagesChecksAndCaptionsThroughTheWindow) {
    // Built on the test thread, whose modal loop is run by ShowModalAtMost further down; the
    // script lambda drives the window from its own DriverThread at the same time.
    TfrmNetSettingsWizard wizard(nullptr, TwoEntries);
    // Set before the modal loop starts, so the user page already holds "joe" when it is reached;
    // the script clears it later to raise the missing-name box.
    wizard.edtUserName.SetText("joe"); // pre-filled by the main window
    DriverThread script([&] {
        Driven d{ui::FindForm("TfrmNetSettingsWizard", "Machine Registration Wizard")};
        ASSERT_TRUE(d.W);
        // On opening, the introduction page is shown and Back is disabled, because there is no
        // page before it.
        ASSERT_TRUE(d.WaitShown("pnlIntroduction"));
        EXPECT_FALSE(ui::IsEnabled(d.Ctl("comBack")));
        EXPECT_EQ(ui::GetText(d.Ctl("comNext")), "&Next ->");
        EXPECT_EQ(ui::GetText(d.Ctl("comBack")), "<- &Back");
        d.Shot("netwizard-0-introduction.png");

        d.Press("comNext");
        ASSERT_TRUE(d.WaitShown("pnlConnectionType"));
        // Entering the connection page puts the focus in the server field.
        EXPECT_TRUE(d.WaitFocus("edtServer"));
        EXPECT_TRUE(ui::IsEnabled(d.Ctl("comBack")));
        EXPECT_TRUE(ui::IsChecked(d.Ctl("rdoLAN")));
        // LAN starts checked, and while it is checked the dial-up list is disabled.
        EXPECT_FALSE(ui::IsEnabled(d.Ctl("cboDialUps")));
        d.Shot("netwizard-1-server.png");
        d.Press("comNext");
        // With the server field empty, Next shows the box and the wizard stays on the connection
        // page, as the next line confirms.
        EXPECT_EQ(d.Box("Missing Server Name"), "You must enter a server that this machine will connect to.");
        EXPECT_EQ(d.Shown(), "pnlConnectionType");
        ui::SetText(d.Ctl("edtServer"), "ent.example.com");
        d.Press("comNext");
        ASSERT_TRUE(d.WaitShown("pnlMachineName"));
        EXPECT_TRUE(d.WaitFocus("edtMachineName"));

        // The 21st typed character is refused with a message; backspace still works.
        const HWND machine = d.Ctl("edtMachineName");
        // Twenty characters fill the machine name up to its limit of 20, as FieldLimit in the
        // model test gives it.
        ui::TypeText(machine, "ABCDEFGHIJKLMNOPQRST");
        // The 21st key is posted rather than sent, so the script returns at once and can find and
        // answer the modal box while the wizard's thread is still handling the key.
        PostMessageA(machine, WM_CHAR, 'U', 1);
        EXPECT_EQ(d.Box("Field Too Long."), "Maximum field length reached.");
        EXPECT_EQ(ui::GetText(machine), "ABCDEFGHIJKLMNOPQRST");
        // Backspace is accepted even at the limit, because only a non-backspace key at exactly the
        // limit is refused.
        ui::TypeText(machine, "\b");
        EXPECT_EQ(ui::GetText(machine), "ABCDEFGHIJKLMNOPQRS");
        // A name the machine could not log on under exactly (a blank at its end) is refused, and
        // the box says why.
        ui::SetText(machine, "Front desk ");
        d.Press("comNext");
        // The box is found by hand here instead of through Box, so that a screenshot of the box
        // itself can be taken before it is answered.
        const auto invalid = ui::FindMessageBox("Invalid Machine Name", 5000);
        ASSERT_TRUE(invalid);
        EXPECT_TRUE(ui::SaveScreenshot(invalid->window, ScreenshotPath("netwizard-2-invalid-name.png")));
        EXPECT_EQ(invalid->text, "The machine name \"Front desk \" cannot be used to log on to a Zentrova Enterprise "
                                 "Server: it begins or ends with a blank.");
        ui::AnswerMessageBox(*invalid, "OK");
        ui::WaitUntil([&] { return !IsWindow(invalid->window); }, 5000);
        EXPECT_EQ(d.Shown(), "pnlMachineName");
        EXPECT_TRUE(d.WaitFocus("edtMachineName"));
        // Nineteen characters, the same text that was left after the backspace; this name passes
        // both the length rule and the blank rule.
        ui::SetText(machine, "ABCDEFGHIJKLMNOPQRS");
        ui::SetText(d.Ctl("edtMachineDescription"), "Reception PC");
        d.Shot("netwizard-2-machine.png");
        d.Press("comNext");
        ASSERT_TRUE(d.WaitShown("pnlUserName"));
        EXPECT_TRUE(d.WaitFocus("edtUserName"));
        // Both password fields mask their input with '*'.
        EXPECT_EQ(ui::PasswordChar(d.Ctl("edtUserPassword")), '*');
        EXPECT_EQ(ui::PasswordChar(d.Ctl("edtUserConfirmPassword")), '*');
        d.Shot("netwizard-3-user.png");

        // The user page's checks in their order.
        ui::SetText(d.Ctl("edtUserName"), "");
        // With the user name cleared, the name check fires first, even though the password fields
        // are still empty as well.
        d.Press("comNext");
        EXPECT_EQ(d.Box("Missing User Name"), "You must enter a user name.");
        ui::SetText(d.Ctl("edtUserName"), "joe");
        d.Press("comNext");
        EXPECT_EQ(d.Box("Missing Password"), "You must enter a password for the user.");
        ui::SetText(d.Ctl("edtUserPassword"), "Secret");
        // The two passwords differ only in letter case, so the mismatch box shows that the
        // passwords are compared with case.
        ui::SetText(d.Ctl("edtUserConfirmPassword"), "secret");
        d.Press("comNext");
        EXPECT_EQ(d.Box("Mismatched Passwords"),
                  "The two passwords you entered do not match.  Try typing in the passwords again.");
        EXPECT_EQ(d.Shown(), "pnlUserName");
        ui::SetText(d.Ctl("edtUserConfirmPassword"), "Secret");
        ui::SetText(d.Ctl("edtUserDescription"), "Joe at the front desk");
        d.Press("comNext");
        ASSERT_TRUE(d.WaitShown("pnlAdminDetails"));
        EXPECT_TRUE(d.WaitFocus("edtAdminName"));
        d.Shot("netwizard-4-admin.png");

        ui::SetText(d.Ctl("edtAdminName"), "admin");
        // A name given with an empty password gets the administrator password message, which
        // differs from the user page's wording.
        d.Press("comNext");
        EXPECT_EQ(d.Box("Missing Password"), "You must enter a valid password for the administrator.");
        ui::SetText(d.Ctl("edtAdminPassword"), "adm1n");
        d.Press("comNext");
        ASSERT_TRUE(d.WaitShown("pnlFinished"));
        // Polled, because the caption changes to "&Finish" on the last page and may be set after
        // the panel switch that WaitShown saw.
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::GetText(d.Ctl("comNext")) == "&Finish"; }, 5000));
        d.Shot("netwizard-5-finished.png");

        // Back never checks and restores Next's caption; on page 0 Back is disabled.
        d.Press("comBack");
        ASSERT_TRUE(d.WaitShown("pnlAdminDetails"));
        EXPECT_EQ(ui::GetText(d.Ctl("comNext")), "&Next ->");
        for (const char* page : {"pnlUserName", "pnlMachineName", "pnlConnectionType", "pnlIntroduction"}) {
            d.Press("comBack");
            ASSERT_TRUE(d.WaitShown(page));
        }
        // On the introduction page Back becomes disabled again.
        EXPECT_TRUE(ui::WaitUntil([&] { return !ui::IsEnabled(d.Ctl("comBack")); }, 5000));
        // Every field still holds a valid value from the first pass, so Next passes each page
        // without raising any box.
        for (const char* page :
             {"pnlConnectionType", "pnlMachineName", "pnlUserName", "pnlAdminDetails", "pnlFinished"}) {
            d.Press("comNext");
            ASSERT_TRUE(d.WaitShown(page));
        }
        // Finish closes the wizard, which ends the modal loop on the test thread.
        d.Press("comNext"); // Finish
    });
    ShowModalAtMost(wizard);
    ASSERT_TRUE(script.Join());
    // Finishing gives 1; the cancel test shows 0 for Cancel answered Yes and 2 for a close from
    // the system menu.
    EXPECT_EQ(wizard.WizardResult, 1);

    // The record the main window hands on: every text within its field, ended inside it.
    const RegistrationChoice choice = wizard.Choice();
    EXPECT_TRUE(choice.Lan);
    std::vector<CutField> cut;
    // Any field whose text did not fit is reported in cut; an empty vector means no field was cut.
    const RegistrationRecordBytes bytes = PackRegistrationRecord(choice.Record, &cut);
    EXPECT_TRUE(cut.empty());
    // The dial-up name is the list's first item, the select prompt, because the script never
    // picked an entry.
    struct Field {
        RecordField Where;
        const char* Value;
    } fields[] = {{regrec::UserName, "joe"},
                  {regrec::UserPassword, "Secret"},
                  {regrec::UserDescription, "Joe at the front desk"},
                  {regrec::MachineName, "ABCDEFGHIJKLMNOPQRS"},
                  {regrec::MachineDescription, "Reception PC"},
                  {regrec::AdminName, "admin"},
                  {regrec::AdminPassword, "adm1n"},
                  {regrec::Server, "ent.example.com"},
                  {regrec::DialUpName, "( Select Dial-Up Name Here )"}};
    for (const Field& f : fields) {
        // Reads from the field's offset up to the first NUL, which may lie in a later field if
        // this field had no terminator; the next check rules that out.
        const std::string text(reinterpret_cast<const char*>(bytes.data()) + f.Where.Offset);
        EXPECT_EQ(text, f.Value) << f.Where.Name;
        // The last byte of each field's width is 0, so every text ends within its own field.
        EXPECT_EQ(bytes[f.Where.Offset + f.Where.Width - 1], 0) << f.Where.Name;
    }
    // The single connection-type byte records LAN.
    EXPECT_EQ(bytes[regrec::ConnectionType], ConnectionLan);
}

// Escape pressed inside an edit raises the cancel box; answering No keeps the page, and Yes ends
// the wizard with result 0.
TEST(NetSettingsWizard, CancelAsksAndEscPressesCancel) {
    TfrmNetSettingsWizard wizard(nullptr, TwoEntries);
    DriverThread script([&] {
        Driven d{ui::FindForm("TfrmNetSettingsWizard", "Machine Registration Wizard")};
        ASSERT_TRUE(d.W);
        d.Press("comNext");
        ASSERT_TRUE(d.WaitShown("pnlConnectionType"));
        ASSERT_TRUE(d.WaitFocus("edtServer"));
        // Escape is pressed in the server edit, not on the form, and it still acts as a press on
        // Cancel.
        ui::PressKeyIn(d.Ctl("edtServer"), VK_ESCAPE);
        const auto box = ui::FindMessageBox("Cancel Wizard?", 5000);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text, "Cancel the Machine Registration Wizard?");
        EXPECT_EQ(box->buttons, (TStrings{"Yes", "No"}));
        // No is the default button, so pressing Enter in the box keeps the wizard open.
        EXPECT_EQ(box->defaultButton, "No");
        ui::AnswerMessageBox(*box, "No");
        ui::WaitUntil([&] { return !IsWindow(box->window); }, 5000);
        EXPECT_EQ(d.Shown(), "pnlConnectionType");
        d.Press("comCancel");
        EXPECT_EQ(d.Box("Cancel Wizard?", "Yes"), "Cancel the Machine Registration Wizard?");
    });
    ShowModalAtMost(wizard);
    ASSERT_TRUE(script.Join());
    EXPECT_EQ(wizard.WizardResult, 0);

    // Closed by its system menu: neither finished nor cancelled.
    TfrmNetSettingsWizard closed(nullptr, TwoEntries);
    DriverThread close([&] {
        const HWND w = ui::FindForm("TfrmNetSettingsWizard", "Machine Registration Wizard");
        // Posted from the driver thread, so this call returns at once while the wizard's own loop
        // handles the close.
        PostMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    ShowModalAtMost(closed);
    ASSERT_TRUE(close.Join());
    EXPECT_EQ(closed.WizardResult, 2);
}

// Checks the dial-up controls for both phone books, with and without a window loop.
TEST(NetSettingsWizard, DialUpChoiceFollowsTheLibrary) {
    // Without the library: one entry, and the dial-up option goes once a page is entered.
    TfrmNetSettingsWizard bare(nullptr, NoRas);
    EXPECT_FALSE(bare.RasAvailable);
    EXPECT_EQ(bare.cboDialUps.Items(), TStrings{"( RAS Not Installed )"});
    // The dial-up option is enabled at construction and is turned off only when a page is entered.
    EXPECT_TRUE(bare.rdoDialUp.Enabled());
    bare.edtServer.SetText("s");
    // Runs Next's handler directly, which enters the connection page; entering it is what disables
    // the dial-up option and leaves LAN checked.
    bare.comNextClick();
    EXPECT_FALSE(bare.rdoDialUp.Enabled());
    EXPECT_TRUE(bare.rdoLAN.Checked());

    // With entries: dial-up enables the list, LAN afterwards leaves it enabled; the choice is LAN.
    TfrmNetSettingsWizard wizard(nullptr, TwoEntries);
    DriverThread script([&] {
        Driven d{ui::FindForm("TfrmNetSettingsWizard", "Machine Registration Wizard")};
        ASSERT_TRUE(d.W);
        d.Press("comNext");
        ASSERT_TRUE(d.WaitShown("pnlConnectionType"));
        EXPECT_TRUE(ui::IsEnabled(d.Ctl("rdoDialUp")));
        ui::Click(d.Ctl("rdoDialUp"));
        // Choosing dial-up enables the list of entries.
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::IsEnabled(d.Ctl("cboDialUps")); }, 5000));
        d.Shot("netwizard-1-dialup.png");
        ui::Click(d.Ctl("rdoLAN"));
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::IsChecked(d.Ctl("rdoLAN")); }, 5000));
        // Going back to LAN does not disable the list again.
        EXPECT_TRUE(ui::IsEnabled(d.Ctl("cboDialUps")));
        // Closed from the system menu, so the choice below is read from whatever the controls were
        // left holding.
        PostMessageA(d.W, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    ShowModalAtMost(wizard);
    ASSERT_TRUE(script.Join());
    EXPECT_TRUE(wizard.Choice().Lan);
    // The controls can still be set after the window has closed, and Choice follows the dial-up
    // radio button.
    wizard.rdoDialUp.SetChecked(true);
    const RegistrationChoice dialUp = wizard.Choice();
    EXPECT_FALSE(dialUp.Lan);
    // With no entry picked, the record takes the select prompt as its dial-up name and the dial-up
    // connection type.
    EXPECT_EQ(dialUp.Record.DialUpName, "( Select Dial-Up Name Here )");
    EXPECT_EQ(dialUp.Record.ConnectionType, ConnectionDialUp);
}

} // namespace
} // namespace zv
