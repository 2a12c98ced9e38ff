#pragma once

#include "trainer/trainer.h"

namespace grammatikus {

// One task: a noun is shown, the pupil types its definite article.
void runArticleTask(Trainer& trainer);

}  // namespace grammatikus
