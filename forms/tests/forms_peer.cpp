// Another program for the driver to find: a form with an edit, a list view and a button
// that ends the program with the length of the edit's text as exit code. Started with
// "--end-in-menu" it opens a pop-up menu and ends itself (exit code 7) while the menu is open.
#include <windows.h>

#include <cstring>

#include "forms/application_win32.h"
#include "forms/formtable_win32.h"
#include "forms/menu_win32.h"

using namespace zv::forms;

namespace {

void CALLBACK EndFromMenu(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    Application().Terminate(7);
}

} // namespace

int main(int argc, char** argv) {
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
    if (argc > 1 && std::strcmp(argv[1], "--end-in-menu") == 0) {
        // The timer's call comes through the menu's own message loop, so the menu is open then.
        SetTimer(nullptr, 0, 200, EndFromMenu);
        TPopupMenu popup;
        popup.Add("itmNothing", "&Nothing");
        RECT r{};
        GetWindowRect(form.Handle(), &r);
        popup.Popup(r.left + 20, r.top + 40, form.Handle());
    }
    return Application().Run();
}
