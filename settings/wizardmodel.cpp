/*
 * Holds the new-task wizard's logic apart from its window. The trigger table says which pages each
 * checked trigger adds, WizardWalk turns the checks into a page walk, and WizardNavigator steps
 * Next and Back through title, steps, triggers, that walk, name and finish. CheckWizardPage holds
 * the test made when a page is left, and CheckWizardAnswers replays them all. BuildWizardTask
 * writes the answers into a ZVTask, MoveFirstStartPastFinish adjusts a first start that passed
 * while the wizard was open, and CommitWizardTask adds the task under the controller's lock.
 */
#include "settings/wizardmodel.h"

#include <cmath>

#include "base/textconv.h"
#include "settings/taskcontroller.h"
#include "settings/settingstexts.h"
#include "settings/wizardtexts.h"

namespace zv {

// Row order has to match WizardTriggerRowIndex, because BuildWizardTask reads Triggers[wtIdle] and
// Triggers[wtHotkey] by those values; rows with EventBit true put their Bit into EventFlags.
const std::array<WizardTriggerRow, WizardTriggerCount> WizardTriggerRows = {{
    {"Schedule", "specified time and frequency", {wpFrequency, wpWhen, wpLateTasks}, false, tfSchedule},
    {"Hotkey", "specified keys are pressed", {wpHotkey, -1, -1}, false, tfHotKey},
    {"\"AutoKeys\"", "specified series of keystrokes", {wpAutoKeys, -1, -1}, false, tfAutoKeys},
    {"\"Window Watcher\"", "specified window appears", {wpWindow, -1, -1}, false, tfWindow},
    {"Idle", "computer is idle", {wpIdle, -1, -1}, false, tfIdle},
    {"Startup", "Zentrova starts", {-1, -1, -1}, false, tfServiceStart},
    {"Screensaver", "the screensaver starts", {-1, -1, -1}, true, efScreenSaver},
    {"Logout", "the user logs out of Windows", {-1, -1, -1}, true, efLogOff},
    {"Time Change", "user changes the system time", {-1, -1, -1}, true, efTimeChange},
    {"Low Memory", "system becomes low on memory", {-1, -1, -1}, true, efLowMemory},
    {"Device Change", "device added/removed from the system", {-1, -1, -1}, true, efDeviceChange},
    {"Display Change", "resolution changed on system", {-1, -1, -1}, true, efDisplayChange},
    {"Palette Change", "the system colors are changed", {-1, -1, -1}, true, efPaletteChange},
    {"Spooler Change", "a print job is added / removed", {-1, -1, -1}, true, efSpoolerChange},
}};

// Example: Schedule and Idle checked give {3, 4, 5, 8}. The -1 slots are skipped, so Startup and
// the system-event rows add no page, and no checks give an empty walk.
std::vector<int> WizardWalk(const WizardTriggerChecks& checked) {
    std::vector<int> walk;
    for (int row = 0; row < WizardTriggerCount; ++row)
        if (checked[row])
            for (int page : WizardTriggerRows[row].Pages)
                if (page >= 0)
                    walk.push_back(page);
    return walk;
}

// An out-of-range division answers false instead of indexing past the unit table.
bool WizardDivisionShowsDays(int division) {
    return division >= 0 && division < static_cast<int>(WizardDivisionUnits.size()) &&
           (WizardDivisionUnits[division] == iuWeek || WizardDivisionUnits[division] == iuBiWeek);
}

// "0", "-3", an empty text or a non-number all give nullopt, and "12" gives 12.
std::optional<int32_t> WizardPositiveNumber(const std::string& text) {
    const std::optional<int> value = StrToIntOpt(text);
    if (!value || *value < 1)
        return std::nullopt;
    return *value;
}

// Answers the whole InvalidTaskName message, so callers only test for emptiness. "Report." and
// "a:b" are refused and "a b" passes; an empty name passes here, and the name page tests for it
// first.
std::string WizardNameRefusal(const std::string& name) {
    static constexpr std::string_view forbidden = "\"\\/:*?<>|";
    for (char c : name) {
        // The cast keeps bytes above 127 from reading as negative and being refused as control
        // characters.
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127 || forbidden.find(c) != std::string_view::npos)
            return text::InvalidTaskName;
    }
    if (!name.empty() && (name.back() == ' ' || name.back() == '.'))
        return text::InvalidTaskName;
    return {};
}

