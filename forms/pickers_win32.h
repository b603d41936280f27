/*
 * Declares the picker, hot-key and track-bar controls, each a TControl placed by a TPlace that
 * gives its bounds and parent; the picker and track bar expose an OnChange callback that their
 * Notify or Scroll override fires.
 */
#pragma once
// Date-time pickers, hot-key boxes and track bars.
#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "base/textconv.h"
#include "forms/place_win32.h"

namespace zv::forms {

class TDateTimePicker : public TControl {
public:
    // Date shows a short date; Time shows an up-down time field whose hour format is set to two
    // digits at construction.
    enum class Kind { Date, Time };
    TDateTimePicker(TForm& form, std::string name, const TPlace& place, Kind kind = Kind::Date);
    TDateTime Value() const;
    void SetValue(TDateTime value);
    void SetFormat(const std::string& format); // e.g. "hh:mm:ss tt"
    std::function<void()> OnChange;

protected:
    bool Notify(NMHDR* header, LRESULT& result) override;
};

// Hot-key entry box. Key is a virtual key, modifiers HOTKEYF_SHIFT/CONTROL/ALT.
class THotKey : public TControl {
public:
    THotKey(TForm& form, std::string name, const TPlace& place);
    WORD Key() const;
    BYTE Modifiers() const;
    void SetHotKey(WORD key, BYTE modifiers);
};

class TTrackBar : public TControl {
public:
    // The range, min to max inclusive, is sent to the control after it is created.
    TTrackBar(TForm& form, std::string name, const TPlace& place, int min = 0, int max = 10);
    int Position() const;
    void SetPosition(int position);
    void SetRange(int min, int max);
    std::function<void()> OnChange;

protected:
    void Scroll(WORD code) override;
};

} // namespace zv::forms
