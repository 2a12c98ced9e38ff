#include "wordlists/word_list_loader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "console/termination.h"
#include "wordlists/item_reader.h"
#include "wordlists/list_encoding.h"

namespace grammatikus {

namespace {

constexpr const char* kNotFound = "Datei nicht gefunden";

// German words for the failures a pupil's machine can plausibly meet; the
// rest keep the system's own description so nothing is hidden.
std::string describeError(int error)
{
    switch (error) {
    case ENOENT: return kNotFound;
    case EACCES:
    case EPERM: return "Keine Berechtigung zum Lesen";
    case EISDIR: return "Ist ein Verzeichnis, keine Datei";
    case ENOTDIR: return "Ein Teil des Pfades ist kein Verzeichnis";
    case ELOOP: return "Zu viele symbolische Verknüpfungen";
    case ENAMETOOLONG: return "Dateiname zu lang";
    case EMFILE:
    case ENFILE: return "Zu viele offene Dateien";
    case ENOMEM: return "Nicht genügend Speicher";
    case EIO: return "Ein-/Ausgabefehler";
    case ENXIO:
    case ENODEV: return "Gerät nicht vorhanden";
    case EOVERFLOW: return "Datei zu groß";
    case EINVAL: return "Datei kann so nicht gelesen werden";
    default: break;
    }
    return "Systemfehler " + std::to_string(error) + " (" + std::system_category().message(error) + ")";
}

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

int openForReading(const std::string& path)
{
    // Without O_NONBLOCK a FIFO would hold the program in open until a writer
    // comes, deaf to every signal; so the wait for the writer is the read's
    // (regular files do not care).
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0 || errno != EINTR) return fd;
        checkTermination();  // a slow file system may still be cut short
    }
}

[[noreturn]] void throwNotFound(const std::string& fileName)
{
    throw WordListError(fileName, kNotFound, true);
}

// Opens the list by its exact name, else by its single case-insensitive match.
// The name in any later message is the one actually opened.
WordListFile openWordList(const std::string& directory, std::string& fileName)
{
    const std::filesystem::path dir(directory);
    int fd = openForReading((dir / fileName).string());
    if (fd < 0 && errno == ENOENT) {
        const auto match = findIgnoringCase(directory, fileName);
        if (!match) throwNotFound(fileName);
        fileName = *match;
        fd = openForReading((dir / fileName).string());
    }
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) throwNotFound(fileName);
        throw WordListError(fileName, describeError(error), false);
    }
    WordListFile file(fd);

    struct stat info { };
    if (::fstat(fd, &info) != 0) {
        throw WordListError(fileName, describeError(errno), false);
    }
    if (S_ISDIR(info.st_mode)) {
        throw WordListError(fileName, describeError(EISDIR), false);
    }
    return file;
}

// Reads the descriptor in chunks, so that a FIFO or a slow disk is read as it
// comes, and no byte is asked for before the item rules need it.
class DescriptorSource final : public ByteSource {
public:
    DescriptorSource(int fd, const std::string& fileName)
        : fd_(fd)
        , fileName_(fileName)
    {
    }

    int peek() override { return fill() ? buffer_[pos_] : -1; }
    int get() override { return fill() ? buffer_[pos_++] : -1; }

private:
    bool fill()
    {
        if (pos_ < length_) return true;
        if (ended_) return false;
        for (;;) {
            // Waited for before every read: a FIFO that no writer has opened
            // yet reads as its end, but is not ready until one writes or
            // closes. The wait ends the program on a signal or a lost terminal.
            if (waitForDescriptor(fd_, POLLIN, -1) != WaitResult::Ready) continue;
            const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
            if (n > 0) {
                pos_ = 0;
                length_ = static_cast<std::size_t>(n);
                return true;
            }
            if (n == 0) {
                ended_ = true;
                return false;
            }
            if (errno == EINTR || errno == EAGAIN) continue;
            throw WordListError(fileName_, "Lesefehler: " + describeError(errno), false);
        }
    }

    int fd_;
    const std::string& fileName_;
    std::array<unsigned char, 4096> buffer_{};
    std::size_t pos_ = 0;
    std::size_t length_ = 0;
    bool ended_ = false;
};

}  // namespace

void loadWordList(WordList& list, const WordListSource& source, const std::string& directory)
{
    // Whatever happens below, the old items and file are no longer the list.
    list.items.clear();
    list.file.close();
    list.encoding = ListEncoding::Cp437;
    list.fileName.clear();

    std::string fileName = source.fileName;
    WordListFile file = openWordList(directory, fileName);
    DescriptorSource bytes(file.descriptor(), fileName);
    DecodedItems decoded = readListItems(bytes, source.itemLimit, fileName);
    for (std::string& item : decoded.items) list.items.push_back(Cp437Text::fromBytes(std::move(item)));
    list.encoding = decoded.encoding;
    list.fileName = fileName;
    list.file = std::move(file);
}

}  // namespace grammatikus
