// Another program for the driver to find: a form with an edit, a list view and a button
// that ends the program with the length of the edit's text as exit code.
#include <windows.h>

#include "forms/application_win32.h"
#include "forms/formtable_win32.h"
#include "forms/menu_win32.h"

using namespace zv::forms;

int main() {
    TFormStyle style;
    style.className = "TZVPeerForm";
    style.caption = "Zentrova Peer Form";
    style.clientWidth = 300;
    style.clientHeight = 160;
    style.position = TFormPosition::ScreenCenter;
    TForm form(nullptr, style);
    BuildControls(form, {
                            {TControlKind::Edit, "edtEcho", 8, 8, 284, 21},
                            {TControlKind::ListView, "lstPeer", 8, 36, 284, 80},
                            {TControlKind::Button, "comClose", 217, 128, 75, 23, "Close"},
                        });
    auto& list = form.Control<TListView>("lstPeer");
    list.AddColumn("Name", 150);
    list.AddColumn("Value", 100);
    list.AddItem("first", {"1"});
    list.AddItem("second", {"2"});
    form.Control<TButton>("comClose").OnClick = [&form] {
        Application().Terminate(static_cast<int>(form.Control<TEdit>("edtEcho").Text().size()));
    };
    TMainMenu menu;
    menu.Add("mnuFile", "&File").Add("itmClear", "&Clear Text", [&form] { form.Control<TEdit>("edtEcho").SetText(""); });
    menu.AttachTo(form);
    Application().SetMainForm(form.Handle());
    form.Show();
    return Application().Run();
}
