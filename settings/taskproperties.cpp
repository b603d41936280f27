/*
 * Converts between a ZVTask and the flat PropertiesValues that the properties dialog edits, checks
 * those values, and saves them. LoadProperties and LoadTriggerValues unpack the task's bit fields
 * into booleans and list items, and WritePropertiesInto packs them back through the same
 * item-to-bit tables. SaveProperties checks write access, then, inside EditUnderLock, finds the
 * freshly reloaded task by the TaskRef recorded by OpenProperties and writes the values into it.
 * SettleNextRun then picks the next start time by comparing the saved values with the values, time
 * and schedule state recorded at opening. Finally the caller's working copy takes the same values
 * and the settled start time and enabled state.
 */
#include "settings/taskproperties.h"

#include <algorithm>
#include <cmath>

#include "settings/propertiestexts.h"
#include "settings/settingstexts.h"
#include "settings/taskcontroller.h"
#include "taskmodel/tasklist.h"

namespace zv {

// Rows are indexed by the same r in LoadTriggerValues and WritePropertiesInto, and the tr
// constants index v.Rows directly, so the row order here has to match those constants. The fourth
// field, EventBit, puts the row's bit in EventFlags instead of TriggerFlags.
const std::array<TriggerRowInfo, TriggerRowCount>& TriggerRows() {
    static const std::array<TriggerRowInfo, TriggerRowCount> rows{{
        {"Schedule", "specified time and frequency", 0, false, tfSchedule, true},
        {"Hotkey", "specified keys are pressed", 1, false, tfHotKey, true},
        {"\"AutoKeys\"", "specified series of keystrokes", 5, false, tfAutoKeys, true},
        {"\"Window Watcher\"", "specified window appears", 2, false, tfWindow, true},
        {"Idle", "computer is idle", 3, false, tfIdle, true},
        {"Startup", "Zentrova starts", 4, false, tfServiceStart, false},
        {"Screensaver", "the screensaver starts", 13, true, efScreenSaver, true},
        {"Logout", "the user logs out of Windows", 12, true, efLogOff, false},
        {"Time Change", "user changes the system time", 6, true, efTimeChange, false},
        {"Low Memory", "system becomes low on memory", 7, true, efLowMemory, false},
        {"Device Change", "device added/removed from the system", 8, true, efDeviceChange, false},
        {"Display Change", "resolution changed on system", 9, true, efDisplayChange, false},
        {"Palette Change", "the system colors are changed", 10, true, efPaletteChange, false},
        {"Spooler Change", "a print job is added / removed", 11, true, efSpoolerChange, false},
    }};
    return rows;
}

// Item i of the division list is unit i of kDivisionUnits, so both arrays keep the same order.
const std::array<const char*, DivisionCount>& DivisionCaptions() {
    static const std::array<const char*, DivisionCount> captions{"Seconds",  "Minutes", "Hours",    "Days", "Weeks",
                                                                 "Bi-weeks", "Months",  "Quarters", "Years"};
    return captions;
}

// Item i is the bit at place i of kWhenToRunBits. The same pairing holds between ReschedulingItems
// and kReschedulingBits.
const std::array<const char*, 3>& WhenToRunItems() {
    static const std::array<const char*, 3> items{"Immediately run the task", "Don't run the task at all",
                                                  "Prompt for what to do"};
    return items;
}

const std::array<const char*, 3>& ReschedulingItems() {
    static const std::array<const char*, 3> items{"Relative to the originally set time",
                                                  "Relative to the time the task was launched", "Disable the task"};
    return items;
}

namespace {
constexpr std::array<int32_t, DivisionCount> kDivisionUnits{iuSecond, iuMinute, iuHour,    iuDay, iuWeek,
                                                            iuBiWeek, iuMonth,  iuQuarter, iuYear};
constexpr std::array<int32_t, 3> kWhenToRunBits{lfRunImmediately, lfDontRun, lfPrompt};
constexpr std::array<int32_t, 3> kReschedulingBits{lfRescheduleFromSetTime, lfRescheduleFromLaunch, lfDisableInstead};
constexpr std::array<int32_t, 3> kConflictBits{opInterruptOthers, opWaitForOthers, opSkipWhenOthersRun};

bool HasBit(int32_t value, int32_t bit) {
    return (value & bit) != 0;
}

// The shift is done unsigned, so bit 31 yields the sign bit without signed overflow.
int32_t OptionBit(int bit) {
    return static_cast<int32_t>(uint32_t{1} << bit);
}

// The item of the last set bit in bit order; `keep` when none is set.
int ItemOfLastBit(int32_t flags, const std::array<int32_t, 3>& bits, int keep) {
    // With flags holding the bits of items 0 and 2, the answer is 2: a later set bit overrides an
    // earlier one.
    int item = keep;
    for (int i = 0; i < 3; ++i)
        if (HasBit(flags, bits[static_cast<size_t>(i)]))
            item = i;
    return item;
}

// A number box as a number: digits only, nothing more than fits; empty otherwise.
std::optional<int32_t> BoxNumber(const std::string& text) {
    // Only spaces are trimmed; any text StrToIntOpt rejects, or an empty box, gives no number.
    // Example: " 15 " gives 15.
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.front() == ' ')
        trimmed.erase(trimmed.begin());
    while (!trimmed.empty() && trimmed.back() == ' ')
        trimmed.pop_back();
    if (trimmed.empty())
        return std::nullopt;
    const auto value = StrToIntOpt(trimmed);
    if (!value)
        return std::nullopt;
    return static_cast<int32_t>(*value);
}

TDateTime JoinDateAndTime(TDateTime date, TDateTime time) {
    // The result takes the date parts from the first value and the time of day from the second,
    // dropping milliseconds. If that combination cannot be encoded, the answer is midnight of the
    // date.
    const DateParts d = DecodeDateTime(date);
    const DateParts t = DecodeDateTime(time);
    auto joined = TryEncodeDateTime({d.Year, d.Month, d.Day, t.Hour, t.Minute, t.Second, 0});
    return joined ? *joined : DateOf(date);
}
} // namespace