// Modifiers are found by searching the shown text, so the prefixes always come in % ^ & order. The
// key name is the part after the last '+', so a text of "Alt+Shift+X" gives "^&x".
std::string WizardHotKeyText(const forms::TShortCut& key) {
    const std::string shown = forms::ShortCutToText(key);
    std::string out;
    if (shown.find("Ctrl") != std::string::npos)
        out += '%';
    if (shown.find("Alt") != std::string::npos)
        out += '^';
    if (shown.find("Shift") != std::string::npos)
        out += '&';
    const size_t plus = shown.rfind('+');
    std::string name = plus == std::string::npos ? shown : shown.substr(plus + 1);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out + name;
}

bool WizardHotKeyReadsBack(const forms::TShortCut& key, const KeyScanFn& scan) { return HotKeyReadsBack(key, scan); }

namespace {

WizardRefusal Refusal(int page, const char* text, const char* caption, const char* focus,
                      PromptIcon icon = PromptIcon::Exclamation) {
    return WizardRefusal{text, caption, icon, focus, page};
}

} // namespace

// Pages with no case here (title, steps, triggers, when, late tasks, finish) always pass. The
// scalar is only checked when the repeating choice is on.
std::optional<WizardRefusal> CheckWizardPage(int page, const WizardAnswers& a, const ZVTaskList& tasks,
                                             const KeyScanFn& scan) {
    switch (page) {
    case wpFrequency:
        if (a.Every && !WizardPositiveNumber(a.Scalar))
            return Refusal(page, text::InvalidEntry, text::InvalidEntryTitle, "edtScalar");
        break;
    case wpHotkey:
        if (!WizardHotKeyReadsBack(a.HotKey, scan))
            return Refusal(page, text::UnusableHotkey, text::UnusableHotkeyTitle, "htkHotkeyS");
        break;
    case wpWindow:
        if (a.WindowTitle.empty())
            return Refusal(page, text::NoWindowSelected, text::NoWindowSelectedTitle, "cboWindows");
        break;
    // Idle minutes must lie in 1 through 999: 0 or an empty text gives the no-idle-time refusal,
    // and 1000 gives the too-high one.
    case wpIdle: {
        const std::optional<int> minutes = StrToIntOpt(a.IdleTime);
        if (!minutes || *minutes < 1)
            return Refusal(page, text::NoIdleTime, text::NoIdleTimeTitle, "edtIdleTime");
        if (*minutes > 999)
            return Refusal(page, text::IdleTooHigh, text::IdleTooHighTitle, "edtIdleTime");
        break;
    }
    case wpAutoKeys:
        if (a.KeySequence.empty())
            return Refusal(page, text::NoKeystrokes, text::NoKeystrokesTitle, "edtShortkey");
        if (a.KeySequence.size() > WizardAutoKeysMaxLength)
            return Refusal(page, text::TooManyKeystrokes, text::TooManyKeystrokesTitle, "edtShortkey");
        break;
    // Emptiness is tested first, then the characters, then a clash with a listed task; only the
    // clash uses the stop icon.
    case wpName:
        if (a.Name.empty())
            return Refusal(page, text::MissingTaskName, text::MissingTaskNameTitle, "edtName");
        if (!WizardNameRefusal(a.Name).empty())
            return Refusal(page, text::InvalidTaskName, text::InvalidTaskNameTitle, "edtName");
        if (tasks.IndexOfTask(a.Name) != -1)
            return Refusal(page, text::DuplicateTaskName, text::DuplicateTaskNameTitle, "edtName", PromptIcon::Stop);
        break;
    default:
        break;
    }
    return std::nullopt;
}

std::optional<WizardRefusal> CheckWizardAnswers(const WizardAnswers& answers, const ZVTaskList& tasks,
                                                const KeyScanFn& scan) {
    // Walk order and then the name, as Next meets them; the first refusal is returned.
    std::vector<int> pages = WizardWalk(answers.Triggers);
    pages.push_back(wpName);
    for (int page : pages)
        if (auto refused = CheckWizardPage(page, answers, tasks, scan))
            return refused;
    return std::nullopt;
}

