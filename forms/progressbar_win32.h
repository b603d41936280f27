/*
 * Declares a progress bar control with a range, 0 to 100 by default, and a position, both kept by
 * the window itself.
 */
#pragma once
// Progress bars.
#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/textconv.h"
#include "forms/place_win32.h"

namespace zv::forms {

class TProgressBar : public TControl {
public:
    TProgressBar(TForm& form, std::string name, const TPlace& place, int min = 0, int max = 100);
    int Position() const;
    void SetPosition(int position);
    void SetRange(int min, int max);
};

} // namespace zv::forms
