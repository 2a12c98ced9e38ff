#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace grammatikus {

// A number as screen and paper show it: a blank or "-", at most 7
// significant digits without trailing zeros (".5" for 0.5), one blank after.
// Beyond seven digits before the point, or very close to 0, the exponent
// form ("1.234568E+08") is used.
std::string formatNumber(float value);

// Optional sign, digits, optional point and fraction, optional exponent.
// Rejects anything else and values outside the single-precision range.
std::optional<float> parseNumber(std::string_view text);

}  // namespace grammatikus
