#pragma once

// A terminal library above the back ends.
#include <curses.h>

#include "text/cp437.h"
