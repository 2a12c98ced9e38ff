/*
 * Decides whether a typed line holds exactly one item and extracts it. acceptNumberLine parses
 * what acceptTextLine returns, so quotes and commas follow the same rules in both. An empty string
 * is an accepted answer, while nullopt rejects the line.
 */
#include "text/line_input_rules.h"

#include "text/number_format.h"

namespace grammatikus {

namespace {

bool onlyBlanks(std::string_view rest)
{
    return rest.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace

std::optional<std::string> acceptTextLine(std::string_view line)
{
    const auto start = line.find_first_not_of(" \t\n");
    if (start == std::string_view::npos) return std::string{};
    line.remove_prefix(start);

    if (line.front() == '"') {
        const auto close = line.find('"', 1);
        // Without a closing quote the rest of the line is the item, commas and trailing blanks
        // included.
        if (close == std::string_view::npos) return std::string(line.substr(1));
        if (!onlyBlanks(line.substr(close + 1))) return std::nullopt;
        return std::string(line.substr(1, close - 1));
    }

    // A comma always means a second item, which a single answer cannot take.
    if (line.find(',') != std::string_view::npos) return std::nullopt;
    // Always finds something, as the line now starts with a character that is not blank.
    const auto end = line.find_last_not_of(' ');
    return std::string(line.substr(0, end + 1));
}

std::optional<float> acceptNumberLine(std::string_view line)
{
    const auto item = acceptTextLine(line);
    if (!item) return std::nullopt;
    if (item->empty()) return 0.0f;
    return parseNumber(*item);
}

}  // namespace grammatikus
