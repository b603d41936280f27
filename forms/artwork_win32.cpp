/*
 * Draws the program's artwork into screen-compatible bitmaps on a 16-unit grid scaled to the
 * requested size, with magenta standing for transparency. Canvas owns the memory DC, the bitmap
 * and the current pen and brush. Drawing calls Use before each shape group, then Release, then
 * Take, which hands the bitmap to the caller. Glyphs combine one of twelve shapes with one of
 * eight palette colours, adjusted by StateColour for hot or disabled. IconFrom turns such a bitmap
 * into an icon by building a mask from its magenta pixels.
 */
#include "forms/artwork_win32.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/handles_win32.h"
#include "forms/controls_win32.h"

namespace zv::forms {

namespace {

// Every canvas starts filled with this colour, and IconFrom treats exactly these pixels as
// transparent, so no shape may be drawn in it.
constexpr COLORREF Transparent = RGB(255, 0, 255);

constexpr std::array<COLORREF, 8> Palette = {
    RGB(40, 110, 200), RGB(30, 150, 70), RGB(210, 120, 20), RGB(180, 40, 40),
    RGB(120, 60, 170), RGB(20, 140, 150), RGB(200, 170, 20), RGB(90, 90, 100),
};

// Adds 60 to each channel, clamped at 255: RGB(210, 120, 20) becomes RGB(255, 180, 80).
COLORREF Lighter(COLORREF c) {
    return RGB(std::min(255, GetRValue(c) + 60), std::min(255, GetGValue(c) + 60), std::min(255, GetBValue(c) + 60));
}

COLORREF Grey(COLORREF c) {
    // Luma with weights 30/59/11 per hundred, then squeezed into 128..213 so disabled glyphs stay
    // light. For RGB(40, 110, 200): (1200 + 6490 + 2200) / 100 = 98, then 128 + 98 / 3 = 160.
    int y = (GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11) / 100;
    y = 128 + y / 3;
    return RGB(y, y, y);
}

// A canvas: a screen-compatible bitmap selected into a memory DC, filled transparent.
class Canvas {
public:
    // The bitmap is made compatible with the screen DC, not the memory DC, because a fresh memory
    // DC would yield a monochrome bitmap. The magenta fill makes every pixel no shape touches
    // transparent.
    explicit Canvas(int size) : size_(size) {
        const UniqueWindowDC screen = UniqueWindowDC::Get(nullptr);
        dc_.reset(CreateCompatibleDC(screen.get()));
        bitmap_.reset(CreateCompatibleBitmap(screen.get(), size, size));
        old_ = SelectObject(dc_.get(), bitmap_.get());
        RECT r{0, 0, size, size};
        const UniqueBrush back(CreateSolidBrush(Transparent));
        FillRect(dc_.get(), &r, back.get());
    }
    // Release deselects pen and brush before their deletion, and selecting old_ frees the bitmap
    // (if not taken) so it and the DC can be deleted by the members that follow.
    ~Canvas() {
        Release();
        SelectObject(dc_.get(), old_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return dc_.get(); }
    int size() const { return size_; }
    // Coordinates on a 16-unit grid, scaled to the canvas.
    int S(int units) const { return units * size_ / 16; }
    // Deselects the bitmap, since one still selected into a DC cannot be used elsewhere, and
    // passes ownership to the caller; the destructor then no longer deletes it.
    HBITMAP Take() {
        SelectObject(dc_.get(), old_);
        return bitmap_.release();
    }
    // Pen and brush for the next shapes.
    void Use(COLORREF fill, COLORREF line, int width = 1) {
        Release();
        // The pen width scales like coordinates but never drops below one pixel: width 2 at size
        // 32 gives 4, width 1 at size 8 gives 0, raised to 1.
        pen_.reset(CreatePen(PS_SOLID, std::max(1, width * size_ / 16), line));
        brush_.reset(CreateSolidBrush(fill));
        SelectObject(dc_.get(), pen_.get());
        SelectObject(dc_.get(), brush_.get());
    }
    void Release() {
        // Stock objects replace pen and brush so that the reset below deletes objects no DC still
        // holds.
        SelectObject(dc_.get(), GetStockObject(BLACK_PEN));
        SelectObject(dc_.get(), GetStockObject(WHITE_BRUSH));
        pen_.reset();
        brush_.reset();
    }

private:
    int size_;
    UniqueMemoryDC dc_;
    UniqueBitmap bitmap_;
    HGDIOBJ old_ = nullptr;
    UniquePen pen_;
    UniqueBrush brush_;
};

// Converts grid points to pixels; the polygon is filled with the current brush and outlined with
// the current pen.
void Polygon16(Canvas& c, std::initializer_list<POINT> units) {
    std::vector<POINT> points;
    for (POINT p : units)
        points.push_back({c.S(p.x), c.S(p.y)});
    Polygon(c.dc(), points.data(), static_cast<int>(points.size()));
}

void Shape(Canvas& c, int shape) {
    HDC dc = c.dc();
    auto S = [&](int u) { return c.S(u); };
    // Indexes repeat their shape every twelve: 12 draws the circle again. Lines drawn here use the
    // current pen only.
    switch (shape % 12) {
    case 0: // circle
        Ellipse(dc, S(2), S(2), S(14), S(14));
        break;
    case 1: // square
        Rectangle(dc, S(2), S(2), S(14), S(14));
        break;
    case 2: // diamond
        Polygon16(c, {{8, 1}, {15, 8}, {8, 15}, {1, 8}});
        break;
    case 3: // triangle
        Polygon16(c, {{8, 2}, {15, 14}, {1, 14}});
        break;
    case 4: // document with folded corner
        Polygon16(c, {{3, 1}, {10, 1}, {13, 4}, {13, 15}, {3, 15}});
        MoveToEx(dc, S(5), S(6), nullptr);
        LineTo(dc, S(11), S(6));
        MoveToEx(dc, S(5), S(9), nullptr);
        LineTo(dc, S(11), S(9));
        break;
    case 5: // clock
        Ellipse(dc, S(1), S(1), S(15), S(15));
        MoveToEx(dc, S(8), S(8), nullptr);
        LineTo(dc, S(8), S(3));
        MoveToEx(dc, S(8), S(8), nullptr);
        LineTo(dc, S(12), S(8));
        break;
    case 6: // window
        Rectangle(dc, S(1), S(2), S(15), S(14));
        MoveToEx(dc, S(1), S(5), nullptr);
        LineTo(dc, S(15), S(5));
        break;
    case 7: // arrow to the right
        Polygon16(c, {{1, 6}, {9, 6}, {9, 2}, {15, 8}, {9, 14}, {9, 10}, {1, 10}});
        break;
    case 8: // envelope
        Rectangle(dc, S(1), S(4), S(15), S(13));
        MoveToEx(dc, S(1), S(4), nullptr);
        LineTo(dc, S(8), S(9));
        LineTo(dc, S(15), S(4));
        break;
    case 9: // lightning
        Polygon16(c, {{9, 1}, {3, 9}, {7, 9}, {6, 15}, {13, 6}, {9, 6}});
        break;
    case 10: // key
        Ellipse(dc, S(1), S(5), S(7), S(11));
        Rectangle(dc, S(6), S(7), S(15), S(9));
        Rectangle(dc, S(12), S(9), S(14), S(12));
        break;
    default: // star
        Polygon16(c, {{8, 1}, {10, 6}, {15, 6}, {11, 9}, {13, 15}, {8, 11}, {3, 15}, {5, 9}, {1, 6}, {6, 6}});
        break;
    }
}

// Cold, and any other state, keeps the colour unchanged.
COLORREF StateColour(COLORREF c, TArtState state) {
    switch (state) {
    case TArtState::Hot:
        return Lighter(c);
    case TArtState::Disabled:
        return Grey(c);
    default:
        return c;
    }
}

// Takes the colour bitmap: it is gone when the icon (which keeps copies) is made.
HICON IconFrom(HBITMAP colourBitmap, int size) {
    // Owning the colour bitmap here deletes it on return, after CreateIconIndirect has made its
    // copies.
    const UniqueBitmap colour(colourBitmap);
    // The mask: set where the colour bitmap is transparent.
    const UniqueBitmap mask(CreateBitmap(size, size, 1, 1, nullptr));
    {
        const UniqueWindowDC screen = UniqueWindowDC::Get(nullptr);
        const UniqueMemoryDC source(CreateCompatibleDC(screen.get()));
        const UniqueMemoryDC maskDc(CreateCompatibleDC(screen.get()));
        const SelectedObject sourceBitmap(source.get(), colour.get());
        const SelectedObject maskBitmap(maskDc.get(), mask.get());
        // Blitting colour to monochrome turns pixels equal to the source's background colour white
        // and all others black, so the mask is set exactly where the pixels are magenta.
        SetBkColor(source.get(), Transparent);
        BitBlt(maskDc.get(), 0, 0, size, size, source.get(), 0, 0, SRCCOPY);
        // Transparent pixels become black in the colour image (AND mask then XOR keeps the back).
        // A monochrome source paints its set bits in the background colour: the transparent
        // pixels come in white and D AND NOT S clears them; the picture's own pixels stay.
        SetBkColor(source.get(), RGB(255, 255, 255));
        SetTextColor(source.get(), RGB(0, 0, 0));
        BitBlt(source.get(), 0, 0, size, size, maskDc.get(), 0, 0, 0x00220326 /* DSna */);
    }
    ICONINFO info{};
    // TRUE makes an icon rather than a cursor, so no hotspot is needed.
    info.fIcon = TRUE;
    info.hbmColor = colour.get();
    info.hbmMask = mask.get();
    return CreateIconIndirect(&info);
}

} // namespace

HBITMAP CreateGlyphBitmap(int index, int size, TArtState state) {
    Canvas c(size);
    // A negative index gives a blank bitmap, all magenta, so fully transparent.
    if (index < 0)
        return c.Take();
    // The colour shifts by one for each round of twelve shapes, so indexes sharing a shape differ
    // in colour: index 0 is a circle in Palette[0], index 12 a circle in Palette[(1 + 12) % 8] =
    // Palette[5].
    COLORREF colour = StateColour(Palette[static_cast<size_t>((index / 12 + index) % 8)], state);
    // Disabled glyphs get a mid-grey outline, the others a near-black one.
    c.Use(colour, state == TArtState::Disabled ? RGB(120, 120, 120) : RGB(30, 30, 30));
    Shape(c, index);
    c.Release();
    return c.Take();
}

void AddGlyphs(TImageList& list, int count, TArtState state) {
    for (int i = 0; i < count; ++i) {
        // The image is square at the list's width; each bitmap is deleted once Add returns.
        const UniqueBitmap b(CreateGlyphBitmap(i, list.Width(), state));
        list.Add(b.get());
    }
}

HBITMAP CreatePictureBitmap(TPicture picture, int size) {
    Canvas c(size);
    HDC dc = c.dc();
    auto S = [&](int u) { return c.S(u); };
    const COLORREF outline = RGB(30, 30, 30);
    // Each case picks its own pen and brush through Use; a value with no case leaves the canvas
    // all magenta.
    switch (picture) {
    case TPicture::Security:
        c.Use(RGB(235, 235, 235), RGB(110, 110, 110), 2);
        // Arc only strokes, so the shackle uses the wider pen; drawn counter-clockwise from (12,
        // 6) to (4, 6), it forms the upper half, and the two lines extend it down into the body.
        Arc(dc, S(4), S(1), S(12), S(11), S(12), S(6), S(4), S(6));
        MoveToEx(dc, S(4), S(6), nullptr);
        LineTo(dc, S(4), S(8));
        MoveToEx(dc, S(12), S(6), nullptr);
        LineTo(dc, S(12), S(8));
        c.Use(RGB(230, 180, 30), outline);
        RoundRect(dc, S(2), S(7), S(14), S(15), S(2), S(2));
        c.Use(outline, outline);
        Ellipse(dc, S(7), S(9), S(9), S(11));
        Rectangle(dc, S(7) + 1, S(10), S(9) - 1, S(13));
        break;
    case TPicture::Product:
    case TPicture::ProductSmall: {
        c.Use(RGB(40, 90, 180), outline);
        RoundRect(dc, S(0), S(0), S(16), S(16), S(4), S(4));
        c.Use(RGB(255, 255, 255), RGB(255, 255, 255), 2);
        Polygon16(c, {{4, 4}, {12, 4}, {12, 6}, {7, 11}, {12, 11}, {12, 13}, {4, 13}, {4, 11}, {9, 6}, {4, 6}});
        break;
    }
    case TPicture::Connected:
    case TPicture::TrayEnabled:
        c.Use(RGB(40, 170, 60), outline);
        Ellipse(dc, S(2), S(2), S(14), S(14));
        break;
    case TPicture::Unconnected:
    case TPicture::TrayDisabled:
        c.Use(RGB(200, 40, 40), outline);
        Ellipse(dc, S(2), S(2), S(14), S(14));
        break;
    case TPicture::Attempting:
    case TPicture::TrayBusy:
        c.Use(RGB(230, 190, 30), outline);
        Ellipse(dc, S(2), S(2), S(14), S(14));
        c.Use(outline, outline);
        Ellipse(dc, S(7), S(4), S(9), S(10));
        break;
    }
    c.Release();
    return c.Take();
}

// The bitmap passes to IconFrom, which deletes it; the caller destroys the returned icon.
HICON CreatePictureIcon(TPicture picture, int size) { return IconFrom(CreatePictureBitmap(picture, size), size); }

// Glyph icons always use the Cold state colours.
HICON CreateGlyphIcon(int index, int size) { return IconFrom(CreateGlyphBitmap(index, size), size); }

} // namespace zv::forms
