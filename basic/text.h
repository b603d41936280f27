#pragma once
// The characters of the engine's texts. A text is bytes: each well-formed UTF-8 sequence in it
// is one character (scripts saved as UTF-8 or UTF-16, ChrW), and every other byte is one
// character of its own, the Windows-1252 character of that byte (8-bit script files, Chr, and
// the 8-bit texts of files and automation objects). The text functions count, cut, search and
// change case by these characters, and file names reach the file system with them.
//
// Such a byte that would become part of a UTF-8 sequence with its neighbours (Chr(195) joined
// to Chr(188), the bytes of "ü") is kept in an escaped form instead: the two bytes C0 or C1 and
// a continuation byte, which well-formed UTF-8 never holds (C0 80 to C1 BF stand for the bytes
// 80 to FF). Joins write it where they must (AppendText), bytes from outside get it where their
// own bytes would read as one (FromBytes), and every way out as bytes gives the byte back
// (ToBytes; the conversions to UTF-8 and code pages below read it as the byte it stands for).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zv::basic::text {

struct Char {
    char32_t Code = 0;
    uint8_t Size = 1;     // bytes it takes in the text
    bool Byte = false;    // a byte outside UTF-8, read as Windows-1252
    uint8_t Value = 0;    // that byte, when Byte (Size 2: it was escaped)
};

// The character that starts at offset (offset < s.size()).
Char CharAt(std::string_view s, size_t offset);

bool IsAscii(std::string_view s);
size_t CharCount(std::string_view s);
// The byte offset of the character `count` characters after the one at byte `from` (a
// character's start), or s.size() when the text ends first.
size_t SkipChars(std::string_view s, size_t count, size_t from = 0);
// The start of the character that ends at byte `offset` (a character's start, above 0).
size_t PreviousCharStart(std::string_view s, size_t offset);

// The text's characters, in lower case when asked.
std::u32string Chars(std::string_view s, bool lower = false);

// Appends a text to another so that both keep their characters: a lone byte at the end of `out`
// that would start a UTF-8 sequence with the first bytes of `piece` is escaped.
void AppendText(std::string& out, std::string_view piece);
// Bytes from outside (files, 8-bit scripts) as a text: each byte one character or part of the
// UTF-8 sequence it forms, and bytes that read as an escaped byte escaped themselves.
std::string FromBytes(std::string bytes);
// The text's bytes as written out: each escaped byte as the one byte it stands for.
std::string ToBytes(std::string_view s);
// True when the text holds an escaped byte (ToBytes changes it), so that a text without one is
// written as it is, with no copy.
bool HoldsEscapedBytes(std::string_view s);

void AppendUtf8(std::string& out, char32_t c);
std::string Utf8Of(char32_t c);
// The text with every character written as UTF-8 (what file names and wide texts take).
std::string ToUtf8(std::string_view s);

char32_t FromWindows1252(unsigned char b);
// The Windows-1252 byte of a character, or -1 when the code page has none.
int ToWindows1252(char32_t c);

// A single-byte code page of the system: the character each byte from 0x80 on stands for
// (the bytes below are ASCII).
struct CodePage {
    char32_t High[128];
    // The byte of a character from U+0080 on, or -1 when the code page has none.
    int ByteOf(char32_t c) const;
};
const CodePage& Windows1252Page();

// The text as the system's wide calls take it, in UTF-8: its UTF-8 sequences as they are (a
// surrogate pair written as two sequences, as ChrW makes it, as the one character the pair
// stands for; a surrogate alone as U+FFFD), every other byte as the character the code page
// gives it.
std::string ToSystemUtf8(std::string_view s, const CodePage& page);
// A text the system gives (UTF-8) as the engine keeps such texts: a character of the code page
// as its byte, as the system's 8-bit texts hold it, and any other character as UTF-8. A byte that
// would start a UTF-8 sequence with the bytes after it ("\xC3" before "\xA9" reads as one
// character) is written as UTF-8 too, so every character comes back as itself.
std::string FromSystemUtf8(std::string_view utf8, const CodePage& page);
// The text in the code page; a character it has not becomes "?".
std::string ToCodePage(std::string_view s, const CodePage& page);
// Bytes of the code page in UTF-8, each byte the character it stands for.
std::string FromCodePage(std::string_view bytes, const CodePage& page);

char32_t UpperChar(char32_t c);
char32_t LowerChar(char32_t c);
// Every letter in the other case; a character that was a Windows-1252 byte stays one.
std::string UpperText(std::string_view s);
std::string LowerText(std::string_view s);

// -1, 0 or 1, character by character (a Windows-1252 byte and the same character in UTF-8
// are equal); ignoreCase compares the lower-case characters.
int CompareTexts(std::string_view a, std::string_view b, bool ignoreCase);

// Where needle stands in hay, in bytes. The length differs from needle's only when case was
// ignored and the two cases of a letter take different numbers of bytes.
struct Match {
    size_t At = std::string_view::npos;
    size_t Length = 0;
    bool Found() const { return At != std::string_view::npos; }
};
// The first match of whole characters at or after the character start `from` (a byte offset).
// ignoreCase matches letters in either case. An empty needle matches at `from`.
Match FindText(std::string_view hay, std::string_view needle, size_t from, bool ignoreCase);
// The last match that ends at or before byte `end` (a character boundary).
Match FindTextBackward(std::string_view hay, std::string_view needle, size_t end, bool ignoreCase);

} // namespace zv::basic::text
