#include "quotes/plain_quote_line.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "quotes/quote_file.h"
#include "support/quick_line_check.h"

namespace quotes {
namespace {

namespace fs = std::filesystem;
using testing_support::compareQuickReading;
using testing_support::compareQuickReadingOfText;
using testing_support::compareRunReading;
using testing_support::QuickLineComparison;

std::string failuresOf(const QuickLineComparison& result) {
  std::string text;
  for (const std::string& failure : result.failures) text += failure + "\n";
  return text;
}

struct LineCase {
  const char* line;
  bool quick;  // the quick reading takes it
};

// Lines around the edges of the common form: the quick reading takes the first group and
// leaves the rest to the full reader; both must give the same row either way.
const LineCase kLines[] = {
    {" 2019-06-28 3414.52 3474.92 3414.52 3473.07 375555000", true},
    {"   2019-06-28   3414.52   3474.92   3414.52   3473.07   375555000", true},
    {"x 2019-06-28 3414.52 3474.92 3414.52 3473.07 375555000", true},
    {"600000 2019-06-28 1 2 3 4 5", true},
    {" 2019-06-28 3414.52 3474.92 3414.52 3473.07 375555000 extra fields", true},
    {" 2019-06-28 3414.52 3474.92 3414.52 3473.07 375555000 |x\t", true},
    {" 2019-06-28 3414.52 3474.92 3414.52 3473.07 375555000  ", true},
    {" 2019-06-28 30000 30000.00 29999.999 0.1 0", true},
    {" 2019-06-28 0.1 0.2 0.3 0.7 123456789012345", true},
    {" 2019-06-28 1.00000000000001 0.1 0000001.5 0.7 0.30000000000000004", true},
    {" 2019-06-28 9.999999999999999 1 1 1 1", false},  // a price of 16 digits
    {" 2019-06-28 1 1 1 1 12345678.1234567", true},
    {" 2019-06-28 1 1 1 1 9007199254740993", true},
    {" 2019-06-28 1 1 1 1 1234567890123456", true},
    {" 2019-06-28 1 1 1 1 12345678901234567890", true},
    {" 2019-06-28 1 1 1 1 1234567890.123456789", true},
    {" 2019-06-28 1 1 1 1 1234567890.1234567890", false},  // 21 characters
    {" 2019-02-30 1 2 3 4 5", true},
    {" 2019-13-01 1 2 3 4 5", true},
    {" 2020-02-29 1 2 3 4 5", true},
    {" 1800-01-02 1 2 3 4 5", true},
    {"\t2019-06-28 1 2 3 4 5 6", false},  // a tab is no separator: a short second field
    {"       2019-06-28       1       2       3       4       5", true},
    // For the full reader.
    {"        2019-06-28 1 2 3 4 5", false},               // eight blanks
    {"           2019-06-28 1 2 3 4 5", false},            // eleven blanks: an empty field
    {" 2019-06-28 1 2 3 4           5", false},            // the same before the volume
    {" 2019-06-28 30000.01 1 1 1 1", false},               // prices run together
    {" 2019-06-28 1 1 1 30001 1", false},                  //
    {" 2019-06-28 1 1 1 1 123456789012345678901", false},  // too long for the quick reading
    {" 2019-06-28 1 2 3 4", false},                        // no volume
    {" 2019-06-28 1 2 3 4 5.", false},
    {" 2019-06-28 1 2 3 4 .5", false},
    {" 2019-06-28 1 2 3 4 -5", false},
    {" 2019-06-28 1 2 3 4 +5", false},
    {" 2019-06-28 1 2 3 4 1e5", false},
    {" 2019-06-28 1 2 3 4 1.2.3", false},
    {" 2019-06-28 1 2 3 4 5|6", false},
    {" 2019-06-28 1 2 3 4 5\t6", false},
    {" 2019-06-28 1 2 3,5 4 5", false},
    {" 2019-06-28|1 2 3 4 5", false},
    {"|2019-06-28 1 2 3 4 5", false},
    {"a|b 2019-06-28 1 2 3 4 5", false},
    {" 2019/06/28 1 2 3 4 5", false},
    {" 2019-06-28-09:35 1 2 3 4 5", false},
    {" 0019-06-28 1 2 3 4 5", false},
    {" 2019-6-28 1 2 3 4 5", false},
    {" 2.19-06-28 1 2 3 4 5", false},
    {" 2019-06-2. 1 2 3 4 5", false},
    {"2019-06-28 3414.52 3474.92 3414.52 3473.07 375555000", false},  // no first field
    {" 2019-06-28\t3414.52\t3474.92\t3414.52\t3473.07\t375555000", false},
    {" 2019-06-28 3414\t 3474\t3414\t 3473\t 375555000", false},
    {" 2019-06-28 1 2 3 4 5 \xE6\x97\xA5", false},  // not ASCII: decoded first
    {"\xE6\x97\xA5 2019-06-28 1 2 3 4 5", false},
    {" 日期 开盘 最高 最低 收盘 成交量", false},
    {" date open high low close volume", false},
};

TEST(QuickQuoteLine, GivesTheFullReadersRowOrLeavesTheLine) {
  for (const LineCase& c : kLines) {
    SCOPED_TRACE(c.line);
    // In place with a line end behind it, in place with digits behind it, and from a copy.
    for (const std::string after : {"\r\n", "99999 9999999999999999", ""}) {
      const std::string buffer = std::string(c.line) + after;
      QuickLineComparison result;
      const std::string_view line(buffer.data(), std::string_view(c.line).size());
      compareQuickReading(line, after.empty() ? line.size() : buffer.size(), result);
      EXPECT_EQ(failuresOf(result), "");
      if (after != "99999 9999999999999999") {
        EXPECT_EQ(result.taken, c.quick ? 1u : 0u);
      }
    }
  }
}

// Lines put together from the pieces that sit at the edges of the rules: separators of every
// length, blanks and bars and tabs, numbers of every length and form, dates that do and do not
// exist, first fields and tails of every kind.
std::string randomLine(std::mt19937& engine) {
  // Each kind of piece: the common forms, then the edges; a piece is a common one 4 times in 5.
  struct Pieces {
    std::vector<std::string> common, edges;
  };
  static const Pieces kFirst = {{"", "x", "600000"}, {"a|b", "\xE6\x97\xA5", "\t", "|"}};
  static const Pieces kSeparators = {
      {" ", "  ", "   ", "       "},
      {"        ", "          ", "           ", "              ", "\t", "|", " |", "| "}};
  static const Pieces kDates = {
      {"2019-06-28", "2020-02-29", "1800-01-02", "9999-12-31"},
      {"2019-02-29", "2019-13-01", "2019-00-10", "2019-06-00", "0999-01-01", "2019/06/28",
       "2019-06-2", "2019-06-28-09:35", "2019-06-28x", "20190628"}};
  static const Pieces kNumbers = {
      {"3414.52",
       "30000",
       "30000.00",
       "29999.99",
       "0",
       "0.0",
       "00012.50",
       "375555000",
       "7",
       "0.1",
       "1.00000000000001",
       "9.999999999999999",
       "123456789012345",
       "1234567890123456",
       "12345678901234567890",
       "0.30000000000000004",
       "9007199254740993",
       "4503599627370497.5",
       "99999999.99999999",
       "1.7976931348623157"},
      {"30000.01", "5.", ".5", "-1", "+1", "1e5", "1E-2", "1.2.3", "12,5", "1\t2",
       "123456789012345678901", "1234567890123456789012345"}};
  static const Pieces kTails = {{"", " extra", "  ", " |tail"},
                                {"|tail", " \xE6\x97\xA5", "\t", "x"}};
  const auto pick = [&](const Pieces& pieces) -> const std::string& {
    const bool common = std::uniform_int_distribution<int>(0, 4)(engine) != 0;
    const std::vector<std::string>& from = common ? pieces.common : pieces.edges;
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(engine)];
  };
  std::string line = pick(kFirst) + pick(kSeparators) + pick(kDates);
  const std::size_t numbers = std::uniform_int_distribution<std::size_t>(4, 6)(engine);
  for (std::size_t k = 0; k < numbers; ++k) line += pick(kSeparators) + pick(kNumbers);
  return line + pick(kTails);
}

TEST(QuickQuoteLine, GeneratedLinesGiveTheFullReadersRows) {
  std::mt19937 engine(20260102u);
  std::string text;
  for (int k = 0; k < 40000; ++k) text += randomLine(engine) + (k % 2 == 0 ? "\r\n" : "\n");
  const QuickLineComparison result = compareQuickReadingOfText(text);
  EXPECT_EQ(failuresOf(result), "");
  EXPECT_GT(result.taken, 0u);
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every fixture file and every seed of the quote file fuzz target.
TEST(QuickQuoteLine, FixturesGiveTheFullReadersRows) {
  std::size_t files = 0;
  for (const char* folder : {QUORVEL_TEST_DATA, QUORVEL_QUOTE_SEEDS}) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      SCOPED_TRACE(entry.path().string());
      const QuickLineComparison result = compareQuickReadingOfText(readFile(entry.path()));
      EXPECT_EQ(failuresOf(result), "");
      ++files;
    }
  }
  EXPECT_GT(files, 2u);
}

