/*
 * Runs the step builder window: a tree of available actions on the left, a checkable multi-select
 * list of current steps on the right, and the buttons, menus, keys and drag handling that edit
 * them. The list view only pictures the step model steps_. Each command first copies the list's
 * check and selection states into the model (PullState), changes the model, then rebuilds the list
 * with ShowSteps. New steps come from a fixed line or from the parameter dialog frmParameters,
 * which the builder creates and owns. Window geometry and the splitter position go to and from the
 * registry, and drags are followed through mouse capture on the form itself.
 */
#include "stepeditor/stepbuilder_win32.h"

#include <windowsx.h>

#include <algorithm>
#include <cstring>

#include "base/fileio.h"
#include "base/registry_win32.h"
#include "forms/application_win32.h"
#include "forms/artwork_win32.h"
#include "forms/dialogs_win32.h"
#include "stepeditor/linereader_win32.h"
#include "stepeditor/mailbody.h"
#include "stepeditor/steprun_win32.h"

namespace zv {

using forms::TPlace;
using Node = forms::TTreeView::Node;

namespace {

// Private message that the show handler posts. Maximizing, the first layout and the tree's focus
// wait until the show itself has finished.
constexpr UINT WM_BUILDER_SHOWN = WM_APP + 0x51;

constexpr char GroupMessage[] =
    "You have chosen to add a group into the list of current steps.  You can only add individual actions. Please "
    "click the small plus sign to the left of the group to expand it and view the available actions for that group.";
constexpr char GroupCaption[] = "Cannot add group.";
constexpr char EraseAllQuestion[] = "Are you sure you want to destroy all the steps?";
constexpr char EraseAllCaption[] = "Remove all steps?";
constexpr char SaveChangesCaption[] = "Save Changes?";
constexpr char TopText[] =
    "Drag actions from Available Actions on the left to Current Steps on the right, or pick one and click Add. "
    "Steps on the right can be dragged to a new place, and copied, cut and pasted.";

// Geometry of the window when the registry keeps none.
constexpr int DefaultTop = 142;
constexpr int DefaultLeft = 203;
constexpr int DefaultWidth = 482;
constexpr int DefaultHeight = 345;
// The form's size constraints; the resize rule's own limits lie within them for the height.
constexpr int MinWidth = 595;
constexpr int MinHeight = 285;

constexpr int HeadingHeight = 16;
constexpr int ButtonHeight = 24;
constexpr int Gap = 2;
constexpr int Margin = 4;

// Designed position places the window at DefaultLeft and DefaultTop with the default client size.
// FormShow then replaces these with the registry's values when it has them.
forms::TFormStyle BuilderStyle() {
    forms::TFormStyle s;
    s.className = "TfrmStepBuilder";
    s.caption = "Step Builder";
    s.clientWidth = DefaultWidth;
    s.clientHeight = DefaultHeight;
    s.borderStyle = forms::TBorderStyle::Sizeable;
    s.position = forms::TFormPosition::Designed;
    s.left = DefaultLeft;
    s.top = DefaultTop;
    return s;
}

// Information and any value not listed both end at MB_ICONINFORMATION after the switch.
UINT IconOf(StepBoxIcon icon) {
    switch (icon) {
    case StepBoxIcon::Exclamation:
        return MB_ICONEXCLAMATION;
    case StepBoxIcon::Question:
        return MB_ICONQUESTION;
    case StepBoxIcon::Information:
        break;
    }
    return MB_ICONINFORMATION;
}

// GetModuleFileNameA with no module gives the running program's path, and ExtractFilePath keeps
// its folder. ProgramFolder uses this when the services give no folder.
std::string ModuleFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return ExtractFilePath(path);
}

// The clipboard, opened for the builder's window and closed on every way out.
class OpenedClipboard {
public:
    // open_ records whether OpenClipboard succeeded, so the destructor closes only a clipboard
    // this object opened, on every return path of the functions below.
    explicit OpenedClipboard(HWND owner) : open_(OpenClipboard(owner) != FALSE) {}
    ~OpenedClipboard() {
        if (open_)
            CloseClipboard();
    }
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;
    bool Open() const { return open_; }

private:
    bool open_;
};

void PutClipboardText(HWND owner, const std::string& text) {
    OpenedClipboard clipboard(owner);
    if (!clipboard.Open())
        return;
    // Emptying the clipboard also makes the window that opened it the clipboard's owner, before
    // the new text is set.
    EmptyClipboard();
    // One extra byte holds the terminating null that CF_TEXT data needs; the copy below includes
    // it.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (!memory)
        return;
    if (void* p = GlobalLock(memory)) {
        std::memcpy(p, text.c_str(), text.size() + 1);
        GlobalUnlock(memory);
        // After a successful SetClipboardData the system owns the block. GlobalFree below runs
        // only when locking or handing over failed.
        if (SetClipboardData(CF_TEXT, memory))
            return; // the clipboard owns it now
    }
    GlobalFree(memory);
}

std::optional<std::string> ClipboardText(HWND owner) {
    // A clipboard without text is recognised before it is opened, and answers none.
    if (!IsClipboardFormatAvailable(CF_TEXT))
        return std::nullopt;
    OpenedClipboard clipboard(owner);
    if (!clipboard.Open())
        return std::nullopt;
    HANDLE data = GetClipboardData(CF_TEXT);
    if (!data)
        return std::nullopt;
    const auto* p = static_cast<const char*>(GlobalLock(data));
    if (!p)
        return std::nullopt;
    // The text ends at its terminator or at the end of the block, whichever comes first.
    const size_t size = GlobalSize(data);
    // The length is bounded by the block's size. For example, a 16-byte block holding "abc" and a
    // null gives "abc"; a block with no null gives all 16 bytes.
    std::string text(p, strnlen(p, size));
    GlobalUnlock(data);
    return text;
}

} // namespace

// ---- TActionTree ----

TActionTree::TActionTree(forms::TForm& form, std::string name, const TPlace& place)
    : forms::TTreeView(form, std::move(name), place) {}

// The style bit is changed on the live window. With TVS_DISABLEDRAGDROP cleared, the tree sends
// TVN_BEGINDRAG, which Notify turns into OnStartDrag.
void TActionTree::SetDragEnabled(bool enabled) {
    LONG_PTR style = GetWindowLongPtrA(Handle(), GWL_STYLE);
    style = enabled ? (style & ~static_cast<LONG_PTR>(TVS_DISABLEDRAGDROP)) : (style | TVS_DISABLEDRAGDROP);
    SetWindowLongPtrA(Handle(), GWL_STYLE, style);
}

bool TActionTree::DragEnabled() const {
    return (GetWindowLongPtrA(Handle(), GWL_STYLE) & TVS_DISABLEDRAGDROP) == 0;
}

