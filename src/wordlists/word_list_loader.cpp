#include "wordlists/word_list_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "wordlists/descriptor_source.h"
#include "wordlists/item_reader.h"
#include "wordlists/list_encoding.h"

namespace grammatikus {

namespace {

bool sameIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    const auto lower = [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
    };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Lists made on other systems often carry their names in capitals. One match
// is taken; two (artikel.TXT and ARTIKEL.txt) would be a guess, so none is.
std::optional<std::string> findIgnoringCase(const std::string& directory, const std::string& fileName)
{
    std::error_code error;
    std::filesystem::directory_iterator it(directory, error);
    if (error) return std::nullopt;
    std::optional<std::string> match;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!sameIgnoringAsciiCase(name, fileName)) continue;
        if (match) return std::nullopt;
        match = name;
    }
    if (error) return std::nullopt;
    return match;
}

int openForReading(const std::string& path, Waiter& waiter)
{
    // Without O_NONBLOCK a FIFO would hold the program in open until a writer
    // comes, deaf to every signal; so the wait for the writer is the read's
    // (regular files do not care).
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0 || errno != EINTR) return fd;
        waiter.checkTermination();  // a slow file system may still be cut short
    }
}

[[noreturn]] void throwNotFound(const std::string& fileName)
{
    throw WordListError(fileName, describeFileError(ENOENT), true);
}

// Opens the list by its exact name, else by its single case-insensitive match.
// The name in any later message is the one actually opened.
WordListFile openWordList(const std::string& directory, std::string& fileName, Waiter& waiter)
{
    const std::filesystem::path dir(directory);
    int fd = openForReading((dir / fileName).string(), waiter);
    if (fd < 0 && errno == ENOENT) {
        const auto match = findIgnoringCase(directory, fileName);
        if (!match) throwNotFound(fileName);
        fileName = *match;
        fd = openForReading((dir / fileName).string(), waiter);
    }
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) throwNotFound(fileName);
        throw WordListError(fileName, describeFileError(error), false);
    }
    WordListFile file(fd);

    struct stat info { };
    if (::fstat(fd, &info) != 0) {
        throw WordListError(fileName, describeFileError(errno), false);
    }
    if (S_ISDIR(info.st_mode)) {
        throw WordListError(fileName, describeFileError(EISDIR), false);
    }
    return file;
}

}  // namespace

void loadWordList(WordList& list, const WordListSource& source, const std::string& directory, Waiter& waiter)
{
    // Whatever happens below, the old items and file are no longer the list.
    list.items.clear();
    list.file.close();
    list.encoding = ListEncoding::Cp437;
    list.fileName.clear();

    std::string fileName = source.fileName;
    WordListFile file = openWordList(directory, fileName, waiter);
    DescriptorSource bytes(file.descriptor(), fileName, waiter);
    DecodedItems decoded = readListItems(bytes, source.itemLimit, fileName);
    for (std::string& item : decoded.items) list.items.push_back(Cp437Text::fromBytes(std::move(item)));
    list.encoding = decoded.encoding;
    list.fileName = fileName;
    list.file = std::move(file);
}

}  // namespace grammatikus
