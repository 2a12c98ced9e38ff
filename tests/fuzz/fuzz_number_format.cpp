// Numbers as typed and as shown. Parsing is held against the C library's
// own reading of the same text; the format against its rules, read back by
// the C library; and what is shown must parse to the float nearest to it.
//
// Input: the text of a typed line. Its first four bytes are also taken as
// a float, to be shown and to give texts on the rounding edge beside it.
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "text/line_input_rules.h"
#include "text/number_format.h"
#include "plain_rules.h"

namespace {

using grammatikus::plain::check;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Sign, digits, a point with more digits, an exponent: at least one digit
// before the exponent.
bool plainNumberText(std::string_view t)
{
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < t.size() && isDigit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && isDigit(t[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (i == t.size() || !isDigit(t[i])) return false;
        while (i < t.size() && isDigit(t[i])) ++i;
    }
    return i == t.size();
}

// The nearest float, as strtof finds it; nothing beyond the float range.
std::optional<float> plainNumber(std::string_view t)
{
    if (!plainNumberText(t)) return std::nullopt;
    const std::string text(t);
    errno = 0;
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    check(end == text.c_str() + text.size());
    if (errno == ERANGE && std::isinf(value)) return std::nullopt;
    return value;
}

void checkSameNumber(const std::optional<float>& got, const std::optional<float>& wanted, std::string_view text)
{
    const bool same = got.has_value() == wanted.has_value() &&
                      (!got || (*got == *wanted && std::signbit(*got) == std::signbit(*wanted)));
    if (same) return;
    std::fprintf(stderr, "%s: got %.9g (%d), wanted %.9g (%d)\n", grammatikus::plain::shown(text).c_str(),
                 got ? double(*got) : 0.0, got.has_value(), wanted ? double(*wanted) : 0.0, wanted.has_value());
    std::abort();
}

void checkParse(std::string_view text)
{
    checkSameNumber(grammatikus::parseNumber(text), plainNumber(text), text);
}

// Counts the significant digits of a shown mantissa.
std::size_t significantDigits(std::string_view mantissa)
{
    std::string digits;
    for (const char c : mantissa) {
        if (isDigit(c)) digits += c;
    }
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos) return 1;
    digits.erase(0, first);
    // Zeros at the end of a whole number only place it.
    if (mantissa.find('.') == std::string_view::npos) {
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    }
    return digits.size();
}

void checkFormat(float value)
{
    const std::string shown = grammatikus::formatNumber(value);
    const auto fail = [&](const char* what) {
        std::fprintf(stderr, "%.9g shown as \"%s\": %s\n", double(value), shown.c_str(), what);
        std::abort();
    };
    if (shown.size() < 3) fail("too short");
    if (shown.front() != (value < 0 ? '-' : ' ')) fail("sign");
    if (shown.back() != ' ' || shown[shown.size() - 2] == ' ') fail("one blank after");
    const std::string body = shown.substr(1, shown.size() - 2);
    const auto e = body.find('E');
    const std::string mantissa = body.substr(0, e);
    if (significantDigits(mantissa) > 7) fail("more than 7 significant digits");
    if (mantissa.rfind("0.", 0) == 0) fail("a 0 before the point");
    if (mantissa.find('.') != std::string::npos && (mantissa.back() == '0' || mantissa.back() == '.')) {
        fail("trailing zero or point");
    }
    if (e != std::string::npos) {
        const std::string exponent = body.substr(e + 1);
        const auto point = mantissa.find('.');
        const bool oneDigitFirst = point == std::string::npos ? mantissa.size() == 1 : point == 1;
        if (exponent.size() < 3 || (exponent[0] != '+' && exponent[0] != '-') || !oneDigitFirst) {
            fail("exponent form");
        }
    }
    // Exactly the value rounded to seven significant digits.
    char rounded[64];
    std::snprintf(rounded, sizeof rounded, "%.6e", std::fabs(double(value)));
    const double seven = std::strtod(rounded, nullptr);
    if (std::strtod(body.c_str(), nullptr) != seven) fail("not the value to 7 digits");
    if (seven >= 1 && seven < 1e7 && e != std::string::npos) fail("exponent form for an ordinary number");

    // Typed back, it is the float nearest to what is shown.
    const std::string typed = (value < 0 ? "-" : "") + body;
    checkParse(typed);
    if (!grammatikus::parseNumber(typed)) fail("does not parse back");
}

// Texts right at, just above and just below the midpoint between two
// neighbouring floats, where rounding twice goes wrong.
void checkRoundingEdge(float value)
{
    if (!std::isfinite(value) || value == 0) return;
    const float next = std::nextafter(value, INFINITY);
    if (!std::isfinite(next)) return;
    const double midpoint = (double(value) + double(next)) / 2;  // exact in a double
    for (const int digits : {30, 45}) {
        char text[128];
        std::snprintf(text, sizeof text, "%.*e", digits, midpoint);
        std::string s(text);
        checkParse(s);
        const auto e = s.find('e');
        for (const char* extra : {"1", "9"}) checkParse(s.substr(0, e) + extra + s.substr(e));
        // and just below: the last digit one less where it can be
        std::string below = s;
        for (std::size_t i = e; i-- > 0;) {
            if (below[i] >= '1' && below[i] <= '9') {
                --below[i];
                break;
            }
        }
        checkParse(below);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkParse(text);

    // A typed line: one item, and an empty one is 0.
    const auto item = grammatikus::plain::acceptedLine(text);
    std::optional<float> wanted;
    if (item) wanted = item->empty() ? std::optional<float>(0.0f) : plainNumber(*item);
    checkSameNumber(grammatikus::acceptNumberLine(text), wanted, text);

    if (const auto parsed = grammatikus::parseNumber(text)) checkFormat(*parsed);
    if (size >= 4) {
        float value;
        std::memcpy(&value, data, sizeof value);
        if (std::isfinite(value)) checkFormat(value);
        checkRoundingEdge(value);
        checkRoundingEdge(std::fabs(value) > 1e-30f ? 1.0f / value : value);
    }
    return 0;
}
