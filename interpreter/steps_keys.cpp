// Keystroke steps: SEND types a keystroke text into the foreground window, PASTEKEYS pastes
// a text through the clipboard, CLIPBOARD cuts, copies, pastes or clears.
#include <cstdint>
#include <vector>

#include "base/textconv.h"
#include "interpreter/desktop.h"
#include "interpreter/desktopsteps.h"
#include "interpreter/interpreter.h"
#include "interpreter/steptable.h"

namespace zv {
namespace {

// SEND goes through SendKeys, where one KeySender per call walks the keystroke text. It turns
// ordinary characters, modifier prefixes, groups and brace tokens into key-down and key-up events.
// The events are queued and handed to the desktop in batches, and pauses, Caps Lock checks and the
// end of the text flush the queue first so the order is kept. The sender records which of Shift,
// Ctrl and Alt it has pressed, so only those are released after each character or group. PASTEKEYS
// and CLIPBOARD work with the clipboard, and CLIPBOARD's Cut, Copy and Paste go back through
// SendKeys.
constexpr uint8_t vkShift = 0x10, vkControl = 0x11, vkMenu = 0x12, vkReturn = 0x0D, vkCapital = 0x14;
// These flags are collected in mods_ while a prefix applies. They are separate from held_, which
// records the keys actually down.
enum : int { modAlt = 1, modCtrl = 2, modShift = 4 };

const char* const MisformattedDelay = "Syntax error.  Misformatted DELAY: ";
const char* const UnresolvedVariables = "One or more of the task variables could not be resolved.";
const char* const ClipboardError = "There was an error using the Windows clipboard.";
const char* const InvalidSendSyntax = "Invalid syntax: SEND: ";

// These are the actions of brace tokens that press no key of their own. The quick modifiers put
// one key down and leave it there, and the Caps tokens set Caps Lock to a given state.
enum class Special { None, QuickAlt, QuickCtrl, QuickShift, CapsOn, CapsOff };

struct NamedKey {
    const char* Token;
    uint8_t Vk;
    Special Action;
};

// Lookup is by exact upper-case token, so each accepted spelling has its own entry. Entries with
// key 0 work only through their Action, and PressKey sends nothing for them.
const NamedKey NamedKeys[] = {
    {"{BACKSPACE}", 0x08, Special::None}, {"{BS}", 0x08, Special::None},      {"{BKSP}", 0x08, Special::None},
    {"{BREAK}", 0x03, Special::None},     {"{CAPSLOCK}", 0x14, Special::None}, {"{SPACE}", 0x20, Special::None},
    {"{DELETE}", 0x2E, Special::None},    {"{DEL}", 0x2E, Special::None},      {"{DOWN}", 0x28, Special::None},
    {"{END}", 0x23, Special::None},       {"{ENTER}", 0x0D, Special::None},    {"{ESC}", 0x1B, Special::None},
    {"{HELP}", 0x2F, Special::None},      {"{HOME}", 0x24, Special::None},     {"{INSERT}", 0x2D, Special::None},
    {"{LEFT}", 0x25, Special::None},      {"{NUMLOCK}", 0x90, Special::None},  {"{PGDN}", 0x22, Special::None},
    {"{PGUP}", 0x21, Special::None},      {"{PRTSC}", 0x2C, Special::None},    {"{RIGHT}", 0x27, Special::None},
    {"{SCROLLLOCK}", 0x91, Special::None}, {"{TAB}", 0x09, Special::None},     {"{UP}", 0x26, Special::None},
    {"{F1}", 0x70, Special::None},        {"{F2}", 0x71, Special::None},       {"{F3}", 0x72, Special::None},
    {"{F4}", 0x73, Special::None},        {"{F5}", 0x74, Special::None},       {"{F6}", 0x75, Special::None},
    {"{F7}", 0x76, Special::None},        {"{F8}", 0x77, Special::None},       {"{F9}", 0x78, Special::None},
    {"{F10}", 0x79, Special::None},       {"{F11}", 0x7A, Special::None},      {"{F12}", 0x7B, Special::None},
    {"{CAPSON}", 0, Special::CapsOn},     {"{CAPSOFF}", 0, Special::CapsOff},  {"{QUICKALT}", 0, Special::QuickAlt},
    {"{QUICKCTRL}", 0, Special::QuickCtrl}, {"{QUICKSHIFT}", 0, Special::QuickShift},
};

const NamedKey* FindNamedKey(const std::string& upperToken) {
    for (const NamedKey& key : NamedKeys)
        if (upperToken == key.Token)
            return &key;
    return nullptr;
}

// Brace tokens that type a text of their own (time, dates, variables, constants).
bool IsTextToken(const std::string& upper) {
    // These checks match anywhere in the token. The dates accept suffixes such as {SHORTDATE+1},
    // and FORMATDATETIME accepts its quote as byte 0x02 as well as a double quote.
    if (upper == "{TIME}" || upper == "{TIME24}")
        return true;
    if (upper.find("{SHORTDATE") != std::string::npos || upper.find("{LONGDATE") != std::string::npos)
        return true;
    if (upper.find("{FORMATDATETIME \"") != std::string::npos || upper.find("{FORMATDATETIME \x02") != std::string::npos)
        return true;
    return upper.find("{VAR ") != std::string::npos || upper.find("{CONST ") != std::string::npos;
}

// One SEND run: the modifiers it holds, its group and its result.
class KeySender {
public:
    KeySender(ZVTaskInterpreter& run, Desktop& desktop) : run_(run), d_(desktop) {}
    // Keys typed before a step error still go out.
    ~KeySender() { Flush(); }
    KeySender(const KeySender&) = delete;
    KeySender& operator=(const KeySender&) = delete;

