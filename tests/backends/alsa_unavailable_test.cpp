/*
 * Reports the ALSA speaker's tests as skipped instead of silently absent.
 */
#include <gtest/gtest.h>

namespace {

TEST(AlsaSpeakerTest, NeedsAlsaLib)
{
    GTEST_SKIP() << "built without alsa-lib (libasound2-dev): the ALSA speaker was not built, so it is not tested";
}

}  // namespace
