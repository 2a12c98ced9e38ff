#pragma once

#include "console/console.h"

namespace grammatikus {

// The animated title: the name letter by letter, two boxes growing from
// the middle, the description and the version, then a wait of three and a
// half seconds. Reads no keys and changes no data.
void showTitleScreen(Console& console);

}  // namespace grammatikus