int32_t DivisionToUnit(int item) {
    // An item outside the list gives -1, which WritePropertiesInto takes as leaving IntervalUnit
    // unchanged.
    if (item < 0 || item >= DivisionCount)
        return -1;
    return kDivisionUnits[static_cast<size_t>(item)];
}

int UnitToDivision(int32_t unit) {
    // The weekday and weekend units have no item of their own and show as Weeks. LoadProperties
    // then ticks their fixed days. An unknown unit gives -1, and the dialog keeps its default
    // division.
    if (unit == iuWeekday || unit == iuWeekend)
        return DivisionWeeks;
    for (int i = 0; i < DivisionCount; ++i)
        if (kDivisionUnits[static_cast<size_t>(i)] == unit)
            return i;
    return -1;
}

std::optional<bool> DivisionShowsDays(int item) {
    // Out of range gives nullopt rather than false. SameFrequency tests it with != true, so days
    // are compared only for the two weekly units.
    if (item < 0 || item >= DivisionCount)
        return std::nullopt;
    const int32_t unit = DivisionToUnit(item);
    return unit == iuWeek || unit == iuBiWeek;
}

DayBoxes ApplyDaysMenu(DaysMenuItem item) {
    // Index 0 is Sunday, matching opSundayBit + d in LoadProperties and WritePropertiesInto:
    // weekdays are indices 1 to 5, and weekends are 0 and 6.
    switch (item) {
    case dmAll:
        return {true, true, true, true, true, true, true};
    case dmNone:
        return {};
    case dmWeekdays:
        return {false, true, true, true, true, true, false};
    case dmWeekends:
        return {true, false, false, false, false, false, true};
    }
    return {};
}

