// Any typed line: the item rules and the number parsing must neither crash
// nor contradict themselves.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/line_input_rules.h"
#include "console/number_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto text = grammatikus::acceptTextLine(line);
    const auto number = grammatikus::acceptNumberLine(line);

    // A line that is no text is no number either.
    if (!text && number) std::abort();
    if (text) {
        // The accepted item is a part of the line, never longer.
        if (text->size() > line.size()) std::abort();
        if (line.find('"') == std::string_view::npos) {
            if (!text->empty() && (text->back() == ' ' || text->find(',') != std::string::npos)) std::abort();
        }
    }
    if (number) {
        if (!std::isfinite(*number)) std::abort();
        // What is shown can be typed back and gives the same number.
        std::string shown = grammatikus::formatNumber(*number);
        while (!shown.empty() && shown.back() == ' ') shown.pop_back();
        while (!shown.empty() && shown.front() == ' ') shown.erase(0, 1);
        const auto again = grammatikus::parseNumber(shown);
        if (!again) std::abort();
        if (*number != 0 && std::fabs(*again - *number) > std::fabs(*number) * 1e-6f) std::abort();
    }
    return 0;
}
