#pragma once
// The task properties as the properties dialog (and the new-task wizard) edit them: a plain
// record of every control's value, filled from a task, checked when the user confirms and
// written back into the task. No windows here: the dialogs copy their controls to and from
// PropertiesValues, so every rule below is tested without a desktop.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "base/textconv.h"
#include "forms/shortcut.h"
#include "settings/hotkeytext.h"
#include "taskmodel/task.h"
#include "taskmodel/tasklist.h"

namespace zv {

class TZVTaskController;
class ZVTaskList;

// The fourteen rows of the trigger list, in their order.
enum TriggerRow : int {
    trSchedule,
    trHotkey,
    trAutoKeys,
    trWindowWatcher,
    trIdle,
    trStartup,
    trScreensaver,
    trLogout,
    trTimeChange,
    trLowMemory,
    trDeviceChange,
    trDisplayChange,
    trPaletteChange,
    trSpoolerChange,
};
inline constexpr int TriggerRowCount = 14;

struct TriggerRowInfo {
    const char* Caption;
    const char* RunWhen; // the "Run when..." column
    int Picture;         // index in the trigger pictures
    bool EventBit;       // Bit is one of EventFlags (else of TriggerFlags)
    int32_t Bit;
    bool HasOptions; // its own option panel (else the no-options panel with its picture)
};
const std::array<TriggerRowInfo, TriggerRowCount>& TriggerRows();

// The schedule unit group: "Seconds" .. "Years".
inline constexpr int DivisionCount = 9;
const std::array<const char*, DivisionCount>& DivisionCaptions();
inline constexpr int DivisionWeeks = 4;
// The unit that an item writes; the item that shows a unit (-1 for an unknown unit).
int32_t DivisionToUnit(int item);
int UnitToDivision(int32_t unit);
// Whether the item shows the Days tab (true), hides it (false) or leaves it (no item).
std::optional<bool> DivisionShowsDays(int item);

inline constexpr const char* WhenToRunCaption = "When the task is &late:  ";
inline constexpr const char* ReschedulingCaption = "&Reschedule the task:  ";
const std::array<const char*, 3>& WhenToRunItems();
const std::array<const char*, 3>& ReschedulingItems();

// The run policy choices when another task is running.
enum ConflictChoice : int { ccInterrupt = 0, ccLater = 1, ccReschedule = 2 };

// The days, Sunday first (option bits 7..13).
using DayBoxes = std::array<bool, 7>;
enum DaysMenuItem { dmAll, dmNone, dmWeekdays, dmWeekends };
// The Days pop-up menu's items.
DayBoxes ApplyDaysMenu(DaysMenuItem item);

// Where a problem puts the focus.
enum class PropertiesField { None, Name, Scalar, HotKey, AutoKeys, WindowTitle, IdleTime };

// Every value the properties dialog shows, named after its control.
struct PropertiesValues {
    std::string Name;           // edtTaskName
    bool DisableTask = false;   // chkStatus
    bool Every = false;         // radEvery; radOnce otherwise
    std::string Scalar = "1";   // edtScalar
    int Division = 1;           // rdgDivision ("Minutes"); -1 for none
    TDateTime LaunchDate = 0.0; // dtpLaunchDate (its date counts)
    TDateTime LaunchTime = 0.0; // dtpLaunchTime (its time counts)
    TDateTime EndingDate = 0.0;
    TDateTime EndingTime = 0.0;
    bool EndingOn = false;     // chkEndingOn
    int WhenToRun = 0;         // rdgWhenToRun
    int Rescheduling = 0;      // rdgRescheduling
    TStrings Steps;            // edtMacroView
    TStrings Details;          // edtDetails
    std::string WindowTitle;   // cboWindows
    std::string IdleTime;      // edtIdleTime
    std::string LogonUserName; // edtLogonUsername
    std::string AutoKeys;      // edtShortkey
    bool EraseText = true;     // chkEraseText
    // The hidden security page.
    bool PasswordEnabled = false;
    std::string Password;
    std::string ConfirmPassword;
    bool AllowReadAccess = false;
    bool ManualPassword = false;
    bool RunAlone = false;      // rdoRunAlone; rdoAllowSimultaneous otherwise
    int Conflict = ccInterrupt; // rdoInterrupt, rdoLater, rdoReschedule
    bool PowerManagement = false;
    bool StopOnBattery = false;
    bool DeleteOnFinish = false;
    DayBoxes Days{true, true, true, true, true, true, true};
    std::array<bool, 12> Months{};
    std::array<bool, 5> Weeks{};
    std::vector<ZVDeployable> Deployables; // the rows of ltvDeployables
    // The trigger page, loaded at its first visit.
    bool TriggersLoaded = false;
    std::array<bool, TriggerRowCount> Rows{};
    forms::TShortCut HotKey{'A', false, false, true}; // htkHotkeyS, design value Alt+A
    bool MatchSubstring = false;                      // chkWFWExactMatch
};

// Fills the values from the task as the dialog opens: everything but the trigger rows, the
// hot key and the substring box. `now` stands for the pickers of a task without a schedule.
PropertiesValues LoadProperties(const ZVTask& task, TDateTime now);
// The first visit of the trigger page: the trigger rows, the hot key and the substring box.
void LoadTriggerValues(const ZVTask& task, PropertiesValues& values, const KeyScanFn& scan = PlainKeyScan);

// The shortcut a stored hot key ("%^f5") stands for; empty when it names no usable key.
std::optional<forms::TShortCut> HotKeyShortCut(const std::string& hotKey, const KeyScanFn& scan = PlainKeyScan);
// The stored hot key of the shortcut's display text: "%" Ctrl, "^" Alt, "&" Shift, then the
// key name after the last "+" in lower case ("Ctrl+Alt+F5" gives "%^f5").
std::string BuildHotKeyText(const std::string& displayText);

// One failed check: the message, where the focus goes and the row to select (-1: none).
struct PropertiesProblem {
    std::string Text;
    std::string Title;
    PropertiesField Focus = PropertiesField::None;
    int Row = -1;
};
// Checks the values when the user confirms: the repeat count, a changed name, and (once the
// trigger page was loaded) the typed text, the window title and the idle time of ticked
// triggers, and a ticked hot key that the service would read as another key. Each trigger
// reports its first problem; empty when all pass. `originalName` is the task's name as it was
// opened, `list` (may be null) the list a new name must be free in.
std::vector<PropertiesProblem> ValidateProperties(const PropertiesValues& values, const std::string& originalName,
                                                  const ZVTaskList* list, const KeyScanFn& scan = PlainKeyScan);

// Why a task name is refused; empty when it is accepted. A name may not hold a double quote
// nor any character a file name cannot hold (\ / : * ? < > | and control characters), since a
// shortcut to the task is named after it.
std::string TaskNameRefusal(const std::string& name);

// Writes the values into the task. Fields whose controls were never loaded (the trigger rows,
// the hot key, the window title) stay as they are; an empty number box writes 0.
void WritePropertiesInto(const PropertiesValues& values, ZVTask& task);
// The deployable rows as the task stores them: names in upper case.
void DeployablesFromRows(const std::vector<ZVDeployable>& rows, ZVTask& task);
std::vector<ZVDeployable> DeployableRows(const ZVTask& task);

// The "||name||" reference a step uses; whether any step line holds it.
bool DeployableInUse(const TStrings& steps, const std::string& name);

// How saving the dialog ended.
enum class PropertiesSaveResult {
    Saved,    // written; the dialog closes
    Refused,  // the write password was not given; the dialog stays open
    Missing,  // the task is gone from the file (told); the dialog closes
    NotSaved, // the lock timed out or the file could not be written (told): nothing changed,
              // the dialog stays open with its values
};

// What the dialog opened with: the values it showed, when, and whether the task had its
// schedule trigger then. OK tells from it what the user changed.
struct PropertiesOpening {
    PropertiesValues Values;
    TDateTime At = 0.0;
    bool Scheduled = false;
    TaskRef Task; // the task of the list the dialog edits (a list may give two tasks one name)
};
PropertiesOpening OpenProperties(const ZVTask& task, TDateTime now);

// The next run and the enabled state once OK has written the values into `task`; `before` is
// the task as the file held it just before (the service may have run it, and moved its next run
// or disabled it, while the dialog was open). What the user did not change stays as the file
// holds it. A changed launch time is taken as typed, unless it passed while the dialog was open:
// then it moves to the schedule's next time (a task that runs once, to the same time on the next
// day), as does the launch time of a schedule ticked on. A changed frequency (every or once, the
// count, the unit, the days of a weekly one) moves the next run to the new schedule's next time,
// counted from the last run of the old one.
void SettleNextRun(ZVTask& task, const ZVTask& before, const PropertiesValues& values,
                   const PropertiesOpening& opening, TDateTime now);

// Saves the values (checked before with ValidateProperties) into the task of the working
// copy's name under the task file lock, once the write password was given, settling its next
// run against what the dialog opened with (`now` is the time of the OK). The
// working copy keeps the disabled steps the step editor gave it; on success it holds what was
// written. The controller tells the user of each problem through its host.
PropertiesSaveResult SaveProperties(TZVTaskController& controller, const PropertiesValues& values, ZVTask& working,
                                    const PropertiesOpening& opening, TDateTime now);

} // namespace zv
