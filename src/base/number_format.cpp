/*
 * Turns doubles into plain decimal text by working on characters. shortestDecimal splits a
 * magnitude into digits and the position of the point; the two public functions then put zeros,
 * point and sign around those digits. Rounding in formatFixed is therefore done on decimal digits,
 * not in binary arithmetic. Both functions deal with non-finite values and zero before the split.
 */
#include "base/number_format.h"

#include <charconv>
#include <cmath>

namespace base {

namespace {

// The shortest decimal form of a finite, non-zero |value|: significant digits (no leading
// zero) and the number of them that stand before the decimal point (may be <= 0 or > size).
struct ShortestDecimal {
  std::string digits;
  int integerDigits = 0;
};

ShortestDecimal shortestDecimal(double magnitude) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  // d[.ddd]e±XX
  const std::size_t e = text.find('e');
  ShortestDecimal decimal;
  for (char c : text.substr(0, e)) {
    if (c != '.') decimal.digits.push_back(c);
  }
  int exponent = 0;
  std::string_view exponentText = text.substr(e + 1);
  // std::from_chars accepts no leading plus and would leave the exponent at 0.
  if (exponentText.front() == '+') exponentText.remove_prefix(1);
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
  // Scientific form has one digit before its point: 12.3 is 1.23e+01, giving 2; 0.05 is 5e-02,
  // giving -1, which formatNumber turns into one zero after "0.".
  decimal.integerDigits = exponent + 1;
  return decimal;
}

}  // namespace

std::string formatNumber(double value) {
  if (!std::isfinite(value)) return {};
  if (value == 0.0) return "0";
  const ShortestDecimal decimal = shortestDecimal(std::fabs(value));
  const int size = static_cast<int>(decimal.digits.size());
  std::string text;
  if (value < 0) text.push_back('-');
  if (decimal.integerDigits <= 0) {
    text += "0.";
    text.append(static_cast<std::size_t>(-decimal.integerDigits), '0');
    text += decimal.digits;
  } else if (decimal.integerDigits >= size) {
    text += decimal.digits;
    text.append(static_cast<std::size_t>(decimal.integerDigits - size), '0');
  } else {
    const auto point = static_cast<std::size_t>(decimal.integerDigits);
    text.append(decimal.digits, 0, point);
    text.push_back('.');
    text.append(decimal.digits, point);
  }
  return text;
}

std::string formatFixed(double value, int decimals) {
  if (!std::isfinite(value)) return {};
  if (decimals < 0) decimals = 0;

  // Digits of the result without the point: everything up to `decimals` places.
  std::string kept;
  if (value != 0.0) {
    ShortestDecimal decimal = shortestDecimal(std::fabs(value));
    // Leading digits that survive: 2.345 to 2 decimals keeps 1 + 2 = 3 of its 4 digits.
    const long long keep = static_cast<long long>(decimal.integerDigits) + decimals;
    const auto size = static_cast<long long>(decimal.digits.size());
    if (keep >= size) {
      kept = decimal.digits;
      kept.append(static_cast<std::size_t>(keep - size), '0');
    } else if (keep >= 0) {
      kept = decimal.digits.substr(0, static_cast<std::size_t>(keep));
      const std::string_view dropped = std::string_view(decimal.digits).substr(kept.size());
      bool roundUp = dropped.front() > '5';
      if (dropped.front() == '5') {
        const bool beyondHalf = dropped.find_first_not_of('0', 1) != std::string_view::npos;
        // With nothing kept the last digit counts as an even 0, so 0.5 to 0 decimals gives 0.
        const bool lastOdd = !kept.empty() && (kept.back() - '0') % 2 == 1;
        roundUp = beyondHalf || lastOdd;
      }
      if (roundUp) {
        // The carry runs left through nines and may add a digit: 9.99 to 1 decimal keeps 99, which
        // becomes 100 and prints as 10.0.
        std::size_t i = kept.size();
        while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
        if (i == 0)
          kept.insert(kept.begin(), '1');
        else
          ++kept[i - 1];
      }
    }
    // keep < 0: the value is below half a unit of the last place and rounds to zero.
  }

  const auto places = static_cast<std::size_t>(decimals);
  // Leaves at least one digit before the point: 0.05 to 2 decimals has kept "5", padded to "005".
  if (kept.size() <= places) kept.insert(0, places + 1 - kept.size(), '0');
  // Tested after rounding, so that a small negative value rounded to zero loses its sign.
  const bool zero = kept.find_first_not_of('0') == std::string::npos;
  std::string text;
  if (value < 0 && !zero) text.push_back('-');
  text.append(kept, 0, kept.size() - places);
  if (places > 0) {
    text.push_back('.');
    text.append(kept, kept.size() - places);
  }
  return text;
}

}  // namespace base
