#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace grammatikus {

struct ConversionOutcome {
    bool converted = false;
    std::string backupName;  // set when converted
    std::string refusal;  // German; set when the file was left as it was
    // The line of the end mark when bytes from it on were kept as they were; else 0.
    std::size_t keptFromLine = 0;
};

// Rewrites a list as CP437 with CR LF line ends, when it is UTF-8, holds
// lines an editor wrote in UTF-8 (only those are converted), or has lines
// ended by a line feed alone; judged, as the loader reads it, up to the end
// mark, from which on every byte is kept. The old file is kept first as
// NAME.bak, or NAME.bak.2 and on when older backups exist; the new text is
// written to NAME.neu, which must not exist, and renamed over the list. A
// character without a CP437 code, a line the loader would read as UTF-8
// once rewritten, a link, a read-only list or a leftover NAME.neu leave
// everything as it was, and say why.
ConversionOutcome convertList(const std::string& directory, const std::string& fileName);

}  // namespace grammatikus