    // A modifier prefix puts its key down and skips the release at the end of the loop body, so
    // the next character is typed with it. Outside a group the release follows that character. For
    // example, "^c" presses Ctrl, types c and lifts Ctrl, while "+(ab)" keeps Shift down for both
    // a and b until ")".
    int Type(std::string keys) {
        // The length is read anew for every character: a bad {DELAY} cuts the text short.
        for (size_t i = 0; i < keys.size(); ++i) {
            // After termination the rest of the text is skipped, but the loop still runs to its
            // end, so modifiers are released and the queue is flushed.
            if (run_.IsTerminated())
                continue;
            const char c = keys[i];
            switch (c) {
            // Byte 0x02 and "~" both press Return.
            case '\x02':
            case '~': PressKey(vkReturn, c, d_.ScanCode(vkReturn), true); continue;
            case '%': Hold(modAlt, vkMenu); continue;
            case '^': Hold(modCtrl, vkControl); continue;
            case '+': Hold(modShift, vkShift); continue;
            case '(': group_ = true; continue;
            case ')':
                group_ = false;
                ReleaseHeld();
                continue;
            case '{': {
                const size_t close = keys.find('}', i + 1);
                // A "{" without a closing "}" is dropped, and the characters after it are typed
                // one by one.
                if (close != std::string::npos) {
                    // A failed token cuts the text just after the "{", so i moves to the new end
                    // and typing stops. Otherwise i moves to the "}", and the increment continues
                    // after the token.
                    if (!Token(keys.substr(i, close - i + 1)))
                        keys.erase(i + 1);
                    i = close < keys.size() ? close : keys.size();
                }
                break;
            }
            default: TypeCharacter(c, false); break;
            }
            if (!group_)
                ReleaseHeld();
        }
        ReleaseModifiers();
        Flush();
        return result_;
    }

    // Key events go out in batches: one injection call for many keys keeps the target
    // program's queue full, in the same order. A pause or a look at the key state sends
    // what is waiting first.
    void Flush() {
        if (!pending_.empty())
            d_.KeyEvents(pending_);
        pending_.clear();
    }

