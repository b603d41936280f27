/*
 * Plays and stops the sound page's preview. Playing goes through the supplied player when one is
 * set and through the system's PlaySound otherwise, and a refused file is reported in a message
 * box.
 */
#include "stepeditor/soundpreview_win32.h"

#include <mmsystem.h>

#include "forms/dialogs_win32.h"
#include "stepeditor/commandtexts.h"

namespace zv {

bool PlaySoundPreview(const std::string& file, HWND owner, const SoundPlayer& player) {
    const DWORD flags = SND_ASYNC | SND_FILENAME | SND_NODEFAULT | SND_NOWAIT;
    if (player ? player(file, flags) : PlaySoundA(file.c_str(), nullptr, flags) != FALSE)
        return true;
    forms::MessageBox(cmdtext::CannotPlaySound, cmdtext::CannotPlaySoundTitle, MB_OK | MB_ICONINFORMATION, owner);
    return false;
}

void StopSoundPreview() {
    PlaySoundA(nullptr, nullptr, 0);
}

} // namespace zv
