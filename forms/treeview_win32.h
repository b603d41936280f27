#pragma once
// Tree views of captioned nodes with images.
#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/textconv.h"
#include "forms/image_win32.h"
#include "forms/place_win32.h"

namespace zv::forms {

// A tree of captioned nodes with images (one image list for normal and selected state).
class TTreeView : public TControl {
public:
    using Node = HTREEITEM; // null: the root / no node
    TTreeView(TForm& form, std::string name, const TPlace& place);
    void SetImages(const TImageList* images);
    Node AddNode(Node parent, const std::string& caption, int imageIndex = -1, LPARAM data = 0);
    void Clear();
    int Count() const;
    std::string NodeText(Node node) const;
    int NodeImage(Node node) const;
    LPARAM NodeData(Node node) const;
    Node NodeParent(Node node) const;
    std::vector<Node> Children(Node parent) const; // null: the top-level nodes
    Node Selected() const;
    void Select(Node node);
    void Expand(Node node, bool expand = true);
    void FullExpand();
    std::function<void()> OnChange; // selection changed
    std::function<void()> OnDblClick;

protected:
    bool Notify(NMHDR* header, LRESULT& result) override;
};

} // namespace zv::forms
