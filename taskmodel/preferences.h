#pragma once
// The preferences of both programs under HKEY_CURRENT_USER "Software\Velisk\Zentrova", and the
// change flags through which the programs tell each other that something changed.
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace zv {

// The longest scan period of the task service, in seconds (a day); a stored value outside
// 1 to this falls back to the default.
inline constexpr int MaxScanTimeSeconds = 86400;


class TRegistry;

// Change flag kinds.
enum ChangeFlagKind : int {
    cfZentrovaChange = 0,
    cfSettingsChange = 1, // posts ZVM_UPDATE to the task service instead of writing a value
    cfPrefsChanged = 2,
    cfKillSet = 3,
    cfProcessing = 4,
    cfStopZentrova = 5,
};

// Where the preferences live: the product key in the registry, or memory in native tests.
// Names are value names under the product key.
class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;
    virtual bool ProductKeyExists() = 0;
    // Opens the product key, creating it when asked; false on a registry error.
    virtual bool OpenProductKey(bool create) = 0;
    virtual bool ValueExists(const std::string& name) = 0;
    // Empty when the value is absent or of another type.
    virtual std::optional<int> ReadInteger(const std::string& name) = 0;
    virtual std::optional<std::string> ReadString(const std::string& name) = 0;
    virtual bool WriteInteger(const std::string& name, int value) = 0;
    virtual bool WriteString(const std::string& name, const std::string& value) = 0;
    // True when the subkey existed and was deleted.
    virtual bool DeleteSubKey(const std::string& subKey) = 0;
    virtual bool WriteSubKeyInteger(const std::string& subKey, const std::string& name, int value) = 0;
    // Tells the task service that the task list changed (ZVM_UPDATE to its window, when found).
    virtual void PostServiceUpdate() = 0;
};

// A store in memory: the native build's product key, and the fake of the tests.
class MemoryPreferenceStore : public PreferenceStore {
public:
    struct Value {
        bool IsString = false;
        int Integer = 0;
        std::string Text;
    };
    bool KeyExists = false;
    bool FailWrites = false;
    std::map<std::string, Value> Values;
    std::map<std::string, std::map<std::string, int>> SubKeys;
    int UpdatesPosted = 0;

    bool ProductKeyExists() override { return KeyExists; }
    bool OpenProductKey(bool create) override;
    bool ValueExists(const std::string& name) override { return KeyExists && Values.count(name) != 0; }
    std::optional<int> ReadInteger(const std::string& name) override;
    std::optional<std::string> ReadString(const std::string& name) override;
    bool WriteInteger(const std::string& name, int value) override;
    bool WriteString(const std::string& name, const std::string& value) override;
    bool DeleteSubKey(const std::string& subKey) override { return SubKeys.erase(subKey) != 0; }
    bool WriteSubKeyInteger(const std::string& subKey, const std::string& name, int value) override;
    void PostServiceUpdate() override { ++UpdatesPosted; }
};

// The product key of the running system (HKEY_CURRENT_USER on Windows; one shared memory
// store natively).
std::shared_ptr<PreferenceStore> SystemPreferenceStore();

class ZVPreferences {
public:
    explicit ZVPreferences(bool load = true);
    ZVPreferences(bool load, std::shared_ptr<PreferenceStore> store);

    bool FirstRun;
    bool ShowPrompt;
    bool AdvanceManual;
    bool PromptForReminders;
    bool ShowTips;
    bool PlaySound;
    bool ShowTrayIcon;
    bool UseWizard;
    bool ShowErrorsDialog;
    std::string SoundToPlay;
    int ScanTime;
    std::string TaskFile;
    int SettingsTop, SettingsLeft;
    int SettingsWidth, SettingsHeight;
    bool SettingsOpen;
    bool SettingsMaxed;
    bool ShowToolbar;
    int ToolbarStyle;
    bool ShowStatusbar;
    bool ErrorLogOpen;
    int ErrorLogTop, ErrorLogLeft, ErrorLogWidth, ErrorLogHeight;
    bool StatusLogOpen;
    int StatusLogTop, StatusLogLeft, StatusLogWidth, StatusLogHeight;
    int SBTop, SBLeft, SBWidth, SBHeight;
    std::string LogFile;
    int LogThreshold;
    bool LogEvents;
    std::string ZentrovaMessage;
    bool WarnNoZentrova;
    bool WarnOnShutdown;
    bool WarnOnDelete;
    int Column1, Column2, Column3, Column4, Column5, Column6;
    bool EnableDragAndDrop;
    int TaskSpeed;
    int SendkeysSpeed;
    std::string DefaultScriptPath;
    int SortedColumn;
    bool SortedDirection;
    int DisplayStyle;

    void SetDefaults();
    // False when the key was missing (the defaults are then written). A value of the wrong
    // type or out of range keeps that one field's default; the others load as stored.
    bool LoadFromRegistry();
    // True when every value was written.
    bool SaveToRegistry();

    bool SetChangeFlag(int kind, bool value);
    bool TestChangeFlag(unsigned kind);
    bool DeleteRunningKey();
    void ClearFileLocked();

    // Opens, creating where missing, "Software", "Velisk", "Zentrova" under HKEY_CURRENT_USER
    // (and then "IPC"). Windows only.
    static bool OpenProductKey(TRegistry& registry);
    static bool OpenIpcKey(TRegistry& registry);

    PreferenceStore& Store() { return *store_; }

private:
    std::shared_ptr<PreferenceStore> store_;
};

} // namespace zv
