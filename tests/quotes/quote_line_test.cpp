// The two readings of an ASCII line against each other: the one-pass reading of the common line
// must give exactly the row and verdict of the step-by-step reading, or leave the line to it.

#include "quotes/quote_line.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quotes {
namespace {

constexpr double kMarker = -12345.678;  // a cell value no line gives here

// A one-row table whose cells hold `marker` (or are empty when there is none).
PriceSeries markedRow(bool marked) {
  PriceSeries series(kPriceColumns, 1);
  if (marked) {
    for (std::size_t column = 0; column < kPriceColumns; ++column) series(column, 0) = kMarker;
  }
  return series;
}

// Compares bit patterns instead of values, so 0.0 and -0.0 count as different and two NaNs with
// the same bits count as equal. With == the first pair would pass unnoticed and the second would
// fail a correct reading.
bool sameCell(const base::Cell& a, const base::Cell& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || std::bit_cast<std::uint64_t>(*a) == std::bit_cast<std::uint64_t>(*b);
}

std::string describe(const PriceSeries& series) {
  std::string text;
  for (std::size_t column = 0; column < kPriceColumns; ++column) {
    const base::Cell& cell = series(column, 0);
    if (!cell) {
      text += " empty";
      continue;
    }
    char hex[32];
    // Seventeen significant digits tell any two different finite doubles apart, so cells that
    // differ only in the last bit also look different in the failure message.
    std::snprintf(hex, sizeof hex, " %.17g", *cell);
    text += hex;
  }
  return text;
}

std::string printable(std::string_view line) {
  std::string text;
  for (const char c : line) {
    // Where char is signed, a byte such as 0xE6 would be negative: it would be widened with its
    // sign and printed as a run of Fs, cut off by the buffer, instead of \xE6.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      text += c;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      text += escape;
    }
  }
  return text;
}

// Both readings of `line`; true when the one-pass reading took it. Every difference is a failure.
bool expectSameReading(std::string_view line) {
  std::string buffer;
  PriceSeries reference = markedRow(false);
  const LineVerdict verdict = readQuoteLineInFull(line, buffer, reference, 0);

  // Starts full of markers, so a column the one-pass reading forgets to write shows up as a marker
  // against the reference, and a write made before it gives up shows up as a changed marker.
  PriceSeries common = markedRow(true);
  const bool taken = readCommonQuoteLine(line, common, 0);
  if (taken) {
    EXPECT_EQ(verdict, LineVerdict::Accepted) << "\"" << printable(line) << "\"";
    for (std::size_t column = 0; column < kPriceColumns; ++column) {
      EXPECT_TRUE(sameCell(common(column, 0), reference(column, 0)))
          << "column " << column << " of \"" << printable(line) << "\": one pass"
          << describe(common) << ", in full" << describe(reference);
    }
  } else {
    // Left to the full reading with its row untouched.
    for (std::size_t column = 0; column < kPriceColumns; ++column)
      EXPECT_TRUE(sameCell(common(column, 0), kMarker)) << "\"" << printable(line) << "\"";
  }

  // What the loader calls: either way the same as the full reading.
  PriceSeries dispatched = markedRow(false);
  // The buffer is handed over again with whatever the full reading left in it, so leftovers from
  // an earlier call must not change the result.
  EXPECT_EQ(readQuoteLine(line, buffer, dispatched, 0), verdict) << "\"" << printable(line) << "\"";
  for (std::size_t column = 0; column < kPriceColumns; ++column) {
    EXPECT_TRUE(sameCell(dispatched(column, 0), reference(column, 0)))
        << "column " << column << " of \"" << printable(line) << "\"";
  }
  return taken;
}

struct TrickyLine {
  const char* name;
  // A std::string and not a char pointer, because some lines hold a NUL byte. Those are built with
  // an explicit length; from a bare literal the string would end at the NUL.
  std::string line;
  bool common;  // the one-pass reading takes it
};

std::string blanks(std::size_t count) { return std::string(count, ' '); }

// The leading blank makes the first field empty, so the date is the second field, followed by four
// prices and the volume. It must be defined before kTrickyLines, which is built from it.
const std::string kBar = " 2019-06-28 3414.52 3474.92 3414.52 3473.07 375555000";

