#pragma once

#include <span>
#include <string>

#include "tools/list_check.h"
#include "tools/meanings_check.h"

namespace grammatikus {

// The checks of one folder as one JSON object, for a program that shows the
// messages beside the entries they concern (the classroom server's editor):
// every list with its shape, its items as the exercise reads them, the
// line each starts on, and the report's messages with their places; then
// the meanings beside the lists ("meanings": null where there are none),
// whose verdict is their own, since the trainer never reads them.
std::string checksAsJson(std::span<const ListCheck> checks, const MeaningsCheck& meanings = {});

// A string as a JSON string literal; the text is UTF-8.
std::string jsonString(std::string_view utf8);

}  // namespace grammatikus
