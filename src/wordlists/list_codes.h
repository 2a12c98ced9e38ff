#pragma once

#include "text/text_decoder.h"

namespace grammatikus::listcode {

// The byte codes the word-list format gives a meaning.
inline constexpr int end = -1;  // what a ByteSource gives at the end
inline constexpr int nul = textcode::nul;
inline constexpr int tab = 9;
inline constexpr int lineFeed = textcode::lineFeed;
inline constexpr int carriageReturn = textcode::carriageReturn;
inline constexpr int endMark = textcode::endMark;
inline constexpr int blank = 32;
inline constexpr int quote = 34;
inline constexpr int comma = 44;

}  // namespace grammatikus::listcode