// Handles custom drawing and the start of a drag itself and reports both as handled. Every other
// notification goes to the base tree view.
bool TActionTree::Notify(NMHDR* header, LRESULT& result) {
    if (header->code == NM_CUSTOMDRAW) {
        // The control clips a caption at the width it measured, which under some font set-ups is
        // narrower than the drawn text; the captions are drawn here instead, unclipped.
        auto* draw = reinterpret_cast<NMTVCUSTOMDRAW*>(header);
        const HFONT font = reinterpret_cast<HFONT>(SendMessageA(Handle(), WM_GETFONT, 0, 0));
        switch (draw->nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            // Asks the control for a notification before and after each item is painted.
            result = CDRF_NOTIFYITEMDRAW;
            break;
        case CDDS_ITEMPREPAINT:
            // The item's real colours are kept for the post-paint stage, which draws the caption
            // itself.
            captionColor_ = draw->clrText;
            captionBack_ = draw->clrTextBk;
            draw->clrText = draw->clrTextBk; // the control's own drawing of the caption stays unseen
            SelectObject(draw->nmcd.hdc, font);
            // CDRF_NEWFONT tells the control a font was selected into the DC. CDRF_NOTIFYPOSTPAINT
            // brings the post-paint call that draws the caption.
            result = CDRF_NEWFONT | CDRF_NOTIFYPOSTPAINT;
            break;
        case CDDS_ITEMPOSTPAINT: {
            auto node = reinterpret_cast<Node>(draw->nmcd.dwItemSpec);
            RECT r{};
            // TVM_GETITEMRECT takes the item handle in the first bytes of the RECT it fills, so
            // the handle is copied there before the call.
            std::memcpy(&r, &node, sizeof node);
            // TRUE asks for the rectangle of the caption text only, not the whole row.
            if (SendMessageA(Handle(), TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r))) {
                HDC dc = draw->nmcd.hdc;
                HGDIOBJ old = SelectObject(dc, font);
                const std::string text = NodeText(node);
                SIZE size{};
                GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
                // The caption width gets 1/16 extra plus 6 px. For example, text 160 px wide needs
                // 160 + 10 + 6 = 176 px.
                const int need = size.cx + size.cx / 16 + 6;
                // When the control's rectangle is narrower than that, the overhang is filled with
                // the item's background colour, so a selected caption has its highlight behind the
                // whole text. Without a real background colour (none or default) nothing is
                // filled.
                if (r.right - r.left < need && captionBack_ != CLR_NONE && captionBack_ != CLR_DEFAULT) {
                    RECT more{r.right, r.top, r.left + need, r.bottom};
                    UniqueBrush brush(CreateSolidBrush(captionBack_));
                    FillRect(dc, &more, brush.get());
                }
                SetBkMode(dc, TRANSPARENT);
                SetTextColor(dc, captionColor_);
                // The text starts 2 px in, and DT_NOCLIP lets it run past the rectangle instead of
                // being cut.
                RECT at{r.left + 2, r.top, r.left + need, r.bottom};
                DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &at,
                          DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
                SelectObject(dc, old);
            }
            result = CDRF_DODEFAULT;
            break;
        }
        default:
            result = CDRF_DODEFAULT;
            break;
        }
        return true;
    }
    // Both the ANSI and wide begin-drag codes start a drag. Without a handler, or with dragging
    // disabled, the notification is still reported handled, so no drag begins.
    if (header->code == TVN_BEGINDRAGA || header->code == TVN_BEGINDRAGW) {
        Node node = reinterpret_cast<NMTREEVIEWA*>(header)->itemNew.hItem;
        if (OnStartDrag && DragEnabled())
            forms::Application().Guard([&] { OnStartDrag(node); });
        return true;
    }
    return forms::TTreeView::Notify(header, result);
}

// ---- TStepListView ----

TStepListView::TStepListView(forms::TForm& form, std::string name, const TPlace& place)
    : forms::TListView(form, std::move(name), place, forms::TViewStyle::Report,
                       MultiSelect | CheckBoxes | NoColumnHeader) {}

bool TStepListView::Notify(NMHDR* header, LRESULT& result) {
    // The list's own drag is not run. OnStartDrag only tells the form, which follows the mouse
    // through capture.
    if (header->code == LVN_BEGINDRAG) {
        Fire(OnStartDrag);
        return true;
    }
    return forms::TListView::Notify(header, result);
}

// ---- Step lines as shown ----

std::string ShownStepLine(std::string_view line) {
    // The line-break marker is worked out once: the paragraph sign in the ANSI code page. A space
    // is used when that code page has no exact character for it (WC_NO_BEST_FIT_CHARS together
    // with usedDefault).
    static const std::string lineBreak = [] {
        const wchar_t paragraphSign = 0x00B6;
        char bytes[8] = {};
        BOOL usedDefault = FALSE;
        const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &paragraphSign, 1, bytes, sizeof bytes, nullptr,
                                          &usedDefault);
        return n > 0 && !usedDefault ? std::string(bytes, static_cast<std::size_t>(n)) : std::string(" ");
    }();
    return StepLineShown(line, lineBreak);
}

TStepLinesMemo::TStepLinesMemo(forms::TForm& form, std::string name, const TPlace& place)
    : forms::TMemo(form, std::move(name), place, false, forms::TEdit::ReadOnly) {}

void TStepLinesMemo::SetStepLines(const TStrings& lines) {
    // lines_ keeps the step lines unchanged, while the memo shows their converted forms.
    lines_ = lines;
    TStrings shown;
    shown.reserve(lines.size());
    for (const std::string& line : lines)
        shown.push_back(ShownStepLine(line));
    SetLines(shown);
}

// ---- TfrmStepBuilder ----

