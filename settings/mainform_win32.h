#pragma once
#include <thread>
#include <mutex>
// The configuration manager's main window: the task list view with its menus, toolbar,
// pop-up menu and status bar, the start-up that finds the task file and checks the list
// password, the commands on the tasks and the link to the task service.
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/handles_win32.h"
#include "forms/controls_win32.h"
#include "forms/helplink.h"
#include "forms/menu_win32.h"
#include "forms/placeclear_win32.h"
#include "base/ddeserver_win32.h"
#include "settings/clientstats_win32.h"
#include "settings/enterpriselogon.h"
#include "settings/linkwindows.h"
#include "settings/prefsdialog_win32.h"
#include "settings/recentmessageswindow_win32.h"
#include "settings/logonpending_win32.h"
#include "settings/servicelink.h"
#include "settings/taskerror_win32.h"
#include "stepeditor/stepbuilder_win32.h"
#include "settings/taskcontroller.h"
#include "settings/taskreports.h"
#include "settings/virtualrows.h"
#include "taskmodel/preferences.h"
#include "taskmodel/tasklist.h"

namespace zv {

class TfrmAbout;
class TfrmSettings;

// What the main window is started with: its folder, the command line and the links to the
// outside. Null links are made for the running system.
struct SettingsEnvironment {
    std::string ProgramFolder; // with its trailing separator
    std::string CommandLine;
    std::shared_ptr<PreferenceStore> Store;
    std::shared_ptr<IServiceLink> Service;
    std::shared_ptr<IHelpLink> Help;
    // The file pickers (the common dialogs unless a test answers them): the chosen path, or
    // empty when cancelled. The proposal is the file name offered.
    std::function<std::optional<std::string>(const std::string& proposal)> PickExportFile;
    std::function<std::optional<std::string>()> PickImportFile;
    std::function<std::optional<std::string>(bool forNew)> PickTaskFile;
    // Where reports are printed (the default printer unless a test records them).
    std::shared_ptr<IReportPrinter> Printer;
    // Called on every preferences dialog before it is loaded (tests answer its outside links here).
    std::function<void(TfrmPrefs&)> ConfigurePreferences;
    // Shows the deploy window (the push-tasks window of the enterprise console) modally; unset,
    // the deploy command opens nothing.
    std::function<void(TfrmSettings&)> ShowPushTasks;
};

class TfrmSettings : public forms::TForm, public TaskControllerHost {
public:
    using forms::TForm::Show;
    explicit TfrmSettings(SettingsEnvironment environment);
    ~TfrmSettings() override;

    // False when start-up ended the program (no task file, wrong list password).
    bool Started() const { return started_; }
    // The rows the task list view shows.
    const VirtualTaskRows& TaskRows() const { return *rows_; }
    // Shows the window for the first time as it was left (maximised when it was closed so), or
    // minimised when the start asked for it (a shortcut set to run minimised).
    void ShowAsLeft(bool minimised = false);

    // Components.
    forms::TMainMenu mnuMain;
    forms::TPopupMenu popTaskList;
    forms::TPopupMenu popToolbar;
    forms::TImageList imlTaskCold{24, 24}, imlTaskHot{24, 24}, imlDisabledTask{24, 24};
    forms::TImageList imlSmallIcons{16, 16}, imlLargeIcons{32, 32};
    forms::TToolBar& tlbMain;
    forms::TPanel& pnlImage;
    forms::TImage& imgZentrova4;
    forms::TImage& lblZentrova4;
    forms::TListView& lstProcesses;
    forms::TPanel& pnlBottom;
    forms::TStatusBar& stbStatusBar;
    forms::TImage& imgConnectStatus;
    forms::TImage& imgActiveStatus;
    forms::TTimer tmrScan{2500};
    // Notepad with the log, placed clear of the notification area as it shows.
    forms::TClearOfTray logViewer_;
    DdeMacroServer System; // service "Settings", topic "System"

