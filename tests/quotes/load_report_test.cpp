// The loader's report: lines read, accepted and skipped, why each was skipped, and the first
// skipped lines with their numbers and text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_decoding.h"
#include "quotes/quote_file.h"
#include "support/quote_text.h"
#include "support/temp_dir.h"

namespace quotes {
namespace {

namespace fs = std::filesystem;

struct ExpectedSkip {
  std::size_t lineNumber;
  SkipReason reason;
  std::string text;
};

// One line of every kind, CR LF line ends, the last line without a line end.
std::string mixedFixture() {
  return std::string(testing_support::kQuoteHeaderGb18030) +
         "\r\n"                              // 1: header, GB18030
         " 2019-06-28 1 2 3 4 5\r\n"         // 2
         "\r\n"                              // 3: empty
         " 2019-6-28\r\n"                    // 4: ten characters
         "abcdefghijk\r\n"                   // 5: no blank at all
         " 2019-06-29 10 11 9 10.5 100\r\n"  // 6
         "  备注: 以上数据仅供参考\r\n"      // 7: UTF-8 trailer
         + base::encodeGb18030("  上证指数日线") +
         "\r\n"                    // 8: 14 bytes, 8 characters
         " 2019-06-30 1 2 3 4 5";  // 9
}

const std::vector<ExpectedSkip> kMixedSkips = {
    {1, SkipReason::ShortSecondField, std::string(testing_support::kQuoteHeader)},
    {3, SkipReason::TooShort, ""},
    {4, SkipReason::TooShort, " 2019-6-28"},
    {5, SkipReason::NoSecondField, "abcdefghijk"},
    {7, SkipReason::ShortSecondField, "  备注: 以上数据仅供参考"},
    {8, SkipReason::TooShort, "  上证指数日线"},
};

void expectMixedReport(const LoadReport& report) {
  EXPECT_EQ(report.linesRead, 9u);
  EXPECT_EQ(report.accepted, 3u);
  EXPECT_EQ(report.skipped, 6u);
  EXPECT_EQ(report.count(SkipReason::TooShort), 3u);
  EXPECT_EQ(report.count(SkipReason::NoSecondField), 1u);
  EXPECT_EQ(report.count(SkipReason::ShortSecondField), 2u);
  EXPECT_EQ(report.count(SkipReason::BeyondCapacity), 0u);
  ASSERT_EQ(report.firstSkips.size(), kMixedSkips.size());
  for (std::size_t i = 0; i < kMixedSkips.size(); ++i) {
    SCOPED_TRACE("skip " + std::to_string(i));
    const LoadReport::Skip& skip = report.firstSkips[i];
    EXPECT_EQ(skip.lineNumber, kMixedSkips[i].lineNumber);
    EXPECT_EQ(skip.reason, kMixedSkips[i].reason);
    EXPECT_EQ(skip.text, kMixedSkips[i].text) << "decoded to UTF-8, without the CR";
  }
}

using testing_support::TempDir;

using testing_support::numberedLines;

TEST(LoadReport, CountsEveryKindOfSkippedLineWithItsNumberAndText) {
  LoadReport report;
  const PriceSeries series = parseQuoteText(mixedFixture(), report);
  EXPECT_EQ(series.rows(), report.accepted);
  expectMixedReport(report);

  // The file loader reports the same lines.
  const TempDir dir;
  const LoadResult load = loadQuoteFile(dir.file("600000.txt", mixedFixture()));
  ASSERT_EQ(load.status(), LoadStatus::Ok);
  expectMixedReport(load.value().report);

  // Fed line by line, the parser numbers the lines it was given.
  QuoteParser parser;
  parser.addLine("short");
  parser.addLine(" 2019-06-28 1 2 3 4 5\r");
  parser.addLine("nosecondfield");
  ASSERT_EQ(parser.report().firstSkips.size(), 2u);
  EXPECT_EQ(parser.report().firstSkips[1].lineNumber, 3u);
  EXPECT_EQ(parser.report().accepted, 1u);
}

TEST(LoadReport, AByteOrderMarkIsNoPartOfTheFirstLine) {
  const TempDir dir;
  const LoadResult load = loadQuoteFile(dir.file("1.txt", "\xEF\xBB\xBF 日期 开盘 最高\r\n"));
  ASSERT_EQ(load.status(), LoadStatus::Ok);
  ASSERT_EQ(load.value().report.firstSkips.size(), 1u);
  EXPECT_EQ(load.value().report.firstSkips[0].text, " 日期 开盘 最高");
  EXPECT_EQ(load.value().report.firstSkips[0].lineNumber, 1u);
}

// The file and the same bytes in memory count the same lines when the byte order mark is
// all or most of the text.
TEST(LoadReport, AFileOfLittleMoreThanAByteOrderMarkCountsLinesLikeTheText) {
  struct Case {
    std::string_view bytes;
    std::size_t lines;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF", 0},   {"\xEF\xBB\xBF\n", 1},           {"\xEF\xBB\xBF\r\n", 1},
      {"\xEF\xBB\xBF\r", 1}, {"\xEF\xBB\xBF\xEF\xBB\xBF", 1}, {"\xEF\xBB", 1},
  };
  const TempDir dir;
  for (const Case& c : cases) {
    const std::string text(c.bytes);
    LoadReport memory;
    parseQuoteText(text, memory);
    const LoadResult load = loadQuoteFile(dir.file("1.txt", text));
    ASSERT_EQ(load.status(), LoadStatus::Ok);
    EXPECT_EQ(memory.linesRead, c.lines) << testing::PrintToString(text);
    EXPECT_EQ(load.value().report.linesRead, c.lines) << testing::PrintToString(text);
    EXPECT_EQ(load.value().report.skipped, c.lines) << testing::PrintToString(text);
  }
}

TEST(LoadReport, KeepsTheTextOfTheFirst20SkippedLinesOnly) {
  std::string text;
  for (int i = 1; i <= 25; ++i)
    text += " 表头 " + std::to_string(i) + " x y z\r\n" + numberedLines(0, 1);
  LoadReport report;
  parseQuoteText(text, report);
  EXPECT_EQ(report.linesRead, 50u);
  EXPECT_EQ(report.accepted, 25u);
  EXPECT_EQ(report.skipped, 25u);
  EXPECT_EQ(report.count(SkipReason::ShortSecondField), 25u);
  ASSERT_EQ(report.firstSkips.size(), kReportedSkips);
  EXPECT_EQ(report.firstSkips.front().lineNumber, 1u);
  EXPECT_EQ(report.firstSkips.back().lineNumber, 39u);
  EXPECT_EQ(report.firstSkips.back().text, " 表头 20 x y z");
}

TEST(LoadReport, CutsALongSkippedLineAtWholeCharacters) {
  std::string ascii(300, 'x');
  std::string wide;
  for (int i = 0; i < 250; ++i) wide += "字";
  LoadReport report;
  parseQuoteText(ascii + "\r\n" + wide + "\r\n" + base::encodeGb18030(wide), report);
  ASSERT_EQ(report.firstSkips.size(), 3u);
  EXPECT_EQ(report.firstSkips[0].text, std::string(kReportedSkipLength, 'x') + "…");
  for (std::size_t i = 1; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::string& kept = report.firstSkips[i].text;
    EXPECT_EQ(kept.substr(kept.size() - 3), "…");
    EXPECT_EQ(base::countCharacters(kept), kReportedSkipLength + 1);
    EXPECT_EQ(kept.substr(0, 3), "字");
    EXPECT_TRUE(base::isValidUtf8(kept));
  }
}

TEST(LoadReport, CountsTheLinesBeyondTheCapacity) {
  // Three more data lines and a trailer without a line end after the table is full.
  const std::string text =
      testing_support::quoteHeader() + numberedLines(0, kPriceSeriesCapacity + 3) + "\r\n the end";
  const std::size_t lines = 1 + kPriceSeriesCapacity + 3 + 1 + 1;
  LoadReport memory;
  EXPECT_EQ(parseQuoteText(text, memory).rows(), kPriceSeriesCapacity);

  const TempDir dir;
  const LoadResult load = loadQuoteFile(dir.file("999999.txt", text));
  ASSERT_EQ(load.status(), LoadStatus::Ok);
  EXPECT_EQ(load.value().series.rows(), kPriceSeriesCapacity);

  for (const LoadReport* report : {static_cast<const LoadReport*>(&memory), &load.value().report}) {
    SCOPED_TRACE(report == &memory ? "memory" : "file");
    EXPECT_EQ(report->linesRead, lines);
    EXPECT_EQ(report->accepted, kPriceSeriesCapacity);
    EXPECT_EQ(report->skipped, 6u);
    EXPECT_EQ(report->count(SkipReason::BeyondCapacity), 5u);
    EXPECT_EQ(report->count(SkipReason::ShortSecondField), 1u);
    EXPECT_EQ(report->firstSkips.size(), 1u) << "lines beyond the capacity are only counted";
  }
}

TEST(LoadReport, SummaryNamesTheCountsAndEveryReasonThatOccurred) {
  LoadReport mixed;
  parseQuoteText(mixedFixture(), mixed);
  EXPECT_EQ(loadSummary(mixed),
            "读入 9 行，接受 3 行，跳过 6 行\n"
            "  过短(≤10字符): 3\n"
            "  无第二字段: 1\n"
            "  第二字段过短(≤5字符): 2");

  LoadReport clean;
  parseQuoteText(numberedLines(0, 2), clean);
  EXPECT_EQ(loadSummary(clean), "读入 2 行，接受 2 行，跳过 0 行");

  LoadReport empty;
  parseQuoteText("", empty);
  EXPECT_EQ(loadSummary(empty), "读入 0 行，接受 0 行，跳过 0 行");
}

}  // namespace
}  // namespace quotes
