#include "quotes/quote_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/number_reading.h"
#include "support/quote_text.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace quotes {
namespace {

namespace fs = std::filesystem;

using Row = std::array<base::Cell, kPriceColumns>;

const base::Cell kNone = std::nullopt;

base::Cell day(int year, int month, int dayOfMonth) {
  return base::serialDay(year, month, dayOfMonth);
}

const base::Cell kJune28 = day(2019, 6, 28);

Row rowOf(const PriceSeries& series, std::size_t row) {
  Row values;
  for (std::size_t column = 0; column < kPriceColumns; ++column)
    values[column] = series(column, row);
  return values;
}

std::string describe(const Row& row) {
  std::string text = "{";
  for (const base::Cell& cell : row) {
    text += cell ? std::to_string(*cell) : std::string("empty");
    text += ' ';
  }
  return text + "}";
}

// The row one line gives, or nothing when the line is skipped.
std::optional<Row> readOneLine(std::string_view line) {
  const PriceSeries series = parseQuoteText(line);
  EXPECT_EQ(series.columns(), std::size_t{kPriceColumns});
  EXPECT_LE(series.rows(), 1u);
  if (series.rows() != 1) return std::nullopt;
  return rowOf(series, 0);
}

std::string blanks(std::size_t count) { return std::string(count, ' '); }

struct LineCase {
  const char* name;
  std::string line;
  std::optional<Row> expected;  // nothing: the line is skipped
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class QuoteLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(QuoteLineTest, ReadsTheRowOrSkipsTheLine) {
  const LineCase& c = GetParam();
  const std::optional<Row> row = readOneLine(c.line);
  if (!c.expected) {
    EXPECT_FALSE(row) << "a row was read: " << describe(*row);
    return;
  }
  ASSERT_TRUE(row) << "the line was skipped";
  EXPECT_EQ(*row, *c.expected) << "read " << describe(*row) << ", expected "
                               << describe(*c.expected);
}

const std::optional<Row> kSkipped = std::nullopt;

const LineCase kLineCases[] = {
    // The three layouts of an export.
    {"BlankRuns", "   2019-06-28   3414.52   3474.92   3414.52   3473.07   375555000",
     Row{kJune28, 3414.52, 3474.92, 3414.52, 3473.07, 375555000}},
    {"TabsAfterOneBlank", " 2019-06-28\t3414.52\t3474.92\t3414.52\t3473.07\t375555000",
     Row{kJune28, 3414.52, 3474.92, 3414.52, 3473.07, 375555000}},
    {"PricesRunTogetherByTab", " 2019-06-28 3414\t 3474\t3414\t 3473\t 375555000",
     Row{kJune28, 3414, 3474, 3414, 3473, 375555000}},

    // Header lines: their second word is short, counted in characters, in either encoding.
    {"HeaderUtf8", " 日期  开盘  最高  最低  收盘  成交量", kSkipped},
    {"HeaderGb18030",
     " \xC8\xD5\xC6\xDA  \xBF\xAA\xC5\xCC  \xD7\xEE\xB8\xDF  \xD7\xEE\xB5\xCD  \xCA\xD5\xC5\xCC  "
     "\xB3\xC9\xBD\xBB\xC1\xBF",
     kSkipped},
    {"HeaderFourCharactersUtf8", " 交易日期    开盘    最高    最低    收盘    成交量", kSkipped},
    {"HeaderFourCharactersGb18030",
     " \xBD\xBB\xD2\xD7\xC8\xD5\xC6\xDA    \xBF\xAA\xC5\xCC    \xD7\xEE\xB8\xDF    "
     "\xD7\xEE\xB5\xCD    \xCA\xD5\xC5\xCC    \xB3\xC9\xBD\xBB\xC1\xBF",
     kSkipped},
    {"SecondFieldOfFiveCharacters", " 一二三四五 1 2 3 4 5", kSkipped},
    {"SecondFieldOfSixCharacters", " 一二三四五六 1 2 3 4 5", Row{kNone, 1, 2, 3, 4, 5}},
    {"NoSecondField", "2019-06-28,3414.52,3474.92", kSkipped},

    // Runs of blanks: up to ten are one separator, eleven leave an empty field (number 0).
    {"TenBlanks", " 2019-06-28" + blanks(10) + "1 2 3 4 5", Row{kJune28, 1, 2, 3, 4, 5}},
    {"ElevenBlanks", " 2019-06-28" + blanks(11) + "1 2 3 4 5", Row{kJune28, 0, 1, 2, 3, 4}},
    {"BarsInTheLineJoinTheBlankRun", " 2019-06-28" + blanks(10) + "|1 2 3 4 5",
     Row{kJune28, 0, 1, 2, 3, 4}},
    {"BarSeparatedFields", "|2019-06-28|1|2|3|4|5", Row{kJune28, 1, 2, 3, 4, 5}},

    // The first field is never read.
    {"LineStartsWithTheDate", "2019-06-28 3414.52 3474.92 3414.52 3473.07 3755",
     Row{kNone, 3474.92, 3414.52, 3473.07, 3755, kNone}},

    // Line length, in characters.
    {"TenCharacters", " 2019-6-28", kSkipped},
    {"ElevenCharacters", " 2019-06-28", Row{kJune28, kNone, kNone, kNone, kNone, kNone}},
    {"TenChineseCharacters", "一二三 四五六七八九", kSkipped},
    {"ElevenChineseCharacters", "一二三 四五六七八九十", Row{}},
    {"EmptyLine", "", kSkipped},

    // Repair A: a second field longer than 25 characters is split at its 11th character.
    {"SecondFieldOf25NotRepaired", " 2019-06-28,1,2,3,4,5,6789", Row{}},
    {"SecondFieldOf26Repaired", " 2019-06-28,1,2,3,4,5,67890", Row{kJune28, 1, 2, 3, 4, 5}},
    {"RepairAEleventhCharacterNotByte", " 中中中中中中中中中中,10,20,30,40,50,60",
     Row{kNone, 10, 20, 30, 40, 50}},
    {"RepairALengthInCharacters", " 2019-06-28\t中中中中中中中中 1 2 3 4 5",
     Row{kNone, 1, 2, 3, 4, 5}},
    {"RepairASeparatorRunsCollapse", " 2019-06-28;;;1;2;;3;4;5;;;;;6", Row{kJune28, 1, 2, 3, 4, 5}},

    // Repair B: a price above 30000; the last character of f2 separates the prices.
    {"PriceOf30000Passes", " 2019-06-28 30000 1 2 3 4", Row{kJune28, 30000, 1, 2, 3, 4}},
    // sep is the digit 1: the line becomes |20|9-06-28|30000.0||2|3|4, the date is not read again.
    {"PriceOf30000_01Repairs", " 2019-06-28 30000.01 1 2 3 4", Row{kJune28, 9, 30000, 0, 2, 3}},
    {"VolumeNeverTested", " 2019-06-28 1 2 3 4 99999999", Row{kJune28, 1, 2, 3, 4, 99999999}},
    {"CloseRepairedByLastCharacterNotByte", " 2019-06-28 3414元 3474元3414元 3473元 375555000",
     Row{kJune28, 3414, 3474, 3414, 3473, 375555000}},
    // The repair leaves no f6: the volume keeps its first reading.
    {"RepairBKeepsFieldsThatNoLongerExist", " 2019-06-28 31000, 5" + blanks(11) + "6 7",
     Row{kJune28, 31000, 5, 6, 7, 7}},
    // f2 is empty: nothing is replaced, the "||" pass still joins the empty field.
    {"RepairBWithEmptyF2", " 2019-06-28" + blanks(11) + "31000 1 2 3",
     Row{kJune28, 31000, 1, 2, 3, 3}},
    // Two repairs in turn, each column tested on its value after the earlier repairs: High
    // (sep tab) moves Low from 40000 to 3414 and Close to 40000, which repairs with sep ";".
    {"RepairBTwice", " 2019-06-28 5;\t 3474\t3414\t 40000;3473\t 1",
     Row{kJune28, 5, 3474, 3414, 40000, 3473}},

    // Reading failures keep the row.
    {"UnreadableDate", " 2019-13-45 1 2 3 4 5", Row{kNone, 1, 2, 3, 4, 5}},
    {"WordsForNumbers", " 2019-06-28 open 2 x3 4 5", Row{kJune28, 0, 2, 0, 4, 5}},
    {"FewerThanSevenFields", " 2019-06-28 1 2", Row{kJune28, 1, 2, kNone, kNone, kNone}},
    {"MinuteBar", " 2019-06-28-09:35 1 2 3 4 5", Row{*kJune28 + 575.0 / 1440.0, 1, 2, 3, 4, 5}},

    // Bytes that are neither UTF-8 nor GB18030 keep the line.
    {"InvalidLeadByteBeforeBlank", "\x81 2019-06-28 1 2 3 4 5", Row{kJune28, 1, 2, 3, 4, 5}},
    {"InvalidByteAtTheEnd", " 2019-06-28 1 2 3 4 5 \xFF", Row{kJune28, 1, 2, 3, 4, 5}},
    {"Gb18030FirstField", "\xC9\xCF\xD6\xA4\xD6\xB8\xCA\xFD 2019-06-28 1 2 3 4 5",
     Row{kJune28, 1, 2, 3, 4, 5}},
    {"Utf8FirstField", "上证指数 2019-06-28 1 2 3 4 5", Row{kJune28, 1, 2, 3, 4, 5}},
};

INSTANTIATE_TEST_SUITE_P(Lines, QuoteLineTest, testing::ValuesIn(kLineCases),
                         [](const testing::TestParamInfo<LineCase>& param) {
                           return param.param.name;
                         });

// The normalisation written as its literal replace passes, to check the run lengths against.
std::string replaceAll(const std::string& text, std::string_view from) {
  std::string result;
  std::size_t start = 0;
  for (std::size_t found; (found = text.find(from, start)) != std::string::npos;) {
    result.append(text, start, found - start);
    result += '|';
    start = found + from.size();
  }
  result.append(text, start);
  return result;
}

TEST(QuoteNormalisation, RunsOfBlanksLeaveTheBarsOfTheThreePasses) {
  for (std::size_t run = 1; run <= 70; ++run) {
    std::string bars(run, '|');
    for (std::string_view pass : {"||||", "|||", "||"}) bars = replaceAll(bars, pass);
    const std::size_t emptyFields = bars.size() - 1;
    // The runs that leave an empty field, up to 23; from 24 on the passes alternate again
    // (24 blanks leave one bar: 24 -> 6 -> 2 -> 1).
    if (run <= 23) {
      const bool listed =
          run == 11 || run == 14 || run == 17 || run == 19 || run == 20 || run >= 22;
      EXPECT_EQ(emptyFields > 0, listed) << run << " blanks";
    }

    const std::optional<Row> row = readOneLine(" 2019-06-28" + blanks(run) + "1 2 3 4 5");
    ASSERT_TRUE(row) << run << " blanks";
    Row expected{kJune28};
    for (std::size_t column = kOpen; column <= kVolume; ++column) {
      const std::size_t field = column - kOpen;
      expected[column] = field < emptyFields ? 0.0 : static_cast<double>(field - emptyFields + 1);
    }
    EXPECT_EQ(*row, expected) << run << " blanks: " << describe(*row);
  }
  EXPECT_EQ(readOneLine(" 2019-06-28" + blanks(24) + "1 2 3 4 5"), (Row{kJune28, 1, 2, 3, 4, 5}));
}

// Volumes of every shape read as base::readNumber reads the field (the volume is never
// repaired, so any value stays).
TEST(QuoteNumbers, ReadLikeNumberReading) {
  std::vector<std::string> fields = {"0",
                                     "7",
                                     "0.1",
                                     ".5",
                                     "5.",
                                     "00012.3400",
                                     "375555000",
                                     "123456789012345",
                                     "1234567890123456",
                                     "0.000000000000001",
                                     "99999999999999.9",
                                     "9007199254740993",
                                     "1.5e3",
                                     "-42.5",
                                     "+3",
                                     "12.34.56",
                                     "1,5",
                                     "x",
                                     ".",
                                     "3414.52"};
  unsigned state = 7;
  for (int i = 0; i < 2000; ++i) {
    std::string field;
    const int length = 1 + static_cast<int>(i % 20);
    for (int k = 0; k < length; ++k) {
      state = state * 1103515245u + 12345u;
      const unsigned pick = (state >> 16) % 12;
      field += pick < 10 ? static_cast<char>('0' + pick) : '.';
    }
    fields.push_back(field);
  }
  for (const std::string& field : fields) {
    const std::optional<Row> row = readOneLine(" 2019-06-28 1 2 3 4 " + field);
    ASSERT_TRUE(row) << field;
    EXPECT_EQ((*row)[kVolume], base::readNumber(field)) << field;
  }
}

TEST(QuoteText, LinesEndWithCrLfOrLf) {
  const PriceSeries series = parseQuoteText(
      " 2019-06-26 1 2 3 4 5\r\n"
      " 2019-6-28\r\n"   // ten characters before the CR
      " 2019-06-27\r\n"  // the CR is not part of the date
      " 2019-06-28 6 7 8 9 10\n"
      " 2019-07-01 11 12 13 14 15");
  ASSERT_EQ(series.rows(), 4u);
  EXPECT_EQ(rowOf(series, 0), (Row{day(2019, 6, 26), 1, 2, 3, 4, 5}));
  EXPECT_EQ(rowOf(series, 1), (Row{day(2019, 6, 27), kNone, kNone, kNone, kNone, kNone}));
  EXPECT_EQ(rowOf(series, 2), (Row{kJune28, 6, 7, 8, 9, 10}));
  EXPECT_EQ(rowOf(series, 3), (Row{day(2019, 7, 1), 11, 12, 13, 14, 15}));
}

TEST(QuoteText, DatesReadTheSameAcrossMonthsYearsAndInvalidDays) {
  // Lines in a row, so the loader's date reading carries from one line to the next.
  const char* const dates[] = {"2019-01-31", "2019-02-01", "2019-02-28", "2019-02-29",
                               "2019-03-01", "2019-12-31", "2020-01-01", "2020-02-29",
                               "2020-02-30", "2020-02-00", "2019-13-01", "2021-02-28"};
  std::string text;
  for (const char* date : dates) text += std::string(" ") + date + " 1 2 3 4 5\r\n";
  const PriceSeries series = parseQuoteText(text);
  ASSERT_EQ(series.rows(), std::size(dates));
  for (std::size_t row = 0; row < std::size(dates); ++row)
    EXPECT_EQ(series(kDate, row), base::readDate(dates[row])) << dates[row];
}

TEST(QuoteText, OnlyShortLinesGiveNoRows) {
  const PriceSeries series = parseQuoteText("0123456789\r\n\r\n 2019-6-28\r\nabc\n");
  EXPECT_EQ(series.rows(), 0u);
  EXPECT_EQ(series.columns(), std::size_t{kPriceColumns});
}

using testing_support::numberedLines;

TEST(QuoteText, KeepsTheFirst100001AcceptedRows) {
  // Skipped lines do not count towards the capacity.
  const std::string text = testing_support::quoteHeader() + numberedLines(0, 100005);
  const PriceSeries series = parseQuoteText(text);
  ASSERT_EQ(series.rows(), kPriceSeriesCapacity);
  EXPECT_EQ(series(kVolume, 0), 0.0);
  EXPECT_EQ(series(kVolume, 100000), 100000.0);
}

TEST(QuoteParser, RefusesLinesOnceFull) {
  QuoteParser parser;
  for (std::size_t i = 0; i + 1 < kPriceSeriesCapacity; ++i) {
    ASSERT_TRUE(parser.addLine(" 2019-06-28 1 2 3 4 " + std::to_string(i))) << i;
  }
  EXPECT_TRUE(parser.addLine(" 2019-6-28"));  // skipped lines do not fill the table
  EXPECT_TRUE(parser.addLine(testing_support::kQuoteHeader));
  EXPECT_FALSE(parser.full());
  EXPECT_FALSE(parser.addLine(" 2019-06-28 the last row"));
  EXPECT_TRUE(parser.full());
  EXPECT_FALSE(parser.addLine(" 2019-06-29 1 2 3 4 5"));
  const PriceSeries series = parser.finish();
  ASSERT_EQ(series.rows(), kPriceSeriesCapacity);
  EXPECT_EQ(series(kDate, 100000), kJune28);
  EXPECT_EQ(series(kVolume, 99999), 99999.0);
}

// The byte count only sizes the first allocation: a parser told too little reads every line.
TEST(QuoteParser, ReadsMoreLinesThanItsByteCountAnnounces) {
  QuoteParser parser(12);
  for (std::size_t i = 0; i < 5000; ++i) {
    ASSERT_TRUE(parser.addLine(" 2019-06-28 1 2 3 4 " + std::to_string(i))) << i;
    ASSERT_TRUE(parser.addLine(" 2019-6-28"));  // a skipped line in between leaves no row
  }
  const PriceSeries series = parser.finish();
  ASSERT_EQ(series.rows(), 5000u);
  EXPECT_EQ(parser.report().skipped, 5000u);
  for (const std::size_t row : {std::size_t{0}, std::size_t{1}, std::size_t{4999}}) {
    EXPECT_EQ(series(kDate, row), kJune28) << row;
    EXPECT_EQ(series(kOpen, row), 1.0) << row;
    EXPECT_EQ(series(kVolume, row), static_cast<double>(row)) << row;
  }
}

TEST(QuoteParser, DropsATrailingCarriageReturn) {
  QuoteParser parser;
  parser.addLine(" 2019-06-28\r");
  parser.addLine(" 2019-6-28\r");
  const PriceSeries series = parser.finish();
  ASSERT_EQ(series.rows(), 1u);
  EXPECT_EQ(series(kDate, 0), kJune28);
}

using testing_support::TempDir;

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(QuoteFile, ReadsAnExportWithHeaderAndTrailer) {
  const std::string path = std::string(QUORVEL_TEST_DATA) + "/export_gb18030_header_trailer.txt";
  const LoadResult load = loadQuoteFile(path);
  ASSERT_EQ(load.status(), LoadStatus::Ok) << load.reason();
  EXPECT_TRUE(load.reason().empty());
  const PriceSeries& series = load.value().series;
  ASSERT_EQ(series.rows(), 3u);
  EXPECT_EQ(rowOf(series, 0),
            (Row{day(2019, 6, 26), 2976.28, 2985.31, 2969.40, 2982.05, 175628000}));
  EXPECT_EQ(rowOf(series, 2), (Row{kJune28, 2992.05, 2997.48, 2970.65, 2978.88, 198413000}));
  EXPECT_EQ(series, parseQuoteText(readBytes(path)));
}

TEST(QuoteFile, MissingFile) {
  const TempDir dir;
  const std::string path = dir.path("999999.txt");
  const LoadResult load = loadQuoteFile(path);
  EXPECT_EQ(load.status(), LoadStatus::Missing);
  EXPECT_EQ(load.reason(), path + " 文件不存在!");
  EXPECT_EQ(load.value().series.rows(), 0u);
}

TEST(QuoteFile, DirectoryIsRefused) {
  const TempDir dir;
  const std::string path = dir.path("999999.txt");
  fs::create_directory(path);
  const LoadResult load = loadQuoteFile(path);
  EXPECT_EQ(load.status(), LoadStatus::NotRegular);
  EXPECT_EQ(load.reason(), path + " 不是普通文件，无法读取!");
}

TEST(QuoteFile, FifoIsRefusedWithoutWaitingForAWriter) {
  const TempDir dir;
  const std::string path = dir.path("399001.txt");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const LoadResult load = loadQuoteFile(path);
  EXPECT_EQ(load.status(), LoadStatus::NotRegular);
  EXPECT_EQ(load.reason(), path + " 不是普通文件，无法读取!");
}

TEST(QuoteFile, UnreadableFileNamesTheReason) {
  const TempDir dir;
  const std::string path = dir.file("600000.txt", " 2019-06-28 1 2 3 4 5\r\n");
  if (const std::string why = testing_support::handToUnprivilegedUser(dir.path()); !why.empty())
    GTEST_SKIP() << why;
  fs::permissions(path, fs::perms::none);
  const std::string prefix = path + " 无法读取: ";
  const std::string failures = testing_support::runUnprivileged([&] {
    const LoadResult load = loadQuoteFile(path);
    std::string found;
    if (load.status() != LoadStatus::Unreadable) found += "status not Unreadable; ";
    if (!load.reason().starts_with(prefix) || load.reason().size() <= prefix.size()) {
      found += "message: " + load.reason();
    }
    return found;
  });
  EXPECT_EQ(failures, "");
}

TEST(QuoteFile, AReadErrorNamesTheReason) {
  // A regular file whose read fails for every user, root included: the process's own memory
  // at address 0, which is never mapped.
  const std::string path = "/proc/self/mem";
  const LoadResult load = loadQuoteFile(path);
  EXPECT_EQ(load.status(), LoadStatus::Unreadable);
  EXPECT_TRUE(load.reason().starts_with(path + " 无法读取: ")) << load.reason();
  EXPECT_GT(load.reason().size(), (path + " 无法读取: ").size());
}

TEST(QuoteFile, EmptyFileGivesNoRows) {
  const TempDir dir;
  const LoadResult load = loadQuoteFile(dir.file("000001.txt", ""));
  EXPECT_EQ(load.status(), LoadStatus::Ok);
  EXPECT_EQ(load.value().series.rows(), 0u);
  EXPECT_EQ(load.value().series.columns(), std::size_t{kPriceColumns});
}

TEST(QuoteFile, SecondShorterFileReplacesAllRows) {
  const TempDir dir;
  const LoadResult first = loadQuoteFile(dir.file("a.txt", numberedLines(1, 3)));
  ASSERT_EQ(first.value().series.rows(), 3u);
  const LoadResult second = loadQuoteFile(dir.file("b.txt", " 2019-07-01 9 8 7 6 5\r\n"));
  ASSERT_EQ(second.value().series.rows(), 1u);
  EXPECT_EQ(rowOf(second.value().series, 0), (Row{day(2019, 7, 1), 9, 8, 7, 6, 5}));
}

// A load into the table of an earlier load gives exactly the rows of a load of its own, in
// the earlier table's memory whenever that has room for the text.
TEST(QuoteFile, ALoadIntoAnEarlierTableGivesItsOwnRowsInThatMemory) {
  struct Case {
    const char* name;
    std::string earlier, later;
    bool sameMemory;
  };
  const std::vector<Case> cases = {
      {"a shorter file after a longer one", numberedLines(1, 2000), numberedLines(7, 3), true},
      {"fields missing from the later lines stay empty", numberedLines(1, 20),
       " 2019-07-01 9 8 7 6\r\n 日期 开盘 最高 最低 收盘 成交量\r\n 2019-7-2\r\n 2019-07-03 1\r\n",
       true},
      {"an empty file after a full one", numberedLines(1, 50), "", true},
      {"a longer file than the earlier table has room for", numberedLines(1, 2),
       numberedLines(1, 5000), false},
  };
  const TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadResult earlier = loadQuoteFile(dir.file("earlier.txt", c.earlier));
    ASSERT_EQ(earlier.status(), LoadStatus::Ok);
    const base::Cell* memory = earlier.value().series.column(kVolume).data();
    const LoadResult later =
        loadQuoteFile(dir.file("later.txt", c.later), std::move(earlier.value().series));
    ASSERT_EQ(later.status(), LoadStatus::Ok);
    const LoadResult own = loadQuoteFile(dir.file("later.txt", c.later));
    EXPECT_EQ(later.value().series, own.value().series);
    EXPECT_EQ(later.value().series.rows(), parseQuoteText(c.later).rows());
    EXPECT_EQ(later.value().report.linesRead, own.value().report.linesRead);
    EXPECT_EQ(later.value().report.byReason, own.value().report.byReason);
    if (c.sameMemory) {
      EXPECT_EQ(later.value().series.column(kVolume).data(), memory);
    }
  }

