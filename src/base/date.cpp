/*
 * Converts between serial day numbers, calendar fields and text. Both directions meet in a day
 * count from 1970-01-01, shifted by a constant to the serial epoch. Reading moves a cursor over
 * the trimmed text, takes the three date numbers, has serialDay reject impossible dates, and adds
 * an optional time as a fraction of a day. Writing goes the other way through dateParts, which
 * rounds to whole seconds before splitting.
 */
#include "base/date.h"

#include <cmath>
#include <cstdio>

namespace base {

namespace {

// Serial day of 1970-01-01: days from 1899-12-30 to the civil epoch below.
constexpr std::int64_t kSerialOfUnixEpoch = 25569;
constexpr std::int64_t kSecondsPerDay = 86400;

constexpr bool isLeapYear(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr int daysInMonth(std::int64_t year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (exact for any year).
constexpr std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
  // Years run from March here, so a leap day comes last; 1970-01-01 counts in year 1969.
  year -= month <= 2 ? 1 : 0;
  // Division cuts towards zero, so negative years are shifted to round down: year -1 lands in era
  // -1, with yearOfEra 399.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  // March is month 0, and each five months from there span 153 days; 1 January gives (153 * 10 +
  // 2) / 5 = 306.
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
  std::int64_t year;
  int month, day;
};

constexpr CivilDate civilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  // Leap days are taken out before dividing by 365, or the last day of a leap year would spill
  // into the next: day 1460 gives 1459 / 365 = 3, not 4.
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

static_assert(daysFromCivil(1899, 12, 30) == -kSerialOfUnixEpoch);
static_assert(civilFromDays(-kSerialOfUnixEpoch).year == 1899);

// "-" counts as a blank everywhere in a date text.
constexpr bool isBlank(char c) { return c == ' ' || c == '-'; }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

class DateScanner {
 public:
  explicit DateScanner(std::string_view text) : m_text(text) {}

  bool atEnd() const { return m_pos == m_text.size(); }
  char peek() const { return atEnd() ? '\0' : m_text[m_pos]; }
  // Has no bounds check: call it only after peek() has shown a character, since peek() gives '\0'
  // at the end.
  void advance() { ++m_pos; }

  // Reads minDigits..maxDigits decimal digits; false when fewer stand here.
  bool readNumber(int minDigits, int maxDigits, int& value) {
    int count = 0;
    value = 0;
    while (count < maxDigits && !atEnd() && isDigit(m_text[m_pos])) {
      value = value * 10 + (m_text[m_pos] - '0');
      ++m_pos;
      ++count;
    }
    // A digit left over fails the read, so "20190628" is refused at the year instead of being
    // split. The cursor has moved even when this returns false.
    return count >= minDigits && (atEnd() || !isDigit(m_text[m_pos]));
  }

  // A run of blanks; false when none.
  bool skipBlanks() {
    const std::size_t start = m_pos;
    while (!atEnd() && isBlank(m_text[m_pos])) ++m_pos;
    return m_pos != start;
  }

  // The separator between year, month and day: a run of blanks or one "/".
  bool skipDateSeparator() {
    if (peek() == '/') {
      advance();
      return true;
    }
    return skipBlanks();
  }

 private:
  std::string_view m_text;
  std::size_t m_pos = 0;
};

std::string_view trimmed(std::string_view text) {
  // Tabs are dropped at the ends only; between the parts of a date they are no separator.
  auto isTrimmed = [](char c) { return isBlank(c) || c == '\t'; };
  while (!text.empty() && isTrimmed(text.front())) text.remove_prefix(1);
  while (!text.empty() && isTrimmed(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<double> serialDay(int year, int month, int day) {
  // The month is checked first because daysInMonth uses it as an array index.
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
  return static_cast<double>(daysFromCivil(year, month, day) + kSerialOfUnixEpoch);
}

std::optional<double> readDate(std::string_view text) {
  DateScanner scan(trimmed(text));
  int year = 0, month = 0, day = 0;
  if (!scan.readNumber(4, 4, year) || year < 1000) return std::nullopt;
  if (!scan.skipDateSeparator() || !scan.readNumber(1, 2, month)) return std::nullopt;
  if (!scan.skipDateSeparator() || !scan.readNumber(1, 2, day)) return std::nullopt;
  const std::optional<double> date = serialDay(year, month, day);
  // Also passes on the empty result of a date that does not exist, before any time is read.
  if (!date || scan.atEnd()) return date;

  if (scan.peek() == 'T') {
    scan.advance();
  } else if (!scan.skipBlanks()) {
    return std::nullopt;
  }
  int hour = 0, minute = 0, second = 0;
  // An hour alone is not a time: "2019-06-28 09" is refused for want of the colon.
  if (!scan.readNumber(1, 2, hour) || scan.peek() != ':') return std::nullopt;
  scan.advance();
  if (!scan.readNumber(1, 2, minute)) return std::nullopt;
  if (scan.peek() == ':') {
    scan.advance();
    if (!scan.readNumber(1, 2, second)) return std::nullopt;
  }
  if (!scan.atEnd() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  // 09:35 adds 34500 / 86400, about 0.3993.
  return *date + (hour * 3600 + minute * 60 + second) / static_cast<double>(kSecondsPerDay);
}

std::int64_t minutesBetween(double earlier, double later) {
  // Each date is rounded to its minute before subtracting, so errors in the two fractions don't
  // add up in the difference.
  return minuteOfDate(later) - minuteOfDate(earlier);
}

DateParts dateParts(double serial) {
  // Whole seconds first, so a time stored as a fraction of a day lands on its second.
  const double seconds = serial * static_cast<double>(kSecondsPerDay);
  const std::int64_t total = roundedToWhole(seconds);
  std::int64_t days = total / kSecondsPerDay;
  std::int64_t secondOfDay = total % kSecondsPerDay;
  // The remainder takes the sign of the total, so times before the epoch borrow a day: serial
  // -0.25 is -21600 seconds, which becomes 64800 on day -1, 18:00 on 1899-12-29.
  if (secondOfDay < 0) {
    secondOfDay += kSecondsPerDay;
    --days;
  }
  const CivilDate civil = civilFromDays(days - kSerialOfUnixEpoch);
  return {static_cast<int>(civil.year),
          civil.month,
          civil.day,
          static_cast<int>(secondOfDay / 3600),
          static_cast<int>(secondOfDay / 60 % 60),
          static_cast<int>(secondOfDay % 60)};
}

namespace {

// "2019-06-28" of `parts` into `text`; the characters written.
int writeDay(const DateParts& parts, char (&text)[64]) {
  // Even the longest int year leaves room in 64 bytes for the time, so the returned length is what
  // was really written and callers can append at it.
  return std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.year, parts.month, parts.day);
}

}  // namespace

std::string formatDay(double serial) {
  // Without this, roundedToWhole would turn NaN or infinity into 0 and the text would read
  // 1899-12-30.
  if (!std::isfinite(serial)) return {};
  char text[64];
  const int length = writeDay(dateParts(serial), text);
  return std::string(text, static_cast<std::size_t>(length));
}

std::string formatDate(double serial) {
  if (!std::isfinite(serial)) return {};
  const DateParts parts = dateParts(serial);
  char text[64];
  int length = writeDay(parts, text);
  if (parts.hour != 0 || parts.minute != 0 || parts.second != 0) {
    length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                            " %02d:%02d", parts.hour, parts.minute);
    if (parts.second != 0) {
      length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                              ":%02d", parts.second);
    }
  }
  return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace base
