/*
 * Drops every job and returns a fixed reason, which means not printed.
 */
#include "console/backends/system_backends.h"

namespace grammatikus {

std::optional<std::string> UnavailablePrinter::print(const Cp437Text& /*job*/)
{
    return std::string("Es ist kein Drucker eingerichtet.");
}

}  // namespace grammatikus
