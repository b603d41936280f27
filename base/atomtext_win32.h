#pragma once
// Reading a text that arrived as a global atom. The receiver of an atom deletes it.
#include <windows.h>

#include <string>

namespace zv {

// Reads the atom's text into a buffer of 256 characters, whatever the message said about its
// length, and deletes the atom. An atom that cannot be read gives an empty text.
std::string TakeAtomText(ATOM atom);

} // namespace zv
