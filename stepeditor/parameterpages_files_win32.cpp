// The step parameter dialog's pages of the file steps: Copy, Rename, Move and Delete a file,
// Create and Remove a directory, and Change (FTP or current) Directory.
#include "stepeditor/parametersdialog_win32.h"

#include <map>
#include <utility>

#include "stepeditor/parameterpages_win32.h"

namespace zv {

using namespace parameterpages;

namespace parameterpages {

// All six step pictures are created at the same spot. SetupFilePages hides all of them and shows
// the one for the step. ShowFilePages toggles the destination row and the overwrite note.
void BuildFileIOPage(forms::TForm& f) {
    BuildPage(f, "pnlFileIO",
              {{K::Image, "imgCopyFile", Pic, 4, 32, 32},
               {K::Image, "imgRename", Pic, 4, 32, 32},
               {K::Image, "imgMove", Pic, 4, 32, 32},
               {K::Image, "imgDelete", Pic, 4, 32, 32},
               {K::Image, "imgMakeDir", Pic, 4, 32, 32},
               {K::Image, "imgRemoveDir", Pic, 4, 32, 32},
               {K::Bold, "lblFileIOTitle", 8, 6, 370, 18, "Copy a file"},
               {K::Label, "lblIOSource", 8, 44, 200, 16, "&Source:"},
               {K::Edit, "edtSourceFile", 8, 60, 370, 22},
               {K::Button, "comSrcBrowse", 382, 60, 36, 22, "..."},
               {K::Label, "lblDestination", 8, 92, 200, 16, "&Destination:"},
               {K::Edit, "edtDestFile", 8, 108, 370, 22},
               {K::Button, "comDestBrowse", 382, 108, 36, 22, "..."},
               {K::Wrap, "lblIONote", 8, 142, 410, 32,
                "NOTE:  The destination file will be overwritten without warning if it already exists."}});
}

// lblCDText is created without text; SetupFilePages fills it according to the step type.
void BuildChangeDirPage(forms::TForm& f) {
    BuildPage(f, "pnlChangeDir",
              {{K::Image, "imgFTPCD", Pic, 4, 32, 32},
               {K::Image, "imgCD", Pic, 4, 32, 32},
               {K::Bold, "lblChangeDirTitle", 8, 6, 370, 18, "Change Current Directory"},
               {K::Wrap, "lblCDText", 8, 26, 370, 32},
               {K::Label, "lblDirectory", 8, 72, 200, 16, "&Directory:"},
               {K::Edit, "edtDirectory", 8, 88, 370, 22},
               {K::Button, "comDirBrowse", 382, 88, 36, 22, "..."}});
}

} // namespace parameterpages

bool TfrmParameters::SetupFilePages(unsigned t) {
    switch (t) {
    case 17:
    case 18:
    case 19:
    case 22:
    case 23:
    case 24: {
        // Maps each step type to its caption and picture. Because it is static it is built only
        // once. The case labels above match its keys exactly, so at() always finds an entry.
        static const std::map<unsigned, std::pair<const char*, const char*>> texts = {
            {17, {"Copy a file", "imgCopyFile"}},       {18, {"Rename a file", "imgRename"}},
            {19, {"Move a file", "imgMove"}},           {22, {"Delete a file", "imgDelete"}},
            {23, {"Create a directory", "imgMakeDir"}}, {24, {"Remove a directory", "imgRemoveDir"}}};
        const auto& [caption, picture] = texts.at(t);
        SetCaption(caption);
        // The same caption serves as the window title and as the page heading.
        Label("lblFileIOTitle").SetText(caption);
        ClearFields({"edtSourceFile", "edtDestFile"});
        // Every picture in the map is hidden before ShowPicture, so a picture left from an earlier
        // type does not stay visible.
        for (const auto& [type, entry] : texts)
            Image(entry.second).SetVisible(false);
        ShowPicture(picture);
        ShowPanel("pnlFileIO");
        return true;
    }
    case 34:
    case 35: {
        // Type 34 works on the FTP server and type 35 on the local system. Both the caption and
        // the description follow that choice.
        const char* caption = t == 34 ? "Change FTP Directory" : "Change Current Directory";
        SetCaption(caption);
        Label("lblChangeDirTitle").SetText(caption);
        Label("lblCDText")
            .SetText(t == 34 ? "Use this command to change the current working directory of the connected FTP server."
                             : "Use this command to change the current working directory of the system.");
        ClearFields({"edtDirectory"});
        ShowPanel("pnlChangeDir");
        return true;
    }
    default:
        return false;
    }
}

// Adjusts the shared pages each time they are shown. Copy, rename and move (17–19) need a
// destination; delete, create directory and remove directory (22–24) do not.
bool TfrmParameters::ShowFilePages(unsigned t) {
    switch (t) {
    case 17:
    case 18:
    case 19:
        ShowControls({"lblDestination", "edtDestFile", "comDestBrowse", "lblIONote"}, true);
        Label("lblIOSource").SetText("&Source:");
        FocusControl("edtSourceFile");
        return true;
    case 22:
    case 23:
    case 24:
        ShowControls({"lblDestination", "edtDestFile", "comDestBrowse", "lblIONote"}, false);
        // Only delete keeps the "Source:" label. Types 23 and 24 name a directory instead.
        Label("lblIOSource").SetText(t == 22 ? "&Source:" : "&Directory Name:");
        FocusControl("edtSourceFile");
        return true;
    case 34:
    case 35:
        // The browse button appears only for the local directory change (35), not for the FTP one
        // (34).
        Button("comDirBrowse").SetVisible(t == 35);
        FocusControl("edtDirectory");
        return true;
    default:
        return false;
    }
}

} // namespace zv