    // Shift, Alt and Ctrl up, whatever state they are in (at the start and end of SEND).
    void ReleaseModifiers() {
        // Key-ups go out for all three keys even when held_ shows none of them down, unlike
        // ReleaseHeld.
        mods_ = 0;
        held_ = 0;
        KeyUp(vkShift);
        KeyUp(vkMenu);
        KeyUp(vkControl);
    }

private:
    // A full batch flushes on its own, so a long text goes out in groups of 64 events.
    static constexpr size_t BatchSize = 64;
    void Queue(uint8_t vk, uint8_t scan, uint32_t flags) {
        pending_.push_back({vk, scan, flags, 0});
        if (pending_.size() >= BatchSize)
            Flush();
    }
    void Pause(uint32_t ms) {
        Flush();
        d_.Sleep(ms);
    }

    // Between characters only the modifiers this SEND holds down are released: a key-up of
    // a key that is not down changes nothing but costs the target program a message.
    void ReleaseHeld() {
        // mods_ is cleared, but only keys with a held_ bit get a key-up.
        mods_ = 0;
        for (uint8_t vk : {vkShift, vkMenu, vkControl})
            if (held_ & Bit(vk))
                KeyUp(vk);
    }
    // Shift 0x10, Control 0x11 and Menu 0x12 map to bits 1, 2 and 4. Only these three keys are
    // recorded, because of the range checks in KeyDown and KeyUp.
    static int Bit(uint8_t vk) { return 1 << (vk - vkShift); }
    void KeyDown(uint8_t vk) {
        if (vk >= vkShift && vk <= vkMenu)
            held_ |= Bit(vk);
        Queue(vk, d_.ScanCode(vk), 0);
    }
    void KeyUp(uint8_t vk) {
        if (vk >= vkShift && vk <= vkMenu)
            held_ &= ~Bit(vk);
        Queue(vk, d_.ScanCode(vk), kfKeyUp);
    }
    void Hold(int mod, uint8_t vk) {
        mods_ |= mod;
        KeyDown(vk);
    }

    void PressKey(uint8_t vk, char ch, uint8_t scan, bool scanGiven) {
        // A key of 0 is never queued, which lets the special brace tokens reach this method
        // without typing anything.
        if (run_.IsTerminated() || vk == 0)
            return;
        // Named keys pass in their own scan code; characters use the OEM scan code of the
        // character.
        if (!scanGiven)
            scan = d_.OemScanCode(ch);
        // A positive SendkeysSpeed waits before each key. The wait flushes the queue, so each
        // key's down and up events leave together.
        if (run_.SendkeysSpeed > 0)
            Pause(static_cast<uint32_t>(run_.SendkeysSpeed));
        Queue(vk, scan, 0);
        Queue(vk, scan, kfKeyUp);
    }

    // An ordinary character: its key, with Shift around it when the layout needs Shift.
    // Inside a token Shift is released after every character.
    void TypeCharacter(char c, bool releaseShift) {
        // CharacterKey returns the key in the low byte and the shift state above it; for example,
        // 0x0141 gives key 0x41 typed with Shift.
        const int16_t code = d_.CharacterKey(c);
        const uint8_t vk = static_cast<uint8_t>(code & 0xFF);
        if (code / 256 > 0) {
            KeyDown(vkShift);
            PressKey(vk, c, 0, false);
            KeyUp(vkShift);
        } else {
            PressKey(vk, c, 0, false);
            // Characters inside a token lift a Shift that a prefix left down, so with "+{abc}"
            // only the a is typed while Shift is down.
            if (releaseShift && (held_ & Bit(vkShift)))
                KeyUp(vkShift);
        }
    }

    void ToggleCaps(bool on) {
        Flush();
        // The queue is flushed first so the state read includes keys already sent. Caps Lock is
        // pressed only when its state differs from the one asked for.
        const uint16_t state = d_.KeyState(vkCapital);
        if ((on && state == 0) || (!on && state == 1)) {
            const uint8_t scan = d_.ScanCode(vkCapital);
            Queue(vkCapital, scan, kfExtendedKey);
            Queue(vkCapital, scan, kfExtendedKey | kfKeyUp);
            Flush();
            d_.KeyState(vkCapital);
        }
    }