// The whole load takes the quick reading where it can and the full reader elsewhere; the rows
// are those of the full reader alone, line by line, in file order.
TEST(QuickQuoteLine, ALoadMixesBothReadingsInFileOrder) {
  const std::string text =
      " 日期 开盘 最高 最低 收盘 成交量\r\n"
      " 2019-06-27 3414.52 3474.92 3414.52 3473.07 375555000\r\n"
      " 2019-06-28\t3414.52\t3474.92\t3414.52\t3473.07\t375555000\r\n"
      " 2019-07-01 3414 34743414 3473 3474 1\r\n"
      " 2019-07-02 1 2 3 4 5";
  const PriceSeries series = parseQuoteText(text);
  ASSERT_EQ(series.rows(), 4u);
  std::size_t row = 0;
  base::forEachLine(text, [&](std::string_view line) {
    if (line.starts_with(" 日期")) return;
    PriceSeries full(kPriceColumns, 1);
    std::string buffer;
    ASSERT_EQ(readQuoteLine(line, buffer, full, 0), LineVerdict::Accepted);
    for (std::size_t column = 0; column < kPriceColumns; ++column)
      EXPECT_TRUE(testing_support::sameBits(series(column, row), full(column, 0)))
          << "row " << row << " column " << column;
    ++row;
  });
}

