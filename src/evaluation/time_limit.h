#pragma once

#include "trainer/trainer.h"

namespace grammatikus {

// True when the allowance is less than the whole seconds taken.
bool isTimeExceeded(const Trainer& trainer);
// The alarm screen; counts the time error and waits for a key.
void showTimeExceeded(Trainer& trainer);

}  // namespace grammatikus
