#pragma once
// The browse buttons of the step parameter dialog. Every button prepares the dialog's one shared
// open-file dialog (or asks for a folder), runs it and, when the user confirms, gives the new text
// of its target field. The file dialog keeps what a button does not set (proposed file name,
// initial folder, multiple selection) from its previous use, so it is one state object that the
// parameter dialog owns and passes to every button.
//
// Wiring in the dialog: hold one BrowseDialogState and one StepFileDialog (the Windows one from
// stepeditor/stepfiledialog_win32.h, a recording fake in tests); in each browse button's click
// handler call RunBrowseButton with the button's name and the current step type, and write the
// answer into the field named by the action's Target (BrowseInto in stepfiledialog_win32.h does
// both on the dialog's controls).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

// What one use of the shared open-file dialog asks for; after a confirmed choice FileName holds
// the (first) chosen file.
struct FileDialogRequest {
    std::string Title;
    std::string Filter;     // "Name (*.ext)|*.ext|All files (*.*)|*.*"
    std::string DefaultExt; // as the table gives it ("*.exe;*.com;*.bat", "*.wav", "*")
    std::string InitialDir;
    std::string FileName;
    bool PathMustExist = false;
    bool FileMustExist = false;
    bool AllowMultiSelect = false;
    bool HideReadOnly = true;
    bool OverwritePrompt = false; // ask before an existing file is chosen
};

// The shared dialog's settings between uses.
using BrowseDialogState = FileDialogRequest;

// The file and folder dialogs, behind an interface so that tests answer them.
class StepFileDialog {
public:
    virtual ~StepFileDialog() = default;
    // Shows the open-file dialog for the request; the chosen files (one unless multiple selection
    // is on), or none when cancelled. The request's FileName becomes the first chosen file.
    virtual std::optional<std::vector<std::string>> OpenFiles(FileDialogRequest& request) = 0;
    // Shows the folder browser with the title; the chosen folder, or none when cancelled.
    virtual std::optional<std::string> BrowseFolder(const std::string& title) = 0;
};

enum class BrowseKind { File, Folder };

// Where the shared dialog's initial folder comes from.
enum class InitialFolderRule {
    TargetField,       // the folder part of the target field's text, when that text is not empty
    ScriptPathIfEmpty, // the default script folder, only while the dialog has no initial folder yet
    ScriptPath,        // always the default script folder
    Keep,              // whatever the previous use left
};

// One row of the browse table: a button on the pages of some step types.
struct BrowseAction {
    std::string_view Button;
    std::vector<unsigned> StepTypes;
    BrowseKind Kind = BrowseKind::File;
    std::string_view Title;
    std::string_view Filter;     // file dialogs only
    std::string_view DefaultExt; // file dialogs only
    bool PathMustExist = false;
    bool FileMustExist = false;
    bool MultiSelect = false; // sets multiple selection (it is never cleared again)
    std::string_view Target;  // the field that receives the choice
    InitialFolderRule Folder = InitialFolderRule::TargetField;
};

// Every row, in the order of the dialog's pages.
const std::vector<BrowseAction>& BrowseActions();
// The row of the button for the step type; null when the button does not browse on that type.
const BrowseAction* FindBrowseAction(std::string_view button, unsigned stepType);

// The folder part of a path with its trailing separator ("C:\\dir\\" of "C:\\dir\\a.txt"); empty
// when the text names no folder.
std::string FolderOfPath(std::string_view path);

// The extension the file dialog adds to a typed name without one, from the table's default
// extension: the first pattern's extension without "*." ("exe" of "*.exe;*.com;*.bat"); empty for
// a wildcard ("*.*", "*"), so that a typed name is never given a pattern as its extension.
std::string DialogDefaultExtension(std::string_view tableExt);

// Prepares the shared state for the action (targetText: the target field's current text), runs
// the dialog and answers the target's new text: the chosen file (the first one of several) or
// folder; none when cancelled.
std::optional<std::string> RunBrowseAction(const BrowseAction& action, std::string_view targetText,
                                           BrowseDialogState& state, StepFileDialog& dialogs,
                                           std::string_view defaultScriptPath);

// FindBrowseAction and RunBrowseAction in one call; none for an unknown button, too.
std::optional<std::string> RunBrowseButton(std::string_view button, unsigned stepType, std::string_view targetText,
                                           BrowseDialogState& state, StepFileDialog& dialogs,
                                           std::string_view defaultScriptPath);

// The script editor of the SCRIPT page's "&Edit Script" button: the shared dialog prepared as the
// script browse does, with the default script folder always as the initial folder.
inline constexpr std::string_view EditScriptButton = "comEditScript";
// The editor program in the program folder (which ends with its separator).
inline constexpr std::string_view ScriptEditorProgram = "OSTREVAN.EXE";

} // namespace zv