std::string joined(const std::vector<std::string>& failures) {
  std::string text;
  for (const std::string& failure : failures) text += failure + "\n";
  return text;
}

// Runs of plain lines are read at once, a line's fields found again only where its blanks or
// points move. The texts below are read both ways: in runs and line by line.
TEST(PlainLineRuns, FixturesAndGeneratedLinesReadAsLineByLine) {
  for (const char* folder : {QUORVEL_TEST_DATA, QUORVEL_QUOTE_SEEDS}) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      SCOPED_TRACE(entry.path().string());
      EXPECT_EQ(joined(compareRunReading(readFile(entry.path()))), "");
    }
  }
  std::mt19937 engine(20270102u);
  std::string text;
  for (int k = 0; k < 40000; ++k) text += randomLine(engine) + (k % 3 == 0 ? "\n" : "\r\n");
  EXPECT_EQ(joined(compareRunReading(text)), "");
}

// A line of the last line's shape (the same blanks and points) whose bytes differ: each byte
// of plain lines replaced in turn by bytes that break the form or keep it, the line read
// between unchanged ones.
TEST(PlainLineRuns, ALineOfTheLastShapeIsCheckedByteForByte) {
  const std::vector<std::string> plain = {
      " 2019-06-28 3414.52 3474.92 3414.52 3473.07 375555000",
      "600000 2019-06-28 9.85 10.02 9.80 9.99 1234567890123456789",
      "   2019-06-28   30000 29999.99 1 0.5   123",
  };
  const std::string replacements = "0914-.|x\t\r\x80\xE6";
  std::string text = " 日期 开盘 最高 最低 收盘 成交量\r\n";
  for (const std::string& line : plain) {
    for (std::size_t at = 0; at < line.size(); ++at) {
      for (const char replacement : replacements) {
        std::string changed = line;
        changed[at] = replacement;
        text += line + "\r\n" + changed + "\r\n" + line + "\n";
      }
    }
  }
  EXPECT_EQ(joined(compareRunReading(text)), "");
  LoadReport report;
  const PriceSeries series = parseQuoteText(text, report);
  EXPECT_GT(report.skipped, 0u);
  EXPECT_GT(series.rows(), 3 * report.skipped);
}

