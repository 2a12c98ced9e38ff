/*
 * Makes a uniquely named folder for one test and deletes it afterwards, and counts the descriptors
 * the process holds.
 */
#include "temp_dir.h"

#include <fstream>
#include <random>
#include <unistd.h>

namespace grammatikus::testing {

TempDir::TempDir()
{
    std::random_device seed;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("grammatikus-test-" + std::to_string(getpid()) + "-" + std::to_string(seed()));
        // False means the name is taken, so another number is drawn; other failures throw.
        if (std::filesystem::create_directory(path_)) break;
    }
}

TempDir::~TempDir()
{
    // Keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, std::string_view bytes) const
{
    std::ofstream out(path_ / name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::size_t openDescriptors()
{
    std::size_t count = 0;
    // The walk itself holds a descriptor, so compare one count with another.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

}  // namespace grammatikus::testing
