#pragma once
// The step parameter dialog: one page per step type, filled in for a new step, checked and
// written as a step line on OK. The pages' controls are found by their names (the names the
// step-line writer reads); the dialog's own state and the controls it works with directly are
// members.
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "forms/controls_win32.h"
#include "forms/helpkey_win32.h"
#include "forms/helplink.h"
#include "forms/keyhook_win32.h"
#include "forms/menu_win32.h"
#include "stepeditor/browsetable.h"
#include "stepeditor/editorhelp.h"
#include "stepeditor/mailbody.h"
#include "stepeditor/pagecheck.h"
#include "stepeditor/pagevalues.h"
#include "stepeditor/soundpreview_win32.h"
#include "stepeditor/stepfiledialog_win32.h"
#include "stepeditor/stepmenus_win32.h"
#include "stepeditor/systemlists_win32.h"
#include "stepeditor/tasknamesource.h"
#include "taskmodel/task.h"

namespace zv {

class TfrmStepBuilder;
class TWinJournal;
class TfrmRecordMouse;
class AppWindowsMinimizer;

// What the dialog asks of the system beyond its file dialogs. Empty functions take the system's own
// answers; tests replace them.
struct ParameterCommands {
    // Titles of the top-level windows, sorted, each once; visibleOnly leaves hidden ones out.
    std::function<TStrings(bool visibleOnly)> WindowTitles;
    // Display names of the services and drivers, sorted, each once.
    std::function<TStrings()> ServiceNames;
    // The dial-up phone-book entries.
    DialUpEntriesSource DialUpEntries;
    // The sound player of the preview.
    SoundPlayer Sound;
    // The task names that the task lists offer (when no task controller is set).
    std::function<TStrings()> TaskNames;
    // The folder the script browse starts in.
    std::function<std::string()> DefaultScriptPath;
    // The folder of the running program, with its trailing backslash.
    std::function<std::string()> ProgramFolder;
    // The script file name for the script editor's command line (constants expanded, quoted).
    ScriptQuoter QuoteScriptFile;
};

ParameterCommands SystemParameterCommands();

class TfrmParameters : public forms::TForm {
public:
    TfrmParameters(HWND owner, TfrmStepBuilder* builder, ParameterCommands commands = SystemParameterCommands());
    ~TfrmParameters() override;

    // State of the dialog.
    TfrmStepBuilder* Builder = nullptr;
    TWinJournal* Journal = nullptr; // the recording page's journal binding; none yet
    std::string MailFileName;
    MailBodyOrigin MailOrigin = MailBodyOrigin::SmtpMailFolder; // where MailFileName lies
    forms::TPanel* CurrentPanel = nullptr;
    int StepType = -1;
    std::string ResultLine;
    std::unique_ptr<forms::TTimer> CursorTimer;
    int CursorX = 0;
    int CursorY = 0;
    ZVTask* Task = nullptr;
    // Gives the task names when set; ParameterCommands::TaskNames otherwise.
    ITaskNameSource* TaskController = nullptr;
    // The step lines of the builder's step list (for the variable names); none when unset.
    std::function<TStrings()> BuilderLines;
    // Help topics and the outside script editor.
    IHelpLink* Help = nullptr;
    ParameterCommands Commands;

    // The controls below the pages.
    forms::TButton& comOK;
    forms::TButton& comCancel;
    forms::TCheckBox& chkDeployable;
    forms::TGroupBox& grpDeployable;
    forms::TComboBox& cboDepName;
    forms::TEdit& edtLocalPath;
    forms::TEdit& edtRemotePath;
    forms::TButton& comBrowseLocal;
    forms::TButton& comBrowseRemote;
    forms::TPopupMenu popHelp;
    // The keystroke and field menus (popMenuBar, popFields) with their picker.
    StepFieldMenus Menus;
    // The shared open-file dialog's settings, and the file and folder dialogs (the system's
    // unless a test puts its own here).
    BrowseDialogState odlBrowse;
    StepFileDialog* FileDialogs = nullptr;

    // Page controls by name.
    forms::TEdit& Edit(const std::string& name) const { return Control<forms::TEdit>(name); }
    forms::TMemo& Memo(const std::string& name) const { return Control<forms::TMemo>(name); }
    forms::TComboBox& Combo(const std::string& name) const { return Control<forms::TComboBox>(name); }
    forms::TCheckBox& Check(const std::string& name) const { return Control<forms::TCheckBox>(name); }
    forms::TRadioButton& Radio(const std::string& name) const { return Control<forms::TRadioButton>(name); }
    forms::TRadioGroup& Group(const std::string& name) const { return Control<forms::TRadioGroup>(name); }
    forms::TLabel& Label(const std::string& name) const { return Control<forms::TLabel>(name); }
    forms::TButton& Button(const std::string& name) const { return Control<forms::TButton>(name); }
    forms::TPanel& Panel(const std::string& name) const { return Control<forms::TPanel>(name); }
    forms::TImage& Image(const std::string& name) const { return Control<forms::TImage>(name); }

