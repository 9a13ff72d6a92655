#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// Dates are serial day numbers: whole days since 1899-12-30, the time of day as the fraction.

// Serial day of a calendar date; empty when the date does not exist (2019-02-30).
std::optional<double> serialDay(int year, int month, int day);

// Reads a date in year-month-day order with "-", "/" or blanks between the parts
// (2019-06-28, 2019/06/28, 2019 6 28), optionally followed by a time of day
// (HH:MM or HH:MM:SS) after "-", "T" or blanks: 2019-06-28-09:35, 2019/06/28-09:35:00,
// 2019-06-28T09:35. Blanks around the text are ignored. Anything else reads empty.
std::optional<double> readDate(std::string_view text);

// The nearest whole number to `value`, halves away from zero, as std::llround gives it, for
// |value| < 9e18 (0 otherwise, and for NaN). Inline, and without the library call, since
// period recognition and built bars take the minute of every bar of a file.
inline std::int64_t roundedToWhole(double value) {
  if (!(value < 9.0e18 && value > -9.0e18)) return 0;
  // The conversion cuts towards zero; the rest beside it is exact (a double's fraction is).
  auto whole = static_cast<std::int64_t>(value);
  const double rest = value - static_cast<double>(whole);
  if (rest >= 0.5) ++whole;
  if (rest <= -0.5) --whole;
  return whole;
}

// The whole minute of a serial date counted from the epoch, robust to the floating-point
// error of fractional days (09:35 stored as a fraction still gives an exact minute).
inline std::int64_t minuteOfDate(double serial) { return roundedToWhole(serial * 1440.0); }

// Whole minutes from `earlier` to `later` (negative when `later` is earlier).
std::int64_t minutesBetween(double earlier, double later);

struct DateParts {
  int year, month, day, hour, minute, second;
};
DateParts dateParts(double serial);

// Text form: 2019-06-28, then " 09:35" when the time is not midnight, with ":SS" when the
// seconds are not zero.
std::string formatDate(double serial);

// The day alone in the same form: 2019-06-28, whatever the time; empty when not finite.
std::string formatDay(double serial);

}  // namespace base
