#pragma once
// The step builder: the window in which the user puts the step lines of one task together. The
// action tree on the left adds fixed lines or opens the step parameter dialog; the step list on the
// right mirrors the portable list model item for item (text, check box, icon, selection), and every
// command runs on the model and then shows it again.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/registrypaths.h"
#include "forms/controls_win32.h"
#include "forms/helplink.h"
#include "forms/menu_win32.h"
#include "stepeditor/parametersdialog_win32.h"
#include "stepeditor/steplist.h"
#include "stepeditor/steprun.h"
#include "stepeditor/tasknamesource.h"
#include "taskmodel/constants.h"
#include "taskmodel/preferences.h"
#include "taskmodel/task.h"

namespace zv {

// The action tree: a tree view that reports the start of a drag and can have dragging switched off.
class TActionTree : public forms::TTreeView {
public:
    TActionTree(forms::TForm& form, std::string name, const forms::TPlace& place);
    void SetDragEnabled(bool enabled);
    bool DragEnabled() const;
    std::function<void(Node node)> OnStartDrag;

protected:
    bool Notify(NMHDR* header, LRESULT& result) override;

private:
    COLORREF captionColor_ = 0;
    COLORREF captionBack_ = 0;
};

// The step list: a report list view that reports the start of a drag of its items.
class TStepListView : public forms::TListView {
public:
    TStepListView(forms::TForm& form, std::string name, const forms::TPlace& place);
    std::function<void()> OnStartDrag;

protected:
    bool Notify(NMHDR* header, LRESULT& result) override;
};

// A step line as the lists show it (StepLineShown), a line break in keystrokes as the code
// page's paragraph sign, or a blank where the code page has none.
std::string ShownStepLine(std::string_view line);

// A read-only view of a task's step lines (the Steps page of the task properties): it shows
// each line as the lists do and keeps the lines as stored.
class TStepLinesMemo : public forms::TMemo {
public:
    TStepLinesMemo(forms::TForm& form, std::string name, const forms::TPlace& place);
    void SetStepLines(const TStrings& lines);
    const TStrings& StepLines() const { return lines_; }

private:
    TStrings lines_;
};

// What the builder asks of the system. Empty members take the system's own answers; tests
// replace them.
struct StepBuilderServices {
    // The parameter dialog's own requests (window titles, services, task names, ...).
    ParameterCommands Parameters = SystemParameterCommands();
    // The program folder with its trailing separator ("" for the running program's).
    std::string ProgramFolder;
    // Delivers a test run's macro to the task service (the DDE delivery when empty).
    std::function<bool(const std::string& macro)> SendTestRun;
    // Built-in constants and the constants file (the system's when null).
    std::shared_ptr<const ConstantSources> Constants;
    // The key under HKEY_CURRENT_USER that keeps the window's geometry.
    std::string RegistryKey = regpath::Product;
};

class TfrmStepBuilder : public forms::TForm {
public:
    explicit TfrmStepBuilder(HWND owner, StepBuilderServices services = {});
    ~TfrmStepBuilder() override;

    // Loads the task's steps, shows the window modally and returns when it closes; the task holds
    // the saved steps when the user saved and is unchanged otherwise. Always true.
    bool EditTaskSteps(ZVTask* task);

    // State.
    bool DragIsAction = true;
    bool Saved = false;
    ZVTask* Task = nullptr;
    // The properties dialog that opened the builder for this opening; cleared when the opening ends.
    forms::TForm* PropertiesDialog = nullptr;
    // The main window's task controller (task names of the dialog's lists); none in tests.
    ITaskNameSource* TaskController = nullptr;
    // The preferences (drag and drop); none: drag and drop on.
    const ZVPreferences* Preferences = nullptr;
    // Help topics and the outside script editor; none: F1 and Edit Script do nothing.
    IHelpLink* Help = nullptr;

    // The step list model, item k of lstSteps being step k.
    const TStepList& Steps() const { return steps_; }
    TStrings Lines() const { return steps_.Lines(); }
    bool Changed() const { return steps_.Changed(); }
    TfrmParameters& Parameters() { return *frmParameters; }

    // Controls.
    TActionTree& trvCommands;
    TStepListView& lstSteps;
    forms::TSplitter& Splitter;
    forms::TButton &comOK, &comCancel;
    forms::TButton &comExpandAll, &comCollapseAll, &comInsert, &comToRight;
    forms::TButton &comUp, &comDown, &comDeleteStep, &comEraseAll, &comProperties;
    forms::TButton &comCut, &comCopy, &comPaste, &comRunSelected, &comTest;
    forms::TButton &comStop, &comPause;
    forms::TPopupMenu popHelp1;
    forms::TPopupMenu popSteps;

    // Commands.
    void AddSelectedAction(bool insert);
    bool GetActionPage(const std::string& caption);
    void CopySteps();
    void PasteSteps();
    void MoveSteps(int target);
    bool ValidateLoops();
    void StoreDisabledSteps();
    void RemoveMailFile(const std::string& line);
    void UpdateActionButtons();
    void UpdateStepButtons();
    void TestRunSteps(bool selectedOnly);

    // Handlers.
    void comOKClick();
    void comDeleteStepClick();
    void comEraseAllClick();
    void comUpClick();
    void comDownClick();
    void comCutClick();
    void lstStepsDblClick();
    void mnuEditScriptClick();
    void popStepsPopup();
    void comExpandAllClick();
    void comCollapseAllClick();
    void trvCommandsDblClick();
    void trvCommandsStartDrag();
    void trvCommandsEndDrag();
    void lstStepsDragDrop(int stepUnderPoint);
    void FormShow();
    void FormActivate();
    void FormCloseQuery(bool& canClose);
    void FormClose();
    void FormResize();
    void SplitterMoved(int left);

    // The step at a point of the list's client area: its index, Count() below the last step,
    // -1 outside the list.
    int StepAtPoint(POINT inList) const;

    static constexpr int TopPanelHeight = 61;
    static constexpr int BottomPanelHeight = 37;
    static constexpr int DefaultSplitter = 250;

protected:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    enum class DragSource { None, Tree, List };
    void BuildTree();
    void BuildMenus();
    void Layout();
    // Reads the check boxes and the selection of the list into the model.
    void PullState();
    // Shows the model in the list; the focused item when one is given.
    void ShowSteps(int focus = -1);
    // The list's one column: as wide as the list, or as its longest step line (scrolled sideways).
    void FitStepColumn();
    void ShowBox(const StepBox& box, UINT buttons = MB_OK);
    int FirstNodeAfter(forms::TTreeView::Node node) const;
    void ExpandGroup(forms::TTreeView::Node node);
    bool NodeIsAction(forms::TTreeView::Node node) const;
    void ApplyGeometry();
    void StoreGeometry();
    void SaveInto();
    void EndDrag(POINT inForm, bool drop);
    std::string ProgramFolder() const;
    TStrings BuilderTaskNames() const;

    StepBuilderServices services_;
    StepConstants constants_;
    TStepList steps_;
    std::unique_ptr<forms::TImageList> imlCommands_;
    std::vector<forms::TTreeView::Node> nodes_; // the tree's nodes in the order of the action table
    std::unique_ptr<TfrmParameters> frmParameters;
    UniqueAccelerators keys_;
    UniqueFont treeFont_;
    DragSource dragging_ = DragSource::None;
    int splitterLeft_ = DefaultSplitter;
    bool showing_ = false;         // the list is being filled from the model
    bool pendingMaximize_ = false; // the stored geometry asks for a maximised window
    int dropHighlight_ = -1;       // the step shown as the drop target
};

} // namespace zv
