#pragma once

#include <cstddef>
#include <string>

#include "wordlists/word_list.h"

namespace grammatikus {

struct WordListSource {
    const char* fileName;
    std::size_t itemLimit;
};

// The file and item limit of main-menu choice 1 to 6.
const WordListSource& wordListSourceFor(int choice);

// Replaces `list` with the items of the choice's file in `directory`. When the
// exact name is missing, a single case-insensitive match is taken instead.
// The file is left open in `list.file`. Throws WordListError.
void loadWordList(WordList& list, int choice, const std::string& directory = ".");

}  // namespace grammatikus