TfrmStepBuilder::TfrmStepBuilder(HWND owner, StepBuilderServices services)
    : forms::TForm(owner, BuilderStyle()), trvCommands(Add<TActionTree>("trvCommands", TPlace{4, 135, 246, 160})),
      lstSteps(Add<TStepListView>("lstSteps", TPlace{257, 135, 220, 160})),
      Splitter(Add<forms::TSplitter>("Splitter", TPlace{DefaultSplitter, 61, 3, 240}, 124)),
      comOK(Add<forms::TButton>("comOK", TPlace{0, 0, 75, 25}, "&Save")),
      comCancel(Add<forms::TButton>("comCancel", TPlace{0, 0, 75, 25}, "Cancel")),
      comExpandAll(Add<forms::TButton>("comExpandAll", TPlace{}, "Expand All")),
      comCollapseAll(Add<forms::TButton>("comCollapseAll", TPlace{}, "Collapse All")),
      comInsert(Add<forms::TButton>("comInsert", TPlace{}, "Insert")),
      comToRight(Add<forms::TButton>("comToRight", TPlace{}, "Add")),
      comUp(Add<forms::TButton>("comUp", TPlace{}, "Up")), comDown(Add<forms::TButton>("comDown", TPlace{}, "Down")),
      comDeleteStep(Add<forms::TButton>("comDeleteStep", TPlace{}, "Delete")),
      comEraseAll(Add<forms::TButton>("comEraseAll", TPlace{}, "Delete All")),
      comProperties(Add<forms::TButton>("comProperties", TPlace{}, "Properties")),
      comCut(Add<forms::TButton>("comCut", TPlace{}, "Cut")), comCopy(Add<forms::TButton>("comCopy", TPlace{}, "Copy")),
      comPaste(Add<forms::TButton>("comPaste", TPlace{}, "Paste")),
      comRunSelected(Add<forms::TButton>("comRunSelected", TPlace{}, "Run Selected")),
      comTest(Add<forms::TButton>("comTest", TPlace{}, "Run")),
      comStop(Add<forms::TButton>("comStop", TPlace{}, "Stop")),
      comPause(Add<forms::TButton>("comPause", TPlace{}, "Pause")), services_(std::move(services)),
      constants_(services_.Constants ? services_.Constants : SystemConstantSources(),
                 [this](std::string_view text, std::string_view caption) {
                     // The constants table's messages appear as exclamation boxes owned by the
                     // builder window.
                     forms::MessageBox(std::string(text), std::string(caption), MB_OK | MB_ICONEXCLAMATION, Handle());
                 }) {
    auto& picture = Add<forms::TImage>("imgTop", TPlace{8, 14, 32, 32});
    picture.SetBitmap(forms::CreatePictureBitmap(forms::TPicture::ProductSmall, 32));
    Add<forms::TLabel>("lblTop", TPlace{48, 8, 420, 48}, TopText, true);
    Add<forms::TLabel>("lblActions", TPlace{4, 63, 200, HeadingHeight}, " &Available Actions").SetBold(true);
    Add<forms::TLabel>("lblSteps", TPlace{257, 63, 200, HeadingHeight}, " &Current Steps").SetBold(true);

    // The tree and the list share the step icons.
    imlCommands_ = std::make_unique<forms::TImageList>(16, 16);
    forms::AddGlyphs(*imlCommands_, 124);
    trvCommands.SetImages(imlCommands_.get());
    {
        // A copy of the default GUI font is made for the tree and kept in treeFont_. WM_SETFONT
        // does not take ownership, so the font must live as long as the control uses it.
        LOGFONTA lf{};
        GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
        treeFont_.reset(CreateFontIndirectA(&lf));
        SendMessageA(trvCommands.Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(treeFont_.get()), FALSE);
    }
    lstSteps.SetSmallImages(imlCommands_.get());
    lstSteps.AddColumn("Commands", 200);

    // Stop and Pause start hidden and nothing in this window shows them.
    comStop.SetVisible(false);
    comPause.SetVisible(false);
    // Enter presses Save and Escape presses Cancel, which closes the modal loop with mrCancel.
    // Save sets its result itself in comOKClick, only after the loop check.
    SetDefaultButton(&comOK);
    SetCancelButton(&comCancel);
    comCancel.ModalResult = forms::mrCancel;

    // Hover hints for the buttons. The keys named in them are the accelerators that BuildMenus
    // registers.
    const std::pair<forms::TButton*, const char*> hints[] = {
        {&comUp, "Move selected items up"},
        {&comDown, "Move selected items down"},
        {&comDeleteStep, "Delete selected step(s)"},
        {&comEraseAll, "Delete all steps"},
        {&comProperties, "Show properties of the selected step (F4)"},
        {&comCut, "Cut selected steps"},
        {&comCopy, "Copy selected steps"},
        {&comPaste, "Paste"},
        {&comRunSelected, "Test selected step(s)"},
        {&comTest, "Test task (F5)"},
        {&comExpandAll, "Expand all actions"},
        {&comCollapseAll, "Collapse all actions"},
        {&comInsert, "Insert selected action above the selected step (INS)"},
        {&comToRight, "Adds selected action to the list of current steps (F8)"},
    };
    for (const auto& [button, hint] : hints)
        button->SetHint(hint);

    comOK.OnClick = [this] { comOKClick(); };
    comToRight.OnClick = [this] { AddSelectedAction(false); };
    comInsert.OnClick = [this] { AddSelectedAction(true); };
    comExpandAll.OnClick = [this] { comExpandAllClick(); };
    comCollapseAll.OnClick = [this] { comCollapseAllClick(); };
    comUp.OnClick = [this] { comUpClick(); };
    comDown.OnClick = [this] { comDownClick(); };
    comDeleteStep.OnClick = [this] { comDeleteStepClick(); };
    comEraseAll.OnClick = [this] { comEraseAllClick(); };
    // The Properties button, the F4 accelerator and a double click all edit the first selected
    // step through the same handler.
    comProperties.OnClick = [this] { lstStepsDblClick(); };
    comCut.OnClick = [this] { comCutClick(); };
    comCopy.OnClick = [this] { CopySteps(); };
    comPaste.OnClick = [this] { PasteSteps(); };
    comRunSelected.OnClick = [this] { TestRunSteps(true); };
    comTest.OnClick = [this] { TestRunSteps(false); };

    // Each new tree selection enables Add and Insert for actions only, not for groups.
    trvCommands.OnChange = [this] { UpdateActionButtons(); };
    trvCommands.OnDblClick = [this] { trvCommandsDblClick(); };
    trvCommands.OnStartDrag = [this](Node node) {
        trvCommands.Select(node);
        trvCommandsStartDrag();
    };
    lstSteps.OnClick = [this] { UpdateStepButtons(); };
    // Selection changes made while ShowSteps rebuilds the list are ignored. ShowSteps updates the
    // buttons once when it is done.
    lstSteps.OnSelectItem = [this] {
        if (!showing_)
            UpdateStepButtons();
    };
    lstSteps.OnDblClick = [this] { lstStepsDblClick(); };
    // The step menu pops up at the cursor's screen position.
    lstSteps.OnRightClick = [this] {
        POINT at{};
        GetCursorPos(&at);
        popSteps.Popup(at.x, at.y, Handle());
    };
    // A Ctrl key state with its high bit set reads negative, meaning Ctrl is down. Delete works
    // only without Ctrl; C, X and V work only with it.
    lstSteps.OnKeyDown = [this](WORD key) {
        const bool ctrl = GetKeyState(VK_CONTROL) < 0;
        if (key == VK_DELETE && !ctrl)
            comDeleteStepClick();
        else if (ctrl && key == 'C')
            CopySteps();
        else if (ctrl && key == 'X')
            comCutClick();
        else if (ctrl && key == 'V')
            PasteSteps();
    };
    // A second drag start while one is running is ignored. Capture goes to the form, so its
    // WndProc sees the mouse moves and the button release.
    lstSteps.OnStartDrag = [this] {
        if (dragging_ != DragSource::None)
            return;
        dragging_ = DragSource::List;
        SetCapture(Handle());
    };
    Splitter.OnMoved = [this](int left) { SplitterMoved(left); };

    // The show posts a message rather than doing the work now. WM_BUILDER_SHOWN maximizes, lays
    // out and focuses the tree once the window is up.
    OnShow = [this] { PostMessageA(Handle(), WM_BUILDER_SHOWN, 0, 0); };
    OnActivate = [this] { FormActivate(); };
    OnResize = [this] { FormResize(); };
    OnCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
    // The minimum height is the larger of MinHeight and the height ClampBuilderSize gives for a
    // zero size.
    SetMinSize(MinWidth, std::max(MinHeight, ClampBuilderSize({0, 0}).Height));

    BuildTree();
    BuildMenus();

    // FormCreate: the one parameter dialog of the program, owned by the builder.
    ParameterCommands commands = services_.Parameters;
    // Script file names are quoted with the builder's Task as it is when the quoting runs,
    // together with the builder's constants.
    commands.QuoteScriptFile = [this](const std::string& file) { return QuoteScriptFile(file, Task, constants_); };
    // An empty ProgramFolder in the services leaves whatever ProgramFolder function the given
    // commands already hold.
    if (!services_.ProgramFolder.empty())
        commands.ProgramFolder = [folder = services_.ProgramFolder] { return folder; };
    frmParameters = std::make_unique<TfrmParameters>(Handle(), this, std::move(commands));
    // The dialog reads the model's lines at the moment it asks, so it sees steps added since it
    // was created.
    frmParameters->BuilderLines = [this] { return steps_.Lines(); };
    Layout();
}

TfrmStepBuilder::~TfrmStepBuilder() {
    // A drag still running at destruction gives up its capture.
    if (GetCapture() == Handle())
        ReleaseCapture();
    // The accelerator registration is removed, so the application no longer translates keys for
    // this window with keys_.
    forms::Application().SetAccelerators(Handle(), nullptr);
}