  // A table of another shape is not taken for a price series.
  PriceSeries other(3, 4);
  other(0, 0) = 1.0;
  const LoadResult load =
      loadQuoteFile(dir.file("later.txt", numberedLines(3, 2)), std::move(other));
  EXPECT_EQ(load.value().series, loadQuoteFile(dir.path("later.txt")).value().series);
}

// A load that fails hands the table back without rows, its memory kept for the next load.
TEST(QuoteFile, AFailedLoadGivesTheTableBackEmpty) {
  const TempDir dir;
  const std::string missing = dir.path("999999.txt");
  const std::string directory = dir.path("000001.txt");
  fs::create_directory(directory);
  for (const std::string& path : {missing, directory, std::string("/proc/self/mem")}) {
    SCOPED_TRACE(path);
    LoadResult earlier = loadQuoteFile(dir.file("earlier.txt", numberedLines(1, 20)));
    const base::Cell* memory = earlier.value().series.column(kDate).data();
    const LoadResult load = loadQuoteFile(path, std::move(earlier.value().series));
    EXPECT_NE(load.status(), LoadStatus::Ok);
    EXPECT_EQ(load.value().series.rows(), 0u);
    ASSERT_EQ(load.value().series.columns(), std::size_t{kPriceColumns});
    EXPECT_EQ(load.value().series.column(kDate).data(), memory);
  }
}

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Text of mixed lines past the 1 MiB block size, with line ends placed on the boundary.
std::string textAcrossBlocks(std::size_t& dataLines) {
  const std::string kLines[] = {
      " 2019-06-28   3414.52   3474.92   3414.52   3473.07   375555000\r\n",
      " 2019-06-28\t3414.52\t3474.92\t3414.52\t3473.07\t375555000\n",
      " 2019-06-28 3414\t 3474\t3414\t 3473\t 375555000\r\n",
      "上证指数 2019-06-27 1 2 3 4 5\r\n",
      "\xC9\xCF\xD6\xA4 2019-06-26 6 7 8 9 10\r\n",
  };
  std::string text = "\xEF\xBB\xBF 2019-06-25 1 1 1 1 1\r\n 日期 开盘 最高 最低 收盘 成交量\r\n";
  dataLines = 1;
  auto fillTo = [&](std::size_t size) {
    for (std::size_t i = 0; text.size() < size; ++i) {
      text += kLines[i % std::size(kLines)];
      ++dataLines;
    }
  };
  auto padTo = [&](std::size_t size, std::string_view end) {
    // One data line whose line end `end` starts exactly at `size`.
    std::string line = " 2019-06-24 7 7 7 7 ";
    while (text.size() + line.size() < size) line += '7';
    text += line + std::string(end);
    ++dataLines;
  };
  fillTo(kMiB - 200);
  padTo(kMiB - 1, "\r\n");  // the CR ends the first block, the LF starts the second
  fillTo(2 * kMiB - 200);
  padTo(2 * kMiB, "\n");  // the LF starts the third block
  fillTo(3 * kMiB - 100);
  padTo(3 * kMiB - 50, "\r\n");
  padTo(3 * kMiB, "");  // the last line, no line end
  return text;
}

TEST(QuoteFile, SameRowsAsTheTextInMemoryAcrossBlocks) {
  const TempDir dir;
  std::size_t dataLines = 0;
  const std::string text = textAcrossBlocks(dataLines);
  ASSERT_EQ(text.substr(kMiB - 1, 2), "\r\n");
  ASSERT_EQ(text[2 * kMiB], '\n');
  ASSERT_EQ(text.size(), 3 * kMiB);

  const LoadResult load = loadQuoteFile(dir.file("999999.txt", text));
  ASSERT_EQ(load.status(), LoadStatus::Ok) << load.reason();
  const PriceSeries memory = parseQuoteText(text);
  ASSERT_EQ(memory.rows(), dataLines);
  EXPECT_EQ(load.value().series.rows(), dataLines);
  EXPECT_TRUE(load.value().series == memory);
  // The line that starts after the byte order mark is read like any other.
  EXPECT_EQ(rowOf(load.value().series, 0), (Row{day(2019, 6, 25), 1, 1, 1, 1, 1}));
  // The last line, without a line end, counts.
  EXPECT_EQ(load.value().series(kDate, dataLines - 1), day(2019, 6, 24));
}

TEST(QuoteFile, StopsAtTheCapacity) {
  const TempDir dir;
  const std::string text = numberedLines(0, 100005);
  const LoadResult load = loadQuoteFile(dir.file("999999.txt", text));
  ASSERT_EQ(load.status(), LoadStatus::Ok);
  ASSERT_EQ(load.value().series.rows(), kPriceSeriesCapacity);
  EXPECT_EQ(load.value().series(kVolume, 100000), 100000.0);
  EXPECT_TRUE(load.value().series == parseQuoteText(text));
}

}  // namespace
}  // namespace quotes