PropertiesValues LoadProperties(const ZVTask& task, TDateTime now) {
    PropertiesValues v;
    v.Name = task.Name;
    v.DisableTask = !task.Enabled;
    // Without a schedule the task's times mean nothing to the dialog, so it offers now and a week
    // later.
    if (HasBit(task.TriggerFlags, tfSchedule)) {
        v.LaunchDate = v.LaunchTime = task.StartTime;
        v.EndingDate = v.EndingTime = task.EndTime;
    } else {
        v.LaunchDate = v.LaunchTime = now;
        v.EndingDate = v.EndingTime = now + 7.0;
    }
    // A task that does not repeat leaves Scalar and Division at their defaults.
    if (task.Repeating == 0) {
        v.Every = false;
    } else {
        v.Every = true;
        v.Scalar = IntToStr(task.Interval);
        const int item = UnitToDivision(task.IntervalUnit);
        if (item >= 0)
            v.Division = item;
    }
    v.WhenToRun = ItemOfLastBit(task.LateFlags, kWhenToRunBits, v.WhenToRun);
    v.Rescheduling = ItemOfLastBit(task.LateFlags, kReschedulingBits, v.Rescheduling);
    v.EndingOn = HasBit(task.LateFlags, lfEndTimeInForce);
    v.Steps = task.Steps;
    v.Details = task.Details;
    v.WindowTitle = task.WindowTitle;
    v.IdleTime = IntToStr(task.IdleMinutes);
    v.LogonUserName = task.LogonUserName;
    v.AutoKeys = task.AutoKeys;
    v.EraseText = task.EraseAutoKeys;
    v.PasswordEnabled = task.PasswordEnabled;
    // Both boxes get the stored password, so an unchanged password confirms itself.
    v.Password = v.ConfirmPassword = task.Password;
    v.AllowReadAccess = task.AllowReadAccess;
    v.ManualPassword = task.ManualPassword;
    v.RunAlone = HasBit(task.Options, opRunAlone);
    // Several set: the last wins, as checking a radio button clears the others.
    v.Conflict = ccInterrupt;
    for (int i = 0; i < 3; ++i)
        if (HasBit(task.Options, kConflictBits[static_cast<size_t>(i)]))
            v.Conflict = i;
    v.PowerManagement = HasBit(task.Options, opNotOnPowerManagement);
    v.StopOnBattery = HasBit(task.Options, opNotOnBatteries);
    v.DeleteOnFinish = HasBit(task.Options, opDeleteWhenFinished);
    // The weekday and weekend units replace the stored day bits with their fixed pattern.
    if (task.IntervalUnit == iuWeekday)
        v.Days = ApplyDaysMenu(dmWeekdays);
    else if (task.IntervalUnit == iuWeekend)
        v.Days = ApplyDaysMenu(dmWeekends);
    else
        for (int d = 0; d < 7; ++d)
            v.Days[static_cast<size_t>(d)] = HasBit(task.Options, OptionBit(opSundayBit + d));
    for (int m = 0; m < 12; ++m)
        v.Months[static_cast<size_t>(m)] = HasBit(task.Options, OptionBit(opJanuaryBit + m));
    for (int w = 0; w < 5; ++w)
        v.Weeks[static_cast<size_t>(w)] = HasBit(task.Options, OptionBit(opFirstWeekBit + w));
    v.Deployables = DeployableRows(task);
    return v;
}

void LoadTriggerValues(const ZVTask& task, PropertiesValues& v, const KeyScanFn& scan) {
    // Setting TriggersLoaded is what makes ValidateProperties check the trigger fields and
    // WritePropertiesInto write TriggerFlags, EventFlags, HotKey and WindowTitle. Values that
    // never went through here leave those task fields as they were.
    v.TriggersLoaded = true;
    for (int r = 0; r < TriggerRowCount; ++r) {
        const TriggerRowInfo& row = TriggerRows()[static_cast<size_t>(r)];
        v.Rows[static_cast<size_t>(r)] = HasBit(row.EventBit ? task.EventFlags : task.TriggerFlags, row.Bit);
    }
    // HotKey is filled only when the hotkey row is ticked and the stored text converts; otherwise
    // it keeps its default.
    if (v.Rows[trHotkey])
        if (auto shortcut = HotKeyShortCut(task.HotKey, scan))
            v.HotKey = *shortcut;
    v.MatchSubstring = HasBit(task.TriggerFlags, tfPartialTitle);
}

