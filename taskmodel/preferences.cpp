/*
 * Keeps the program's preferences in a ZVPreferences record and moves them to and from a
 * PreferenceStore through one table of fields, each naming a stored value and the member that
 * holds it. Loading and saving both walk that table; loading keeps the current member for an
 * absent value and falls back to the field's default for a wrong type or an out-of-range integer.
 * A separate table maps change-flag kinds to stored flag names. MemoryPreferenceStore keeps values
 * in maps, and its KeyExists and FailWrites members decide whether the key is there and whether
 * writes fail.
 */
#include "taskmodel/preferences.h"

#include <climits>

#include "taskmodel/programfolder.h"

namespace zv {
namespace {

enum class Kind { Bool, Int, Text };
// WhenSBTopAbsent writes a value only while the store has no SBTop, so once stored those four
// values are not overwritten by a save; No marks values that are only read.
enum class Save { Yes, No, WhenSBTopAbsent };

// Only the member pointer matching Type is set; the other two stay null.
struct Field {
    const char* Name;
    Kind Type;
    bool ZVPreferences::*B = nullptr;
    int ZVPreferences::*I = nullptr;
    std::string ZVPreferences::*S = nullptr;
    Save Saved = Save::Yes;
    int Min = INT_MIN, Max = INT_MAX; // values outside fall back to the default
};

Field B(const char* name, bool ZVPreferences::*m, Save save = Save::Yes) { return {name, Kind::Bool, m, nullptr, nullptr, save}; }
// Range bounds are inclusive: ToolbarStyle reads 0 to 3, so a stored 5 becomes the default 0, and
// a ScanTime below 1 becomes the default 1.
Field I(const char* name, int ZVPreferences::*m, int min = INT_MIN, int max = INT_MAX, Save save = Save::Yes) {
    return {name, Kind::Int, nullptr, m, nullptr, save, min, max};
}
Field S(const char* name, std::string ZVPreferences::*m, Save save = Save::Yes) {
    return {name, Kind::Text, nullptr, nullptr, m, save};
}

using P = ZVPreferences;

// In the order of writing; the values that are only read come last.
const Field Fields[] = {
    S("TaskFile", &P::TaskFile),
    S("LogFile", &P::LogFile),
    I("LogThreshold", &P::LogThreshold, 0),
    B("LogEvents", &P::LogEvents),
    I("TaskSpeed", &P::TaskSpeed, 0),
    I("SendkeysSpeed", &P::SendkeysSpeed, 0),
    I("ScanTime", &P::ScanTime, 1, MaxScanTimeSeconds),
    S("SoundToPlay", &P::SoundToPlay),
    B("UseWizard", &P::UseWizard),
    B("ShowPrompt", &P::ShowPrompt),
    B("ShowErrorsDialog", &P::ShowErrorsDialog),
    B("AdvanceManual", &P::AdvanceManual),
    B("PromptForReminders", &P::PromptForReminders),
    B("ShowTips", &P::ShowTips),
    B("PlaySound", &P::PlaySound),
    I("SettingsTop", &P::SettingsTop),
    I("SettingsLeft", &P::SettingsLeft),
    I("SettingsWidth", &P::SettingsWidth),
    I("SettingsHeight", &P::SettingsHeight),
    B("SettingsMaxed", &P::SettingsMaxed),
    B("ShowToolbar", &P::ShowToolbar),
    I("ToolbarStyle", &P::ToolbarStyle, 0, 3),
    B("ShowStatusbar", &P::ShowStatusbar),
    B("ErrorLogOpen", &P::ErrorLogOpen),
    I("ErrorLogTop", &P::ErrorLogTop),
    I("ErrorLogLeft", &P::ErrorLogLeft),
    I("ErrorLogWidth", &P::ErrorLogWidth),
    I("ErrorLogHeight", &P::ErrorLogHeight),
    B("StatusLogOpen", &P::StatusLogOpen),
    I("StatusLogTop", &P::StatusLogTop),
    I("StatusLogLeft", &P::StatusLogLeft),
    I("StatusLogWidth", &P::StatusLogWidth),
    I("StatusLogHeight", &P::StatusLogHeight),
    I("SBTop", &P::SBTop, INT_MIN, INT_MAX, Save::WhenSBTopAbsent),
    I("SBLeft", &P::SBLeft, INT_MIN, INT_MAX, Save::WhenSBTopAbsent),
    I("SBWidth", &P::SBWidth, INT_MIN, INT_MAX, Save::WhenSBTopAbsent),
    I("SBHeight", &P::SBHeight, INT_MIN, INT_MAX, Save::WhenSBTopAbsent),
    B("WarnNoZentrova", &P::WarnNoZentrova),
    B("WarnOnShutdown", &P::WarnOnShutdown),
    B("WarnOnDelete", &P::WarnOnDelete),
    I("Column1", &P::Column1),
    I("Column2", &P::Column2),
    I("Column3", &P::Column3),
    I("Column4", &P::Column4),
    I("Column5", &P::Column5),
    I("Column6", &P::Column6),
    B("EnableDragAndDrop", &P::EnableDragAndDrop),
    S("DefaultScriptPath", &P::DefaultScriptPath),
    I("SortedColumn", &P::SortedColumn, 0, 5),
    B("SortedDirection", &P::SortedDirection),
    I("DisplayStyle", &P::DisplayStyle, 0, 3),
    B("FirstRun", &P::FirstRun, Save::No),
    B("ShowTrayIcon", &P::ShowTrayIcon, Save::No),
    B("SettingsOpen", &P::SettingsOpen, Save::No),
    S("ZentrovaMessage", &P::ZentrovaMessage, Save::No),
};

struct FlagName {
    const char* Name;
    bool WhenAbsent;
};

// The position in this table is the kind number passed to SetChangeFlag and TestChangeFlag, so
// entries must keep their order; only Processing reads as set when its value is absent.
const FlagName Flags[] = {
    {"ZentrovaChange", false}, {"SettingsChange", false}, {"PrefsChanged", false},
    {"KillSet", false},        {"Processing", true},      {"StopZentrova", false},
};

} // namespace

// --- the memory store -------------------------------------------------------------------

bool MemoryPreferenceStore::OpenProductKey(bool create) {
    // A missing key is created only when asked and when writes are not set to fail; the result is
    // whether the key exists afterwards.
    if (!KeyExists && create && !FailWrites)
        KeyExists = true;
    return KeyExists;
}

std::optional<int> MemoryPreferenceStore::ReadInteger(const std::string& name) {
    auto it = Values.find(name);
    // A value stored as a string reads as absent through ReadInteger, and ReadString does the
    // reverse.
    if (!KeyExists || it == Values.end() || it->second.IsString)
        return std::nullopt;
    return it->second.Integer;
}

std::optional<std::string> MemoryPreferenceStore::ReadString(const std::string& name) {
    auto it = Values.find(name);
    if (!KeyExists || it == Values.end() || !it->second.IsString)
        return std::nullopt;
    return it->second.Text;
}

bool MemoryPreferenceStore::WriteInteger(const std::string& name, int value) {
    if (!KeyExists || FailWrites)
        return false;
    // Overwriting replaces the value's type as well, so a name last written as an integer no
    // longer reads as a string.
    Values[name] = Value{false, value, {}};
    return true;
}

bool MemoryPreferenceStore::WriteString(const std::string& name, const std::string& value) {
    if (!KeyExists || FailWrites)
        return false;
    Values[name] = Value{true, 0, value};
    return true;
}

bool MemoryPreferenceStore::WriteSubKeyInteger(const std::string& subKey, const std::string& name, int value) {
    if (FailWrites)
        return false;
    // Writing a subkey value creates the product key too, unlike WriteInteger and WriteString,
    // which need it to exist.
    KeyExists = true;
    SubKeys[subKey][name] = value;
    return true;
}

// --- the record -------------------------------------------------------------------------

ZVPreferences::ZVPreferences(bool load) : ZVPreferences(load, load ? SystemPreferenceStore() : nullptr) {}

// With no store given, SystemPreferenceStore supplies one; the one-argument constructor passes
// null when not loading, so it takes this path too.
ZVPreferences::ZVPreferences(bool load, std::shared_ptr<PreferenceStore> store) : store_(std::move(store)) {
    if (!store_)
        store_ = SystemPreferenceStore();
    // Defaults go in first so that values absent from the store keep them during loading; a failed
    // load sets them again.
    SetDefaults();
    if (load && !LoadFromRegistry())
        SetDefaults();
}

void ZVPreferences::SetDefaults() {
    const std::string folder = GetProgramFolder();
    FirstRun = true;
    ShowPrompt = true;
    AdvanceManual = false;
    PromptForReminders = true;
    ShowTips = false;
    PlaySound = false;
    ShowTrayIcon = true;
    UseWizard = true;
    ShowErrorsDialog = true;
    SoundToPlay.clear();
    ScanTime = 1;
    TaskFile = folder + "TASKS.ZVD";
    SettingsTop = SettingsLeft = -1;
    SettingsWidth = 642;
    SettingsHeight = 390;
    SettingsOpen = false;
    SettingsMaxed = false;
    ShowToolbar = true;
    ToolbarStyle = 0;
    ShowStatusbar = true;
    ErrorLogOpen = false;
    ErrorLogTop = ErrorLogLeft = 0;
    ErrorLogWidth = ErrorLogHeight = 200;
    StatusLogOpen = false;
    StatusLogTop = StatusLogLeft = 0;
    StatusLogWidth = 321;
    StatusLogHeight = 185;
    SBTop = 142;
    SBLeft = 203;
    SBWidth = 500;
    SBHeight = 345;
    LogFile = folder + "zentrova.log";
    LogThreshold = 10;
    LogEvents = true;
    ZentrovaMessage.clear();
    WarnNoZentrova = true;
    WarnOnShutdown = true;
    WarnOnDelete = true;
    Column1 = 165;
    Column2 = 80;
    Column3 = 80;
    Column4 = 70;
    Column5 = 100;
    Column6 = 60;
    EnableDragAndDrop = true;
    TaskSpeed = 0;
    SendkeysSpeed = 0;
    DefaultScriptPath = folder;
    SortedColumn = 0;
    SortedDirection = false;
    DisplayStyle = 1;
}

bool ZVPreferences::LoadFromRegistry() {
    PreferenceStore& store = *store_;
    if (!store.ProductKeyExists() || !store.OpenProductKey(false)) {
        (void)SaveToRegistry();
        return false;
    }
    // Built with load false, so it only runs SetDefaults and never reads the store's values.
    const ZVPreferences defaults(false, store_);
    for (const Field& f : Fields) {
        if (!store.ValueExists(f.Name)) {
            // An absent LogFile does not keep its default: it becomes ZENTROVA.LOG in the program
            // folder.
            if (f.S == &P::LogFile)
                LogFile = GetProgramFolder() + "ZENTROVA.LOG";
            continue; // an absent value keeps what the field holds
        }
        // A value of the wrong type or out of range falls back to its own default only.
        switch (f.Type) {
        case Kind::Bool: {
            auto v = store.ReadInteger(f.Name);
            // Any nonzero integer reads as true; a string under a boolean's name gives the
            // default.
            this->*f.B = v ? *v != 0 : defaults.*f.B;
            break;
        }
        case Kind::Int: {
            auto v = store.ReadInteger(f.Name);
            this->*f.I = v && *v >= f.Min && *v <= f.Max ? *v : defaults.*f.I;
            break;
        }
        case Kind::Text: {
            auto v = store.ReadString(f.Name);
            this->*f.S = v ? *v : defaults.*f.S;
            break;
        }
        }
    }
    return true;
}

bool ZVPreferences::SaveToRegistry() {
    PreferenceStore& store = *store_;
    if (!store.OpenProductKey(true))
        return false;
    // Checked once before the loop, so the four SB values are written as a group or not at all.
    const bool writeSB = !store.ValueExists("SBTop");
    for (const Field& f : Fields) {
        if (f.Saved == Save::No || (f.Saved == Save::WhenSBTopAbsent && !writeSB))
            continue;
        bool ok = true;
        switch (f.Type) {
        case Kind::Bool:
            ok = store.WriteInteger(f.Name, this->*f.B ? 1 : 0);
            break;
        case Kind::Int:
            ok = store.WriteInteger(f.Name, this->*f.I);
            break;
        case Kind::Text:
            ok = store.WriteString(f.Name, this->*f.S);
            break;
        }
        // The save stops at the first failed write; values written before it stay in the store.
        if (!ok)
            return false;
    }
    return true;
}

bool ZVPreferences::SetChangeFlag(int kind, bool value) {
    if (kind < 0 || kind >= static_cast<int>(std::size(Flags)))
        return false;
    // SettingsChange is never stored: it posts an update to the service instead and ignores value.
    if (kind == cfSettingsChange) {
        store_->PostServiceUpdate();
        return true;
    }
    return store_->OpenProductKey(true) && store_->WriteInteger(Flags[kind].Name, value ? 1 : 0);
}

// kind is unsigned, so a negative number arrives as a large one and fails the range check; the
// product key is created if missing before reading.
bool ZVPreferences::TestChangeFlag(unsigned kind) {
    if (kind >= std::size(Flags) || !store_->OpenProductKey(true))
        return false;
    const auto stored = store_->ReadInteger(Flags[kind].Name);
    return stored ? *stored != 0 : Flags[kind].WhenAbsent;
}

bool ZVPreferences::DeleteRunningKey() { return store_->DeleteSubKey("Running"); }

// The write's result is discarded, so a failure goes unreported.
void ZVPreferences::ClearFileLocked() { (void)store_->WriteSubKeyInteger("IPC", "FileLocked", 0); }

} // namespace zv
