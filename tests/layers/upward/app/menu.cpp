// Back ends outside main.
#include "backends/ncurses_terminal.h"
#include "exercises/exercise_table.h"
