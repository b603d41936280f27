/*
 * Wraps the common-controls tree view. Nodes are the control's own item handles, and each method
 * sends tree-view messages about them. The wrapper keeps no copy of any node's text, image or
 * data. A null node stands for the root in AddNode and Children. Selection changes and
 * double-clicks come back through Notify as OnChange and OnDblClick.
 */
#include "forms/treeview_win32.h"

#include <algorithm>
#include <cstdlib>

#include "forms/application_win32.h"

namespace zv::forms {

// ---- TTreeView ----

TTreeView::TTreeView(TForm& form, std::string name, const TPlace& place) : TControl(form, std::move(name)) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    // TVS_LINESATROOT gives top-level nodes lines and buttons too, and TVS_SHOWSELALWAYS keeps the
    // selection shown when focus leaves.
    Create(WC_TREEVIEWA, "", WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
           WS_EX_CLIENTEDGE, r, parent);
}

void TTreeView::SetImages(const TImageList* images) {
    SendMessageA(hwnd_, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images ? images->Handle() : nullptr));
}

TTreeView::Node TTreeView::AddNode(Node parent, const std::string& caption, int imageIndex, LPARAM data) {
    TVINSERTSTRUCTA insert{};
    // A null parent makes the node a top-level one.
    insert.hParent = parent ? parent : TVI_ROOT;
    // Each new node goes after its existing siblings.
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    // The cast is needed only because pszText is not const; the caption is read while the item is
    // inserted.
    insert.item.pszText = const_cast<char*>(caption.c_str());
    insert.item.iImage = imageIndex;
    // The selected image is the same, so a node's picture does not change when it is selected.
    insert.item.iSelectedImage = imageIndex;
    insert.item.lParam = data;
    // The result is the new item's handle, or null when the insert fails.
    return reinterpret_cast<Node>(SendMessageA(hwnd_, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

// Deleting TVI_ROOT removes every node in the tree.
void TTreeView::Clear() { SendMessageA(hwnd_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)); }

int TTreeView::Count() const { return static_cast<int>(SendMessageA(hwnd_, TVM_GETCOUNT, 0, 0)); }

std::string TTreeView::NodeText(Node node) const {
    // The buffer starts zeroed, so a failed query gives an empty string. Text longer than 511
    // characters comes back cut off.
    char text[512] = {};
    TVITEMA item{};
    item.mask = TVIF_TEXT;
    item.hItem = node;
    item.pszText = text;
    item.cchTextMax = sizeof(text);
    SendMessageA(hwnd_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return text;
}

int TTreeView::NodeImage(Node node) const {
    TVITEMA item{};
    item.mask = TVIF_IMAGE;
    item.hItem = node;
    SendMessageA(hwnd_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    // Only the image was asked for, so a failed query leaves the zeroed 0.
    return item.iImage;
}

LPARAM TTreeView::NodeData(Node node) const {
    TVITEMA item{};
    item.mask = TVIF_PARAM;
    item.hItem = node;
    SendMessageA(hwnd_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return item.lParam;
}

TTreeView::Node TTreeView::NodeParent(Node node) const {
    return reinterpret_cast<Node>(SendMessageA(hwnd_, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(node)));
}

std::vector<TTreeView::Node> TTreeView::Children(Node parent) const {
    std::vector<Node> nodes;
    // A null parent starts at the first top-level node instead of the first child of a node.
    Node n = parent ? reinterpret_cast<Node>(
                          SendMessageA(hwnd_, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(parent)))
                    : reinterpret_cast<Node>(SendMessageA(hwnd_, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    while (n) {
        nodes.push_back(n);
        // TVGN_NEXT steps through the siblings until it returns null.
        n = reinterpret_cast<Node>(SendMessageA(hwnd_, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(n)));
    }
    return nodes;
}

TTreeView::Node TTreeView::Selected() const {
    return reinterpret_cast<Node>(SendMessageA(hwnd_, TVM_GETNEXTITEM, TVGN_CARET, 0));
}

void TTreeView::Select(Node node) { SendMessageA(hwnd_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(node)); }

void TTreeView::Expand(Node node, bool expand) {
    SendMessageA(hwnd_, TVM_EXPAND, expand ? TVE_EXPAND : TVE_COLLAPSE, reinterpret_cast<LPARAM>(node));
}

void TTreeView::FullExpand() {
    // Nodes are expanded depth first from an explicit stack. Each popped node is expanded before
    // its children are pushed, and every node is expanded, whether or not it has children.
    std::vector<Node> pending = Children(nullptr);
    while (!pending.empty()) {
        Node n = pending.back();
        pending.pop_back();
        Expand(n);
        for (Node c : Children(n))
            pending.push_back(c);
    }
}

bool TTreeView::Notify(NMHDR* header, LRESULT&) {
    if (header->code == TVN_SELCHANGEDA) {
        Fire(OnChange);
        // Returning true marks the notification as handled.
        return true;
    }
    if (header->code == NM_DBLCLK) {
        Fire(OnDblClick);
        return true;
    }
    // Other notifications are left unhandled.
    return false;
}

} // namespace zv::forms
