#include "tools/list_conversion.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "wordlists/list_encoding.h"

namespace grammatikus {

namespace {

namespace fs = std::filesystem;

bool readWhole(const fs::path& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool writeWhole(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    return out.good();
}

}  // namespace

ConversionOutcome convertList(const std::string& directory, const std::string& fileName)
{
    ConversionOutcome outcome;
    const fs::path path = fs::path(directory) / fileName;
    std::error_code error;
    // A pipe or a device is read by the program, but is nothing to rewrite.
    if (!fs::is_regular_file(path, error)) return outcome;
    std::string bytes;
    if (!readWhole(path, bytes)) {
        outcome.refusal = "Die Datei kann nicht gelesen werden.";
        return outcome;
    }

    std::string converted;
    // Decided on the whole file here: what is written must be right for every
    // line, also those past the limit.
    if (detectEncoding(bytes) == ListEncoding::Utf8) {
        const Cp437Conversion conversion = convertUtf8List(bytes);
        if (conversion.refused) {
            outcome.refusal = unconvertibleMessage(*conversion.refused) + " Die Datei bleibt, wie sie ist.";
            return outcome;
        }
        converted = conversion.bytes;
    } else {
        converted = withCrlfLineEnds(bytes);
    }
    if (converted == bytes) return outcome;

    // Backup first, then the new text beside it, then one rename: whatever
    // goes wrong, the list is either the old one or the new one.
    const fs::path backup = fs::path(path).concat(".bak");
    const fs::path fresh = fs::path(path).concat(".neu");
    fs::copy_file(path, backup, fs::copy_options::overwrite_existing, error);
    if (error) {
        outcome.refusal = "Die Sicherungskopie " + backup.filename().string() + " lässt sich nicht anlegen.";
        return outcome;
    }
    if (!writeWhole(fresh, converted)) {
        fs::remove(fresh, error);
        outcome.refusal = "Die neue Fassung lässt sich nicht schreiben.";
        return outcome;
    }
    fs::permissions(fresh, fs::status(path).permissions(), error);
    fs::rename(fresh, path, error);
    if (error) {
        fs::remove(fresh, error);
        outcome.refusal = "Die neue Fassung lässt sich nicht an die Stelle der alten setzen.";
        return outcome;
    }
    outcome.converted = true;
    outcome.backupName = backup.filename().string();
    return outcome;
}

}  // namespace grammatikus