namespace {

// The date of one value with the time of another, to the whole second.
TDateTime Combine(TDateTime date, TDateTime time) {
    const DateParts t = DecodeDateTime(time);
    return DateOf(date) + TryEncodeTime(t.Hour, t.Minute, t.Second, 0).value_or(0.0);
}

} // namespace

// Both number fields are parsed before any field is written, so a false return leaves the task as
// it was. Idle minutes are only parsed here, with no range test.
bool BuildWizardTask(const WizardAnswers& a, ZVTask& task) {
    std::optional<int32_t> interval;
    if (a.Every && !(interval = WizardPositiveNumber(a.Scalar)))
        return false;
    const bool idle = a.Triggers[wtIdle];
    std::optional<int> idleMinutes;
    if (idle && !(idleMinutes = StrToIntOpt(a.IdleTime)))
        return false;

    task.Enabled = true;
    task.StartTime = Combine(a.FirstDate, a.FirstTime);
    task.EndTime = Combine(a.LastDate, a.LastTime);
    if (a.Every) {
        task.Repeating = 1;
        task.Interval = *interval;
        // A division outside the nine entries falls back to hours.
        const int division = a.Division >= 0 && a.Division < static_cast<int>(WizardDivisionUnits.size())
                                 ? a.Division
                                 : WizardDivisionHours;
        task.IntervalUnit = WizardDivisionUnits[division];
    } else {
        task.Repeating = 0;
    }
    // Out-of-range radio choices count as entry 0. Example: WhenToRun 2 and Rescheduling 1 sum to
    // lfPrompt + lfRescheduleFromLaunch, plus lfEndTimeInForce when an end date is on.
    static constexpr int32_t late[] = {lfRunImmediately, lfDontRun, lfPrompt};
    static constexpr int32_t reschedule[] = {lfRescheduleFromSetTime, lfRescheduleFromLaunch, lfDisableInstead};
    task.LateFlags = late[a.WhenToRun >= 0 && a.WhenToRun < 3 ? a.WhenToRun : 0] +
                     reschedule[a.Rescheduling >= 0 && a.Rescheduling < 3 ? a.Rescheduling : 0] +
                     (a.EndingOn ? lfEndTimeInForce : 0);
    // tfSystemEvents is always set. Each checked row then adds its Bit to EventFlags or
    // TriggerFlags by EventBit, so Startup lands in TriggerFlags and Screensaver in EventFlags.
    task.TriggerFlags = tfSystemEvents;
    task.EventFlags = 0;
    for (int row = 0; row < WizardTriggerCount; ++row) {
        if (!a.Triggers[row])
            continue;
        if (WizardTriggerRows[row].EventBit)
            task.EventFlags |= WizardTriggerRows[row].Bit;
        else
            task.TriggerFlags |= WizardTriggerRows[row].Bit;
    }
    // The hot-key text is emptied when the hotkey row is off. Window title and key sequence are
    // copied whatever is checked, and IdleMinutes keeps its old value unless idle is checked.
    task.HotKey = a.Triggers[wtHotkey] ? WizardHotKeyText(a.HotKey) : std::string();
    task.WindowTitle = a.WindowTitle;
    if (idle)
        task.IdleMinutes = *idleMinutes;
    task.AutoKeys = a.KeySequence;
    // The bits the wizard sets are cleared first, so that building again after a refused
    // Finish does not add them twice.
    int32_t options = task.Options & ~(0x7F << opSundayBit) & ~opDeleteWhenFinished;
    // Day d sets bit opSundayBit + d, so Monday and Friday alone give opSundayBit + 1 and
    // opSundayBit + 5.
    for (int day = 0; day < 7; ++day)
        if (a.Days[day])
            options |= int32_t{1} << (opSundayBit + day);
    task.EraseAutoKeys = a.EraseText;
    if (a.DeleteOnFinish)
        options |= opDeleteWhenFinished;
    task.Options = options;
    return true;
}

void MoveFirstStartPastFinish(ZVTask& task, TDateTime opened, TDateTime finished) {
    // The first start holds whole seconds: the opening counts from its own second.
    const TDateTime from = std::floor(opened * 86400.0) / 86400.0 - 1.0 / MSecsPerDay;
    if (task.StartTime < from || task.StartTime > finished)
        return;
    // A repeating task takes its next time from ComputeNextRun with finished as the reference. A
    // one-time task moves ahead whole days, so a 10:00 start finished at 10:05 becomes 10:00 on
    // the next day.
    if (task.Repeating) {
        task.ComputeNextRun(false, finished);
        return;
    }
    while (task.StartTime <= finished)
        task.StartTime += 1;
}

