#pragma once
// The event trigger: starts tasks on their hot key, on text typed anywhere on the desktop, after
// a period without user input (idle), when the screen saver starts, and on the system
// broadcasts (time, memory, device mode, display, palette and spooler changes). Keystrokes and
// user activity come from the hook library as private messages. Tasks are remembered by name
// and looked up again when they fire, so a reload never makes a trigger run another task.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "taskmodel/tasklist.h"

namespace zv {

// Modifier bits of a hot key, as the system's hot-key registration takes them.
enum : unsigned { hkAlt = 1, hkControl = 2, hkShift = 4 };

// Id of the service's own hot key (Ctrl+Alt+PageDown); the service consumes it.
inline constexpr int ServiceHotKeyId = 48059;

struct HotKeySpec {
    unsigned Modifiers = 0;
    std::string KeyName; // at most three characters
};

// A task's hot-key text: "%" Ctrl, "^" Alt, "&" Shift in any order, then the key name.
HotKeySpec ParseHotKey(const std::string& text);
// The virtual-key code of a key name: "f1".."f12", "ins", "hom", "end", "pgd", "pgu", or the
// system's key for the first character (its whole 16-bit answer, shift state included).
int GetVKCode(const std::string& keyName, const std::function<short(char)>& vkKeyScan);

// One typed-text trigger: the text and the task it runs.
struct TypedTextEntry {
    std::string Text;
    TaskRef Task; // the task it was built from
    bool operator==(const TypedTextEntry&) const = default;
};

// The typed-text table of a list: the typed texts of its enabled tasks with the typed-text
// trigger, sorted without regard to case, each text once (the first task in list order keeps it).
std::vector<TypedTextEntry> BuildTypedTextTable(const ZVTaskList& list);

namespace evmsg {
inline constexpr const char* HookLibraryMissingTitle = "ZVNT.DLL Error";
inline constexpr const char* HookLibraryMissing =
    "Could not load ZVNT.dll.  Some triggers will be disabled and unavailable.";
inline constexpr const char* HotKeyFailed = "Could not set hotkey for task: ";
inline constexpr const char* InvalidReference = "SKTrigger error: Cannot fire task because the reference is invalid.";
} // namespace evmsg

// What the trigger asks of the desktop; the service supplies the real one, tests a fake.
class EventTriggerPlatform {
public:
    virtual ~EventTriggerPlatform() = default;
    virtual bool RegisterHotKey(int id, unsigned modifiers, int vk) = 0;
    virtual void UnregisterHotKey(int id) = 0;
    virtual short VkKeyScan(char c) = 0;
    // The idle countdown: a period of 0 never fires.
    virtual void SetIdleTimer(unsigned intervalMs, bool enabled) = 0;
    // Presses and releases Backspace this many times (erasing typed text).
    virtual void PressBackspace(int times) = 0;
    virtual void RunTask(ZVTask& task) = 0;
    virtual void Log(const std::string& text, int level) = 0;
};

class TZVWinTrigger {
public:
    static constexpr unsigned InitialIdleInterval = 5000000;
    static constexpr size_t TypedBufferSize = 20;

    explicit TZVWinTrigger(EventTriggerPlatform& platform) : platform_(platform) {}
    ~TZVWinTrigger();
    TZVWinTrigger(const TZVWinTrigger&) = delete;
    TZVWinTrigger& operator=(const TZVWinTrigger&) = delete;

    void SetTaskList(ZVTaskList* list) { taskList_ = list; }
    ZVTaskList* TaskList() const { return taskList_; }

    bool Active() const { return active_; }
    // On: rebuilds hot keys, typed texts and the idle list from the task list. Off: unregisters
    // the hot keys and stops the idle countdown.
    void ToggleActive(bool on);
    void UnregisterAllHotKeys();

    // Messages of the application while the trigger is active.
    void UserActivity();
    void TypedChar(unsigned char c);
    void ScreenSaverStarted();
    void HotKey(int id);
    // The idle timer's handler.
    void IdleAchieved();
    // System broadcasts: run whether or not the trigger is active. The bit is the EventFlags bit.
    void RunEventTasks(int32_t eventBit);
    void DoTimeChange() { RunEventTasks(efTimeChange); }
    void DoMemChange() { RunEventTasks(efLowMemory); }
    void DoDevChange() { RunEventTasks(efDeviceChange); }
    void DoDispChange() { RunEventTasks(efDisplayChange); }
    void DoPalChange() { RunEventTasks(efPaletteChange); }
    void DoSpoolChange() { RunEventTasks(efSpoolerChange); }

    // For tests and the running-task window.
    const std::string& TypedBuffer() const { return typed_; }
    const std::vector<TaskRef>& IdleTasks() const { return idleTasks_; }
    unsigned IdleInterval() const { return idleInterval_; }
    bool IdleTimerEnabled() const { return idleEnabled_; }
    const std::map<int, TaskRef>& HotKeyTasks() const { return hotKeys_; }

private:
    using TypedEntry = TypedTextEntry;
    ZVTask* Find(const TaskRef& ref) const;
    void SetIdleTimer(unsigned intervalMs, bool enabled);

    EventTriggerPlatform& platform_;
    ZVTaskList* taskList_ = nullptr;
    bool active_ = false;
    // Sorted without regard to case, each text once; shared with a match under way, which a run
    // that re-arms the trigger meanwhile leaves as it was.
    std::shared_ptr<const std::vector<TypedEntry>> typedTexts_ = std::make_shared<std::vector<TypedEntry>>();
    std::vector<TaskRef> idleTasks_;
    std::map<int, TaskRef> hotKeys_; // every registered id and its task
    // The hot keys (task name and key) that could not be set at the last arming: each is logged
    // once while it stays so, not at every re-arming (every run's end re-arms).
    std::set<std::string> hotKeysNotSet_;
    std::string typed_;
    unsigned idleInterval_ = InitialIdleInterval;
    bool idleEnabled_ = false;
};

} // namespace zv
