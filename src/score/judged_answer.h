#pragma once

#include "text/cp437.h"

namespace grammatikus {

// One answer as the program judged it: the task as the pupil saw it, what
// was expected and what was typed. A conjugation task judges one a form.
struct JudgedAnswer {
    Cp437Text task;
    Cp437Text expected;
    Cp437Text given;
    bool right = false;
};

}  // namespace grammatikus
