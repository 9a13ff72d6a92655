#include "charts/volume_labels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/number_format.h"
#include "charts/panel_frame.h"

namespace charts {

namespace {

// The widest whole label that fits: " 999999".
constexpr std::size_t kMostWholeDigits = 6;
// The most whole digits a label in a unit may have: " 9999万".
constexpr std::size_t kMostUnitDigits = 4;
// Below kMostUnitDigits whole digits the top label keeps this many significant digits: " 7.73亿".
constexpr int kSignificantDigits = 3;

struct Unit {
  int powerOfTen;
  const char* name;
};
constexpr Unit kUnits[] = {{4, "万"}, {8, "亿"}};

// Digits before the point of a number's text.
std::size_t wholeDigitsOf(const std::string& text) {
  const std::size_t start = text.find_first_not_of('-');
  const std::size_t point = text.find('.');
  return (point == std::string::npos ? text.size() : point) - start;
}

// The whole digits of value / 10^powerOfTen before rounding (one for a value below one unit),
// counted by comparisons with powers of ten, which are exact doubles up to 10^22.
int wholeDigitsIn(double value, int powerOfTen) {
  double limit = 1;
  for (int i = 0; i <= powerOfTen; ++i) limit *= 10;
  int digits = 1;
  while (digits < 30 && std::fabs(value) >= limit) {
    ++digits;
    limit *= 10;
  }
  return digits;
}

// The decimals of the top label in `unit`: three significant digits, one decimal fewer when
// rounding carries into a new whole digit (9.996 -> 10.0, not 10.00).
int topDecimals(double top, Unit unit) {
  const int digits = wholeDigitsIn(top, unit.powerOfTen);
  int decimals = std::max(0, kSignificantDigits - digits);
  const std::string text = base::formatScaledFixed(top, unit.powerOfTen, decimals);
  if (decimals > 0 && wholeDigitsOf(text) > static_cast<std::size_t>(digits)) --decimals;
  return decimals;
}

std::string withLeadingBlank(const std::string& text) {
  return text.empty() || text.front() == '-' ? text : " " + text;
}

}  // namespace

std::vector<std::string> volumeGridLabels(const std::vector<double>& levelValues) {
  std::vector<std::string> labels;
  const double top = levelValues.empty() ? 0 : levelValues.back();
  const std::string wholeTop = base::formatFixed(top, 0);
  if (!std::isfinite(top) || wholeDigitsOf(wholeTop) <= kMostWholeDigits) {
    for (const double value : levelValues) labels.push_back(formatGridLabel(value, 0));
    return labels;
  }

  Unit unit = kUnits[0];
  int decimals = 0;
  for (const Unit& candidate : kUnits) {
    unit = candidate;
    decimals = topDecimals(top, unit);
    if (wholeDigitsOf(base::formatScaledFixed(top, unit.powerOfTen, decimals)) <= kMostUnitDigits)
      break;
  }
  for (const double value : levelValues) {
    if (value == 0) {
      labels.push_back(formatGridLabel(0, 0));
      continue;
    }
    const std::string number = base::formatScaledFixed(value, unit.powerOfTen, decimals);
    labels.push_back(number.empty() ? number : withLeadingBlank(number + unit.name));
  }
  return labels;
}

}  // namespace charts