    // One brace token; false when typing must end here (a misformatted delay).
    bool Token(std::string token) {
        // A blank splits the token into a name and a number, except in FORMATDATETIME, VAR and
        // CONST tokens, whose argument may hold blanks. For example, "{TAB 3}" becomes "{TAB}"
        // pressed three times.
        int repeat = 1;
        const size_t blank = token.find(' ');
        if (blank != std::string::npos && token.find("FORMATDATETIME") == std::string::npos &&
            token.find("VAR") == std::string::npos && token.find("CONST") == std::string::npos) {
            const std::string name = token.substr(1, blank - 1);
            const std::string arg = token.substr(blank + 1, token.size() - blank - 2);
            // DELAY waits and types nothing. An unreadable delay fails SEND, and returning false
            // ends the typing.
            if (UpperCase(name) == "DELAY") {
                const std::optional<int> ms = StrToIntOpt(arg);
                if (!ms) {
                    const std::string message = std::string(MisformattedDelay) + token;
                    run_.ReportStep(run_.AtStep("Error") + ": " + message, 90, 0);
                    run_.SetStatusText(message, stError);
                    result_ = rsFailed;
                    // The one-millisecond pause flushes the keys queued so far before typing ends.
                    Pause(1);
                    return false;
                }
                if (*ms > 0)
                    Pause(static_cast<uint32_t>(*ms));
                return true;
            }
            repeat = StepParamToInt(arg);
            token = "{" + name + "}";
        }

        const std::string upper = UpperCase(token);
        const NamedKey* named = FindNamedKey(upper);
        // Quick modifiers go down and stay down; unless a group is open, they are released with
        // the other held keys after the token.
        if (named) {
            switch (named->Action) {
            case Special::QuickAlt: KeyDown(vkMenu); break;
            case Special::QuickCtrl: KeyDown(vkControl); break;
            case Special::QuickShift: KeyDown(vkShift); break;
            case Special::CapsOn: ToggleCaps(true); break;
            case Special::CapsOff: ToggleCaps(false); break;
            case Special::None: break;
            }
        }
        std::string text;
        // An unknown token types its inner text as characters, so "{+}" types a plus sign. Text
        // tokens are expanded first.
        if (!named)
            text = IsTextToken(upper) ? ExpandToken(token) : token.substr(1, token.size() - 2);
        for (int r = 0; r < repeat && !run_.IsTerminated(); ++r) {
            if (named) {
                // The repeat count applies to named keys and text alike, so "{F5 2}" presses F5
                // twice.
                PressKey(named->Vk, 0, d_.ScanCode(named->Vk), true);
                continue;
            }
            for (char c : text)
                TypeCharacter(c, true);
        }
        return true;
    }

    std::string ExpandToken(const std::string& token) {
        // The ok flag from ExpandBraces is not checked; the expanded text is typed as returned.
        bool ok = true;
        return run_.ExpandBraces(token, ok);
    }