// The action table lists its rows parents first, each with a Depth. parents holds the path of
// ancestors to the current row. Each node's data is its table index, which NodeData later gives
// back.
void TfrmStepBuilder::BuildTree() {
    const auto table = ActionTree();
    std::vector<Node> parents;
    nodes_.clear();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ActionNode& entry = table[i];
        // Trimming parents to the row's depth leaves its parent last. For example, depths 0, 1, 1,
        // 0 put rows 1 and 2 under row 0 and make row 3 a top-level node.
        parents.resize(static_cast<std::size_t>(entry.Depth));
        const Node parent = parents.empty() ? nullptr : parents.back();
        const Node node = trvCommands.AddNode(parent, entry.Caption, entry.Image, static_cast<LPARAM>(i));
        nodes_.push_back(node);
        parents.push_back(node);
    }
    // "General" open with its own actions, "Start an application" chosen.
    trvCommands.Select(nodes_[0]);
    trvCommands.Expand(nodes_[0]);
    trvCommands.Select(nodes_[1]);
}

void TfrmStepBuilder::BuildMenus() {
    popHelp1.Add("itmHelp", "Help", [this] {
        if (Help)
            (void)Help->ShowHelpTopic("Step_Builder");
    }).SetShortCut("F1");
    popHelp1.Add("itmRun2", "Run", [this] { comTest.Click(); }).SetShortCut("F5");
    popHelp1.Add("itmInsert", "Insert", [this] { AddSelectedAction(true); }).SetShortCut("Ins");
    popHelp1.Add("itmProperty", "Prop", [this] { lstStepsDblClick(); }).SetShortCut("F4");
    popHelp1.Add("itmAdd", "Add", [this] { AddSelectedAction(false); }).SetShortCut("F8");
    // The hidden menu never pops up; its shortcuts are the window's keys.
    keys_ = popHelp1.AcceleratorTable();
    forms::Application().SetAccelerators(Handle(), keys_.get());

    popSteps.Add("mnuCut", "Cu&t", [this] { comCutClick(); }).SetShortCut("Ctrl+X");
    popSteps.Add("mnuCopy", "&Copy", [this] { CopySteps(); }).SetShortCut("Ctrl+C");
    popSteps.Add("N1", "-");
    popSteps.Add("mnuPaste", "&Paste", [this] { PasteSteps(); }).SetShortCut("Ctrl+V");
    popSteps.Add("N2", "-");
    // Edit Script starts disabled; popStepsPopup enables it for one selected script step.
    popSteps.Add("mnuEditScript", "&Edit Script", [this] { mnuEditScriptClick(); }).SetEnabled(false);
    popSteps.OnPopup = [this] { popStepsPopup(); };
}

// ---- Layout and geometry ----

