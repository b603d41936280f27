/*
 * Declares edit controls built on TControl: TEdit for single-line text, and TMemo, a TEdit that
 * also reads and writes its text as lines. Behaviour is chosen by option flags passed at
 * construction. Event handlers are plain function members that the caller assigns.
 */
#pragma once
// Single-line edits and multi-line memos.
#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/textconv.h"
#include "forms/place_win32.h"

namespace zv::forms {

class TEdit : public TControl {
public:
    // Each value is a distinct power of two, so any mix of them ORs into the unsigned options
    // argument.
    enum Options : unsigned {
        None = 0,
        Password = 1,
        ReadOnly = 2,
        Digits = 4,
        Multiline = 8,
        WantReturn = 16,
        WordWrap = 32,
    };
    TEdit(TForm& form, std::string name, const TPlace& place, unsigned options = None);
    void SetMaxLength(int length);
    void SetPasswordChar(char c); // 0: shown in clear
    char PasswordChar() const;
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const;
    void SelectAll();
    std::function<void()> OnChange;
    std::function<void()> OnExit;
    std::function<void()> OnEnter;

protected:
    void Command(WORD code, WORD id) override;
};

// Multi-line edit with its lines.
class TMemo : public TEdit {
public:
    TMemo(TForm& form, std::string name, const TPlace& place, bool wordWrap = true, unsigned options = None);
    TStrings Lines() const;
    void SetLines(const TStrings& lines);
};

} // namespace zv::forms
