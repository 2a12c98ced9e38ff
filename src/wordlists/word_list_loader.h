#pragma once

#include <cstddef>
#include <string>

#include "platform/waiter.h"
#include "wordlists/word_list.h"

namespace grammatikus {

// The file of an exercise and the most items read from it.
struct WordListSource {
    const char* fileName;
    std::size_t itemLimit;
};

// Replaces `list` with the items of the source's file in `directory`. When
// the exact name is missing, a single case-insensitive match is taken
// instead. The file is left open in `list.file`. Throws WordListError; a
// wait for a slow file or a FIFO ends as the waiter's waits end.
void loadWordList(WordList& list, const WordListSource& source, const std::string& directory, Waiter& waiter);

}  // namespace grammatikus
