#pragma once

#include <span>
#include <string>

#include "tools/list_check.h"

namespace grammatikus {

// The checks of one folder as one JSON object, for a program that shows the
// messages beside the entries they concern (the classroom server's editor):
// every list with its shape, its items as the exercise reads them, the
// line each starts on, and the report's messages with their places.
std::string checksAsJson(std::span<const ListCheck> checks);

// A string as a JSON string literal; the text is UTF-8.
std::string jsonString(std::string_view utf8);

}  // namespace grammatikus