    // State.
    bool Ready = false;
    bool FirstActivation = true;
    bool DeployEnabled = false;
    std::unique_ptr<ZVPreferences> Preferences;
    bool SortDirection = false;
    bool Connected = false;
    int SortColumn = 0;
    bool RasAvailable = false;
    std::unique_ptr<TfrmStepBuilder> StepBuilder;
    // Created with the window, shown and hidden from the Tools menu.
    std::unique_ptr<TfrmRecentMessages> RecentMessages;
    double ConnectTime = 0;
    UniqueHandle NetworkWaitEvent, TimerEvent, ReplyEvent, ReplyTimeoutEvent;
    UniqueHandle EntMapFile, EntMapFile2;
    // The two views of the first mapping; their owners unmap them.
    char* EntMapView = nullptr;
    char* EntMapView2 = nullptr;
    ZVTaskList GlobalTaskList;
    std::unique_ptr<TZVTaskController> TaskController;
    // The windows of other work that the service link drives (connection, log-on, deploy,
    // recent messages, Net-Update, properties); whoever owns one fills in its call.
    ServiceLinkWindows LinkWindows;
    // The deploy window, made on the first deploy command and kept until the program ends.
    std::unique_ptr<forms::TForm> PushTasksWindow;

    forms::TMenuItem& Item(const std::string& name);
    IServiceLink& Service() { return *env_.Service; }

    // Start-up and window events.
    void FormShow();
    void FormActivate();
    void FormClose();
    void FormDestroy();
    void FormResize();
    bool CheckTaskListPassword();
    void SetConnectStatus(int status, const std::string& text);
    void ShowHint(const std::string& hint);
    bool MarkAlreadyRan();
    // The application's message hook: acts on what the task service posts to this window.
    bool HandleServiceMessage(MSG& msg);
    // The same for a message the window procedure receives (sent, or posted and not taken by
    // the hook); before the window is shown it only deletes the atoms the message carries.
    LRESULT ServiceMessageToWindow(UINT msg, WPARAM wParam, LPARAM lParam);
    void MapFileMemory(int size);
    void EnMapFileMemory();

    // Appearance.
    void ApplyToolbarStyle(int style);
    void itmViewToolbarClick();
    void itmStatusbarClick();
    void ApplyViewStyle(int style);
    int ViewStyleIndex() const;

    // Commands.
    void NewTask();
    void CreateUntitledTask();
    void NewTaskWithWizard();
    void SelectTaskItem(const std::string& name, bool edit);
    void ShowProperties(bool exactlyOne);
    void ShowTaskProperties(const TaskRef& ref);
    void DeleteCommand();
    void ToggleSelectedTasks();
    void CloneCommand();
    void RenameCommand();
    void RunOrStopSelectedTasks();
    void comToggleClick();
    void ExportSelectedTask(const TaskRef& ref);
    void ImportTaskWithDialog();
    void ImportTaskFile(const std::string& fileName);
    void ImportAndEditTask(const std::string& fileName);
    void CreateTaskShortcut(int specialFolder);
    void mnuViewLogClick();
    void itmClearLogClick();
    void StartScriptEditor(bool checkPresent);
    void mnuStartLauncherClick();
    void ResetTasks();
    void ShowHelpTopic(const std::string& topic);
    void AboutZentrova1Click();
    void comDeployClick();
    void OpenPushTasks();
    void itmRemoteUpdateClick();
    void mnuEndTaskClick();
    // The printed reports of one task and of the task in a single-task file.
    void intPrintTaskListClick();
    void itmPrintStepsClick();
    void itmPrintPropertiesClick();
    TaskPasswordPrompt ReadPasswordPrompt();
    // Enterprise log-on, log-off and registration through the task service, and the
    // connection windows made with the main window (logonrequests_win32.cpp).
    std::unique_ptr<TfrmClientStats> ClientStats;
    std::unique_ptr<TfrmLogonPending> LogonPending;
    void itmLogonClick();
    void RequestLogoff(bool ask);
    void RequestLogon(bool ask, bool withDialog);
    int ShowNetworkWizard(bool post, bool prefill);
    bool GetLogonPreferences(LogonPrefsStruct& out);
    bool IsAttemptLogonSet();
    bool IsFirstNetworkRun();
    void ShowConnectionInformation();
    void RefreshConnectionInformation();
    ProductValues& ProductRegistry();
    void PrintTaskProperties(const ZVTask* task);
    void PrintTaskFile(const std::string& fileName);
    void GeneralPreferences1Click();
    // Every opener of the preferences dialog: the set-up from this window, then loading from
    // the preferences; ShowPreferences also shows it modally (on the enterprise page when asked).
    void SetUpPreferences(TfrmPrefs& prefs);
    int ShowPreferences(HWND owner, bool enterprisePage);
    void SortTaskList();
    // The locale's case-sensitive comparison of two texts: below, equal to or above 0.
    static int CompareText(const std::string& a, const std::string& b);
    // The locale's sort key of a text: keys compare byte by byte as CompareText compares texts.
    static std::string SortKey(const std::string& text);
    void lstProcessesColumnClick(int column);
    void lstProcessesClick();
    void mnuFileClick();
    void Tools1Click();
    void popTaskListPopup();
    // Shows or hides the recent messages window (Real Time Status), as its menu item does.
    void itmRecentMessagesClick();
    void ShowTaskError(const std::string& lineAndName, const std::string& error);
    void SystemExecuteMacro(const TStrings& lines);
    void SetStatusText(const std::string& text);
    // Texts in the order they came: the status bar shows the last, the recent messages get all.
    void SetStatusTexts(const std::vector<std::string>& texts);
    std::string SelectedName() const;
    // The task of the selected row (the first of several).
    std::optional<TaskRef> SelectedTask() const;
    std::string StatusOf(int row) const;

