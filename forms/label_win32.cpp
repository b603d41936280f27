/*
 * Creates STATIC windows for labels and changes how they look afterwards. The bold and link flags
 * choose a font built from the default GUI font, alignment rewrites the style bits, and the form's
 * colour callback gets text colour and background brush from ControlColor. Clicks arrive as
 * STN_CLICKED, which SS_NOTIFY turns on.
 */
#include "forms/label_win32.h"

#include <algorithm>
#include <cstdlib>

#include "forms/application_win32.h"

namespace zv::forms {

namespace {

// Copies the stock GUI font's description and changes only its weight and underline; the caller
// owns the new font.
HFONT GuiFont(bool bold, bool underline) {
    LOGFONTA lf{};
    GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfUnderline = underline ? TRUE : FALSE;
    return CreateFontIndirectA(&lf);
}

} // namespace

// ---- TLabel ----

TLabel::TLabel(TForm& form, std::string name, const TPlace& place, const std::string& caption, bool wordWrap)
    : TControl(form, std::move(name)) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    Create("STATIC", caption, WS_VISIBLE | SS_NOTIFY | (wordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP), 0, r, parent);
}

TLabel::~TLabel() = default;

void TLabel::UpdateFont() {
    const UniqueFont old = std::move(font_); // the window lets go of it below
    // With neither flag set, no font is made and the label goes back to the stock font, which is
    // never deleted.
    font_.reset((bold_ || link_) ? GuiFont(bold_, link_) : nullptr);
    SendMessageA(hwnd_, WM_SETFONT,
                 reinterpret_cast<WPARAM>(font_ ? font_.get() : GetStockObject(DEFAULT_GUI_FONT)), TRUE);
}

void TLabel::SetBold(bool bold) {
    bold_ = bold;
    UpdateFont();
}

void TLabel::SetLink(bool link) {
    link_ = link;
    UpdateFont();
}

void TLabel::SetAlignment(int ssAlign) {
    // Clearing all four alignment choices first keeps the old one from mixing with the new bits;
    // this also drops the no-word-wrap choice made at creation.
    LONG style = GetWindowLongA(hwnd_, GWL_STYLE) & ~(SS_LEFT | SS_CENTER | SS_RIGHT | SS_LEFTNOWORDWRAP);
    SetWindowLongA(hwnd_, GWL_STYLE, style | ssAlign);
    Invalidate();
}

void TLabel::Command(WORD code, WORD) {
    if (code == STN_CLICKED)
        Fire(OnClick);
}

void TLabel::SetTransparent(bool transparent) {
    transparent_ = transparent;
    Invalidate();
}

HBRUSH TLabel::ControlColor(HDC dc) {
    if (!link_ && !transparent_)
        return nullptr;
    if (link_)
        SetTextColor(dc, RGB(0, 0, 255));
    SetBkMode(dc, TRANSPARENT);
    // NULL_BRUSH lets what lies behind the label show through.
    return transparent_ ? static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)) : GetSysColorBrush(COLOR_BTNFACE);
}

} // namespace zv::forms
