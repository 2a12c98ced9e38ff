#pragma once

#include "console/console.h"

namespace grammatikus {

// The animated title: the name letter by letter, two boxes growing from
// the middle, the description and the version, then a wait of three and a
// half seconds. Reads no keys and changes no data.
//
// WithoutWaits draws the same screens at once: the tests' build of the
// trainer reaches the menu without the eight seconds, and the installed
// one has no way to skip them.
enum class TitlePace { AsShown, WithoutWaits };
void showTitleScreen(Console& console, TitlePace pace = TitlePace::AsShown);

}  // namespace grammatikus