// Many entries sit on both sides of a limit: ten blanks in a row are taken and eleven are not, a
// price of 30000.00 but not 30000.01, fifteen digits but not sixteen, a second field of 6 or 25
// characters but not of 5 or 26. In the 128-byte cases, 99 bytes of filler let the volume end at
// byte 127 with the blank behind it still in view; after 100 it ends at byte 128, which is enough
// only if the line ends there too.
const TrickyLine kTrickyLines[] = {
    {"Usual", kBar, true},
    {"CommaAfterTheVolume", kBar + ",12.5", false},
    {"MoreFields", kBar + " 1234567.89 7", true},
    {"NoLeadingBlankMovesTheFields", "2019-06-28 3414.52 3474.92 3414.52 3473.07 375555000 8",
     false},
    {"FirstFieldText", "SH600000 2019-06-28 1 2 3 4 5", true},
    {"TabInTheFirstField", "a\tb 2019-06-28 1 2 3 4 5", true},
    {"TenBlanks", blanks(10) + "2019-06-28" + blanks(10) + "1 2 3 4" + blanks(10) + "5", true},
    {"ElevenBlanks", " 2019-06-28" + blanks(11) + "1 2 3 4 5", false},
    {"TwelveBlanksOneBar", " 2019-06-28" + blanks(12) + "1 2 3 4 5", false},
    {"TwentyFourBlanks", " 2019-06-28" + blanks(24) + "1 2 3 4 5", false},
    {"TrailingBlanks", kBar + "   ", true},
    {"TrailingBlanksBeforeTheVolume", " 2019-06-28 1 2 3 4 ", false},
    {"SixFields", " 2019-06-28 1 2 3 4", false},
    {"BarInTheLine", " 2019-06-28|1|2|3|4|5", false},
    {"BarAfterTheVolume", kBar + "|9", false},
    {"BarInTheFirstField", "a|b 2019-06-28 1 2 3 4 5", false},
    {"Tabs", " 2019-06-28\t3414.52\t3474.92\t3414.52\t3473.07\t375555000", false},
    {"TabAfterAPrice", " 2019-06-28 3414\t 3474\t3414\t 3473\t 375555000", false},
    {"PriceOf30000", " 2019-06-28 30000 30000.00 1 2 99999999", true},
    {"PriceOf30000Point01", " 2019-06-28 30000.01 1 2 3 4", false},
    {"CloseAbove30000", " 2019-06-28 1 2 3 30001 4", false},
    {"VolumeAbove30000", " 2019-06-28 1 2 3 4 999999999999999", true},
    {"FifteenDigits", " 2019-06-28 1 2 3 4 123456789012345", true},
    {"FifteenDigitsWithAPoint", " 2019-06-28 1 2 3 4 1234567890.12345", true},
    {"SixteenDigits", " 2019-06-28 1 2 3 4 1234567890123456", false},
    {"SixteenDigitsWithAPoint", " 2019-06-28 1 2 3 4 123456789.0123456", false},
    {"LeadingZeros", " 2019-06-28 0003414.5200 00.1 0 000 0000000000000.1", true},
    {"PointFirstAndLast", " 2019-06-28 .5 5. 0.0 .0 1", true},
    {"PointAlone", " 2019-06-28 . 1 2 3 4", false},
    {"TwoPoints", " 2019-06-28 1.2.3 1 2 3 4", false},
    {"Negative", " 2019-06-28 -1 2 3 4 5", false},
    {"NegativeZero", " 2019-06-28 1 2 3 4 -0", false},
    {"Plus", " 2019-06-28 +1 2 3 4 5", false},
    {"Exponent", " 2019-06-28 1e3 2 3 4 5", false},
    {"ExponentTooLarge", " 2019-06-28 1 2 3 4 1e400", false},
    {"Letters", " 2019-06-28 abc 2 3 4 5", false},
    {"CommaDecimal", " 2019-06-28 3414,52 2 3 4 5", false},
    {"Nul", std::string(" 2019-06-28 1 2\0 3 4 5 6", 25), false},
    {"NulInTheFirstField", std::string("a\0b 2019-06-28 1 2 3 4 5", 24), true},
    {"CarriageReturnInside", " 2019-06-28 1 2\r3 4 5 6", false},
    {"ShortSecondField", " 12345 1 2 3 4 5", false},
    {"SecondFieldOfSix", " 123456 1 2 3 4 5", true},
    {"SecondFieldOf25", " 2019-06-28-09:35:00-12345 1 2 3 4 5", true},
    {"SecondFieldOf26", " 2019-06-28-09:35:00-123456 1 2 3 4 5", false},
    {"SlashDate", " 2019/06/28 1 2 3 4 5", true},
    {"DateWithTime", " 2019-06-28-09:35 1 2 3 4 5", true},
    {"DateWithTimeT", " 2019-06-28T09:35:59 1 2 3 4 5", true},
    {"NoSuchDay", " 2019-02-29 1 2 3 4 5", true},
    {"LeapDay", " 2020-02-29 1 2 3 4 5", true},
    {"YearBelow1000", " 0999-06-28 1 2 3 4 5", true},
    {"NotADate", " yyyy-mm-dd 1 2 3 4 5", true},
    {"NoSecondField", "2019-06-28,3414.52,3474.92", false},
    {"AllBlanks", blanks(40), false},
    {"Sixteen", " 2019-06-28 1 2", false},
    {"LongLineVolumeInsideTheWindow", kBar + " " + std::string(200, 'x'), true},
    // The first 128 bytes are looked at: " 2019-06-28 1 2 3 4 12345678" is 28 of them.
    {"VolumeEndsBeforeByte128", std::string(128 - 29, 'x') + " 2019-06-28 1 2 3 4 12345678 9",
     true},
    {"VolumeEndsAtByte128BeforeMore", std::string(128 - 28, 'x') + " 2019-06-28 1 2 3 4 12345678 9",
     false},
    {"VolumeEndsAtByte128AtTheLineEnd", std::string(128 - 28, 'x') + " 2019-06-28 1 2 3 4 12345678",
     true},
    {"VolumeCutAtByte128", std::string(128 - 24, 'x') + " 2019-06-28 1 2 3 4 12345678", false},
    {"NonAsciiByteInANumber", " 2019-06-28 1 2\xC3\xA9 3 4 5 6", false},
    {"NonAsciiFirstField", "\xE4\xB8\x8A 2019-06-28 1 2 3 4 5", true},
};

