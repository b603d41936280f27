/*
 * Checks the browse-button table and RunBrowseButton. The table checks cover row completeness,
 * lookup by button and step type, and the FolderOfPath and DialogDefaultExtension helpers. The
 * RunBrowseButton checks use RecordingFileDialog, which answers file and folder requests from
 * queues and records each request. One BrowseDialogState is shared across the calls within a test
 * and carries the starting folder and the last chosen file from call to call, so the order of
 * calls matters.
 */
#include <gtest/gtest.h>

#include <set>

#include "stepeditor/browsetable.h"
#include "stepeditor/tests/recordingfiledialog.h"

namespace zv {
namespace {

TEST(BrowseTable, EveryRowIsComplete) {
    // Holds (button, type) pairs; each insert must be new, so no button has two rows for the same
    // step type.
    std::set<std::pair<std::string_view, unsigned>> seen;
    for (const BrowseAction& a : BrowseActions()) {
        SCOPED_TRACE(std::string(a.Button));
        EXPECT_FALSE(a.Title.empty());
        EXPECT_FALSE(a.Target.empty());
        EXPECT_FALSE(a.StepTypes.empty());
        for (unsigned t : a.StepTypes)
            EXPECT_TRUE(seen.insert({a.Button, t}).second) << "a second row for type " << t;
        if (a.Kind == BrowseKind::File) {
            // Filters come in pairs of description and pattern.
            const auto bars = std::count(a.Filter.begin(), a.Filter.end(), '|');
            EXPECT_EQ(bars % 2, 1) << a.Filter;
            EXPECT_FALSE(a.DefaultExt.empty());
        } else {
            EXPECT_TRUE(a.Filter.empty());
        }
    }
}

TEST(BrowseTable, RowsDifferByStepTypeWhereTheButtonDoes) {
    struct Case {
        std::string_view button;
        unsigned type;
        BrowseKind kind;
        std::string_view title, ext, target;
        bool pathMust, fileMust;
    };
    // The same button differs by type: comBrowse filters executables for 0 and all files for 13,
    // and comSrcBrowse opens a file dialog for 22 but a folder dialog for 23 and 24.
    const Case cases[] = {
        {"comBrowse", 0, BrowseKind::File, "Select File", "*.exe;*.com;*.bat", "edtCommandLine", false, false},
        {"comBrowse", 13, BrowseKind::File, "Select File", "*.*", "edtCommandLine", false, false},
        {"comSBrowse", 4, BrowseKind::File, "Select Sound", "*.wav", "edtSound", true, true},
        {"comSrcBrowse", 22, BrowseKind::File, "Select File", "*.*", "edtSourceFile", false, false},
        {"comSrcBrowse", 23, BrowseKind::Folder, "Select Destination For Directory", "", "edtSourceFile", false, false},
        {"comSrcBrowse", 24, BrowseKind::Folder, "Select Directory To Remove", "", "edtSourceFile", false, false},
        {"comDirBrowse", 35, BrowseKind::Folder, "Select Directory To Change To", "", "edtDirectory", false, false},
        {"comLogFileBrowse", 30, BrowseKind::File, "Select Log File", "*.log", "edtFTPLogFilename", true, false},
        {"comFTPFileIODestBrowse", 33, BrowseKind::File, "Select Source File", "*", "edtFTPDest", false, false},
        {"comRUFile", 65, BrowseKind::File, "Zentrova Update File", "*.exe", "edtNetwork", true, true},
        {"comBrowseRemote", 69, BrowseKind::File, "Select Remote File", "*.*", "edtRemotePath", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + std::to_string(c.type));
        const BrowseAction* a = FindBrowseAction(c.button, c.type);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->Kind, c.kind);
        EXPECT_EQ(a->Title, c.title);
        EXPECT_EQ(a->DefaultExt, c.ext);
        EXPECT_EQ(a->Target, c.target);
        EXPECT_EQ(a->PathMustExist, c.pathMust);
        EXPECT_EQ(a->FileMustExist, c.fileMust);
    }
    EXPECT_EQ(FindBrowseAction("comBrowse", 0)->Filter,
              "Executable file (*.exe, *.com, *.bat)|*.exe;*.com;*.bat|All files (*.*)|*.*");
    EXPECT_EQ(FindBrowseAction("comBrowse", 12)->Filter, "All files (*.*)|*.*");
    // A button on a page of another type, and a name that is no browse button.
    EXPECT_EQ(FindBrowseAction("comDestBrowse", 22), nullptr);
    EXPECT_EQ(FindBrowseAction("comBrowseLocal", 5), nullptr);
    EXPECT_EQ(FindBrowseAction("comOK", 0), nullptr);
}

TEST(BrowseTable, FolderOfPath) {
    // The result keeps everything up to and including the last backslash; a drive with no
    // backslash keeps "C:", and a bare name gives "".
    EXPECT_EQ(FolderOfPath("C:\\dir\\sub\\a.txt"), "C:\\dir\\sub\\");
    EXPECT_EQ(FolderOfPath("C:a.txt"), "C:");
    EXPECT_EQ(FolderOfPath("a.txt"), "");
    EXPECT_EQ(FolderOfPath(""), "");
}

TEST(BrowseTable, DialogDefaultExtension) {
    // Taken from the first pattern, so "*.exe;*.com;*.bat" gives "exe"; "*.*" and "*" give no
    // extension.
    EXPECT_EQ(DialogDefaultExtension("*.exe;*.com;*.bat"), "exe");
    EXPECT_EQ(DialogDefaultExtension("*.bas;*.mac"), "bas");
    EXPECT_EQ(DialogDefaultExtension("*.wav"), "wav");
    EXPECT_EQ(DialogDefaultExtension("*.*"), "");
    EXPECT_EQ(DialogDefaultExtension("*"), "");
    EXPECT_EQ(DialogDefaultExtension(""), "");
}

TEST(BrowseButton, ChoiceReplacesTargetAndTheDialogRemembersItsSettings) {
    RecordingFileDialog dialogs;
    BrowseDialogState state;
    // Queued answers: the first file request gets ding.wav and the second is cancelled.
    dialogs.AnswerFile("C:\\Sounds\\ding.wav");
    dialogs.CancelFile();

    auto text = RunBrowseButton("comSBrowse", 4, "D:\\old\\tada.wav", state, dialogs, "C:\\Scripts\\");
    EXPECT_EQ(text, "C:\\Sounds\\ding.wav");
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    const FileDialogRequest& r = dialogs.Requests[0];
    EXPECT_EQ(r.Title, "Select Sound");
    EXPECT_EQ(r.Filter, "WAV Files (*.wav)|*.wav|All Files (*.*)|*.*");
    // The starting folder comes from the field's current path, not from the script folder passed
    // last.
    EXPECT_EQ(r.InitialDir, "D:\\old\\");
    EXPECT_TRUE(r.PathMustExist && r.FileMustExist && r.HideReadOnly);
    EXPECT_FALSE(r.AllowMultiSelect);

    // An empty field keeps the previous folder; the options are set afresh; the last choice is
    // proposed again. Cancelling gives no text.
    EXPECT_EQ(RunBrowseButton("comSrcBrowse", 17, "", state, dialogs, "C:\\Scripts\\"), std::nullopt);
    ASSERT_EQ(dialogs.Requests.size(), 2u);
    EXPECT_EQ(dialogs.Requests[1].InitialDir, "D:\\old\\");
    // The name chosen in the first call is offered again from the shared state.
    EXPECT_EQ(dialogs.Requests[1].FileName, "C:\\Sounds\\ding.wav");
    EXPECT_FALSE(dialogs.Requests[1].PathMustExist || dialogs.Requests[1].FileMustExist);
}

TEST(BrowseButton, ScriptFolderRules) {
    RecordingFileDialog dialogs;
    BrowseDialogState state;
    // The script browse takes the default script folder only while the dialog has none.
    (void)RunBrowseButton("comScriptBrowse", 3, "", state, dialogs, "C:\\Scripts\\");
    EXPECT_EQ(dialogs.Requests.back().InitialDir, "C:\\Scripts\\");
    // Stands for a folder left in the state by an earlier browse.
    state.InitialDir = "E:\\elsewhere\\";
    (void)RunBrowseButton("comScriptBrowse", 3, "F:\\ignored\\x.bas", state, dialogs, "C:\\Scripts\\");
    EXPECT_EQ(dialogs.Requests.back().InitialDir, "E:\\elsewhere\\");
    // Editing a script always starts there.
    (void)RunBrowseButton(EditScriptButton, 3, "", state, dialogs, "C:\\Scripts\\");
    EXPECT_EQ(dialogs.Requests.back().InitialDir, "C:\\Scripts\\");
    // The deployable browse has no folder of its own.
    state.InitialDir = "G:\\kept\\";
    (void)RunBrowseButton("comBrowseLocal", 0, "H:\\not\\this.exe", state, dialogs, "C:\\Scripts\\");
    // The state's folder stays, although the field holds a path in another folder.
    EXPECT_EQ(dialogs.Requests.back().InitialDir, "G:\\kept\\");
}

TEST(BrowseButton, AttachmentsTakeTheFirstOfSeveralAndMultipleSelectionStaysOn) {
    RecordingFileDialog dialogs;
    BrowseDialogState state;
    dialogs.AnswerFiles({"C:\\a.txt", "C:\\b.txt"});
    // Both files are selected and only the first comes back.
    EXPECT_EQ(RunBrowseButton("comAttachments", 60, "", state, dialogs, ""), "C:\\a.txt");
    EXPECT_TRUE(dialogs.Requests.back().AllowMultiSelect);
    (void)RunBrowseButton("comSMTPAttach", 72, "", state, dialogs, "");
    EXPECT_TRUE(dialogs.Requests.back().AllowMultiSelect);
}

TEST(BrowseButton, FolderDialogsLeaveTheFileDialogAlone) {
    RecordingFileDialog dialogs;
    BrowseDialogState state;
    state.InitialDir = "C:\\keep\\";
    // One folder is chosen, then the next folder request is cancelled.
    dialogs.FolderAnswers = {"C:\\Work", std::nullopt};
    EXPECT_EQ(RunBrowseButton("comSrcBrowse", 23, "C:\\x\\y", state, dialogs, ""), "C:\\Work");
    EXPECT_EQ(RunBrowseButton("comDirBrowse", 35, "", state, dialogs, ""), std::nullopt);
    EXPECT_EQ(dialogs.FolderTitles,
              (std::vector<std::string>{"Select Destination For Directory", "Select Directory To Change To"}));
    EXPECT_TRUE(dialogs.Requests.empty());
    // Folder dialogs make no file request and leave the file dialog's folder unchanged.
    EXPECT_EQ(state.InitialDir, "C:\\keep\\");
    // No row: nothing is shown.
    EXPECT_EQ(RunBrowseButton("comDirBrowse", 34, "", state, dialogs, ""), std::nullopt);
    // Type 34 has no comDirBrowse row, so no folder dialog was shown and the count stays at 2.
    EXPECT_EQ(dialogs.FolderTitles.size(), 2u);
}

} // namespace
} // namespace zv
