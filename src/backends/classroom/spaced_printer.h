#pragma once

#include <optional>
#include <string>

#include "platform/clock.h"
#include "printing/printer.h"

namespace grammatikus::classroom {

// Under the classroom server every seat prints on the one printer of the
// room, and a script at the results screen could ask for reports as fast as
// it types J. A seat gets one printed report per gap; a report asked for
// sooner is refused with when the next may go, which the results screen
// shows as a print failure. A report that failed to print uses up nothing.
class SpacedPrinter final : public Printer {
public:
    SpacedPrinter(Printer& printer, Clock& clock, int gapSeconds)
        : printer_(printer)
        , clock_(clock)
        , gapSeconds_(gapSeconds)
    {
    }
    std::optional<std::string> print(const Cp437Text& job) override;

private:
    Printer& printer_;
    Clock& clock_;
    int gapSeconds_;
    std::optional<double> printedAt_;
};

// GRAMMATIKUS_DRUCKABSTAND: the gap in whole seconds, 0 to 3600; anything
// else, or nothing, is a minute.
int printGapFrom(const char* value);

}  // namespace grammatikus::classroom
