#pragma once
// The look of fixed-size windows and dialogs: no minimise or maximise box unless asked.
#include <string>

#include "forms/form_win32.h"

namespace zv {

inline forms::TFormStyle FixedFormStyle(const char* className, const std::string& caption, int width, int height,
                                        forms::TBorderStyle border,
                                        forms::TFormPosition position = forms::TFormPosition::Designed) {
    forms::TFormStyle s;
    s.className = className;
    s.caption = caption;
    s.clientWidth = width;
    s.clientHeight = height;
    s.borderStyle = border;
    s.position = position;
    s.minimizeBox = false;
    s.maximizeBox = false;
    return s;
}

} // namespace zv
