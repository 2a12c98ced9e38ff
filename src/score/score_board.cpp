/*
 * Books the outcome of one task and brings the percentage up to date.
 */
#include "score/score_board.h"

#include <cmath>

namespace grammatikus {

void ScoreBoard::record(Verdict verdict, bool late)
{
    if (late) {
        timeErrors += 1;
    } else if (verdict == Verdict::Right) {
        right += 1;
    } else {
        wrong += 1;
    }
    // Rounded down: 2 right of 3 tasks give 66. count() must come first, as tasks is the divisor.
    percentRight = std::floor(right * 100.0f / tasks);
}

}  // namespace grammatikus
