#pragma once

#include <cstddef>

#include "wordlists/word_list.h"

namespace grammatikus {

// The group of consecutive items one task asks about, drawn by the runner.
class Entry {
public:
    // `number` counts the entries of the list from 1.
    Entry(const WordList& list, std::size_t number, std::size_t size)
        : list_(list)
        , number_(number)
        , size_(size)
    {
    }
    // The item at `place` in the entry, from 1.
    const Cp437Text& item(std::size_t place) const { return list_.item((number_ - 1) * size_ + place); }
    std::size_t number() const { return number_; }

private:
    const WordList& list_;
    std::size_t number_;
    std::size_t size_;
};

}  // namespace grammatikus
