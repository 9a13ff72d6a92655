/*
 * Turns a bar's date text into a serial day. Text in the common form goes to a per-thread reader
 * that caches one month, so 2019-06-28 becomes that month's first day plus 27; other text falls
 * back to base::readDate.
 */
#include "quotes/bar_date.h"

#include "base/date.h"

namespace quotes {

namespace {

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr int digitsAt(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

}  // namespace

bool isCommonBarDate(std::string_view field) {
  // The length test comes first, so the indexing after it stays within the field.
  return field.size() == 10 && field[4] == '-' && field[7] == '-' && isDigit(field[0]) &&
         isDigit(field[1]) && isDigit(field[2]) && isDigit(field[3]) && isDigit(field[5]) &&
         isDigit(field[6]) && isDigit(field[8]) && isDigit(field[9]) && field[0] != '0';
}

std::optional<double> readBarDate(std::string_view field) {
  if (!isCommonBarDate(field)) return base::readDate(field);
  return readCommonBarDate(field);
}

std::optional<double> readCommonBarDate(std::string_view field) {
  // One reader per thread keeps the cached month free of locking.
  thread_local CommonBarDateReader reader;
  return reader.read(field);
}

bool CommonBarDateReader::startMonth(std::string_view field, std::uint64_t key) {
  const int year = digitsAt(field, 0, 4);
  const int month = digitsAt(field, 5, 2);
  const std::optional<double> first = base::serialDay(year, month, 1);
  const std::optional<double> next =
      month == 12 ? base::serialDay(year + 1, 1, 1) : base::serialDay(year, month + 1, 1);
  // Leaving before the members change keeps the cached key, first day and length consistent.
  if (!first || !next) return false;
  m_key = key;
  m_firstDay = *first;
  // For 2019-06, July 1 less June 1 gives 30, the largest day read() accepts.
  m_days = static_cast<int>(*next - *first);
  return true;
}

std::optional<double> CommonBarDateReader::dateOutsideMonths(std::string_view field) {
  return base::serialDay(digitsAt(field, 0, 4), digitsAt(field, 5, 2), digitsAt(field, 8, 2));
}

}  // namespace quotes