namespace {

// The width a button needs for its caption.
int CaptionWidth(HWND button) {
    // Captions longer than 63 characters are measured only up to that length. The result adds 16
    // px of padding; for example, a caption 40 px wide needs 56.
    char text[64] = {};
    const int length = GetWindowTextA(button, text, sizeof text);
    const UniqueWindowDC dc = UniqueWindowDC::Get(button);
    HGDIOBJ old = SelectObject(dc.get(), reinterpret_cast<HFONT>(SendMessageA(button, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32A(dc.get(), text, length, &size);
    SelectObject(dc.get(), old);
    return size.cx + 16;
}

int RowWidth(std::initializer_list<forms::TButton*> buttons) {
    // The row's width is the captions' widths plus one Gap between each pair. For example, five
    // buttons needing 50 px each give 250 + 4 × 2 = 258.
    int total = Gap * (static_cast<int>(buttons.size()) - 1);
    for (forms::TButton* b : buttons)
        total += CaptionWidth(b->Handle());
    return total;
}

// A row of buttons over the width, each as wide as its caption and the rest shared out evenly.
void PlaceRow(std::initializer_list<forms::TButton*> buttons, int left, int width, int top) {
    const int n = static_cast<int>(buttons.size());
    std::vector<int> widths;
    int needed = Gap * (n - 1);
    for (forms::TButton* b : buttons) {
        widths.push_back(CaptionWidth(b->Handle()));
        needed += widths.back();
    }
    // extra is the room left over once every caption fits; a negative value means the row is too
    // narrow.
    const int extra = width - needed;
    int x = left;
    int i = 0;
    for (forms::TButton* b : buttons) {
        int w = widths[static_cast<std::size_t>(i)];
        // Spare room is shared evenly, and the remainder's pixels go one each to the first
        // buttons. For example, width 200 with buttons needing 60 and 70 (needed 132, extra 68)
        // gives 94 and 104. Without room, each button shrinks in proportion to its width, down to
        // 16. For example, width 100 gives 60 − 14 = 46 and 70 − 17 = 53.
        w = extra >= 0 ? w + extra / n + (i < extra % n ? 1 : 0)
                       : std::max(16, w + extra * w / std::max(1, needed - Gap * (n - 1)));
        b->SetBounds(x, top, w, ButtonHeight);
        x += w + Gap;
        ++i;
    }
}

} // namespace

// Places every control from the client size and splitterLeft_. It runs after each resize, splitter
// move and showing.
void TfrmStepBuilder::Layout() {
    RECT client{};
    GetClientRect(Handle(), &client);
    const int w = client.right;
    const int h = client.bottom;
    const int paneTop = TopPanelHeight;
    // The panes' bottom stays at least 80 px below their top, however small the window is.
    const int paneBottom = std::max(paneTop + 80, h - BottomPanelHeight);
    // The right pane keeps room for its buttons' captions.
    const int rightNeeded = std::max(RowWidth({&comUp, &comDown, &comDeleteStep, &comEraseAll, &comProperties}),
                                     RowWidth({&comCut, &comCopy, &comPaste, &comRunSelected, &comTest}));
    // The splitter stays between 124 and the point that leaves the right pane room for its longer
    // button row. For example, width 700 with a row needing 300 allows at most 700 − 4 − 3 − 300 =
    // 393. When the window is too narrow, the upper limit falls back to 124.
    const int split = std::clamp(splitterLeft_, 124, std::max(124, w - Margin - 3 - rightNeeded));
    // The clamped value is stored, so StoreGeometry saves the position actually shown.
    splitterLeft_ = split;

    forms::TControl& top = *FindControl("lblTop");
    const RECT topWas = top.Bounds();
    // The top text's label follows the window's width, but is never narrower than 100 px.
    top.SetBounds(48, 8, std::max(100, w - 56), 48);
    // The text wraps anew at another width: the whole label is drawn again, not only the part
    // the resize uncovered (which left the old lines beside the new ones).
    if (top.Bounds().right != topWas.right)
        InvalidateRect(top.Handle(), nullptr, TRUE);
    // Cancel sits 8 px in from the right and bottom edges, with Save 6 px to its left.
    comCancel.SetBounds(w - 83, h - 31, 75, 25);
    comOK.SetBounds(w - 164, h - 31, 75, 25);

    // Two rows of buttons above each pane.
    const int rowTop1 = paneTop + HeadingHeight + 4;
    // Under each pane's heading come two rows of buttons, then the tree or the list.
    const int rowTop2 = rowTop1 + ButtonHeight + Gap;
    const int contentTop = rowTop2 + ButtonHeight + 4;

    const int leftWidth = split - Margin;
    FindControl("lblActions")->SetBounds(Margin, paneTop + 2, leftWidth, HeadingHeight);
    PlaceRow({&comExpandAll, &comCollapseAll}, Margin, leftWidth, rowTop1);
    PlaceRow({&comInsert, &comToRight}, Margin, leftWidth, rowTop2);
    trvCommands.SetBounds(Margin, contentTop, leftWidth, paneBottom - contentTop - 2);

    Splitter.SetBounds(split, paneTop, 3, paneBottom - paneTop);

    const int right = split + 3;
    // The right pane is at least 60 px wide, even when the splitter leaves less.
    const int rightWidth = std::max(60, w - Margin - right);
    FindControl("lblSteps")->SetBounds(right, paneTop + 2, rightWidth, HeadingHeight);
    PlaceRow({&comUp, &comDown, &comDeleteStep, &comEraseAll, &comProperties}, right, rightWidth, rowTop1);
    PlaceRow({&comCut, &comCopy, &comPaste, &comRunSelected, &comTest}, right, rightWidth, rowTop2);
    lstSteps.SetBounds(right, contentTop, rightWidth, paneBottom - contentTop - 2);

    // The list's width changed, so its one column is fitted again.
    FitStepColumn();
}

void TfrmStepBuilder::FitStepColumn() {
    // The one column fills the list, so no step line scrolls sideways for nothing; a longer line
    // widens it, and the list scrolls sideways to show it whole.
    HWND list = lstSteps.Handle();
    int widest = 0;
    if (lstSteps.Count() > 0) {
        // LVSCW_AUTOSIZE fits the column to its widest line, and that width is read back. An empty
        // list is not measured and counts as 0.
        SendMessageA(list, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE);
        widest = static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0));
    }
    RECT client{};
    GetClientRect(list, &client);
    // The column takes the largest of 20, the client width minus 1, and the widest line. For
    // example, in a 300 px list a 450 px line gives 450 and the list scrolls sideways; a 120 px
    // line gives 299.
    SendMessageA(list, LVM_SETCOLUMNWIDTH, 0, std::max<LONG>({20, client.right - 1, widest}));
}

void TfrmStepBuilder::FormShow() {
    // The values saved in the registry replace the defaults one by one; a value that is missing
    // keeps its default.
    int top = DefaultTop, left = DefaultLeft, width = DefaultWidth, height = DefaultHeight;
    int splitter = DefaultSplitter;
    bool maximized = false;
    TRegistry reg(HKEY_CURRENT_USER, KEY_READ);
    // Without the key, every default stays.
    if (reg.KeyExists(services_.RegistryKey) && reg.OpenKeyReadOnly(services_.RegistryKey)) {
        top = reg.ReadInteger("SBTop").value_or(top);
        left = reg.ReadInteger("SBLeft").value_or(left);
        width = reg.ReadInteger("SBWidth").value_or(width);
        height = reg.ReadInteger("SBHeight").value_or(height);
        splitter = reg.ReadInteger("SBSplitter").value_or(splitter);
        maximized = reg.ReadInteger("SBMaximized").value_or(0) != 0;
    }
    // Maximizing waits for WM_BUILDER_SHOWN. A window that is to show normal but is still zoomed
    // is first restored, so the saved bounds apply to the normal window.
    pendingMaximize_ = maximized;
    if (!maximized) {
        if (IsZoomed(Handle()))
            ShowWindow(Handle(), SW_RESTORE);
        SetWindowBounds(left, top, width, height);
    }
    // The saved splitter position passes through ClampSplitter before Layout uses it.
    splitterLeft_ = ClampSplitter(splitter);
    Layout();
}

void TfrmStepBuilder::FormClose() {
    StoreGeometry();
}

void TfrmStepBuilder::StoreGeometry() {
    // Geometry is written only into a key that already exists; this never creates one.
    TRegistry reg;
    if (!reg.KeyExists(services_.RegistryKey) || !reg.OpenKey(services_.RegistryKey, true))
        return;
    // Any state other than Normal is saved only as the maximized flag, which leaves the last
    // normal bounds in the registry as they were.
    if (WindowState() != forms::TWindowState::Normal) {
        reg.WriteBool("SBMaximized", true);
    } else {
        const RECT r = WindowBounds();
        reg.WriteInteger("SBTop", r.top);
        reg.WriteInteger("SBLeft", r.left);
        reg.WriteInteger("SBWidth", r.right - r.left);
        reg.WriteInteger("SBHeight", r.bottom - r.top);
        reg.WriteBool("SBMaximized", false);
    }
    reg.WriteInteger("SBSplitter", splitterLeft_);
}

void TfrmStepBuilder::FormResize() {
    // In the normal, visible state the size is held to ClampBuilderSize and at least MinWidth
    // wide. Changing it causes a further resize, which lays the window out.
    if (WindowState() == forms::TWindowState::Normal && Visible()) {
        const RECT r = WindowBounds();
        const BuilderSize now{r.right - r.left, r.bottom - r.top};
        BuilderSize want = ClampBuilderSize(now);
        want.Width = std::max(want.Width, MinWidth);
        if (want.Width != now.Width || want.Height != now.Height) {
            SetWindowBounds(r.left, r.top, want.Width, want.Height);
            return; // the resize that follows lays the window out
        }
    }
    Layout();
}

void TfrmStepBuilder::SplitterMoved(int left) {
    splitterLeft_ = ClampSplitter(left);
    Layout();
}

void TfrmStepBuilder::FormActivate() {
    // A missing Preferences allows dragging. The setting is read at each activation, so a change
    // made elsewhere applies the next time the window is activated.
    trvCommands.SetDragEnabled(!Preferences || Preferences->EnableDragAndDrop);
    UpdateStepButtons();
    UpdateActionButtons();
}

// ---- Opening and closing ----

bool TfrmStepBuilder::EditTaskSteps(ZVTask* task) {
    // A null task opens nothing and answers false.
    if (!task)
        return false;
    // When the function leaves, even by an exception, the destructor clears PropertiesDialog, Task
    // and the dialog's Task. No pointer to the task outlives this editing session.
    struct EndOfOpening {
        TfrmStepBuilder& builder;
        ~EndOfOpening() {
            builder.PropertiesDialog = nullptr;
            builder.Task = nullptr;
            builder.frmParameters->Task = nullptr;
        }
    } end{*this};
    // The model is loaded from the task's step lines together with its disabled steps.
    steps_.Load(task->Steps, task->DisabledSteps, task->DisabledStepCount);
    Task = task;
    // Saved is reset, so closing asks about changes until Save or a Yes answer saves them.
    Saved = false;
    // Help and the task controller are handed to the parameter dialog anew each time a task is
    // opened.
    frmParameters->Help = Help;
    frmParameters->TaskController = TaskController;
    ShowSteps();
    // FormShow is not the show handler; it is called here so the saved geometry applies before
    // ShowModal shows the window.
    FormShow();
    ShowModal();
    return true;
}

void TfrmStepBuilder::SaveInto() {
    // Saved is set first, so the close that follows Save asks nothing.
    Saved = true;
    StoreDisabledSteps();
    const TStrings lines = steps_.Lines();
    // An open properties dialog gets the new lines in its edtMacroView memo when it has one.
    if (PropertiesDialog && PropertiesDialog->Visible()) {
        if (auto* memo = dynamic_cast<TStepLinesMemo*>(PropertiesDialog->FindControl("edtMacroView")))
            memo->SetStepLines(lines);
    }
    // StepCount is kept equal to the number of lines written.
    Task->Steps = lines;
    Task->StepCount = static_cast<int32_t>(lines.size());
}

void TfrmStepBuilder::comOKClick() {
    // The list's boxes are read first, so the loop check and the save both see the list as shown.
    // A failed loop check keeps the window open.
    PullState();
    if (!ValidateLoops())
        return;
    SaveInto();
    SetModalResult(forms::mrOk);
}

void TfrmStepBuilder::StoreDisabledSteps() {
    // With no task open there is nowhere to store the disabled steps, and nothing happens.
    if (!Task)
        return;
    Task->DisabledSteps = steps_.DisabledSteps();
    Task->DisabledStepCount = static_cast<int32_t>(Task->DisabledSteps.size());
}

void TfrmStepBuilder::FormCloseQuery(bool& canClose) {
    PullState();
    // The question comes only when the model changed, nothing was saved yet and a task is open.
    // Cancel keeps the window open, No closes without saving, and Yes checks the loops and saves
    // first. Every close that goes ahead stores the geometry.
    if (steps_.Changed() && !Saved && Task) {
        const int answer = forms::MessageBox(SaveChangesQuestion(Task->Name), SaveChangesCaption,
                                             MB_YESNOCANCEL | MB_ICONQUESTION, Handle());
        if (answer == IDCANCEL) {
            canClose = false;
            return;
        }
        if (answer == IDYES) {
            // Saving from the question checks the loops as Save does.
            if (!ValidateLoops()) {
                canClose = false;
                return;
            }
            SaveInto();
        }
    }
    FormClose();
}

// ---- The list and the model ----

void TfrmStepBuilder::PullState() {
    // Only the positions that both the list and the model hold are copied; n is the smaller count.
    const int n = std::min(lstSteps.Count(), static_cast<int>(steps_.Count()));
    for (int i = 0; i < n; ++i) {
        steps_.SetChecked(static_cast<std::size_t>(i), lstSteps.Checked(i));
        steps_.Select(static_cast<std::size_t>(i), lstSteps.Selected(i));
    }
}

void TfrmStepBuilder::ShowSteps(int focus) {
    // showing_ makes the selection events that the rebuild sets off do nothing.
    showing_ = true;
    HWND list = lstSteps.Handle();
    // The scroll position is read before the list is emptied, so it can be put back afterwards.
    const int top = static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
    const int perPage = static_cast<int>(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0));
    // Redrawing is switched off while the list is rebuilt and switched on again at the end, with
    // one full repaint.
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    lstSteps.Clear();
    const auto& items = steps_.Items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int at = lstSteps.AddItem(ShownStepLine(items[i].Text), {}, items[i].Image);
        lstSteps.SetChecked(at, items[i].Checked);
        if (items[i].Selected)
            lstSteps.SetSelected(at, true);
    }
    const int count = lstSteps.Count();
    if (count > 0) {
        // Back to where the list stood, then the focused step in view.
        lstSteps.MakeVisible(std::min(count - 1, top + std::max(perPage, 1) - 1));
        lstSteps.MakeVisible(std::min(count - 1, top));
        // The default focus of -1, like any other index out of range, leaves the focus where the
        // rebuild put it.
        if (focus >= 0 && focus < count) {
            lstSteps.SetItemFocused(focus);
            lstSteps.MakeVisible(focus);
        }
    }
    FitStepColumn();
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    // The buttons are updated once for the rebuilt list, after showing_ is cleared.
    showing_ = false;
    UpdateStepButtons();
}

