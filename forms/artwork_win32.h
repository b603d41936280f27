#pragma once
// Our own artwork, drawn in code: glyphs chosen by index for image lists (task, step and
// toolbar icons), and a few named pictures. Magenta (255, 0, 255) marks transparent pixels.
#include <windows.h>

namespace zv::forms {

class TImageList;

enum class TArtState { Cold, Hot, Disabled };

enum class TPicture {
    Security,    // padlock of the password prompt
    Product,     // product mark, large
    ProductSmall,
    Connected,   // connection icons of the status bar
    Unconnected,
    Attempting,
    TrayEnabled, // tray icons of the task service
    TrayDisabled,
    TrayBusy,
};

// A glyph for an index: each index has its own shape and colour, the same in every size.
HBITMAP CreateGlyphBitmap(int index, int size, TArtState state = TArtState::Cold);
// Appends glyphs 0 .. count-1 to the list.
void AddGlyphs(TImageList& list, int count, TArtState state = TArtState::Cold);
HBITMAP CreatePictureBitmap(TPicture picture, int size);
// Icons (with transparency) for windows and the tray; the caller destroys them.
HICON CreatePictureIcon(TPicture picture, int size);
HICON CreateGlyphIcon(int index, int size);

} // namespace zv::forms