std::optional<forms::TShortCut> HotKeyShortCut(const std::string& hotKey, const KeyScanFn& scan) {
    // Text that HotKeyDisplayText cannot show gives no shortcut instead of a parse of empty text.
    const std::string display = HotKeyDisplayText(hotKey, scan);
    if (display.empty())
        return std::nullopt;
    return forms::ParseShortCut(display);
}

std::string BuildHotKeyText(const std::string& displayText) {
    // Each modifier found anywhere in the display text adds one prefix character, in the fixed
    // order Ctrl, Alt, Shift, and the key after the last "+" is lower-cased. Example:
    // "Ctrl+Shift+K" gives "%&k".
    std::string out;
    if (displayText.find("Ctrl") != std::string::npos)
        out += '%';
    if (displayText.find("Alt") != std::string::npos)
        out += '^';
    if (displayText.find("Shift") != std::string::npos)
        out += '&';
    const size_t plus = displayText.rfind('+');
    std::string key = plus == std::string::npos ? displayText : displayText.substr(plus + 1);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out + key;
}

std::string TaskNameRefusal(const std::string& name) {
    // The checks run in a fixed order, so a name breaking several rules gets the first message. An
    // empty answer means the name is accepted.
    if (name.empty())
        return text::TaskNameEmpty;
    if (name.find('"') != std::string::npos)
        return text::TaskNameQuote;
    for (unsigned char c : name)
        if (c < 32 || std::string_view("\\/:*?<>|").find(static_cast<char>(c)) != std::string_view::npos)
            return text::TaskNameCharacters;
    return {};
}

std::vector<PropertiesProblem> ValidateProperties(const PropertiesValues& v, const std::string& originalName,
                                                  const ZVTaskList* list, const KeyScanFn& scan) {
    // Only a changed name is checked, against TaskNameRefusal and then, when a list is given,
    // against existing names. The last field of each problem is the trigger row to show, or -1 for
    // none. An empty idle box returns at once, while a non-numeric or out-of-range one (1 to 999)
    // is reported with its row.
    std::vector<PropertiesProblem> problems;
    if (v.Name != originalName) {
        std::string why = TaskNameRefusal(v.Name);
        if (why.empty() && list && list->FindTask(v.Name))
            why = text::NameExists;
        if (!why.empty())
            problems.push_back({why, text::InvalidNameTitle, PropertiesField::Name, -1});
    }
    if (v.Every) {
        const auto scalar = BoxNumber(v.Scalar);
        if (!scalar || *scalar <= 0)
            problems.push_back(
                {text::ValueGreaterThanZero, text::InvalidEntryTitle, PropertiesField::Scalar, trSchedule});
    }
    // Without loaded trigger values only the name and the repeat count can be judged.
    if (!v.TriggersLoaded)
        return problems;
    if (v.Rows[trHotkey] && !HotKeyReadsBack(v.HotKey, scan))
        problems.push_back({text::UnusableHotkey, text::UnusableHotkeyTitle, PropertiesField::HotKey, trHotkey});
    if (v.Rows[trAutoKeys]) {
        if (v.AutoKeys.empty())
            problems.push_back({text::NoKeystrokes, text::NoKeystrokesTitle, PropertiesField::AutoKeys, trAutoKeys});
        else if (v.AutoKeys.size() > 20)
            problems.push_back(
                {text::TooManyKeystrokes, text::TooManyKeystrokesTitle, PropertiesField::AutoKeys, trAutoKeys});
    }
    if (v.Rows[trWindowWatcher] && v.WindowTitle.empty())
        problems.push_back({text::NoWindow, text::NoWindowTitle, PropertiesField::WindowTitle, trWindowWatcher});
    if (v.Rows[trIdle]) {
        if (v.IdleTime.empty()) {
            problems.push_back({text::NoIdleTime, text::NoIdleTimeTitle, PropertiesField::IdleTime, -1});
            return problems;
        }
        const auto idle = BoxNumber(v.IdleTime);
        if (!idle || *idle < 1)
            problems.push_back({text::NoIdleTime, text::NoIdleTimeTitle, PropertiesField::IdleTime, trIdle});
        else if (*idle > 999)
            problems.push_back({text::IdleTooHigh, text::IdleTooHighTitle, PropertiesField::IdleTime, trIdle});
    }
    return problems;
}