void TfrmStepBuilder::ShowBox(const StepBox& box, UINT buttons) {
    forms::MessageBox(box.Text, box.Caption, buttons | IconOf(box.Icon), Handle());
}

void TfrmStepBuilder::UpdateActionButtons() {
    const Node node = trvCommands.Selected();
    // With nothing selected in the tree the buttons keep their state.
    if (!node)
        return;
    const bool action = NodeIsAction(node);
    comToRight.SetEnabled(action);
    comInsert.SetEnabled(action);
}

void TfrmStepBuilder::UpdateStepButtons() {
    // The buttons that act on chosen steps need a selection. Paste, Delete All, Run and Run
    // Selected stay enabled.
    const bool any = lstSteps.SelectedCount() > 0;
    for (forms::TButton* b : {&comUp, &comDown, &comDeleteStep, &comCut, &comCopy, &comProperties})
        b->SetEnabled(any);
    for (forms::TButton* b : {&comPaste, &comEraseAll, &comTest, &comRunSelected})
        b->SetEnabled(true);
}

void TfrmStepBuilder::popStepsPopup() {
    // The menu is set from the model, so the list's boxes are read first.
    PullState();
    const std::size_t selected = steps_.SelectedCount();
    popSteps.Find("mnuCut")->SetEnabled(selected > 0);
    popSteps.Find("mnuCopy")->SetEnabled(selected > 0);
    const int first = steps_.FirstSelected();
    // Edit Script is enabled only for exactly one selected step whose line contains "SCRIPT: ".
    popSteps.Find("mnuEditScript")
        ->SetEnabled(selected == 1 &&
                     steps_.Items()[static_cast<std::size_t>(first)].Text.find("SCRIPT: ") != std::string::npos);
    // Paste is enabled whenever the clipboard holds text, whatever that text is.
    popSteps.Find("mnuPaste")->SetEnabled(IsClipboardFormatAvailable(CF_TEXT) != FALSE);
}

// ---- The action tree ----

bool TfrmStepBuilder::NodeIsAction(Node node) const {
    // A node's data is its row in the action table, and the table says whether the row is a group.
    return !IsActionGroup(static_cast<std::size_t>(trvCommands.NodeData(node)));
}

int TfrmStepBuilder::FirstNodeAfter(Node node) const {
    // The node's first child is the next table row, since rows come parents first. The result is
    // -1 past the last row.
    const auto index = static_cast<int>(trvCommands.NodeData(node)) + 1;
    return index < static_cast<int>(nodes_.size()) ? index : -1;
}

void TfrmStepBuilder::ExpandGroup(Node node) {
    const auto table = ActionTree();
    const auto first = static_cast<std::size_t>(trvCommands.NodeData(node));
    trvCommands.Expand(node);
    // Only the rows right after the group that lie deeper than it are its descendants; the scan
    // stops at the first row that is not. Each group among them is expanded too.
    for (std::size_t i = first + 1; i < table.size() && table[i].Depth > table[first].Depth; ++i)
        if (IsActionGroup(i))
            trvCommands.Expand(nodes_[i]);
}

void TfrmStepBuilder::comExpandAllClick() {
    trvCommands.FullExpand();
}

void TfrmStepBuilder::comCollapseAllClick() {
    // Every group is collapsed, walking the table from its last row back to its first.
    for (std::size_t i = nodes_.size(); i-- > 0;)
        if (IsActionGroup(i))
            trvCommands.Expand(nodes_[i], false);
}

void TfrmStepBuilder::trvCommandsDblClick() {
    const Node node = trvCommands.Selected();
    if (node && NodeIsAction(node))
        AddSelectedAction(true);
}

bool TfrmStepBuilder::GetActionPage(const std::string& caption) {
    // A caption without a page gives false and prepares nothing.
    const auto page = ActionPage(caption);
    if (!page)
        return false;
    frmParameters->SetupPage(static_cast<unsigned>(*page));
    return true;
}