// During the trigger walk PageNumber stays wpTriggers and only shown_ moves, so InTriggerWalk is
// tested first. Leaving the trigger list rebuilds the walk from the current checks.
WizardNavigator::Step WizardNavigator::Next(const WizardTriggerChecks& checked,
                                            const std::function<bool(int page)>& check) {
    if (InTriggerWalk)
        return NextTriggerPage(nullptr, check);
    switch (PageNumber) {
    case wpTitle:
        PageNumber = shown_ = wpSteps;
        return Step::Moved;
    case wpSteps:
        PageNumber = shown_ = wpTriggers;
        return Step::Moved;
    case wpTriggers:
        InTriggerWalk = true;
        return NextTriggerPage(&checked, check);
    case wpName:
        if (check && !check(wpName))
            return Step::Stayed;
        PageNumber = shown_ = wpFinish;
        return Step::Moved;
    case wpFinish:
        return Step::Finish;
    default:
        return Step::Stayed;
    }
}

// Position 0 means the trigger list is being left, so check gets wpTriggers. Example with walk {6,
// 8}: Next checks 2 and shows 6, then checks 6 and shows 8, then checks 8 and goes to the name
// page.
WizardNavigator::Step WizardNavigator::NextTriggerPage(const WizardTriggerChecks* rebuild,
                                                       const std::function<bool(int page)>& check) {
    if (rebuild) {
        Walk = WizardWalk(*rebuild);
        WalkPosition = 0;
    }
    const int leaving = WalkPosition == 0 ? wpTriggers : Walk[static_cast<size_t>(WalkPosition - 1)];
    if (check && !check(leaving))
        return Step::Stayed;
    if (WalkPosition < static_cast<int>(Walk.size())) {
        shown_ = Walk[static_cast<size_t>(WalkPosition)];
        ++WalkPosition;
        return Step::Moved;
    }
    shown_ = PageNumber = wpName;
    InTriggerWalk = false;
    return Step::Moved;
}

// fromEnd puts the position one past the walk, so the decrement lands on the last trigger page. An
// empty walk, or Back from the first walk page, returns to the trigger list.
void WizardNavigator::TriggerPageBack(bool fromEnd) {
    if (fromEnd)
        WalkPosition = static_cast<int>(Walk.size()) + 1;
    if (WalkPosition <= 1) {
        shown_ = PageNumber = wpTriggers;
        InTriggerWalk = false;
        WalkPosition = 0;
        return;
    }
    --WalkPosition;
    shown_ = Walk[static_cast<size_t>(WalkPosition - 1)];
}

bool WizardNavigator::Back() {
    if (InTriggerWalk) {
        TriggerPageBack(false);
        return true;
    }
    switch (PageNumber) {
    case wpSteps:
        PageNumber = shown_ = wpTitle;
        return true;
    case wpTriggers:
        PageNumber = shown_ = wpSteps;
        return true;
    case wpName:
        InTriggerWalk = true;
        TriggerPageBack(true);
        return true;
    case wpFinish:
        PageNumber = shown_ = wpName;
        return true;
    default:
        return false;
    }
}

// The lambda sees the list as reloaded under the lock, and a name found there declines the edit.
// Any result other than Changed, Busy or NotSaved is NameTaken only when that clash caused it.
WizardCommit CommitWizardTask(TZVTaskController& controller, const ZVTask& task) {
    bool taken = false;
    const EditResult result = controller.EditUnderLock([&](ZVTaskList& list) {
        if (list.FindTask(task.Name)) {
            taken = true;
            return false;
        }
        ZVTask* added = list.AddTask();
        ZVTaskList::CopyTask(task, *added, false);
        return true;
    });
    switch (result) {
    case EditResult::Changed:
        return WizardCommit::Added;
    case EditResult::Busy:
        return WizardCommit::Busy;
    case EditResult::NotSaved:
        return WizardCommit::NotSaved;
    default:
        return taken ? WizardCommit::NameTaken : WizardCommit::NotSaved;
    }
}

} // namespace zv