std::vector<ZVDeployable> DeployableRows(const ZVTask& task) {
    // Null entries in the task's list are skipped, so the rows hold only real deployables, copied.
    std::vector<ZVDeployable> rows;
    for (const auto& d : task.Deployables)
        if (d)
            rows.push_back(*d);
    return rows;
}

void DeployablesFromRows(const std::vector<ZVDeployable>& rows, ZVTask& task) {
    // Resetting first makes the rows replace the task's deployables rather than add to them. Names
    // are stored upper-cased.
    task.ResetDeployables();
    for (const ZVDeployable& row : rows) {
        ZVDeployable* d = task.AddDeployable();
        d->Name = UpperCase(row.Name);
        d->LocalPath = row.LocalPath;
        d->RemotePath = row.RemotePath;
    }
}

bool DeployableInUse(const TStrings& steps, const std::string& name) {
    // A step uses a deployable when its line contains the name between double bars, such as
    // "||DATA||". The match is case-sensitive.
    const std::string reference = "||" + name + "||";
    return std::any_of(steps.begin(), steps.end(),
                       [&](const std::string& line) { return line.find(reference) != std::string::npos; });
}

void WritePropertiesInto(const PropertiesValues& v, ZVTask& task) {
    // Interval and IntervalUnit are written only when Every is ticked; otherwise the old values
    // stay but Repeating is 0. A Scalar that does not parse is written as 0.
    task.Name = v.Name;
    task.Enabled = !v.DisableTask;
    if (!v.Every) {
        task.Repeating = 0;
    } else {
        task.Repeating = 1;
        task.Interval = BoxNumber(v.Scalar).value_or(0);
        if (const int32_t unit = DivisionToUnit(v.Division); unit >= 0)
            task.IntervalUnit = unit;
    }
    // LateFlags is rebuilt with exactly one bit from each group. Out-of-range items are clamped to
    // the nearest one, and the bits are added, so the groups must not share bits.
    task.LateFlags = kWhenToRunBits[static_cast<size_t>(std::clamp(v.WhenToRun, 0, 2))] +
                     kReschedulingBits[static_cast<size_t>(std::clamp(v.Rescheduling, 0, 2))] +
                     (v.EndingOn ? lfEndTimeInForce : 0);
    task.StartTime = JoinDateAndTime(v.LaunchDate, v.LaunchTime);
    task.EndTime = JoinDateAndTime(v.EndingDate, v.EndingTime);
    task.Steps = v.Steps;
    task.StepCount = static_cast<int32_t>(v.Steps.size());
    task.Details = v.Details;
    task.DetailsLineCount = static_cast<int32_t>(v.Details.size());
    if (v.TriggersLoaded) {
        // TriggerFlags always gets tfSystemEvents, whatever rows are ticked.
        int32_t triggers = tfSystemEvents;
        int32_t events = 0;
        for (int r = 0; r < TriggerRowCount; ++r) {
            if (!v.Rows[static_cast<size_t>(r)])
                continue;
            const TriggerRowInfo& row = TriggerRows()[static_cast<size_t>(r)];
            (row.EventBit ? events : triggers) |= row.Bit;
        }
        if (v.MatchSubstring)
            triggers |= tfPartialTitle;
        task.TriggerFlags = triggers;
        task.EventFlags = events;
        if (v.Rows[trHotkey])
            task.HotKey = BuildHotKeyText(forms::ShortCutToText(v.HotKey));
        task.WindowTitle = v.WindowTitle;
    }
    task.PasswordEnabled = v.PasswordEnabled;
    task.Password = v.Password;
    task.AllowReadAccess = v.AllowReadAccess;
    task.ManualPassword = v.ManualPassword;
    task.IdleMinutes = BoxNumber(v.IdleTime).value_or(0);
    task.LogonUserName = v.LogonUserName;
    task.AutoKeys = v.AutoKeys;
    // Options start from zero, so every option bit the dialog does not show is cleared. A weekday
    // or weekend unit shown as Weeks comes back as the week unit with those days' bits set.
    int32_t options = 0;
    if (v.RunAlone)
        options |= opRunAlone;
    options |= kConflictBits[static_cast<size_t>(std::clamp(v.Conflict, 0, 2))];
    if (v.PowerManagement)
        options |= opNotOnPowerManagement;
    if (v.StopOnBattery)
        options |= opNotOnBatteries;
    if (v.DeleteOnFinish)
        options |= opDeleteWhenFinished;
    for (int d = 0; d < 7; ++d)
        if (v.Days[static_cast<size_t>(d)])
            options |= OptionBit(opSundayBit + d);
    for (int m = 0; m < 12; ++m)
        if (v.Months[static_cast<size_t>(m)])
            options |= OptionBit(opJanuaryBit + m);
    for (int w = 0; w < 5; ++w)
        if (v.Weeks[static_cast<size_t>(w)])
            options |= OptionBit(opFirstWeekBit + w);
    task.Options = options;
    task.EraseAutoKeys = v.EraseText;
}

