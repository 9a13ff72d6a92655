#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace quotes {

// The date of a bar's date field (the second field of a quote line): the common form
// 2019-06-28 read directly, any other text by base::readDate, which gives the same date for
// the common form.
std::optional<double> readBarDate(std::string_view field);

// The date of a field of the common form (isCommonBarDate holds), as readBarDate reads it.
std::optional<double> readCommonBarDate(std::string_view field);

// Reads fields of the common form as readCommonBarDate does, keeping the month of the last
// one: consecutive bars mostly fall in the same month.
class CommonBarDateReader {
 public:
  std::optional<double> read(std::string_view field) {
    // The field's first seven characters, "2019-06", name its month.
    std::uint64_t key;
    std::memcpy(&key, field.data(), sizeof key);
    key &= kMonthBytes;
    const int day = (field[8] - '0') * 10 + (field[9] - '0');
    if (key != m_key && !startMonth(field, key)) return dateOutsideMonths(field);
    if (day < 1 || day > m_days) return std::nullopt;
    return m_firstDay + (day - 1);
  }

 private:
  static constexpr std::uint64_t kMonthBytes = 0x00FF'FFFF'FFFF'FFFF;
  // Takes the month of `field`; false when it has none (its first day, or the next month's, is
  // no serial day).
  bool startMonth(std::string_view field, std::uint64_t key);
  static std::optional<double> dateOutsideMonths(std::string_view field);

  std::uint64_t m_key = 0;  // no field's: a field starts with a digit
  double m_firstDay = 0;
  int m_days = 0;
};

// True when `field` has the common form: ten characters, four digits (not starting with 0),
// "-", two digits, "-", two digits.
bool isCommonBarDate(std::string_view field);

}  // namespace quotes
