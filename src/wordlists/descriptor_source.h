#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <string>

#include "platform/waiter.h"
#include "wordlists/item_reader.h"

namespace grammatikus {

// The German words for a failure while opening or reading a list.
std::string describeFileError(int error);

// Reads the descriptor in chunks, so that a FIFO or a slow disk is read as it
// comes, and no byte is asked for before the item rules need it. A read
// error, and more bytes than the bound, throw WordListError naming the file.
class DescriptorSource final : public ByteSource {
public:
    // As ::read; another one lets a test hand out odd chunks and failures.
    using ReadFunction = ssize_t (*)(int fd, void* buffer, std::size_t count);

    // Items may be of any length, but a list that has not reached its item
    // limit after this much is no word list (a link to /dev/zero, say): the
    // read stops there rather than filling the memory.
    static constexpr std::size_t kByteBound = std::size_t{128} << 20;

    // The waits for the descriptor end on a signal or a lost terminal.
    DescriptorSource(int fd, std::string fileName, Waiter& waiter, ReadFunction read = &::read,
                     std::size_t byteBound = kByteBound);

    int peek() override { return fill() ? buffer_[pos_] : -1; }
    int get() override { return fill() ? buffer_[pos_++] : -1; }

private:
    bool fill();

    int fd_;
    std::string fileName_;
    Waiter& waiter_;
    ReadFunction read_;
    std::size_t byteBound_;
    std::size_t bytesRead_ = 0;
    std::array<unsigned char, 4096> buffer_{};
    std::size_t pos_ = 0;
    std::size_t length_ = 0;
    bool ended_ = false;
};

}  // namespace grammatikus
