#pragma once
// What the step parameter dialog's files share to build their pages: a page is a panel of
// controls described row by row (BuildPage), each page built by the file of its family of steps
// (parameterpages_<family>_win32.cpp), in the order BuildAllPages gives.
#include <initializer_list>

#include "forms/form_win32.h"

namespace zv::parameterpages {

enum class K {
    Label,
    Bold,
    Wrap,
    Edit,
    Digits,
    Password,
    Memo,
    Check,
    Radio,
    Radio1,
    Group,
    Combo,
    List,
    Button,
    Image,
    Panel
};

// One control of a page: kind, name, place in the page, text (for a radio group its caption,
// then its items, "|"-separated), radio-group columns, and an inner panel to go into.
struct Row {
    K kind;
    const char* name;
    int left, top, width, height;
    const char* text = "";
    int columns = 1;
    const char* parent = nullptr;
};

constexpr int PageWidth = 427;
constexpr int PageHeight = 232;
constexpr int Pic = 387; // left of a page's picture

// Makes the page's panel (hidden) with its controls.
void BuildPage(forms::TForm& f, const char* panelName, std::initializer_list<Row> rows);

inline constexpr const char* ActionItems = "Start this task:|Stop the current task|Continue the current task";
inline constexpr const char* NotHidden = "Don't display hidden windows in the Window Title list.";

// The pages, each built by the file of its family.
void BuildExecutePage(forms::TForm& f);
void BuildDDEPage(forms::TForm& f);
void BuildBASICPage(forms::TForm& f);
void BuildSoundPage(forms::TForm& f);
void BuildWaitPage(forms::TForm& f);
void BuildFocusPage(forms::TForm& f);
void BuildSystemPage(forms::TForm& f);
void BuildKeystrokesPage(forms::TForm& f);
void BuildConditionPage(forms::TForm& f);
void BuildInternetPage(forms::TForm& f);
void BuildMessagePage(forms::TForm& f);
void BuildReminderPage(forms::TForm& f);
void BuildCheckMailPage(forms::TForm& f);
void BuildFileIOPage(forms::TForm& f);
void BuildFTPUploadPage(forms::TForm& f);
void BuildFTPFileIOPage(forms::TForm& f);
void BuildFTPLoginPage(forms::TForm& f);
void BuildChangeDirPage(forms::TForm& f);
void BuildCommentPage(forms::TForm& f);
void BuildLoopPage(forms::TForm& f);
void BuildFindTextPage(forms::TForm& f);
void BuildLoginPage(forms::TForm& f);
void BuildPasswordPage(forms::TForm& f);
void BuildPromptPage(forms::TForm& f);
void BuildDisappearPage(forms::TForm& f);
void BuildMousePage(forms::TForm& f);
void BuildInstallServicePage(forms::TForm& f);
void BuildServicesPage(forms::TForm& f);
void BuildMAPISendPage(forms::TForm& f);
void BuildWebsitePage(forms::TForm& f);
void BuildCreateVariablePage(forms::TForm& f);
void BuildRemoteUpdatePage(forms::TForm& f);
void BuildInputToVarPage(forms::TForm& f);
void BuildPasteKeystrokesPage(forms::TForm& f);
void BuildStartAnotherTaskPage(forms::TForm& f);
void BuildRecordPage(forms::TForm& f);
void BuildPingMachinePage(forms::TForm& f);
void BuildSMTPPage(forms::TForm& f);

// The window pages' pictures and texts (the windows family).
struct WindowPageText {
    unsigned type;
    const char* picture;
    const char* title;
    const char* description;
};
const WindowPageText* WindowPageOf(unsigned type);

} // namespace zv::parameterpages
