/*
 * Maps each browse button of the step parameter dialog, per step type, to one table row and runs
 * it. FindBrowseAction picks the first row whose button name and step types match. RunBrowseAction
 * then either asks for a folder, or copies the row's title, filter, extension and flags into the
 * shared dialog state, picks the initial folder by the row's rule and shows the open-file dialog.
 * The state outlives each call, so fields a row does not set carry over from the previous browse.
 */
#include "stepeditor/browsetable.h"

#include <algorithm>

namespace zv {

namespace {

constexpr std::string_view AllFiles = "All files (*.*)|*.*";

// The step types whose file can become a deployable: the deployable section's browse buttons.
const std::vector<unsigned> DeployableTypes{0, 3, 4, 12, 13, 69};

// Lookups take the first match, so one button can have several rows with disjoint step types.
// comBrowse is an executable filter on type 0 and any file on 12 and 13. comSrcBrowse is a file
// dialog on 17 to 19 and 22, and a folder browser on 23 and 24.
std::vector<BrowseAction> MakeTable() {
    using K = BrowseKind;
    using F = InitialFolderRule;
    // Button, step types, kind, title, filter, default extension, path must exist, file must
    // exist, multiple selection, target field, initial folder.
    // clang-format off
    return {
        {"comBrowse", {0}, K::File, "Select File",
         "Executable file (*.exe, *.com, *.bat)|*.exe;*.com;*.bat|All files (*.*)|*.*", "*.exe;*.com;*.bat", false,
         false, false, "edtCommandLine", F::TargetField},
        {"comBrowse", {12, 13}, K::File, "Select File", AllFiles, "*.*", false, false, false, "edtCommandLine",
         F::TargetField},
        {"comScriptBrowse", {3}, K::File, "Select Zentrova Script",
         "Zentrova Script (*.bas, *.mac)|*.mac;*.bas|All files (*.*)|*.*", "*.bas;*.mac", true, true, false,
         "edtBASIC", F::ScriptPathIfEmpty},
        {EditScriptButton, {3}, K::File, "Select Zentrova Script",
         "Zentrova Script (*.bas, *.mac)|*.mac;*.bas|All files (*.*)|*.*", "*.bas;*.mac", true, true, false,
         "edtBASIC", F::ScriptPath},
        {"comSBrowse", {4}, K::File, "Select Sound", "WAV Files (*.wav)|*.wav|All Files (*.*)|*.*", "*.wav", true,
         true, false, "edtSound", F::TargetField},
        {"comSrcBrowse", {17, 18, 19, 22}, K::File, "Select File", AllFiles, "*.*", false, false, false,
         "edtSourceFile", F::TargetField},
        {"comDestBrowse", {17, 18, 19}, K::File, "Select File", AllFiles, "*.*", false, false, false, "edtDestFile",
         F::TargetField},
        {"comSrcBrowse", {23}, K::Folder, "Select Destination For Directory", {}, {}, false, false, false,
         "edtSourceFile", F::Keep},
        {"comSrcBrowse", {24}, K::Folder, "Select Directory To Remove", {}, {}, false, false, false, "edtSourceFile",
         F::Keep},
        {"comFTPUpBrowse", {20, 21}, K::File, "Select File", AllFiles, "*.*", true, false, false, "edtLocal",
         F::TargetField},
        {"comFTPLogBrowse", {20, 21}, K::File, "Select Log File",
         "Log Files (*.log)|*.log|Text Files (*.txt)|*.txt|All files (*.*)|*.*", "*.log", false, false, false,
         "edtFTPLogFile", F::TargetField},
        {"comLogFileBrowse", {30}, K::File, "Select Log File", "Log Files (*.log)|*.log|All files (*.*)|*.*", "*.log",
         true, false, false, "edtFTPLogFilename", F::TargetField},
        {"comFTPFileIOSourceBrowse", {32}, K::File, "Select Source File", AllFiles, "*", false, false, false,
         "edtFTPSource", F::TargetField},
        {"comFTPFileIODestBrowse", {33}, K::File, "Select Source File", AllFiles, "*", false, false, false,
         "edtFTPDest", F::TargetField},
        {"comDirBrowse", {35}, K::Folder, "Select Directory To Change To", {}, {}, false, false, false,
         "edtDirectory", F::Keep},
        {"comAttachments", {60}, K::File, "Select File", AllFiles, "*.*", false, false, true, "edtAttachments",
         F::TargetField},
        {"comRUFile", {65}, K::File, "Zentrova Update File", "Zentrova Install (*.exe)|*.exe|All files (*.*)|*.*",
         "*.exe", true, true, false, "edtNetwork", F::TargetField},
        {"comSMTPAttach", {72}, K::File, "Select File To Attach", AllFiles, "*.*", false, false, false,
         "edtSMTPAttachments", F::TargetField},
        {"comBrowseLocal", DeployableTypes, K::File, "Select Local File", AllFiles, "*.*", true, false, false,
         "edtLocalPath", F::Keep},
        {"comBrowseRemote", DeployableTypes, K::File, "Select Remote File", AllFiles, "*.*", true, false, false,
         "edtRemotePath", F::Keep},
    };
    // clang-format on
}

} // namespace

// Built once, on the first call, so the pointers FindBrowseAction returns into it stay valid.
const std::vector<BrowseAction>& BrowseActions() {
    static const std::vector<BrowseAction> table = MakeTable();
    return table;
}

const BrowseAction* FindBrowseAction(std::string_view button, unsigned stepType) {
    for (const BrowseAction& action : BrowseActions())
        if (action.Button == button &&
            std::find(action.StepTypes.begin(), action.StepTypes.end(), stepType) != action.StepTypes.end())
            return &action;
    return nullptr;
}

// Cuts after the last backslash, slash or colon: "C:a.txt" gives "C:", and a bare "a.txt" gives
// empty.
std::string FolderOfPath(std::string_view path) {
    const size_t end = path.find_last_of("\\/:");
    return end == std::string_view::npos ? std::string() : std::string(path.substr(0, end + 1));
}

// Only the first ';'-separated pattern counts. "*.wav" gives "wav" and ".log" gives "log", while
// "*.*" and "*" keep a wildcard after the cut and give empty.
std::string DialogDefaultExtension(std::string_view tableExt) {
    std::string_view first = tableExt.substr(0, tableExt.find(';'));
    if (first.starts_with("*."))
        first.remove_prefix(2);
    else if (first.starts_with("."))
        first.remove_prefix(1);
    if (first.find_first_of("*?") != std::string_view::npos)
        return {};
    return std::string(first);
}

std::optional<std::string> RunBrowseAction(const BrowseAction& action, std::string_view targetText,
                                           BrowseDialogState& state, StepFileDialog& dialogs,
                                           std::string_view defaultScriptPath) {
    // Folder rows leave the shared state untouched and answer the browser's choice directly.
    if (action.Kind == BrowseKind::Folder)
        return dialogs.BrowseFolder(std::string(action.Title));

    state.Title = action.Title;
    state.Filter = action.Filter;
    state.DefaultExt = action.DefaultExt;
    state.PathMustExist = action.PathMustExist;
    state.FileMustExist = action.FileMustExist;
    // HideReadOnly is forced on each time. Multiple selection is only ever switched on, so after
    // the attachments browse, later file browses allow several files too.
    state.HideReadOnly = true;
    if (action.MultiSelect)
        state.AllowMultiSelect = true;
    switch (action.Folder) {
    case InitialFolderRule::TargetField:
        // An empty target keeps the previous initial folder.
        if (!targetText.empty())
            state.InitialDir = FolderOfPath(targetText);
        break;
    case InitialFolderRule::ScriptPathIfEmpty:
        // The script folder is used only while no earlier browse has left an initial folder.
        if (state.InitialDir.empty())
            state.InitialDir = defaultScriptPath;
        break;
    case InitialFolderRule::ScriptPath:
        state.InitialDir = defaultScriptPath;
        break;
    case InitialFolderRule::Keep:
        break;
    }

    auto files = dialogs.OpenFiles(state);
    if (!files)
        return std::nullopt;
    // Several chosen files (the attachments browse) give the first one.
    std::string chosen = files->empty() ? state.FileName : files->front();
    state.FileName = chosen;
    return chosen;
}

// An unknown button, or a button not used on this step type, gives none, just as a cancel does.
std::optional<std::string> RunBrowseButton(std::string_view button, unsigned stepType, std::string_view targetText,
                                           BrowseDialogState& state, StepFileDialog& dialogs,
                                           std::string_view defaultScriptPath) {
    const BrowseAction* action = FindBrowseAction(button, stepType);
    if (!action)
        return std::nullopt;
    return RunBrowseAction(*action, targetText, state, dialogs, defaultScriptPath);
}

} // namespace zv
