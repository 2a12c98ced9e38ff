#include "tools/list_conversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string_view>

#include "tools/list_scan.h"
#include "wordlists/descriptor_source.h"
#include "wordlists/list_codes.h"
#include "platform/write_all.h"
#include "text/text_decoder.h"
#include "wordlists/list_encoding.h"
#include "wordlists/word_list_file.h"

namespace grammatikus {

namespace {

namespace fs = std::filesystem;

// NAME.bak, then NAME.bak.2 and so on: an older backup is never replaced.
constexpr int kMostBackups = 99;

bool readAll(int fd, std::string& bytes)
{
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            bytes.append(buffer.data(), static_cast<std::size_t>(n));
        } else if (n == 0) {
            return true;
        } else if (errno != EINTR) {
            return false;
        }
    }
}

// The new file gets the list's owner, group and rights, so that a run as
// root leaves a teacher's list the teacher's. The owner first: a change of
// owner clears the set-ID bits that the rights then set again. Where only
// root could give the file away, the group alone is kept where it may be,
// and the file is the converting user's, as after an editor's save.
bool keepOwnerAndMode(int fd, const struct stat& list)
{
    if (::fchown(fd, list.st_uid, list.st_gid) != 0) {
        if (errno != EPERM) return false;
        if (::fchown(fd, static_cast<uid_t>(-1), list.st_gid) != 0 && errno != EPERM) return false;
    }
    return ::fchmod(fd, static_cast<mode_t>(list.st_mode & 07777)) == 0;
}

// A new file that did not exist: never an older one, never through a link.
int createExclusively(const fs::path& path)
{
    for (;;) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

std::string writeFailure(int error)
{
    if (error == EACCES || error == EPERM || error == EROFS) return "Keine Berechtigung zum Schreiben im Verzeichnis";
    if (error == ENOSPC || error == EDQUOT) return "Kein Platz mehr auf dem Datenträger";
    return describeFileError(error);
}

// The whole file as the new CP437 text with CR LF, or the first character
// that stops it. A list read as UTF-8 is converted as a whole; in a CP437
// list only the lines an editor wrote in UTF-8 are converted. Either way the
// bytes from the end mark on are the loader's to skip, and stay as they are.
Cp437Conversion converted(std::string_view bytes)
{
    if (detectEncoding(bytes) == ListEncoding::Utf8) return convertUtf8List(bytes);
    const std::string_view text = beforeEndMark(bytes);
    const std::vector<std::size_t> utf8Lines = utf8LinesOf(text);
    Cp437Conversion result;
    result.bytes.reserve(bytes.size());
    TextDecoder decoder;
    std::size_t next = 0;  // of utf8Lines
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const TextDecoder::Step step = decoder.take(byte);
        while (next < utf8Lines.size() && utf8Lines[next] < step.line) ++next;
        if (byte < 0x80) {
            // A line feed alone gets its carriage return in every line.
            if (step.lineEnd == LineCounter::End::LoneLineFeed) result.bytes.push_back(listcode::carriageReturn);
            result.bytes.push_back(c);
        } else if (next == utf8Lines.size() || utf8Lines[next] != step.line) {
            result.bytes.push_back(c);
        } else if (step.character) {
            // A UTF-8 line breaks no sequence, so each of its characters completes here.
            const auto code = listCodeOf(*step.character);
            if (!code) return {{}, Unconvertible{step.line, *step.character}};
            result.bytes.push_back(static_cast<char>(*code));
        }
    }
    keepFromEndMark(result, bytes.substr(text.size()), decoder.line());
    return result;
}

// CP437's box and accent codes can make up valid UTF-8, and the byte order
// mark: a line so written would be read back as other characters, or the
// list refused. The first such line, if any.
std::optional<std::size_t> readAsUtf8Again(std::string_view converted)
{
    const std::vector<std::size_t> lines = utf8LinesOf(converted);
    if (!lines.empty()) return lines.front();
    if (detectEncoding(converted) == ListEncoding::Utf8) return 1;
    return std::nullopt;
}

}  // namespace