PropertiesOpening OpenProperties(const ZVTask& task, TDateTime now) {
    // Records what the dialog opened with: the values, the time, whether the schedule was ticked,
    // and a reference to the task. A task without an owner list is referred to by its name as the
    // first of that name.
    return {LoadProperties(task, now), now, HasBit(task.TriggerFlags, tfSchedule),
            task.Owner ? task.Owner->RefOf(task) : TaskRef{task.Name, 0}};
}

namespace {

TDateTime WholeSeconds(TDateTime value) {
    // Rounds to whole seconds (86400 per day) so that fractions added by the date and time boxes
    // do not count as a change.
    return std::round(value * 86400.0) / 86400.0;
}

// The schedule's rule as the values give it: every or once, the count, the unit and, for the
// weekly units, the days.
bool SameFrequency(const PropertiesValues& a, const PropertiesValues& b) {
    if (a.Every != b.Every)
        return false;
    if (!a.Every)
        return true;
    // Counts are compared as numbers, so " 5" and "5" match, and divisions as units.
    if (BoxNumber(a.Scalar) != BoxNumber(b.Scalar) || DivisionToUnit(a.Division) != DivisionToUnit(b.Division))
        return false;
    return DivisionShowsDays(a.Division) != true || a.Days == b.Days;
}

// The run before `next` on the task's schedule: one interval back.
TDateTime PreviousRun(const ZVTask& task, TDateTime next) {
    // Treats an interval below 1 as 1. Example: a 2-week interval goes back 14 days from next.
    // Month units step back with IncMonth, and an unknown unit answers next itself.
    const int n = std::max(task.Interval, 1);
    switch (task.IntervalUnit) {
    case iuSecond: return next - n / 86400.0;
    case iuMinute: return next - n / 1440.0;
    case iuHour: return next - n / 24.0;
    case iuDay:
    case iuWeekday:
    case iuWeekend: return next - n;
    case iuWeek: return next - 7.0 * n;
    case iuBiWeek: return next - 14.0 * n;
    case iuMonth: return IncMonth(next, -n);
    case iuQuarter: return IncMonth(next, -3 * n);
    case iuYear: return IncMonth(next, -12 * n);
    default: return next;
    }
}

} // namespace

