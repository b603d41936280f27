#pragma once
// Image lists built from artwork or bitmaps, and a picture control that draws one bitmap.
#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/textconv.h"
#include "forms/place_win32.h"
#include "base/handles_win32.h"

namespace zv::forms {

// An image list built from our own artwork or from bitmaps.
class TImageList {
public:
    TImageList(int width, int height);
    ~TImageList();
    TImageList(const TImageList&) = delete;
    TImageList& operator=(const TImageList&) = delete;
    HIMAGELIST Handle() const { return handle_.get(); }
    int Add(HBITMAP bitmap); // the bitmap is copied; answers the index
    int Count() const;
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    int width_, height_;
    UniqueImageList handle_;
};

// A picture: a bitmap of our artwork (or any bitmap) drawn at the top left.
class TImage : public TControl {
public:
    TImage(TForm& form, std::string name, const TPlace& place);
    ~TImage() override;
    // Takes ownership of the bitmap.
    void SetBitmap(HBITMAP bitmap);
    HBITMAP Bitmap() const { return bitmap_.get(); }
    std::function<void()> OnClick;

protected:
    void Command(WORD code, WORD id) override;
    bool DrawItem(DRAWITEMSTRUCT* item) override;

private:
    UniqueBitmap bitmap_;
};

} // namespace zv::forms
