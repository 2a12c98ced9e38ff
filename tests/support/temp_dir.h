#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace grammatikus::testing {

// A fresh directory for word lists, removed again with the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    // Writes bytes as they are (CP437 already, CRLF where wanted).
    void write(const std::string& name, std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

// How many descriptors the process holds open: a word list left open after
// its run shows as one more.
std::size_t openDescriptors();

}  // namespace grammatikus::testing
