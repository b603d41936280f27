#pragma once
// Where a window goes so that it leaves a place of the screen free (the notification area, so
// that its icons stay in reach): beside that place, as near as it can to where it was, made
// smaller only when no side has room for it.
#include <algorithm>
#include <cstdlib>

namespace zv::forms {

struct ScreenBox {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const ScreenBox&) const = default;
};

inline bool Overlap(const ScreenBox& a, const ScreenBox& b) {
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// The box for `window` on `screen` clear of `kept`; the window's own box when it is clear already
// or when no side of `kept` has any room.
inline ScreenBox PlaceClearOf(const ScreenBox& window, const ScreenBox& kept, const ScreenBox& screen) {
    if (!Overlap(window, kept))
        return window;
    const ScreenBox sides[] = {
        {screen.Left, kept.Bottom, screen.Right, screen.Bottom}, // below
        {screen.Left, screen.Top, screen.Right, kept.Top},       // above
        {kept.Right, screen.Top, screen.Right, screen.Bottom},   // right
        {screen.Left, screen.Top, kept.Left, screen.Bottom},     // left
    };
    ScreenBox best = window;
    long long bestArea = 0;
    int bestMove = 0;
    for (const ScreenBox& side : sides) {
        if (side.Width() <= 0 || side.Height() <= 0)
            continue;
        const int width = std::min(window.Width(), side.Width());
        const int height = std::min(window.Height(), side.Height());
        const int left = std::clamp(window.Left, side.Left, side.Right - width);
        const int top = std::clamp(window.Top, side.Top, side.Bottom - height);
        const long long area = static_cast<long long>(width) * height;
        const int move = std::abs(left - window.Left) + std::abs(top - window.Top);
        if (area > bestArea || (area == bestArea && move < bestMove)) {
            best = {left, top, left + width, top + height};
            bestArea = area;
            bestMove = move;
        }
    }
    return best;
}

} // namespace zv::forms
