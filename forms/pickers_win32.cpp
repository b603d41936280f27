/*
 * Wraps three common controls (date-time picker, hot-key box and track bar) as TControl children.
 * Each constructor gets its parent window and rect from the TPlace through ParentWindow and
 * creates the control; the accessors then talk to it with SendMessageA on hwnd_. The picker's
 * Notify and the track bar's Scroll override both feed OnChange through Fire.
 */
#include "base/systemtime_win32.h"
#include "forms/pickers_win32.h"

#include <algorithm>
#include <cstdlib>

#include "forms/application_win32.h"

namespace zv::forms {

// ---- TDateTimePicker ----

TDateTimePicker::TDateTimePicker(TForm& form, std::string name, const TPlace& place, Kind kind)
    : TControl(form, std::move(name)) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    Create(DATETIMEPICK_CLASSA, "",
           WS_VISIBLE | WS_TABSTOP | (kind == Kind::Time ? DTS_TIMEFORMAT | DTS_UPDOWN : DTS_SHORTDATEFORMAT), 0, r,
           parent);
    // The locale's one-digit hour ("h") is drawn in a two-digit field under Wine, which leaves
    // a blank before the colon ("9 :30:00 AM"); two digits fill it.
    if (kind == Kind::Time)
        SetFormat("hh:mm:ss tt");
}

// Milliseconds are dropped, and a date that TryEncodeDateTime rejects gives 0.0 rather than an
// error.
TDateTime TDateTimePicker::Value() const {
    SYSTEMTIME st{};
    SendMessageA(hwnd_, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st));
    DateParts parts{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, 0};
    return TryEncodeDateTime(parts).value_or(0.0);
}

void TDateTimePicker::SetValue(TDateTime value) {
    const SYSTEMTIME st = ToSystemTime(value);
    // GDT_VALID always sets a value, so this never clears the picker to no date.
    SendMessageA(hwnd_, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
}

void TDateTimePicker::SetFormat(const std::string& format) {
    SendMessageA(hwnd_, DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>(format.c_str()));
}

bool TDateTimePicker::Notify(NMHDR* header, LRESULT&) {
    if (header->code == DTN_DATETIMECHANGE) {
        Fire(OnChange);
        return true;
    }
    return false;
}

// ---- THotKey ----

THotKey::THotKey(TForm& form, std::string name, const TPlace& place) : TControl(form, std::move(name)) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    Create(HOTKEY_CLASSA, "", WS_VISIBLE | WS_TABSTOP, WS_EX_CLIENTEDGE, r, parent);
}

// HKM_GETHOTKEY packs the virtual key in the low byte and the modifiers in the high byte of its
// low word, so Key and Modifiers each send the message and keep their byte; e.g. 0x0241 gives key
// 0x41 and modifiers 0x02.
WORD THotKey::Key() const { return LOBYTE(LOWORD(SendMessageA(hwnd_, HKM_GETHOTKEY, 0, 0))); }

BYTE THotKey::Modifiers() const { return HIBYTE(LOWORD(SendMessageA(hwnd_, HKM_GETHOTKEY, 0, 0))); }

void THotKey::SetHotKey(WORD key, BYTE modifiers) {
    SendMessageA(hwnd_, HKM_SETHOTKEY, MAKEWORD(static_cast<BYTE>(key), modifiers), 0);
}

// ---- TTrackBar ----

TTrackBar::TTrackBar(TForm& form, std::string name, const TPlace& place, int min, int max)
    : TControl(form, std::move(name)) {
    RECT r = place.Rect();
    HWND parent = ParentWindow(form, place.parent, r);
    Create(TRACKBAR_CLASSA, "", WS_VISIBLE | WS_TABSTOP | TBS_AUTOTICKS, 0, r, parent);
    SetRange(min, max);
}

int TTrackBar::Position() const { return static_cast<int>(SendMessageA(hwnd_, TBM_GETPOS, 0, 0)); }

void TTrackBar::SetPosition(int position) { SendMessageA(hwnd_, TBM_SETPOS, TRUE, position); }

void TTrackBar::SetRange(int min, int max) { SendMessageA(hwnd_, TBM_SETRANGE, TRUE, MAKELPARAM(min, max)); }

// Every scroll code but TB_ENDTRACK fires OnChange, so a drag fires once per step and not again
// when the thumb is released.
void TTrackBar::Scroll(WORD code) {
    if (code != TB_ENDTRACK)
        Fire(OnChange);
}

} // namespace zv::forms