    ZVTaskInterpreter& run_;
    Desktop& d_;
    int mods_ = 0;
    int held_ = 0; // Shift, Ctrl, Alt down by this SEND, as bits of their keys
    std::vector<KeyStroke> pending_;
    // "(" sets this flag and ")" clears it; while it is set, held modifiers stay down between
    // characters.
    bool group_ = false;
    // Only a misformatted DELAY changes the result, to rsFailed.
    int result_ = rsGoOn;
};

int DoSend(ZVTaskInterpreter& run, const std::string& params) {
    std::string rest = params;
    // The parameters are the pause flag and the pause in milliseconds. The remaining text is
    // passed on unexpanded, and its brace tokens are expanded one at a time as they are typed.
    const std::optional<int> flag = StrToIntOpt(run.NextParam(rest));
    const std::optional<int> pause = StrToIntOpt(run.NextParam(rest));
    // A pause that cannot be read fails the step before anything is typed.
    if (!flag || !pause) {
        run.SetStatusText(InvalidSendSyntax + params, stError);
        run.LogMessage(run.AtStep("Critical Error") + ": Syntax error.", 90);
        return rsFailed;
    }
    // Only a flag of 1 makes SendKeys wait the pause before typing.
    return SendKeys(run, *flag == 1, *pause, rest);
}

int DoPasteKeys(ZVTaskInterpreter& run, const std::string& params) {
    Desktop& d = CurrentDesktop();
    std::string rest = params;
    // The first parameter is read and discarded. What is pasted is the rest of the line with brace
    // tokens expanded and each 0x02 turned into a line break.
    run.NextParam(rest);
    bool ok = true;
    std::string text;
    for (char c : run.ExpandBraces(rest, ok))
        text += c == '\x02' ? std::string("\r\n") : std::string(1, c);
    if (!ok) {
        run.SetStatusText(UnresolvedVariables, stError);
        return rsFailed;
    }
    // The user's own clipboard text comes back once the paste is done.
    std::string saved;
    bool hadText = false;
    // When saveable is false, the pasted text stays on the clipboard afterwards. hadText chooses
    // between restoring the saved text and emptying the clipboard.
    const bool saveable = d.GetClipboardText(saved, hadText);
    if (!d.SetClipboardText(text)) {
        run.SetStatusText(ClipboardError, stError);
        return rsFailed;
    }
    const uint8_t ctrlScan = d.ScanCode(vkControl), vScan = d.ScanCode('V');
    // Ctrl+V is sent directly, outside any KeySender batch, and the 400 ms wait comes before the
    // clipboard is put back.
    d.KeyEvent(vkControl, ctrlScan, kfExtendedKey);
    d.KeyEvent('V', vScan, kfExtendedKey);
    d.KeyEvent('V', vScan, kfExtendedKey | kfKeyUp);
    d.KeyEvent(vkControl, ctrlScan, kfExtendedKey | kfKeyUp);
    d.Sleep(400);
    if (saveable && !(hadText ? d.SetClipboardText(saved) : d.EmptyClipboard())) {
        run.SetStatusText(ClipboardError, stError);
        return rsFailed;
    }
    return rsGoOn;
}

int DoClipboard(ZVTaskInterpreter& run, const std::string& params) {
    std::string rest = params;
    const std::string action = run.NextParam(rest);
    if (action.empty()) {
        run.SyntaxError();
        return rsFailed;
    }
    // Action names are matched case-sensitively. The keys go through SendKeys, whose result is not
    // used, so these three actions always go on.
    if (action == "Cut" || action == "Copy" || action == "Paste") {
        const char* keys = action == "Cut" ? "^x" : action == "Copy" ? "^c" : "^v";
        SendKeys(run, false, 0, keys);
        return rsGoOn;
    }
    if (action == "Clear") {
        if (CurrentDesktop().EmptyClipboard())
            return rsGoOn;
        run.SetStatusText(ClipboardError, stError);
        return rsFailed;
    }
    // Any other action text fails through FailUnknownAction.
    return FailUnknownAction(run, "CLIPBOARD", action);
}

const StepEntry KeysEntries[] = {
    {"SEND", DoSend},
    {"PASTEKEYS", DoPasteKeys},
    {"CLIPBOARD", DoClipboard},
};

} // namespace

// SendKeys has external linkage, unlike the step functions above. It releases all three modifiers
// before typing, so a Shift, Ctrl or Alt left down does not change the first keys.
int SendKeys(ZVTaskInterpreter& run, bool pauseFlag, int pauseMs, const std::string& keys) {
    Desktop& desktop = CurrentDesktop();
    if (pauseFlag && pauseMs > 0)
        desktop.Sleep(static_cast<uint32_t>(pauseMs));
    KeySender sender(run, desktop);
    sender.ReleaseModifiers();
    return sender.Type(keys);
}

std::span<const StepEntry> KeySteps() { return KeysEntries; }

} // namespace zv