class QuoteLineReadingsTest : public testing::TestWithParam<TrickyLine> {};

TEST_P(QuoteLineReadingsTest, GiveTheSameRowAndVerdict) {
  const TrickyLine& c = GetParam();
  // Agreement alone would also hold if the one-pass reading refused every line, so which reading
  // handled the line is checked as well.
  EXPECT_EQ(expectSameReading(c.line), c.common)
      << (c.common ? "left to the full reading" : "taken in one pass");
}

INSTANTIATE_TEST_SUITE_P(Lines, QuoteLineReadingsTest, testing::ValuesIn(kTrickyLines),
                         [](const testing::TestParamInfo<TrickyLine>& param) {
                           // gtest makes this part of the test's name, so each name in the table
                           // must be unique and made of letters and digits, without blanks or
                           // dashes.
                           return param.param.name;
                         });

// Lines made of random pieces: mostly the usual shape with random numbers, with every kind of
// disturbance mixed in at random places.
class LineMaker {
 public:
  // The same seed repeats the same lines with one standard library. The standard fixes the
  // engine's numbers but not the distributions' results, so another library may produce other
  // lines.
  explicit LineMaker(unsigned seed) : m_engine(seed) {}

  std::string line() {
    std::string text;
    if (chance(0.8)) {
      text += separator();
    } else {
      text += word();
      text += separator();
    }
    text += date();
    const int fields = chance(0.1) ? 4 : 5 + pick(3);  // 4 ... 7 fields after the date
    for (int k = 0; k < fields; ++k) {
      text += separator();
      text += number();
    }
    if (chance(0.2)) text += separator();
    if (chance(0.1)) text += word();
    if (chance(0.1)) disturb(text);
    return text;
  }

