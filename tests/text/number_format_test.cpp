#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "text/number_format.h"

namespace grammatikus {
namespace {

TEST(NumberFormat, WritesNumbersAsTheScreenShowsThem)
{
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.0f, " 0 "},
        {5.0f, " 5 "},
        {-3.0f, "-3 "},
        {0.5f, " .5 "},
        {-0.5f, "-.5 "},
        {7.5f, " 7.5 "},
        {100.0f, " 100 "},
        {1000.0f, " 1000 "},
        {33.0f, " 33 "},
        {0.1f, " .1 "},
        {1234567.0f, " 1234567 "},
        {9999999.0f, " 9999999 "},
        {12345678.0f, " 1.234568E+07 "},
        {1e20f, " 1E+20 "},
        {-2.5e10f, "-2.5E+10 "},
        {0.001f, " .001 "},
        {1.5e-7f, " 1.5E-07 "},
        {1e-20f, " 1E-20 "},
        {3.1415926f, " 3.141593 "},
        {123.456f, " 123.456 "},
        {std::numeric_limits<float>::max(), " 3.402823E+38 "},
    };
    for (const auto& c : cases) EXPECT_EQ(formatNumber(c.value), c.text) << c.value;
}

TEST(NumberParsing, AcceptsDecimalNumbers)
{
    const struct {
        std::string text;
        float value;
    } cases[] = {
        {"0", 0.0f},
        {"5", 5.0f},
        {"-3", -3.0f},
        {"+4", 4.0f},
        {"2.5", 2.5f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {"-.25", -0.25f},
        {"1e3", 1000.0f},
        {"1.5E+2", 150.0f},
        {"2e-1", 0.2f},
        {"007", 7.0f},
        {"1e-60", 0.0f},
        {"3.4e38", 3.4e38f},
        // Rounded once, to the nearest float: read as a double first, these
        // land on the midpoint between two floats and then round the wrong way.
        {"-3.491015948542397495657496619970e-10", -3.49101609e-10f},
        {"1.00000005960464477539062501", 1.00000012f},
        // Within half a step of the largest float it is still that float.
        {"3.4028235e38", std::numeric_limits<float>::max()},
        // Below the range of a double too, with or without an exponent.
        {"1e-400", 0.0f},
        {"." + std::string(400, '0') + "1", 0.0f},
        {"0." + std::string(400, '0') + "1e+40", 0.0f},
    };
    for (const auto& c : cases) {
        const auto parsed = parseNumber(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, c.value) << c.text;
    }
}

TEST(NumberParsing, RejectsWordsAndValuesBeyondSinglePrecision)
{
    for (const char* text : {"", "der", "+", "-", ".", "1e", "1e+", "e5", "1.2.3", "1,5", "5x", " 5", "0x10", "inf",
                             "nan", "1e39", "-4e38", "1e999", "--1"}) {
        EXPECT_FALSE(parseNumber(text).has_value()) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace grammatikus
