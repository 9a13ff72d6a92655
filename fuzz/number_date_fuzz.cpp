// Number and date reading on arbitrary text, and the written forms read back:
//   readNumber gives a finite value or empty, never NaN or infinity;
//   formatNumber(x) reads back as x for every finite x (the read value, and eight raw bytes
//   of the input taken as a double);
//   formatFixed(x, d) reads back within half a unit of its last place;
//   formatScaledFixed(x, 0, d) is the standard library's exact fixed form (zero unsigned), and
//   formatScaledFixed(x, p, d) reads back within half a unit of its last place of x / 10^p;
//   readDate gives a finite serial day or empty, and formatDate of it reads back unchanged.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/date.h"
#include "base/number_format.h"
#include "base/number_reading.h"
#include "fuzz_support.h"

namespace {

void checkFormatsReadBack(double x) {
  if (!std::isfinite(x)) {
    FUZZ_CHECK(base::formatNumber(x).empty());
    return;
  }
  const std::string text = base::formatNumber(x);
  FUZZ_CHECK(!text.empty());
  FUZZ_CHECK(text.find_first_of("eE") == std::string::npos);
  const base::Cell back = base::readNumber(text);
  FUZZ_CHECK(back.has_value());
  FUZZ_CHECK(*back == x);                            // -0 is written 0: equal as numbers
  FUZZ_CHECK(!std::signbit(*back) || *back != 0.0);  // and reads back as +0

  for (int decimals = 0; decimals <= 4; ++decimals) {
    const std::string fixed = base::formatFixed(x, decimals);
    const std::size_t point = fixed.find('.');
    FUZZ_CHECK(decimals == 0 ? point == std::string::npos
                             : point != std::string::npos &&
                                   fixed.size() - point - 1 == static_cast<std::size_t>(decimals));
    const base::Cell rounded = base::readNumber(fixed);
    FUZZ_CHECK(rounded.has_value());
    const double halfUnit = 0.5 * std::pow(10.0, -decimals);
    // Both x and the rounded text are doubles: allow their own rounding error.
    FUZZ_CHECK(std::fabs(*rounded - x) <= halfUnit * (1 + 1e-9) + std::fabs(x) * 1e-15);

    // The exact value rounded: the standard library's fixed form with a precision, a zero
    // written without its sign.
    char exact[400];
    const auto end =
        std::to_chars(exact, exact + sizeof exact, x, std::chars_format::fixed, decimals);
    if (end.ec == std::errc()) {
      std::string expected(exact, end.ptr);
      if (expected.front() == '-' && expected.find_first_not_of("-0.") == std::string::npos)
        expected.erase(0, 1);
      FUZZ_CHECK(base::formatScaledFixed(x, 0, decimals) == expected);
    }
    for (const int powerOfTen : {4, 8}) {
      const base::Cell scaled = base::readNumber(base::formatScaledFixed(x, powerOfTen, decimals));
      FUZZ_CHECK(scaled.has_value());
      const double quotient = x / std::pow(10.0, powerOfTen);
      FUZZ_CHECK(std::fabs(*scaled - quotient) <=
                 halfUnit * (1 + 1e-9) + std::fabs(quotient) * 1e-15);
    }
  }
}

void checkNumber(std::string_view text) {
  const base::Cell value = base::readNumber(text);
  if (!value) return;
  FUZZ_CHECK(std::isfinite(*value));
  FUZZ_CHECK(base::readNumberOr0(text) == *value);
  checkFormatsReadBack(*value);
}

void checkDate(std::string_view text) {
  const std::optional<double> date = base::readDate(text);
  if (!date) return;
  FUZZ_CHECK(std::isfinite(*date));
  const std::string written = base::formatDate(*date);
  const std::optional<double> back = base::readDate(written);
  FUZZ_CHECK(back.has_value());
  FUZZ_CHECK(*back == *date);
  FUZZ_CHECK(base::minutesBetween(*date, *back) == 0);
  const base::DateParts parts = base::dateParts(*date);
  FUZZ_CHECK(parts.year >= 1000 && parts.year <= 9999);
  FUZZ_CHECK(parts.month >= 1 && parts.month <= 12 && parts.day >= 1 && parts.day <= 31);
  FUZZ_CHECK(parts.hour >= 0 && parts.hour <= 23 && parts.minute >= 0 && parts.minute <= 59 &&
             parts.second >= 0 && parts.second <= 59);
  FUZZ_CHECK(base::serialDay(parts.year, parts.month, parts.day) == std::floor(*date));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::asText(data, size);
  checkNumber(text);
  checkDate(text);

  // Every double, NaN and infinities included, through the written forms.
  if (size >= sizeof(double)) {
    double raw;
    std::memcpy(&raw, data, sizeof raw);
    checkFormatsReadBack(raw);
  }
  return 0;
}
