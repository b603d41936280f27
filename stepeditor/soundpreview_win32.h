#pragma once
// The SOUND page's preview: comPlayClick plays the file named in edtSound, comStopPlayClick stops it.
//
// Wiring in the dialog: comPlayClick calls PlaySoundPreview(edtSound.Text(), Handle());
// comStopPlayClick calls StopSoundPreview().
#include <windows.h>

#include <functional>
#include <string>

namespace zv {

// The system's sound player (PlaySound with these flags); tests answer in its place.
using SoundPlayer = std::function<bool(const std::string& file, DWORD flags)>;
// Plays the file in the background (no default sound when it cannot, no waiting for a busy
// device). When the player refuses, says so in a message box owned by owner and answers false.
bool PlaySoundPreview(const std::string& file, HWND owner, const SoundPlayer& player = {});
// Stops every sound this program plays.
void StopSoundPreview();

} // namespace zv