void TfrmStepBuilder::AddSelectedAction(bool insert) {
    // With nothing selected in the tree nothing is added.
    const Node node = trvCommands.Selected();
    if (!node)
        return;
    // A group cannot become a step. After the message, the group is opened with its subgroups and
    // its first child selected.
    if (!NodeIsAction(node)) {
        forms::MessageBox(GroupMessage, GroupCaption, MB_OK | MB_ICONINFORMATION, Handle());
        ExpandGroup(node);
        if (const int next = FirstNodeAfter(node); next >= 0)
            trvCommands.Select(nodes_[static_cast<std::size_t>(next)]);
        return;
    }
    // A new step: the dialog's deployable section starts empty.
    frmParameters->Hide();
    frmParameters->ClearDeployable();
    frmParameters->cboDepName.SetItems({});
    const std::string caption = trvCommands.NodeText(node);
    std::string line;
    // A fixed line needs no dialog. Otherwise the dialog opens only for captions that have a page.
    if (auto fixed = FixedActionLine(caption)) {
        line = *fixed;
    } else if (GetActionPage(caption)) {
        frmParameters->Task = Task;
        // ResultLine is cleared, so a line left from an earlier step cannot come back as this
        // one's.
        frmParameters->ResultLine.clear();
        if (frmParameters->ShowModal() == forms::mrOk)
            frmParameters->GetStepLine(line);
    }
    // A cancelled dialog, or a caption with neither a line nor a page, adds nothing.
    if (line.empty())
        return;
    // The list's states are pulled into the model before the line is added, so the model's
    // selection matches the list.
    PullState();
    steps_.AddLine(line, insert);
    ShowSteps();
}

// ---- Step commands ----

void TfrmStepBuilder::RemoveMailFile(const std::string& line) {
    const TMailBodyStore store(ProgramFolder(), {});
    // SmtpBodyFileToRemove decides from the step line whether a mail body file in the store's
    // folder belongs to it. Only then is the file deleted.
    if (const auto file = SmtpBodyFileToRemove(line, store.Folder()))
        DeleteFileA(file->c_str()); // a missing or locked file is not reported
}

void TfrmStepBuilder::comDeleteStepClick() {
    // Nothing selected means nothing is deleted. Each deleted line is checked for a mail body file
    // to remove.
    PullState();
    if (steps_.SelectedCount() == 0)
        return;
    const int first = steps_.FirstSelected();
    for (const std::string& text : steps_.DeleteSelected())
        RemoveMailFile(text);
    // The focus goes to the step now at the first deleted position, or to the last step. For
    // example, deleting steps 3 and 4 of five leaves three steps and focuses index 2. An emptied
    // list gets -1, which is ignored.
    ShowSteps(std::min(first, static_cast<int>(steps_.Count()) - 1));
}

void TfrmStepBuilder::comEraseAllClick() {
    PullState();
    if (steps_.Count() == 0)
        return;
    // No is the default button, so Enter does not erase everything.
    if (forms::MessageBox(EraseAllQuestion, EraseAllCaption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, Handle()) !=
        IDYES)
        return;
    steps_.EraseAll();
    ShowSteps();
}

void TfrmStepBuilder::comUpClick() {
    PullState();
    // The list is rebuilt only when the model reports a move, with the focus on the first selected
    // step.
    if (steps_.MoveUp())
        ShowSteps(steps_.FirstSelected());
}

void TfrmStepBuilder::comDownClick() {
    PullState();
    if (steps_.MoveDown())
        ShowSteps(steps_.FirstSelected());
}

void TfrmStepBuilder::MoveSteps(int target) {
    // target is a list position counted before the move. Nothing moves without a selection.
    const int first = steps_.FirstSelected();
    if (first < 0)
        return;
    const std::size_t moved = steps_.SelectedCount();
    steps_.MoveSteps(target);
    // The moved steps end unselected; the first of them keeps the focus.
    int focus = target;
    // Moving down shifts the steps' place by the number moved. For example, two selected steps
    // starting at 1 dropped at 5 of 6 end with the focus on 5 − 2 = 3. Moving up keeps target.
    if (target > first)
        focus = std::max(0, std::min(target, static_cast<int>(steps_.Count())) - static_cast<int>(moved));
    ShowSteps(std::min(focus, static_cast<int>(steps_.Count()) - 1));
}

void TfrmStepBuilder::CopySteps() {
    PullState();
    if (steps_.SelectedCount() == 0)
        return;
    const CopyResult copy = steps_.CopySelected();
    // Only a non-empty text replaces the clipboard. A note from the copy is shown either way.
    if (!copy.Text.empty())
        PutClipboardText(Handle(), copy.Text);
    if (copy.Note)
        ShowBox(*copy.Note);
}

void TfrmStepBuilder::comCutClick() {
    // Cut copies, then deletes the same selection, whatever became of the clipboard.
    CopySteps();
    comDeleteStepClick();
}

void TfrmStepBuilder::PasteSteps() {
    PullState();
    const auto text = ClipboardText(Handle());
    if (!text)
        return;
    // The plan may refuse the text, in which case its box is shown and nothing is pasted. It may
    // also ask a Yes/No question, where any answer but Yes stops the paste.
    const PastePlan plan = PlanPaste(*text);
    if (plan.Box) {
        if (plan.Refused) {
            ShowBox(*plan.Box);
            return;
        }
        if (forms::MessageBox(plan.Box->Text, plan.Box->Caption, MB_YESNO | MB_ICONQUESTION, Handle()) != IDYES)
            return;
    }
    if (plan.Lines.empty())
        return;
    steps_.PasteLines(plan.Lines);
    ShowSteps();
}

bool TfrmStepBuilder::ValidateLoops() {
    // Every message of the check is shown before the result is answered.
    const LoopCheck check = zv::ValidateLoops(steps_.Lines());
    for (const StepBox& box : check.Messages)
        ShowBox(box);
    return check.Ok;
}

void TfrmStepBuilder::lstStepsDblClick() {
    PullState();
    // With nothing selected, only the deployable section is cleared. Otherwise the first selected
    // step is edited.
    const int index = steps_.FirstSelected();
    if (index < 0) {
        frmParameters->ClearDeployable();
        return;
    }
    // An empty answer means the edit was cancelled, and the step stays as it was.
    const std::string line = EditStepLine(*frmParameters, steps_.Items()[static_cast<std::size_t>(index)].Text, Task,
                                          [this] { return BuilderTaskNames(); });
    if (line.empty())
        return;
    PullState(); // the list cannot change while the dialog is up, but its boxes are read again all the same
    steps_.Replace(static_cast<std::size_t>(index), line);
    ShowSteps(index);
}

TStrings TfrmStepBuilder::BuilderTaskNames() const {
    // The task controller gives the names when set; otherwise the dialog's TaskNames function
    // does. Without either the list is empty.
    if (TaskController)
        return TaskController->GetTaskNames();
    return frmParameters->Commands.TaskNames ? frmParameters->Commands.TaskNames() : TStrings{};
}

void TfrmStepBuilder::TestRunSteps(bool selectedOnly) {
    PullState();
    // Run Selected takes the selected steps and Run takes the checked steps, both in list order.
    TStrings lines;
    for (const StepItem& item : steps_.Items())
        if (selectedOnly ? item.Selected : item.Checked)
            lines.push_back(item.Text);
    // An empty macro sends nothing. A SendTestRun in the services takes the place of the program's
    // own sending.
    const std::string macro = PlayStepsMacro(lines, Task);
    if (macro.empty())
        return;
    if (services_.SendTestRun) {
        (void)services_.SendTestRun(macro);
        return;
    }
    TestRunTarget target;
    target.ProgramFolder = ProgramFolder();
    (void)SendTestRun(macro, target); // the outcome is not reported
}

void TfrmStepBuilder::mnuEditScriptClick() {
    PullState();
    // The script editor opens only for exactly one selected step, and only when a help link is
    // set.
    if (steps_.SelectedCount() != 1 || !Help)
        return;
    const std::string& line = steps_.Items()[static_cast<std::size_t>(steps_.FirstSelected())].Text;
    (void)EditScriptOfStep(*Help, ProgramFolder(), line, Task, constants_);
}

