#pragma once

#include <optional>
#include <string>

#include "text/cp437.h"

namespace grammatikus {

class Printer {
public:
    virtual ~Printer() = default;
    // Sends one finished report (CRLF line ends) as one job.
    // Returns the reason in German (UTF-8) when it could not be printed.
    virtual std::optional<std::string> print(const Cp437Text& job) = 0;
};

}  // namespace grammatikus
