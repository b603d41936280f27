#pragma once
// The service's replies in the shared block: lines, each followed by CR LF, the whole ended by
// a NUL byte, always from offset 0 and never past the block's end.
#include <cstddef>
#include <string>

#include "base/textconv.h"

namespace zv {

// The reply text with its NUL. A text that does not fit (more than capacity - 1 bytes before the
// NUL) keeps only its first whole lines, so that the reader never sees half an entry; cut (when
// given) tells whether lines were left out.
std::string BlockReplyText(const TStrings& lines, std::size_t capacity, bool* cut = nullptr);

// The lines of a NUL-ended text at the start of the block; a block without a NUL is read to its end.
TStrings BlockLines(const char* block, std::size_t size);

} // namespace zv
