#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "text/cp437.h"
#include "wordlists/list_encoding.h"
#include "wordlists/word_list_file.h"

namespace grammatikus {

// The items of the word list loaded last, numbered from 1 as the exercises
// address them. The open file stays here until the run's results are left.
struct WordList {
    std::vector<Cp437Text> items;  // exactly as read
    WordListFile file;
    std::string fileName;  // as opened, which may differ in case from the one asked for
    ListEncoding encoding = ListEncoding::Cp437;  // how the file was read

    std::size_t count() const { return items.size(); }
    // n counts from 1; callers only ask for items they know are loaded.
    const Cp437Text& item(std::size_t n) const { return items.at(n - 1); }
};

}  // namespace grammatikus
