#include "wordlists/word_list_file.h"

#include <unistd.h>

#include <utility>

namespace grammatikus {

WordListError::WordListError(std::string fileName, std::string cause, bool notFound)
    : std::runtime_error(fileName + ": " + cause)
    , fileName_(std::move(fileName))
    , cause_(std::move(cause))
    , notFound_(notFound)
{
}

WordListFile::WordListFile(WordListFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1))
{
}

WordListFile& WordListFile::operator=(WordListFile&& other) noexcept
{
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

WordListFile::~WordListFile()
{
    close();
}

void WordListFile::close()
{
    // The file was only read, so a failing close loses nothing; and on Linux
    // the descriptor is gone even then, so it is never closed twice.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace grammatikus
