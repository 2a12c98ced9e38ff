#pragma once

#include <optional>
#include <string>

namespace grammatikus {

class Printer {
public:
    virtual ~Printer() = default;
    // Sends one finished report (CP437 text, CRLF line ends) as one job.
    // Returns the reason in German (UTF-8) when it could not be printed.
    virtual std::optional<std::string> print(const std::string& job) = 0;
};

}  // namespace grammatikus