void SettleNextRun(ZVTask& task, const ZVTask& before, const PropertiesValues& values,
                   const PropertiesOpening& opening, TDateTime now) {
    const PropertiesValues& opened = opening.Values;
    // An untouched Disable box keeps the enabled state the reloaded file holds, not the one the
    // dialog opened with.
    if (values.DisableTask == opened.DisableTask)
        task.Enabled = before.Enabled;
    if (!HasBit(task.TriggerFlags, tfSchedule))
        return; // the launch time decides nothing: written as the dialog shows it
    // Launch times are compared after rounding to whole seconds.
    const bool launchChanged = WholeSeconds(JoinDateAndTime(values.LaunchDate, values.LaunchTime)) !=
                               WholeSeconds(JoinDateAndTime(opened.LaunchDate, opened.LaunchTime));
    // True when the schedule was not ticked at opening, so its launch time is new in any case.
    const bool scheduleTicked = !opening.Scheduled;
    const bool frequencyChanged = !SameFrequency(values, opened);
    if (launchChanged || scheduleTicked) {
        // Taken as typed; a time that passed while the dialog was open is no missed run.
        const TDateTime from = std::floor(opening.At * 86400.0) / 86400.0 - 1.0 / MSecsPerDay;
        if (task.StartTime < from || task.StartTime > now)
            return;
        if (task.Repeating) {
            task.ComputeNextRun(false, now);
            return;
        }
        while (task.StartTime <= now)
            task.StartTime += 1;
        return;
    }
    // The typed launch time is discarded here because it did not change.
    task.StartTime = before.StartTime; // the next run the file holds, moved by the service or not
    if (!frequencyChanged || !task.Repeating)
        return;
    // A new repeating rule restarts from the old rule's last run. Example: hourly with next at
    // 11:00 and now 10:30 gives last 10:00, and the new rule is computed from 10:00. A last run
    // still ahead of now keeps the stored next run.
    if (before.Repeating) {
        // From the last run of the old schedule; one still to come keeps the next run where it is.
        const TDateTime last = PreviousRun(before, before.StartTime);
        if (last > now)
            return;
        task.StartTime = last;
    } else if (task.StartTime > now) {
        return; // the one run still to come opens the new schedule
    }
    task.ComputeNextRun(false, now);
}

PropertiesSaveResult SaveProperties(TZVTaskController& controller, const PropertiesValues& values, ZVTask& working,
                                    const PropertiesOpening& opening, TDateTime now) {
    // Access is checked on the working copy before the lock is taken, and a refusal writes
    // nothing.
    if (!controller.CheckTaskAccess("write", working, true, false))
        return PropertiesSaveResult::Refused;
    // The disabled steps are not among the values, so they are copied from the working copy into
    // the reloaded task inside the edit.
    const TStrings disabledSteps = working.DisabledSteps;
    const int32_t disabledStepCount = working.DisabledStepCount;
    bool missing = false;
    std::pair<TDateTime, bool> settled{};
    TaskRef saved = opening.Task;
    // The edit works on the task as reloaded under the lock. It copies it into before first,
    // because SettleNextRun needs the file's start time and enabled state after the values
    // overwrite them. RefOf afterwards gives the reference under a possibly new name.
    const EditResult result = controller.EditUnderLock([&](ZVTaskList& list) {
        ZVTask* task = list.FindTask(opening.Task);
        if (!task) {
            missing = true;
            return false;
        }
        ZVTask before;
        ZVTaskList::CopyTask(*task, before, false);
        DeployablesFromRows(values.Deployables, *task);
        task->DisabledSteps = disabledSteps;
        task->DisabledStepCount = disabledStepCount;
        WritePropertiesInto(values, *task);
        SettleNextRun(*task, before, values, opening, now);
        settled = {task->StartTime, task->Enabled};
        saved = list.RefOf(*task);
        return true;
    });
    // The task vanished from the file: nothing was saved, and the rows are rebuilt from scratch.
    if (missing) {
        controller.Host().Show(text::TaskMissing, text::TaskMissingTitle, PromptIcon::Exclamation);
        controller.RefreshTaskList(true, true);
        return PropertiesSaveResult::Missing;
    }
    // Busy, failed saves and the like are already shown by EditUnderLock, so they only come back
    // as NotSaved.
    if (result != EditResult::Changed)
        return PropertiesSaveResult::NotSaved;
    // The working copy gets the same writes and the settled start time and enabled state, so it
    // matches what was saved. The row is found again by the saved reference.
    DeployablesFromRows(values.Deployables, working);
    WritePropertiesInto(values, working);
    working.StartTime = settled.first;
    working.Enabled = settled.second;
    controller.RefreshTaskList(false, true);
    (void)controller.SelectTaskRow(saved);
    return PropertiesSaveResult::Saved;
}

} // namespace zv