 private:
  // Gives 0 to count - 1. The count must be at least 1, since the distribution does not accept a
  // reversed range.
  int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_engine); }
  bool chance(double p) { return std::bernoulli_distribution(p)(m_engine); }
  std::string digits(int count) {
    std::string text;
    for (int k = 0; k < count; ++k) text += static_cast<char>('0' + pick(10));
    return text;
  }

  std::string separator() {
    // Of these blanks 70% are a single one and the rest 1 to 12 in a row, which reaches past the
    // ten that the one-pass reading takes.
    if (chance(0.97)) return std::string(chance(0.7) ? 1 : 1 + pick(12), ' ');
    static constexpr const char* kOthers[] = {"\t", " \t", "\t ", "|", " | ", ",", "\r", "  "};
    return kOthers[pick(static_cast<int>(std::size(kOthers)))];
  }

  std::string word() {
    static constexpr const char* kWords[] = {"SH600000", "x", "\xE6\x97\xA5", "999999",
                                             "a\tb",     "-", "\xC8\xD5",     ""};
    return kWords[pick(static_cast<int>(std::size(kWords)))];
  }

  std::string date() {
    const std::string year = chance(0.05) ? digits(4) : std::to_string(1990 + pick(40));
    const std::string month = chance(0.1) ? digits(1 + pick(2)) : twoDigits(1 + pick(12));
    const std::string day = chance(0.1) ? digits(1 + pick(2)) : twoDigits(1 + pick(31));
    // About 85% dashes, 7.5% slashes and 7.5% blanks. A blank splits the date into three fields:
    // after an empty first field the second is then, for example, just 2019, too short for the
    // one-pass reading.
    const char sep = chance(0.85) ? '-' : chance(0.5) ? '/' : ' ';
    std::string text = year;
    for (const std::string* part : {&month, &day}) {
      text += sep;
      text += *part;
    }
    if (chance(0.2)) {
      text += chance(0.7) ? '-' : 'T';
      // Hours run to 25, and minutes and seconds to 61, so times just past the end of a day, an
      // hour or a minute come up too.
      text += twoDigits(pick(26));
      text += ':';
      text += twoDigits(pick(62));
      if (chance(0.5)) {
        text += ':';
        text += twoDigits(pick(62));
      }
    }
    return text;
  }

  static std::string twoDigits(int value) {
    return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
           static_cast<char>('0' + value % 10);
  }

  std::string number() {
    std::string text;
    if (chance(0.02)) text += chance(0.5) ? '-' : '+';
    if (chance(0.1)) text += std::string(static_cast<std::size_t>(1 + pick(4)), '0');
    // Usually 1 to 4 digits, but one time in twenty 0 to 19. With none, the number may be a lone
    // point; with many, it passes the fifteen-digit limit.
    const int whole = chance(0.05) ? pick(20) : 1 + pick(4);
    text += digits(whole);
    if (chance(0.7)) {
      text += '.';
      text += digits(chance(0.1) ? pick(18) : pick(4));
    }
    if (chance(0.01)) {
      text += chance(0.5) ? 'e' : 'E';
      if (chance(0.5)) text += chance(0.5) ? '-' : '+';
      text += digits(1 + pick(3));
    }
    if (chance(0.01)) text += chance(0.5) ? "." : "x";
    return text;
  }

  // A byte anywhere replaced by one of the characters the rules care about.
  void disturb(std::string& text) {
    // pick(0) would ask for the range 0 to -1.
    if (text.empty()) return;
    static constexpr char kBytes[] = {' ',
                                      '|',
                                      '\t',
                                      '.',
                                      '-',
                                      '+',
                                      'e',
                                      '0',
                                      '9',
                                      '\0',
                                      '\r',
                                      static_cast<char>(0xE6),
                                      static_cast<char>(0x80)};
    text[static_cast<std::size_t>(pick(static_cast<int>(text.size())))] =
        kBytes[pick(static_cast<int>(std::size(kBytes)))];
  }

  std::mt19937 m_engine;
};

TEST(QuoteLineReadings, AgreeOnGeneratedLines) {
  LineMaker maker(20190628u);
  std::size_t taken = 0;
  constexpr std::size_t kLines = 200000;
  for (std::size_t k = 0; k < kLines; ++k) {
    const std::string line = maker.line();
    taken += expectSameReading(line) ? 1 : 0;
    if (testing::Test::HasFailure()) break;
  }
  // Both ways of reading are exercised, each on a good part of the lines.
  EXPECT_GT(taken, kLines / 5);
  // Of 200000 lines, more than 40000 and fewer than 160000 must be taken. After an early break the
  // lower bound can fail too, merely as a consequence of the first difference.
  EXPECT_LT(taken, kLines * 4 / 5);
}

// Every price that the usual export writes, from 0.01 to 30000.00, read in one pass as in full.
TEST(QuoteLineReadings, AgreeOnEveryPriceOfTwoDecimals) {
  // Steps of seven cents give 0.01, 0.08, 0.15 and so on to 29999.98, 428572 lines in all. Seven
  // shares no factor with 100, so all endings from .00 to .99 come up; 30000.00 itself is in
  // kTrickyLines.
  for (int cents = 1; cents <= 3000000; cents += 7) {
    char price[32];
    // The padding keeps both decimals: 106 cents become 1.06, not 1.6.
    std::snprintf(price, sizeof price, "%d.%02d", cents / 100, cents % 100);
    const std::string line = std::string(" 2019-06-28 ") + price + " " + price + " " + price + " " +
                             price + " " + std::to_string(cents) + "00";
    // Stops at a line the one-pass reading leaves; a differing cell is only recorded inside
    // expectSameReading and lets the loop go on.
    ASSERT_TRUE(expectSameReading(line)) << line;
  }
}

}  // namespace
}  // namespace quotes
