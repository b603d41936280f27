#pragma once
// The new-task wizard without its window: the pages and their order, the walk through the
// pages of the chosen triggers, the checks made when a page is left, and the task built from
// the answers. The window (settings/addtaskwizard_win32.*) shows what this decides.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "forms/shortcut.h"
#include "settings/hotkeytext.h"
#include "taskmodel/task.h"
#include "taskmodel/tasklist.h"
#include "taskmodel/userprompt.h"

namespace zv {

class TZVTaskController;

// The wizard's pages, numbered as the window's panels.
enum WizardPage : int {
    wpTitle = 0,
    wpSteps = 1,
    wpTriggers = 2,
    wpFrequency = 3,
    wpWhen = 4,
    wpLateTasks = 5,
    wpHotkey = 6,
    wpWindow = 7,
    wpIdle = 8,
    wpAutoKeys = 9,
    wpName = 10,
    wpFinish = 11,
};
inline constexpr int WizardPageCount = 12;

// One row of the trigger list: its texts, the pages it adds to the walk and its bit.
struct WizardTriggerRow {
    const char* Caption;
    const char* RunWhen;
    std::array<int, 3> Pages; // -1 where unused
    bool EventBit;            // the bit is one of EventFlags, else of TriggerFlags
    int32_t Bit;
};
inline constexpr int WizardTriggerCount = 14;
extern const std::array<WizardTriggerRow, WizardTriggerCount> WizardTriggerRows;
using WizardTriggerChecks = std::array<bool, WizardTriggerCount>;

// Rows of the trigger list by their meaning.
enum WizardTriggerRowIndex : int { wtSchedule = 0, wtHotkey = 1, wtAutoKeys = 2, wtWindow = 3, wtIdle = 4 };

// The trigger pages of the checked rows, in row order.
std::vector<int> WizardWalk(const WizardTriggerChecks& checked);

// The schedule units of the frequency page, in the order shown, with the unit each stores.
inline constexpr std::array<const char*, 9> WizardDivisions = {"Seconds",  "Minutes", "Hours",    "Days", "Weeks",
                                                               "Bi-weeks", "Months",  "Quarters", "Years"};
inline constexpr std::array<int32_t, 9> WizardDivisionUnits = {iuSecond, iuMinute, iuHour,    iuDay, iuWeek,
                                                               iuBiWeek, iuMonth,  iuQuarter, iuYear};
inline constexpr int WizardDivisionHours = 2;
// The day boxes are shown for these divisions only.
bool WizardDivisionShowsDays(int division);

inline constexpr int WizardIdleMaxLength = 3;
inline constexpr int WizardAutoKeysMaxLength = 20;

// Everything the pages hold, as the window reads it from its controls.
struct WizardAnswers {
    WizardTriggerChecks Triggers{};
    bool Every = false; // radEvery, else radOnce
    std::string Scalar = "1";
    int Division = WizardDivisionHours;
    std::array<bool, 7> Days{true, true, true, true, true, true, true}; // Sunday first
    TDateTime FirstDate = 0, FirstTime = 0, LastDate = 0, LastTime = 0;
    bool EndingOn = false;
    int WhenToRun = 0;    // run at once, do not run, prompt
    int Rescheduling = 0; // from the set time, from the launch, disable
    forms::TShortCut HotKey{'A', false, false, true};
    std::string WindowTitle;
    std::string IdleTime;
    std::string KeySequence;
    bool EraseText = true;
    std::string Name;
    bool DeleteOnFinish = false;
};

// A check that failed: the message box to show and the control to focus.
struct WizardRefusal {
    std::string Text;
    std::string Caption;
    PromptIcon Icon = PromptIcon::Exclamation;
    std::string Focus; // the control's name
    int Page = -1;
};

// The check of a page as it is left with Next (pages without a check always pass). `tasks`
// is the task list the name must not be taken in; `scan` maps a character to its key.
std::optional<WizardRefusal> CheckWizardPage(int page, const WizardAnswers& answers, const ZVTaskList& tasks,
                                             const KeyScanFn& scan = PlainKeyScan);
// Every check of the pages the answers walk through and of the name, in page order.
std::optional<WizardRefusal> CheckWizardAnswers(const WizardAnswers& answers, const ZVTaskList& tasks,
                                                const KeyScanFn& scan = PlainKeyScan);

// Why a task name cannot be taken: a double quote, or a character a shortcut's file name
// cannot hold (\ / : * ? < > | and the control characters), or a blank or a dot at its end;
// empty when it is sound. Whether another task has it is not asked here.
std::string WizardNameRefusal(const std::string& name);

// The task's hot-key text for the key chosen: "%" Ctrl, "^" Alt, "&" Shift, then the key's
// name as a menu writes it, in lower case ("Ctrl+Alt+F5" gives "%^f5").
std::string WizardHotKeyText(const forms::TShortCut& key);
// The hot-key text names the key chosen when the task service reads it back.
bool WizardHotKeyReadsBack(const forms::TShortCut& key, const KeyScanFn& scan = PlainKeyScan);

// The whole positive number of a number field; empty when the text is not one (empty, not a
// number, 0 or below, too large).
std::optional<int32_t> WizardPositiveNumber(const std::string& text);

// Fills the task's fields from the answers; the steps and every field the wizard does not ask
// about keep what they hold. Building twice gives the same task. False (and the task as it
// was) when a number field does not hold a number.
[[nodiscard]] bool BuildWizardTask(const WizardAnswers& answers, ZVTask& task);

// A first start that passed while the wizard was open (from `opened`, to the second, until
// `finished`) is no missed run: it moves on to the schedule's first time after `finished`, and a
// task that runs once to the same time on the next day. An earlier or a later start stays.
void MoveFirstStartPastFinish(ZVTask& task, TDateTime opened, TDateTime finished);

// The page walk: which page is shown after Next and Back. Next asks `check` about the page
// being left where the page has a check.
class WizardNavigator {
public:
    int PageNumber = wpTitle;
    bool InTriggerWalk = false;
    std::vector<int> Walk;
    int WalkPosition = 0; // walk entries shown so far; the page on screen is entry WalkPosition - 1

    // The page on screen.
    int Shown() const { return shown_; }
    // What Next did: moved to another page, stayed (a check failed), or asks to finish.
    enum class Step { Moved, Stayed, Finish };
    Step Next(const WizardTriggerChecks& checked, const std::function<bool(int page)>& check);
    // Back never checks; false on the first page.
    bool Back();

private:
    Step NextTriggerPage(const WizardTriggerChecks* rebuild, const std::function<bool(int page)>& check);
    void TriggerPageBack(bool fromEnd);
    int shown_ = wpTitle;
};

// How adding the finished task to the task list file ended.
enum class WizardCommit { Added, NameTaken, Busy, NotSaved };
// Adds a copy of the task under the task file lock (which reloads the list), saves the file
// and tells the task service, unless a task of that name has come meanwhile. A lock that
// cannot be had or a failed save is told to the user by the controller; nothing is added then.
WizardCommit CommitWizardTask(TZVTaskController& controller, const ZVTask& task);

} // namespace zv
