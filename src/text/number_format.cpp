#include "text/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace grammatikus {

namespace {

constexpr int significantDigits = 7;

// Appends the exponent as "E+07" / "E-08": a sign and at least two digits.
void appendExponent(std::string& out, int exponent)
{
    out += exponent < 0 ? "E-" : "E+";
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
}

// Whether a number text that is not 0 lies below 1, told by where its first
// significant digit stands and not by its value, which may be beyond any
// floating type.
bool belowOne(std::string_view normal)
{
    const std::size_t e = std::min(normal.find_first_of("eE"), normal.size());
    const std::string_view mantissa = normal.substr(0, e);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) return true;
    // The power of ten of the first significant digit.
    const long long place = first < point ? static_cast<long long>(point - first) - 1
                                          : -static_cast<long long>(first - point);
    std::size_t i = e + 1;
    bool negative = false;
    if (i < normal.size() && (normal[i] == '+' || normal[i] == '-')) negative = normal[i++] == '-';
    long long exponent = 0;
    for (; i < normal.size(); ++i) exponent = std::min(exponent * 10 + (normal[i] - '0'), 1000000000LL);
    return place + (negative ? -exponent : exponent) < 0;
}

}  // namespace

std::string formatNumber(float value)
{
    std::string out = std::signbit(value) && value != 0.0f ? "-" : " ";
    if (!std::isfinite(value)) {
        out += std::isnan(value) ? "NaN" : "Inf";
        return out + ' ';
    }
    if (value == 0.0f) return " 0 ";

    // Seven significant digits, always in the "d.ddddddE±x" shape, without
    // regard to the locale.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(static_cast<double>(value)),
                                      std::chars_format::scientific, significantDigits - 1);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const auto ePos = text.find('e');
    std::string digits;
    for (char c : text.substr(0, ePos)) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    const auto expText = text.substr(ePos + 1);
    std::from_chars(expText.data() + (expText.front() == '+' ? 1 : 0), expText.data() + expText.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int count = static_cast<int>(digits.size());

    const bool tooLarge = exponent >= significantDigits;
    const bool tooSmall = exponent < 0 && (-exponent - 1 + count) > significantDigits;
    if (tooLarge || tooSmall) {
        out += digits.front();
        if (count > 1) out += '.' + digits.substr(1);
        appendExponent(out, exponent);
    } else if (exponent < 0) {
        out += '.';
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else {
        const auto wholeDigits = static_cast<std::size_t>(exponent + 1);
        if (digits.size() <= wholeDigits) {
            out += digits;
            out.append(wholeDigits - digits.size(), '0');
        } else {
            out += digits.substr(0, wholeDigits);
            out += '.';
            out += digits.substr(wholeDigits);
        }
    }
    return out + ' ';
}

std::optional<float> parseNumber(std::string_view text)
{
    std::size_t pos = 0;
    const auto isDigit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    const std::size_t mantissaStart = pos;
    std::size_t mantissaDigits = 0;
    while (isDigit(pos)) {
        ++pos;
        ++mantissaDigits;
    }
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (isDigit(pos)) {
            ++pos;
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0) return std::nullopt;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
        if (!isDigit(pos)) return std::nullopt;
        while (isDigit(pos)) ++pos;
    }
    if (pos != text.size()) return std::nullopt;

    // from_chars takes no leading '+' and no bare trailing '.'; hand it a
    // normalised copy.
    std::string normal;
    const std::string_view rest = text.substr(mantissaStart);
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '.') {
            normal += rest[i];
            continue;
        }
        if (i == 0) normal += '0';
        normal += '.';
        if (i + 1 == rest.size() || rest[i + 1] == 'e' || rest[i + 1] == 'E') normal += '0';
    }
    // Straight to the nearest float: through a double first, a text near
    // the midpoint of two floats would be rounded twice, the second time
    // the wrong way.
    float single = 0.0f;
    const char* const last = normal.data() + normal.size();
    const auto result = std::from_chars(normal.data(), last, single);
    if (result.ec == std::errc::result_out_of_range) {
        // Too small to tell from 0 is 0; too large is no number of ours.
        if (!belowOne(normal)) return std::nullopt;
        single = 0.0f;
    } else if (result.ec != std::errc{} || result.ptr != last) {
        return std::nullopt;
    }
    return negative ? -single : single;
}

}  // namespace grammatikus
