#pragma once

#include <stdexcept>
#include <string>

namespace grammatikus {

// A word-list file that could not be opened or read. The message is German,
// UTF-8, and names the file; it is shown on screen and on standard error.
class WordListError : public std::runtime_error {
public:
    WordListError(std::string fileName, std::string cause, bool notFound);
    const std::string& fileName() const { return fileName_; }
    const std::string& cause() const { return cause_; }
    bool notFound() const { return notFound_; }

private:
    std::string fileName_;
    std::string cause_;
    bool notFound_;
};

// Owns the open descriptor of a word-list file (move-only).
class WordListFile {
public:
    WordListFile() = default;
    explicit WordListFile(int fd)
        : fd_(fd)
    {
    }
    WordListFile(WordListFile&& other) noexcept;
    WordListFile& operator=(WordListFile&& other) noexcept;
    WordListFile(const WordListFile&) = delete;
    WordListFile& operator=(const WordListFile&) = delete;
    ~WordListFile();

    bool isOpen() const { return fd_ >= 0; }
    int descriptor() const { return fd_; }
    void close();

private:
    int fd_ = -1;
};

}  // namespace grammatikus