ConversionOutcome convertList(const std::string& directory, const std::string& fileName)
{
    ConversionOutcome outcome;
    const fs::path path = fs::path(directory) / fileName;
    const fs::path fresh = fs::path(path).concat(".neu");

    // Rewriting a link's target could rewrite any file the link was pointed
    // at; the teacher converts that file where it is instead.
    std::error_code error;
    if (fs::is_symlink(path, error)) {
        const fs::path target = fs::read_symlink(path, error);
        outcome.refusal = "Die Liste ist eine symbolische Verknüpfung auf " + target.string() +
                          " und wird nicht umgewandelt. Bitte die Datei selbst an ihre Stelle kopieren.";
        return outcome;
    }
    const int openedFd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (openedFd < 0) {
        if (errno == ENOENT) return outcome;
        outcome.refusal = "Die Datei kann nicht gelesen werden: " + describeFileError(errno) + ".";
        return outcome;
    }
    WordListFile original(openedFd);
    struct stat info { };
    // A pipe or a device is nothing to rewrite; the check has said so.
    if (::fstat(original.descriptor(), &info) != 0 || !S_ISREG(info.st_mode)) return outcome;
    std::string bytes;
    if (!readAll(original.descriptor(), bytes)) {
        outcome.refusal = "Die Datei kann nicht gelesen werden: " + describeFileError(errno) + ".";
        return outcome;
    }

    // Decided on the whole file here: what is written must be right for every
    // line, also those past the limit.
    const Cp437Conversion conversion = converted(bytes);
    if (conversion.refused) {
        outcome.refusal = unconvertibleMessage(*conversion.refused) + " Die Datei bleibt, wie sie ist.";
        return outcome;
    }
    if (conversion.bytes == bytes) return outcome;
    if (const auto line = readAsUtf8Again(conversion.bytes)) {
        outcome.refusal = "Zeile " + std::to_string(*line) +
                          ": In Codepage 437 geschrieben, sähe diese Zeile für das Programm wie UTF-8 aus, und es "
                          "zeigte andere Zeichen. Die Datei bleibt, wie sie ist.";
        return outcome;
    }
    // The rename would replace it all the same, where the folder may be written.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0) {
        outcome.refusal = "Die Datei ist schreibgeschützt und bleibt, wie sie ist.";
        return outcome;
    }

    WordListFile next(createExclusively(fresh));
    if (next.descriptor() < 0) {
        outcome.refusal = errno == EEXIST
                              ? "Neben der Liste liegt schon " + fresh.filename().string() +
                                    " (von einem abgebrochenen Lauf?). Bitte prüfen und entfernen, dann noch einmal."
                              : "Die neue Fassung lässt sich nicht anlegen: " + writeFailure(errno) + ".";
        return outcome;
    }
    const auto giveUp = [&](const std::string& why) {
        ::unlink(fresh.c_str());
        outcome.refusal = why;
        return outcome;
    };

    // Backup first, then the new text beside it, then one rename: whatever
    // goes wrong, the list is either the old one or the new one.
    fs::path backup;
    int backupFd = -1;
    for (int n = 1; n <= kMostBackups && backupFd < 0; ++n) {
        backup = fs::path(path).concat(n == 1 ? ".bak" : ".bak." + std::to_string(n));
        backupFd = createExclusively(backup);
        if (backupFd < 0 && errno != EEXIST) {
            return giveUp("Die Sicherungskopie " + backup.filename().string() +
                          " lässt sich nicht anlegen: " + writeFailure(errno) + ".");
        }
    }
    if (backupFd < 0) {
        return giveUp("Es gibt schon " + std::to_string(kMostBackups) +
                      " Sicherungskopien; bitte alte .bak-Dateien entfernen.");
    }
    WordListFile saved(backupFd);
    if (!writeAll(saved.descriptor(), bytes) || !keepOwnerAndMode(saved.descriptor(), info) ||
        ::fsync(saved.descriptor()) != 0) {
        const std::string why = writeFailure(errno);
        ::unlink(backup.c_str());
        return giveUp("Die Sicherungskopie " + backup.filename().string() + " lässt sich nicht schreiben: " + why +
                      ".");
    }
    if (!writeAll(next.descriptor(), conversion.bytes) || !keepOwnerAndMode(next.descriptor(), info) ||
        ::fsync(next.descriptor()) != 0) {
        return giveUp("Die neue Fassung lässt sich nicht schreiben: " + writeFailure(errno) + ".");
    }
    next.close();
    if (::rename(fresh.c_str(), path.c_str()) != 0) {
        return giveUp("Die neue Fassung lässt sich nicht an die Stelle der alten setzen: " + writeFailure(errno) + ".");
    }
    outcome.converted = true;
    outcome.backupName = backup.filename().string();
    outcome.keptFromLine = conversion.keptFromLine;
    return outcome;
}

}  // namespace grammatikus