std::string TfrmStepBuilder::ProgramFolder() const {
    // The services' folder is used when given, otherwise the running program's folder.
    return services_.ProgramFolder.empty() ? ModuleFolder() : services_.ProgramFolder;
}

// ---- Drag and drop ----

void TfrmStepBuilder::trvCommandsStartDrag() {
    const Node node = trvCommands.Selected();
    // Whether an action or a group is dragged is noted before the check for a running drag.
    // EndDrag decides with it between dropping a step and the group message.
    DragIsAction = node && NodeIsAction(node);
    if (dragging_ != DragSource::None)
        return;
    dragging_ = DragSource::Tree;
    SetCapture(Handle());
}

void TfrmStepBuilder::trvCommandsEndDrag() {
    // A dragged action needs nothing here. A dragged group gets the same message, expansion and
    // child selection as Add.
    if (DragIsAction)
        return;
    if (const Node node = trvCommands.Selected()) {
        forms::MessageBox(GroupMessage, GroupCaption, MB_OK | MB_ICONINFORMATION, Handle());
        ExpandGroup(node);
        if (const int next = FirstNodeAfter(node); next >= 0)
            trvCommands.Select(nodes_[static_cast<std::size_t>(next)]);
    }
}

int TfrmStepBuilder::StepAtPoint(POINT p) const {
    HWND list = lstSteps.Handle();
    RECT client{};
    GetClientRect(list, &client);
    // A point outside the list's client area gives -1, meaning no drop.
    if (!PtInRect(&client, p))
        return -1;
    const int count = lstSteps.Count();
    // An empty list takes any drop at position 0.
    if (count == 0)
        return 0;
    // Rows are searched from the first visible one. A point above a row, in a gap, or on it gives
    // that row's index.
    const int top = static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
    for (int i = std::max(0, top); i < count; ++i) {
        RECT r{};
        r.left = LVIR_BOUNDS;
        if (!SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)))
            continue;
        if (p.y < r.top)
            return i;
        if (p.y < r.bottom)
            return i;
        // Scanning stops once the rows lie below the visible area. A point below every row gives
        // count, meaning after the last step.
        if (r.top > client.bottom)
            break;
    }
    return count;
}

void TfrmStepBuilder::lstStepsDragDrop(int stepUnderPoint) {
    PullState();
    const int count = static_cast<int>(steps_.Count());
    // A drop on a step selects that step for the insert that follows. A drop below the last step
    // clears the selection instead.
    const bool onStep = stepUnderPoint >= 0 && stepUnderPoint < count;
    bool wasSelected = false;
    // For a drop below the steps, the step selected afterwards is the one that was last before the
    // drop.
    int c = count - 1;
    if (onStep) {
        wasSelected = steps_.Items()[static_cast<std::size_t>(stepUnderPoint)].Selected;
        steps_.Select(static_cast<std::size_t>(stepUnderPoint), true);
        c = steps_.FirstSelected();
    } else {
        steps_.ClearSelection();
    }
    ShowSteps();
    AddSelectedAction(true);
    PullState();
    // An unchanged count means no step was added, for example because the dialog was cancelled. A
    // target that was selected only for the drop is then unselected again.
    if (static_cast<int>(steps_.Count()) == count) {
        if (onStep && !wasSelected && c >= 0)
            steps_.Select(static_cast<std::size_t>(stepUnderPoint), false);
        ShowSteps();
        return;
    }
    // The new step above the step under the drop point, or the step that was last before a drop below it.
    steps_.ClearSelection();
    // After an added step, only step c is selected and focused.
    if (c >= 0)
        steps_.Select(static_cast<std::size_t>(c), true);
    ShowSteps(c);
}

void TfrmStepBuilder::EndDrag(POINT inForm, bool drop) {
    const DragSource source = dragging_;
    // The drag state is cleared before the capture is released. ReleaseCapture sends
    // WM_CAPTURECHANGED, which then finds no drag and does not end this one a second time.
    dragging_ = DragSource::None;
    if (dropHighlight_ >= 0 && dropHighlight_ < lstSteps.Count())
        ListView_SetItemState(lstSteps.Handle(), dropHighlight_, 0, LVIS_DROPHILITED);
    dropHighlight_ = -1;
    // The capture is released only when this window still holds it.
    if (GetCapture() == Handle())
        ReleaseCapture();
    if (source == DragSource::None)
        return;
    POINT p = inForm;
    MapWindowPoints(Handle(), lstSteps.Handle(), &p, 1);
    // A cancelled drag gives -1, so nothing is dropped or moved.
    const int at = drop ? StepAtPoint(p) : -1;
    // From the tree, an action is dropped as a new step and a group only shows the group message.
    if (source == DragSource::Tree) {
        if (DragIsAction) {
            if (at >= 0)
                lstStepsDragDrop(at);
        } else {
            trvCommandsEndDrag();
        }
        return;
    }
    // From the list, the selected steps move to the drop position, with the list's states pulled
    // into the model first.
    if (at >= 0) {
        PullState();
        MoveSteps(at);
    }
}

LRESULT TfrmStepBuilder::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_MOUSEMOVE:
        // While dragging, the arrow cursor shows only over the list, and there only for list drags
        // or dragged actions; elsewhere it is the no-drop cursor.
        if (dragging_ != DragSource::None) {
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            MapWindowPoints(Handle(), lstSteps.Handle(), &p, 1);
            const int at = StepAtPoint(p);
            const bool accepted = at >= 0 && (dragging_ == DragSource::List || DragIsAction);
            SetCursor(LoadCursor(nullptr, accepted ? IDC_ARROW : IDC_NO));
            // A point below the last step is accepted but highlights no row.
            const int highlight = accepted && at < lstSteps.Count() ? at : -1;
            // The highlight is changed only when it moves to another row, and the old row is
            // cleared first.
            if (highlight != dropHighlight_) {
                if (dropHighlight_ >= 0 && dropHighlight_ < lstSteps.Count())
                    ListView_SetItemState(lstSteps.Handle(), dropHighlight_, 0, LVIS_DROPHILITED);
                if (highlight >= 0)
                    ListView_SetItemState(lstSteps.Handle(), highlight, LVIS_DROPHILITED, LVIS_DROPHILITED);
                dropHighlight_ = highlight;
            }
            return 0;
        }
        break;
    case WM_LBUTTONUP:
        // Releasing the button drops at the release point, converted from the form's coordinates
        // to the list's in EndDrag.
        if (dragging_ != DragSource::None) {
            const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            forms::Application().Guard([&] { EndDrag(p, true); });
            return 0;
        }
        break;
    case WM_CAPTURECHANGED:
        // Losing the capture to another window ends the drag without a drop. The form's own handle
        // is excluded.
        if (dragging_ != DragSource::None && reinterpret_cast<HWND>(lParam) != Handle())
            forms::Application().Guard([&] { EndDrag({}, false); });
        break;
    case WM_KEYUP:
        // F1 released on the window itself.
        if (wParam == VK_F1 && Help) {
            forms::Application().Guard([&] { (void)Help->ShowHelpTopic("Actions"); });
            return 0;
        }
        break;
    case WM_BUILDER_SHOWN:
        // The maximize saved in the registry happens once per showing, after the show itself, and
        // is followed by the layout and the tree's focus.
        if (pendingMaximize_) {
            pendingMaximize_ = false;
            ShowWindow(Handle(), SW_MAXIMIZE);
        }
        Layout();
        trvCommands.SetFocus();
        return 0;
    default:
        break;
    }
    return forms::TForm::WndProc(msg, wParam, lParam);
}

} // namespace zv
