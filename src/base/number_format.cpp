#include "base/number_format.h"

#include <charconv>
#include <cmath>

namespace base {

namespace {

// A decimal form of a finite, non-zero magnitude: significant digits (no leading zero) and the
// number of them that stand before the decimal point (may be <= 0 or > size). Zero has no digits.
struct DecimalDigits {
  std::string digits;
  int integerDigits = 0;
};

// Reads to_chars' scientific text "d[.ddd]e±XX".
DecimalDigits decimalOfScientific(std::string_view text) {
  const std::size_t e = text.find('e');
  DecimalDigits decimal;
  for (char c : text.substr(0, e)) {
    if (c != '.') decimal.digits.push_back(c);
  }
  int exponent = 0;
  std::string_view exponentText = text.substr(e + 1);
  if (exponentText.front() == '+') exponentText.remove_prefix(1);
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
  decimal.integerDigits = exponent + 1;
  return decimal;
}

// The shortest digits that read back as the same double.
DecimalDigits shortestDecimal(double magnitude) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
  return decimalOfScientific(
      std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

// Every digit of the double's binary value, which is a finite decimal of at most 767
// significant digits; trailing zeros dropped.
DecimalDigits exactDecimal(double magnitude) {
  constexpr int kMostSignificantDigits = 767;
  char buffer[kMostSignificantDigits + 16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                    std::chars_format::scientific, kMostSignificantDigits - 1);
  DecimalDigits decimal =
      decimalOfScientific(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
  decimal.digits.erase(decimal.digits.find_last_not_of('0') + 1);
  return decimal;
}

// `decimal` (negative when `negative`) with exactly `decimals` places, rounded half to even on
// its digits. A result of zero has no sign.
std::string fixedOf(const DecimalDigits& decimal, bool negative, int decimals) {
  if (decimals < 0) decimals = 0;

  // Digits of the result without the point: everything up to `decimals` places.
  std::string kept;
  if (!decimal.digits.empty()) {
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
        const bool lastOdd = !kept.empty() && (kept.back() - '0') % 2 == 1;
        roundUp = beyondHalf || lastOdd;
      }
      if (roundUp) {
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
  if (kept.size() <= places) kept.insert(0, places + 1 - kept.size(), '0');
  const bool zero = kept.find_first_not_of('0') == std::string::npos;
  std::string text;
  if (negative && !zero) text.push_back('-');
  text.append(kept, 0, kept.size() - places);
  if (places > 0) {
    text.push_back('.');
    text.append(kept, kept.size() - places);
  }
  return text;
}

}  // namespace

std::string formatNumber(double value) {
  if (!std::isfinite(value)) return {};
  if (value == 0.0) return "0";
  const DecimalDigits decimal = shortestDecimal(std::fabs(value));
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
  return fixedOf(value == 0.0 ? DecimalDigits{} : shortestDecimal(std::fabs(value)), value < 0,
                 decimals);
}

std::string formatScaledFixed(double value, int powerOfTen, int decimals) {
  if (!std::isfinite(value)) return {};
  DecimalDigits decimal;
  if (value != 0.0) {
    decimal = exactDecimal(std::fabs(value));
    decimal.integerDigits -= powerOfTen;
  }
  return fixedOf(decimal, value < 0, decimals);
}

}  // namespace base
