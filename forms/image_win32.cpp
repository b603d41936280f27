/*
 * Holds an image list whose bitmaps are masked on magenta, and an owner-drawn static control. The
 * control keeps one owned bitmap, paints it unscaled at the top left over the button face colour,
 * and reports clicks through OnClick.
 */
#include "forms/image_win32.h"

#include <algorithm>
#include <cstdlib>

#include "forms/application_win32.h"

namespace zv::forms {

// ---- TImageList ----

TImageList::TImageList(int width, int height)
    : width_(width), height_(height), handle_(ImageList_Create(width, height, ILC_COLOR24 | ILC_MASK, 16, 16)) {}

TImageList::~TImageList() = default;

int TImageList::Add(HBITMAP bitmap) {
    // Magenta marks the transparent pixels of our artwork.
    return ImageList_AddMasked(handle_.get(), bitmap, RGB(255, 0, 255));
}

int TImageList::Count() const { return ImageList_GetImageCount(handle_.get()); }

// ---- TImage ----

TImage::TImage(TForm& form, std::string name, const TPlace& place) : TControl(form, std::move(name)) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    // SS_NOTIFY makes the static send STN_CLICKED, which Command handles, and SS_OWNERDRAW sends
    // the painting to DrawItem.
    Create("STATIC", "", WS_VISIBLE | SS_OWNERDRAW | SS_NOTIFY, 0, r, parent);
}

TImage::~TImage() = default;

void TImage::SetBitmap(HBITMAP bitmap) {
    // The reset releases the previous bitmap, and Invalidate makes DrawItem run again with the new
    // one.
    bitmap_.reset(bitmap);
    Invalidate();
}

void TImage::Command(WORD code, WORD) {
    if (code == STN_CLICKED)
        Fire(OnClick);
}

bool TImage::DrawItem(DRAWITEMSTRUCT* item) {
    // The background is filled first, so that an empty control and the magenta pixels show the
    // face colour.
    FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE));
    if (!bitmap_)
        return true;
    BITMAP info{};
    // The drawn size is the bitmap's own size: a 32x32 bitmap covers the top-left 32x32 pixels,
    // however large the control is.
    GetObjectA(bitmap_.get(), sizeof(info), &info);
    const UniqueMemoryDC source(CreateCompatibleDC(item->hDC));
    // It is declared after the DC, so it is destroyed first, while the DC still exists.
    const SelectedObject selected(source.get(), bitmap_.get());
    // Magenta is transparent in our artwork.
    TransparentBlt(item->hDC, 0, 0, info.bmWidth, info.bmHeight, source.get(), 0, 0, info.bmWidth, info.bmHeight,
                   RGB(255, 0, 255));
    return true;
}

} // namespace zv::forms
