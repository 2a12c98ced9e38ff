#pragma once

#include <optional>
#include <string>

#include "platform/waiter.h"
#include "printing/printer.h"

namespace grammatikus {

// Prints on the user's default destination as every print client finds it
// (LPDEST, PRINTER, lpoptions, CUPS_SERVER, then the server's default): one
// plain-text job in UTF-8, streamed without a temporary file.
//
// No call waits longer than callTimeoutSeconds for the server, and a
// termination signal that arrives meanwhile ends the wait within a fraction
// of a second with TerminationRequest.
class CupsPrinter : public Printer {
public:
    explicit CupsPrinter(Waiter& waiter, double callTimeoutSeconds = 10.0)
        : waiter_(waiter)
        , callTimeoutSeconds_(callTimeoutSeconds)
    {
    }
    std::optional<std::string> print(const Cp437Text& job) override;

private:
    Waiter& waiter_;
    double callTimeoutSeconds_;
};

}  // namespace grammatikus
