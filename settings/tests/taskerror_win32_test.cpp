/*
 * Tests the window that reports a failed task, run on a real Win32 message loop, together with a
 * few helpers from the report printer. Each window is created by ShowTaskErrorWindow, or built
 * directly, and laid out and painted only while the test pumps messages. The test inspects it
 * through its controls and plain Win32 calls, then closes it with Escape or comOKClick. A
 * ZVPreferences on an in-memory store is seeded with ShowErrorsDialog before each window opens.
 * The state of the check box at close decides what gets written back to that store. Screenshots
 * are taken on a worker thread while the main thread keeps pumping.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "forms/application_win32.h"
#include "settings/hotkeytext.h"
#include "settings/reportprinter_win32.h"
#include "settings/taskerror_win32.h"
#include "uidriver/driver_win32.h"

using namespace zv;

namespace {

// Saves ShowErrorsDialog through a separate writer so that any ZVPreferences later built on the
// same store starts from that value. EXPECT_TRUE records a failed save without ending the test.
std::shared_ptr<MemoryPreferenceStore> StoreWithErrorsShown(bool shown) {
    auto store = std::make_shared<MemoryPreferenceStore>();
    ZVPreferences writer(false, store);
    writer.ShowErrorsDialog = shown;
    EXPECT_TRUE(writer.SaveToRegistry());
    return store;
}

// ShowTaskErrorWindow returns at once, so layout, painting and the window destroying itself happen
// only when pending messages are processed here.
void Pump() {
    forms::Application().ProcessMessages();
}

// A destroyed window fails IsWindow and a hidden one fails IsWindowVisible; neither counts as
// open.
bool IsOpen(HWND window) {
    return IsWindow(window) && IsWindowVisible(window);
}

// Captured from another thread while this one paints.
Status Screenshot(HWND window, const std::string& name) {
    // The result is ignored, so a folder left by an earlier run does no harm.
    CreateDirectoryA(ZV_SCREENSHOT_DIR, nullptr);
    // The worker writes saved and done; this thread reads saved only after join, which orders the
    // two accesses.
    Status saved = Status::Ok();
    std::atomic<bool> done{false};
    std::thread shooter([&] {
        saved = uidriver::SaveScreenshot(window, std::string(ZV_SCREENSHOT_DIR) + "\\" + name);
        done = true;
    });
    // The thread joins only after done is set, so messages keep flowing during the capture;
    // joining at once would stop the window from painting for it.
    while (!done) {
        Pump();
        Sleep(10);
    }
    shooter.join();
    return saved;
}

} // namespace

TEST(TaskErrorWindow, ShowsTheReportAndFreesItselfWhenClosed) {
    auto store = StoreWithErrorsShown(true);
    ZVPreferences preferences(true, store);
    // The text before the '|' is the line number and the text after it is the task name; the
    // name's '&' must come out unchanged in the label.
    TfrmTaskError* window = ShowTaskErrorWindow(
        nullptr, &preferences, "3|Copy & backup of the quarterly sales figures to the archive server",
        "Error at Step 2: The file C:\\data\\reports\\quarterly\\sales-figures-2026.txt could not be copied to "
        "\\\\archive\\share\\reports because the network path was not found.");
    ASSERT_NE(window, nullptr);
    Pump();
    const HWND handle = window->Handle();
    EXPECT_TRUE(IsOpen(handle));
    EXPECT_EQ(window->Caption(), "Zentrova Task Could Not Run");
    EXPECT_EQ(window->lblTaskName.Text(), "Copy & backup of the quarterly sales figures to the archive server");
    EXPECT_EQ(window->lblLineNo.Text(), "3");
    EXPECT_FALSE(window->lblDateTime.Text().empty());
    EXPECT_NE(window->lblDateTime.Text(), "-");
    // The box means the opposite of the preference, so with errors shown it starts cleared.
    EXPECT_FALSE(window->chkShowErrors.Checked()) << "errors shown: the box is cleared";
    EXPECT_EQ(window->comOK.Text(), "&Close");
    // The window must stay above other windows.
    EXPECT_TRUE(GetWindowLongA(handle, GWL_EXSTYLE) & WS_EX_TOPMOST);
    RECT client{};
    GetClientRect(handle, &client);
    // 380 by 223 is the client size when the error text is short; the long-text test measures
    // against this same 223.
    EXPECT_EQ(client.right, 380);
    EXPECT_EQ(client.bottom, 223);

    const Status saved = Screenshot(handle, "task_error.png");
    EXPECT_TRUE(saved.ok()) << saved.message();

    // Escape closes it like the Close button; it goes away for good.
    uidriver::PressKey(handle, VK_ESCAPE);
    // The DWORD subtraction stays correct across a tick-count wraparound; the wait is capped at 5
    // seconds so a window that never closes fails the test instead of hanging it.
    const DWORD start = GetTickCount();
    while (IsWindow(handle) && GetTickCount() - start < 5000) {
        Pump();
        Sleep(10);
    }
    EXPECT_FALSE(IsWindow(handle)) << "the window freed itself";
    // Closing with the box cleared leaves the preference on.
    EXPECT_TRUE(preferences.ShowErrorsDialog);
}

// A failure's text with a long path (a task file deep in folders) is shown whole: the window
// grows for it and what lies below the text moves down; a short text gives the window back
// its own size.
TEST(TaskErrorWindow, ALongErrorTextIsShownWholeAndTheWindowGrowsForIt) {
    // The path of 150 characters cannot fit on one line of the label, so the window has to wrap it
    // and grow.
    const std::string longText =
        "The step failed: MAKEDIR: \"Z:\\work\\" + std::string(150, 'a') + "\\SettingsAStepFailingWithoutATextStill"
        "OpensTheErrorWindow\\existing\"";
    // Built with no owner and no preferences and not shown until after the loop, so layout is
    // checked on a hidden window.
    TfrmTaskError window(nullptr, nullptr);
    const auto bottom = [](forms::TControl& c) { return static_cast<int>(c.Bounds().bottom); };
    const auto top = [](forms::TControl& c) { return static_cast<int>(c.Bounds().top); };
    // The long text comes first and the short one second on the same window, so the second pass
    // checks that filling it again shrinks it back to 223.
    for (const std::string& text : {longText, std::string("File not found.")}) {
        SCOPED_TRACE(text);
        FillTaskErrorWindow(window, "1|Make existing", text);
        // The height the label's own font needs for the text at the label's width.
        const HWND label = window.lblError.Handle();
        // Width set to the label's width and height 0; DT_CALCRECT only measures, writing the
        // needed height into bottom without drawing anything.
        RECT needed{0, 0, window.lblError.Bounds().right - window.lblError.Bounds().left, 0};
        HDC dc = GetDC(label);
        // Measures with the label's own font from WM_GETFONT, then puts the old object back before
        // the DC is released; DT_NOPREFIX keeps an '&' from being taken as a mnemonic.
        const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(label, WM_GETFONT, 0, 0)));
        DrawTextA(dc, text.c_str(), -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
        SelectObject(dc, old);
        ReleaseDC(label, dc);
        EXPECT_GE(window.lblError.Bounds().bottom - window.lblError.Bounds().top, needed.bottom);
        // Error text above the note, and the note above the button: text that grows must push the
        // controls below it down.
        EXPECT_LE(bottom(window.lblError), top(window.lblNote));
        EXPECT_LE(bottom(window.lblNote), top(window.comOK));
        RECT client{};
        GetClientRect(window.Handle(), &client);
        // The client area must still hold the button and the check box after growing.
        EXPECT_GE(client.bottom, bottom(window.comOK));
        EXPECT_GE(client.bottom, bottom(window.chkShowErrors));
        if (text == longText)
            EXPECT_GT(client.bottom, 223);
        else
            EXPECT_EQ(client.bottom, 223);
    }
    FillTaskErrorWindow(window, "1|Make existing", longText);
    window.Show();
    Pump();
    const Status saved = Screenshot(window.Handle(), "task_error_long.png");
    EXPECT_TRUE(saved.ok()) << saved.message();
}

TEST(TaskErrorWindow, TickingTheBoxTurnsErrorWindowsOffAndKeepsWhatOthersStored) {
    auto store = StoreWithErrorsShown(true);
    ZVPreferences preferences(true, store);
    TfrmTaskError* window = ShowTaskErrorWindow(nullptr, &preferences, "1|Task", "Critical Error at Step 0: x");
    ASSERT_NE(window, nullptr);
    Pump();
    // Another window stores a value meanwhile.
    ASSERT_TRUE(store->WriteInteger("ScanTime", 42));
    // Ticking the box turns error windows off; comOKClick is called directly, the same as pressing
    // Close.
    window->chkShowErrors.SetChecked(true);
    window->comOKClick();
    Pump();
    EXPECT_FALSE(preferences.ShowErrorsDialog);
    EXPECT_EQ(store->ReadInteger("ShowErrorsDialog"), 0);
    // Closing reloads the store before writing, so ScanTime survives in the store and also reaches
    // the shared preferences.
    EXPECT_EQ(store->ReadInteger("ScanTime"), 42) << "the reload keeps values stored by other windows";
    EXPECT_EQ(preferences.ScanTime, 42);
}

// Both windows share one ZVPreferences, and each writes its own box when it closes. The first
// writes 0, then the second, with its box cleared, writes 1 over it.
TEST(TaskErrorWindow, TwoWindowsTheLastClosedDecides) {
    auto store = StoreWithErrorsShown(true);
    ZVPreferences preferences(true, store);
    TfrmTaskError* first = ShowTaskErrorWindow(nullptr, &preferences, "1|A", "first");
    TfrmTaskError* second = ShowTaskErrorWindow(nullptr, &preferences, "2|B", "second");
    ASSERT_TRUE(first && second);
    Pump();
    EXPECT_NE(first->Handle(), second->Handle());
    first->chkShowErrors.SetChecked(true);
    first->comOKClick();
    Pump();
    EXPECT_EQ(store->ReadInteger("ShowErrorsDialog"), 0);
    second->comOKClick(); // box cleared
    Pump();
    EXPECT_EQ(store->ReadInteger("ShowErrorsDialog"), 1);
}

TEST(TaskErrorWindow, WithoutALineNumberOrPreferences) {
    // No '|' in the first text, so both labels show NA. Null preferences leave the box cleared and
    // make closing write nothing, yet the window is still destroyed.
    TfrmTaskError* window = ShowTaskErrorWindow(nullptr, nullptr, "no bar here", "error");
    ASSERT_NE(window, nullptr);
    Pump();
    EXPECT_EQ(window->lblLineNo.Text(), "NA");
    EXPECT_EQ(window->lblTaskName.Text(), "NA");
    EXPECT_FALSE(window->chkShowErrors.Checked());
    const HWND handle = window->Handle();
    window->comOKClick(); // writes nothing
    Pump();
    EXPECT_FALSE(IsWindow(handle));
}

// Expects the machine running the test to have no default printer; Print then fails with this
// message instead of printing.
TEST(ReportPrinter, WithoutAPrinterTheReportSaysSo) {
    TReportPrinter printer;
    Status status = printer.Print("Zentrova Task List", {"line"});
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.message(), "There is no default printer.");
}

TEST(ReportPrinter, DateTimesInTheUserFormLeaveMidnightOut) {
    const TDateTime day = *TryEncodeDate(2024, 3, 5);
    const std::string date = SystemDateTimeText(day);
    EXPECT_FALSE(date.empty());
    const std::string withTime = SystemDateTimeText(day + *TryEncodeTime(14, 30, 15, 0));
    // rfind at position 0 checks that the text starts with the date plus a space, meaning the time
    // follows the same date text that a midnight value gives on its own.
    EXPECT_EQ(withTime.rfind(date + " ", 0), 0u) << withTime;
    EXPECT_NE(withTime.find("30"), std::string::npos) << withTime;
    EXPECT_EQ(SystemDateTimeText(0.0), "12/30/1899") << "before the system's dates";
    // In stored hot keys '%' marks Ctrl, '^' Alt and '&' Shift, as these two cases show.
    EXPECT_EQ(HotKeyDisplayText("%^f1", SystemReportFormat().KeyScan), "Ctrl+Alt+F1");
    EXPECT_EQ(HotKeyDisplayText("%a", SystemReportFormat().KeyScan), "Ctrl+A");
}

// The rows must keep the view's order, with Zeta before Alpha and no sorting. The caption comes
// from the first column and five sub-items come from the rest.
TEST(ReportPrinter, TaskListRowsAreTakenFromTheViewInItsOrder) {
    forms::TFormStyle style;
    style.className = "TReportRowsTest";
    style.caption = "rows";
    forms::TForm form(nullptr, style);
    auto& list = form.Add<forms::TListView>("lstProcesses", forms::TPlace{0, 0, 300, 200});
    for (const char* column : {"Task Name", "Hotkey", "Next Time", "Next Date", "Frequency", "Status"})
        list.AddColumn(column, 50);
    list.AddItem("Zeta", {"N/A", "N/A", "N/A", "N/A", "Running"});
    list.AddItem("Alpha", {"Ctrl+F1", "10:00", "1/2/2025", "Every day", "Active"});
    const std::vector<TaskListRow> rows = TaskListRowsOf(list);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Caption, "Zeta");
    EXPECT_EQ(rows[0].SubItems[4], "Running");
    EXPECT_EQ(rows[1].Caption, "Alpha");
    EXPECT_EQ(rows[1].SubItems, (std::array<std::string, 5>{"Ctrl+F1", "10:00", "1/2/2025", "Every day", "Active"}));
}
