#pragma once

// Reaches up to the console.
#include "console/console.h"