    // Prepares the page of a new step of that type and shows its panel.
    void SetupPage(unsigned stepType);
    // The page check, or the deployable attachment; true when the step may be written.
    bool AttachDeployable(unsigned stepType);
    // The step line of the shown page (writes the mail body of a mail step); none when the mail
    // body could not be written under its name (the message was shown).
    std::optional<std::string> BuildStepLine(unsigned stepType);
    void GetStepLine(std::string& line) const { line = ResultLine; }
    void GetVariableNames(TStrings& names) const;
    void GetConstantNames(TStrings& names) const;
    void FillServiceList();
    // Clears the deployable section, hides its box and folds the dialog (a new step).
    void ClearDeployable();
    void ShowCursorPosition();

    // What every control holds, by name, and writing back what changed.
    PageValues ReadValues() const;
    void WriteValues(const PageValues& before, const PageValues& after);

    // Handlers.
    void comOKClick();
    void comCancelClick();
    void FormShow();
    void FormClose();
    void FormResize();
    void chkDeployableClick();
    void cboDepNameChange();
    void cboDepNameExit();
    void edtLocalPathExit();
    void comBrowseLocalClick();
    void comBrowseRemoteClick();
    void chkFShowOnlyOpenClick();
    void chkFindTextAllClick();
    void chkNewDesktopClick();
    void rdoPromptTypeClick();
    void rdoPromptOnOKClick();
    void rdoPlaySoundClick();
    void rdoConnectClick();
    void rdgWinClick();
    void chkInsertPauseClick();
    void chkWaitForCompleteClick();
    void chkWaitForInputClick();
    void cboIfNoWindowChange();
    void chkDisappearCheckClick();
    void cboWindowStillThereClick();
    void cboPingActionChange();
    void cboNoPingActionChange();
    void rdoContinueThisTaskClick();
    void rdgUpdateLocationClick();
    void edtXKeyUp(WORD key);
    void comCreateClick();
    void comEditScriptClick();
    void comPlayClick();
    void comStopPlayClick();
    // The recording page: browse for the recording file, record, stop, play back.
    void comRBrowseClick();
    void comStartClick();
    void comStopClick();
    void comPlaybackClick();
    // Sets the enabled states of Start, Stop and Playback (kept for later showings too).
    void SetRecorderButtons(bool start, bool stop, bool playback);
    // The recording indicator while a recording runs; null otherwise.
    std::unique_ptr<TfrmRecordMouse> frmRecordMouse;
    // Told when the indicator has been shown (tests end the recording from here).
    std::function<void(TfrmRecordMouse&)> OnRecordingShown;
    // Shows the recorder's messages; a message box when unset.
    std::function<void(const PageMessage&)> RecorderMessage;
    void comReferenceClick();
    void tdf1Click();
    void ipwConnsPhonebookEntry(const std::string& entry);
    // Runs a browse button of the shown page (or of the deployable section).
    bool BrowseButton(const std::string& button);

    // Window heights with the deployable section folded and unfolded.
    static constexpr int FormWidth = 433;
    static constexpr int FoldedHeight = 292;
    static constexpr int UnfoldedHeight = 524;

private:
    void BuildPages();
    void WireHandlers();
    void BuildMenus();
    void ShowPicture(const std::string& picture);
    void ShowPanel(const std::string& name);
    void FillWindowList(forms::TComboBox& list, bool visibleOnly);
    TStrings TaskNames() const;
    std::string FileField() const;
    void PlaceButtons();
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void ShowMessageOf(const PageMessage& message);
    // The pages' shared steps: empties the named fields, fills a task list, focuses a control,
    // shows or hides controls.
    void ClearFields(std::initializer_list<const char*> names);
    void FillTaskList(const char* name);
    void FocusControl(const char* name);
    void ShowControls(std::initializer_list<const char*> names, bool visible);
    // The pages of each family of steps, in parameterpages_<family>_win32.cpp: Setup...Pages
    // prepares the page of a new step of that type, Show...Pages what showing the dialog sets
    // up; each answers whether the type is one of its family's.
    bool SetupControlPages(unsigned t);
    bool SetupDialogPages(unsigned t);
    bool SetupFilePages(unsigned t);
    bool SetupKeyPages(unsigned t);
    bool SetupMousePages(unsigned t);
    bool SetupNetworkPages(unsigned t);
    bool SetupOutsidePages(unsigned t);
    bool SetupProgramPages(unsigned t);
    bool SetupRecordingPages(unsigned t);
    bool SetupScriptPages(unsigned t);
    bool SetupServicePages(unsigned t);
    bool SetupWindowPages(unsigned t);
    bool ShowControlPages(unsigned t);
    bool ShowDialogPages(unsigned t);
    bool ShowFilePages(unsigned t);
    bool ShowNetworkPages(unsigned t);
    bool ShowProgramPages(unsigned t);
    bool ShowServicePages(unsigned t);
    bool ShowWindowPages(unsigned t);
    // The recording page's journal for this showing, and the recorder buttons as last left.
    void OpenRecordingJournal();

    std::string shownPicture_; // the picture FormShow put in front, hidden again on close
    std::vector<std::unique_ptr<forms::TKeyHook>> keyHooks_;
    WindowsStepFileDialog systemDialogs_;
    bool resizing_ = false;
    forms::THelpKey helpKey_;
    std::unique_ptr<TWinJournal> journal_;
    std::unique_ptr<AppWindowsMinimizer> minimizer_;
    bool RecordingBrowse();
    void RecorderMessageOf(const PageMessage& message);
};

} // namespace zv
