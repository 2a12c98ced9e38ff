#pragma once

namespace grammatikus::listcode {

// The byte codes the word-list format gives a meaning.
inline constexpr int end = -1;  // what a ByteSource gives at the end
inline constexpr int nul = 0;
inline constexpr int tab = 9;
inline constexpr int lineFeed = 10;
inline constexpr int carriageReturn = 13;
inline constexpr int endMark = 26;  // the old editors' end of text
inline constexpr int blank = 32;
inline constexpr int quote = 34;
inline constexpr int comma = 44;

}  // namespace grammatikus::listcode
