/*
 * Constant message texts, captions, labels and one help topic name, kept as compile-time string
 * pointers for the dialog's commands.
 */
#pragma once
// The texts the step parameter dialog's commands show.
namespace zv::cmdtext {

inline constexpr const char* NoDialUp = "RAS is not properly installed, or you have no dial-up entries to access.";
inline constexpr const char* NoDialUpTitle = "Dial-up Error";
inline constexpr const char* CannotPlaySound = "Couldn't play sound!";
inline constexpr const char* CannotPlaySoundTitle = "Can't play sound.";
// A help topic name rather than shown text: ShowKeystrokeReference passes it to the help link's
// ShowHelpTopic.
inline constexpr const char* KeystrokeReferenceTopic = "Special_Keys_and_Their_Equivalents";
inline constexpr const char* SelectVariableCaption = "Select Variable";
inline constexpr const char* SelectVariableLabel = "&Variable:";
inline constexpr const char* SelectConstantCaption = "Select Constant";
inline constexpr const char* SelectConstantLabel = "&Constant:";

} // namespace zv::cmdtext
