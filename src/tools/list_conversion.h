#pragma once

#include <optional>
#include <string>

namespace grammatikus {

struct ConversionOutcome {
    bool converted = false;
    std::string backupName;  // set when converted
    std::string refusal;  // German; set when the file was left as it was
};

// Rewrites a list as CP437 with CR LF line ends, when it is UTF-8 or
// has lines ended by a line feed alone. The old file is kept as NAME.bak
// first (an older backup is replaced); a character without a CP437 code
// leaves the file untouched and is named with its line.
ConversionOutcome convertList(const std::string& directory, const std::string& fileName);

}  // namespace grammatikus