// Lines around the 64 bytes a run reads at once, line ends of every kind, a last line with and
// without its line feed, and texts that end a few bytes after a line.
TEST(PlainLineRuns, LinesAtTheEdgesOfARunReadAsLineByLine) {
  std::vector<std::string> texts;
  for (std::size_t blanks = 1; blanks <= 7; ++blanks) {
    const std::string gap(blanks, ' ');
    // 46 + 5 * blanks bytes before the tail; tails make lines of 58 to 66 bytes.
    const std::string line = gap + "2019-06-28" + gap + "3414.52" + gap + "3474.92" + gap +
                             "3414.52" + gap + "3473.07" + gap + "375555000";
    for (std::size_t tail = 0; tail + line.size() <= 66; ++tail) {
      std::string full = line;
      if (tail != 0) full.append(" ").append(tail - 1, 'x');
      for (const char* end : {"\n", "\r\n", "\r\r\n", "\r"}) {
        std::string text;
        for (int k = 0; k < 5; ++k) text += full + end;
        texts.push_back(text);
        texts.push_back(text + full);
        texts.push_back(text + "x");
        // An empty line, then bytes where a date's dashes would stand.
        texts.push_back(text + "\n123-56-89 1 2 3 4 5\n" + full + end);
      }
    }
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(joined(compareRunReading(text)), "");
  }
}

// Runs of lines of one shape with random prices of every number of decimals a run reads at
// once and beyond, so that each price is made from its digits and divided in every way.
TEST(PlainLineRuns, RandomPricesOfEveryShapeReadAsLineByLine) {
  std::mt19937 engine(20270103u);
  std::string text;
  for (int run = 0; run < 400; ++run) {
    const int whole = std::uniform_int_distribution<int>(1, 5)(engine);
    const int decimals = std::uniform_int_distribution<int>(0, 6)(engine);
    const auto number = [&](int wholeDigits) {
      std::string digits;
      for (int k = 0; k < wholeDigits + decimals; ++k) {
        if (k == wholeDigits) digits += '.';
        digits += static_cast<char>('0' + std::uniform_int_distribution<int>(0, 9)(engine));
      }
      if (decimals == 0) digits.pop_back();
      if (digits.empty() || digits.front() == '.') digits.insert(digits.begin(), '0');
      return digits;
    };
    for (int line = 0; line < 50; ++line) {
      text += " 2019-06-28";
      for (int price = 0; price < 4; ++price) text.append(" ").append(number(whole));
      text.append(" ").append(number(9)).append("\r\n");
    }
  }
  EXPECT_EQ(joined(compareRunReading(text)), "");
}

// A run beyond the table's capacity: the rows up to it, the rest counted as beyond it.
TEST(PlainLineRuns, ARunPastTheCapacityCountsTheRestAsLineByLine) {
  std::string text;
  for (std::size_t k = 0; k < kPriceSeriesCapacity + 300; ++k)
    text += " 2019-06-28 3414.52 3474.92 3414.52 3473.07 " + std::to_string(k) + "\r\n";
  EXPECT_EQ(joined(compareRunReading(text)), "");
  LoadReport report;
  EXPECT_EQ(parseQuoteText(text, report).rows(), kPriceSeriesCapacity);
  EXPECT_EQ(report.count(SkipReason::BeyondCapacity), 300u);
}

}  // namespace
}  // namespace quotes
