#include "wordlists/descriptor_source.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "wordlists/word_list_file.h"

namespace grammatikus {

// German words for the failures a pupil's machine can plausibly meet; the
// rest keep the system's own description so nothing is hidden.
std::string describeFileError(int error)
{
    switch (error) {
    case ENOENT: return "Datei nicht gefunden";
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
    default: return "Systemfehler " + std::to_string(error) + " (" + std::system_category().message(error) + ")";
    }
}

DescriptorSource::DescriptorSource(int fd, std::string fileName, Waiter& waiter, ReadFunction read,
                                   std::size_t byteBound)
    : fd_(fd)
    , fileName_(std::move(fileName))
    , waiter_(waiter)
    , read_(read)
    , byteBound_(byteBound)
{
}

bool DescriptorSource::fill()
{
    if (pos_ < length_) return true;
    if (ended_) return false;
    for (;;) {
        // Waited for before every read: a FIFO that no writer has opened
        // yet reads as its end, but is not ready until one writes or
        // closes. The wait ends the program on a signal or a lost terminal.
        if (waiter_.waitFor(fd_, POLLIN, -1) != WaitResult::Ready) continue;
        const ssize_t n = read_(fd_, buffer_.data(), buffer_.size());
        if (n > 0) {
            bytesRead_ += static_cast<std::size_t>(n);
            if (bytesRead_ > byteBound_) {
                throw WordListError(fileName_,
                                    "Das ist keine Wortliste: Auch nach " + std::to_string(byteBound_ >> 20) +
                                        " MiB sind noch nicht alle Einträge gelesen.",
                                    false);
            }
            pos_ = 0;
            length_ = static_cast<std::size_t>(n);
            return true;
        }
        if (n == 0) {
            ended_ = true;
            return false;
        }
        if (errno == EINTR || errno == EAGAIN) continue;
        throw WordListError(fileName_, "Lesefehler: " + describeFileError(errno), false);
    }
}

}  // namespace grammatikus