    // TaskControllerHost
    void Show(const std::string& text, const std::string& title, PromptIcon icon) override;
    bool AskYesNo(const std::string& text, const std::string& title) override;
    std::optional<std::string> AskPassword(const std::string& description) override;
    bool AutoRefresh() override;
    void PostUpdateToSelf() override;
    bool StartUpdateRead(const UpdateReadRequest& request) override;
    TaskRowFormat RowFormat() override;
    void DiscardReadList(std::unique_ptr<ZVTaskList> list) override;
    // An update's read of the task list file is under way on its thread, or read and waiting to
    // be applied to the list and its rows.
    bool UpdateReadUnderWay() const { return updateReading_; }

private:
    void CreateConnectionWindows();
    void DestroyConnectionWindows();
    std::unique_ptr<ProductValues> productValues_;
    UniqueMappedView entMapViewOwner_, entMapView2Owner_;
    void BuildMenus();
    void BuildToolbar();
    void FormCreate();
    bool FindTaskFile();
    bool Editing() const;
    void SetProcessingButton(bool on);
    bool ActOnServiceMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    // Takes the messages of the kind still waiting in the queue, freeing what they carry: the one
    // reload or refresh under way answers them all. With `texts`, the texts their atoms carry are
    // added to it, at most `most` of them (the rest stay queued).
    void TakeQueuedMessages(UINT msg, std::vector<std::string>* texts = nullptr, size_t most = SIZE_MAX);
    bool takingQueued_ = false;
    // The changed task list file read on a thread of its own, handed to the task controller here.
    void FinishUpdateRead();
    std::thread updateReader_;
    std::mutex updateReadLock_;
    std::optional<TZVTaskController::UpdateRead> updateRead_; // read, waiting to be applied
    bool updateReading_ = false;                              // from the start until applied
    bool updateReadAgain_ = false;                            // asked for while one was under way
    std::thread readListFreer_;                               // frees the list an applied read was made into
    void DropFiles(HDROP drop);
    void ShowLogonStatus(WPARAM status, LPARAM textAtom);
    bool AttemptLogonSet();
    void AddRecentMessages(const std::vector<std::string>& texts);

    SettingsEnvironment env_;
    std::unique_ptr<VirtualListView> rowsView_;
    std::unique_ptr<VirtualTaskRows> rows_;
    bool started_ = false;
    bool aboutOpen_ = false;
    bool showMaximized_ = false;
    // The recent messages window has no place of its own yet: it opens centred on this window.
    bool placeRecentMessages_ = false;
    TaskErrorWindows errorWindows_;
};

// The main window of the running program (null before it exists).
extern TfrmSettings* frmSettings;

// The program: single instance, the main window, the message loop. Answers the exit code.
int RunSettings(SettingsEnvironment environment = {});

} // namespace zv
