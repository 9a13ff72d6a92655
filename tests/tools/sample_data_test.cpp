/*
 * Checks that generated sample data is accepted by the same loaders that read quote files and code
 * tables. The fixture writes one complete set into a temporary directory before its first test,
 * and the tests read that set back and compare it with the descriptions returned by the tools
 * functions. The last test writes a second set into a directory of its own, with the shared set as
 * the reference, and makes its changes only there. The shared files therefore stay as generated,
 * and the tests can run in any order.
 */
#include "tools/sample_data.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/text_decoding.h"
#include "quotes/code_table.h"
#include "quotes/quote_file.h"

namespace {

// A file that can't be opened gives an empty array, the same result as an empty file.
QByteArray readBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Returns void because the ASSERT macros need it. A failed assertion leaves only this helper, not
// the test that called it.
void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

std::string quotePath(const QDir& dir, const QString& code) {
  return dir.filePath(code + QStringLiteral(".txt")).toStdString();
}

// One generated directory shared by the tests that only read it.
class SampleDataTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_directory = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(s_directory->isValid());
    // With false, files already present are kept. The directory is new and empty, so every sample
    // file has to be written, which the count below confirms.
    const tools::SampleDataReport report = tools::writeSampleData(s_directory->path(), false);
    ASSERT_TRUE(report.ok()) << report.failed.join(u'\n').toStdString();
    ASSERT_EQ(static_cast<std::size_t>(report.written.size()), tools::sampleFiles().size());
  }
  // Destroying the QTemporaryDir removes the directory and its files from disk.
  static void TearDownTestSuite() { s_directory.reset(); }

  static QDir dir() { return QDir(s_directory->path()); }

  // Held by pointer because constructing a QTemporaryDir creates the directory; this way it exists
  // only between suite setup and teardown.
  static std::unique_ptr<QTemporaryDir> s_directory;
};

std::unique_ptr<QTemporaryDir> SampleDataTest::s_directory;

// Compares calendar dates and ignores the time of day.
bool sameDay(double a, double b) {
  const base::DateParts x = base::dateParts(a);
  const base::DateParts y = base::dateParts(b);
  return x.year == y.year && x.month == y.month && x.day == y.day;
}

// Minutes allowed between two consecutive bars of a file (on one day for intraday files).
std::set<std::int64_t> allowedGaps(tools::BarPeriod period) {
  // The smaller value of each set is the regular step, the larger one the step across a break:
  // from 11:30 to 13:05 is 95 minutes, from 11:30 to 14:00 is 150.
  switch (period) {
    case tools::BarPeriod::Daily:
      return {1 * 1440, 3 * 1440};  // next weekday, over a weekend
    case tools::BarPeriod::Weekly:
      return {7 * 1440};
    case tools::BarPeriod::FiveMinutes:
      return {5, 95};  // 11:30 -> 13:05
    case tools::BarPeriod::SixtyMinutes:
      return {60, 150};  // 11:30 -> 14:00
  }
  return {};
}

TEST_F(SampleDataTest, EveryDataLineLoadsAsAValidBarAtItsPeriod) {
  for (const tools::SampleQuoteFile& file : tools::sampleQuoteFiles()) {
    SCOPED_TRACE(file.code.toStdString());
    const quotes::LoadResult load = quotes::loadQuoteFile(quotePath(dir(), file.code));
    ASSERT_EQ(load.status(), quotes::LoadStatus::Ok) << load.reason();
    const quotes::PriceSeries& bars = load.value().series;
    // Header and trailer lines are dropped, every data line is a row.
    ASSERT_EQ(bars.rows(), static_cast<std::size_t>(file.bars));

    const bool intraday = file.period == tools::BarPeriod::FiveMinutes ||
                          file.period == tools::BarPeriod::SixtyMinutes;
    const std::set<std::int64_t> gaps = allowedGaps(file.period);
    // Starts at the largest value so that the first accepted gap replaces it.
    std::int64_t smallestGap = INT64_MAX;
    for (std::size_t row = 0; row < bars.rows(); ++row) {
      for (std::size_t column = 0; column < quotes::kPriceColumns; ++column) {
        // Has to come before the prices are read below, because dereferencing an empty optional is
        // undefined.
        ASSERT_TRUE(bars(column, row).has_value()) << "row " << row << " column " << column;
      }
      const double open = *bars(quotes::kOpen, row), high = *bars(quotes::kHigh, row);
      const double low = *bars(quotes::kLow, row), close = *bars(quotes::kClose, row);
      ASSERT_GT(low, 0) << "row " << row;
      ASSERT_LE(low, std::min(open, close)) << "row " << row;
      ASSERT_GE(high, std::max(open, close)) << "row " << row;
      ASSERT_LE(high, 30000) << "row " << row;  // higher prices would be taken apart on loading
      ASSERT_GT(*bars(quotes::kVolume, row), 0) << "row " << row;
      if (row == 0) continue;
      const double previous = *bars(quotes::kDate, row - 1), date = *bars(quotes::kDate, row);
      const std::int64_t gap = base::minutesBetween(previous, date);
      ASSERT_GT(gap, 0) << "row " << row;
      // The gap from one trading day to the next isn't in the intraday sets, so it only has to be
      // positive, as checked above.
      if (intraday && !sameDay(previous, date)) continue;
      ASSERT_TRUE(gaps.contains(gap)) << "row " << row << ": " << gap << " minutes";
      smallestGap = std::min(smallestGap, gap);
    }
    // std::set is ordered, so begin() is the regular step. This catches a file that has only break
    // gaps: daily bars always 4320 minutes apart would pass the check in the loop but fail here,
    // where 1440 is expected.
    EXPECT_EQ(smallestGap, *gaps.begin());
  }
}

TEST_F(SampleDataTest, IndexFileHasYearsOfDailyBarsWithIndexVolumes) {
  const quotes::LoadResult load = quotes::loadQuoteFile(quotePath(dir(), QStringLiteral("999999")));
  ASSERT_EQ(load.status(), quotes::LoadStatus::Ok);
  const quotes::PriceSeries& bars = load.value().series;
  // At five bars a week, 3000 rows are 600 weeks, or more than eleven years.
  ASSERT_GE(bars.rows(), 3000u);
  for (std::size_t row = 0; row < bars.rows(); ++row) {
    ASSERT_GE(*bars(quotes::kLow, row), 1000) << "row " << row;
    ASSERT_LE(*bars(quotes::kHigh, row), 7000) << "row " << row;
    ASSERT_GE(*bars(quotes::kVolume, row), 1e8) << "row " << row;
    ASSERT_LE(*bars(quotes::kVolume, row), 1e9) << "row " << row;
  }
}

TEST_F(SampleDataTest, StockCodeFileIsGb18030AndNamesEveryQuoteFile) {
  const QByteArray bytes = readBytes(dir().filePath(QStringLiteral("dm.txt")));
  const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  // Plain ASCII is valid UTF-8 too, so this also requires the file to contain non-ASCII text.
  EXPECT_FALSE(base::isValidUtf8(text));
  EXPECT_TRUE(bytes.endsWith("\r\n"));

  const std::vector<tools::SampleStockRecord> records = tools::sampleStockRecords();
  const std::vector<std::string> lines = base::decodeLines(text);
  // The final line break must not produce an extra empty line, or the counts would differ.
  ASSERT_EQ(lines.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    // A comma follows the code, while tabs separate the remaining fields. Both sides are compared
    // as UTF-8.
    EXPECT_EQ(lines[i], (records[i].code + u',' + records[i].fields.join(u'\t')).toStdString());
  }

  quotes::CodeTable table;
  ASSERT_TRUE(
      quotes::loadCodeTableFile(table, dir().filePath(QStringLiteral("dm.txt")).toStdString()));
  ASSERT_EQ(table.rows(), records.size());
  for (const tools::SampleQuoteFile& file : tools::sampleQuoteFiles()) {
    SCOPED_TRACE(file.code.toStdString());
    // The lookup takes a number, which drops leading zeros: 000001 is searched for as 1. The cell
    // comparison below checks that the text form has all its digits.
    const std::size_t row = table.findRow(file.code.toDouble());
    ASSERT_GE(row, 1u);  // row 0 is never matched: it holds the header-like record
    EXPECT_EQ(table.cell(quotes::kCode, row), file.code.toStdString());  // padded to six digits
    EXPECT_FALSE(table.cell(quotes::kName, row).empty());
    EXPECT_FALSE(table.cell(quotes::kListingDate, row).empty());
  }
}

TEST_F(SampleDataTest, CardBackgroundIsALightJpegOfTheCardSize) {
  QImageReader reader(dir().filePath(QStringLiteral("moban.jpg")));
  EXPECT_EQ(reader.format(), QByteArray("jpeg"));
  const QImage image = reader.read();
  ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
  EXPECT_EQ(image.size(), QSize(408, 408));
  // Where the card writes its red texts the background stays light.
  for (const QPoint point : {QPoint(70, 50), QPoint(240, 150), QPoint(100, 320)}) {
    // Lightness runs from 0 to 255 and pure red has about 127, so a background above 200 stands
    // out from it.
    EXPECT_GT(QColor(image.pixel(point)).lightness(), 200) << point.x() << "," << point.y();
  }
}

TEST_F(SampleDataTest, RunsAreByteIdenticalAndKeepTheUsersFiles) {
  QTemporaryDir other;
  ASSERT_TRUE(other.isValid());
  const QDir target(other.path() + QStringLiteral("/program"));  // created by the writer
  ASSERT_TRUE(tools::writeSampleData(target.path(), false).ok());
  for (const tools::SampleFile& file : tools::sampleFiles()) {
    // Contents that depended on the time, the path or an unseeded random source would differ
    // between the two directories.
    EXPECT_EQ(readBytes(target.filePath(file.name)), readBytes(dir().filePath(file.name)))
        << file.name.toStdString();
  }

  const QByteArray own = "my own quotes\r\n";
  const QByteArray settings = "[General]\nServerBaseUrl=http://example.invalid/\n";
  // Sets up three cases for the next run: a sample file with changed contents, an additional
  // settings file and a missing sample file.
  writeBytes(target.filePath(QStringLiteral("999999.txt")), own);
  writeBytes(target.filePath(QStringLiteral("quorvel.ini")), settings);
  ASSERT_TRUE(QFile::remove(target.filePath(QStringLiteral("dm.txt"))));

  const tools::SampleDataReport missingOnly = tools::writeSampleData(target.path(), false);
  ASSERT_TRUE(missingOnly.ok());
  // Only files actually written are reported, so the kept 999999.txt must not be listed.
  EXPECT_EQ(missingOnly.written, QStringList{QStringLiteral("dm.txt")});
  EXPECT_EQ(readBytes(target.filePath(QStringLiteral("999999.txt"))), own);
  EXPECT_EQ(readBytes(target.filePath(QStringLiteral("dm.txt"))),
            readBytes(dir().filePath(QStringLiteral("dm.txt"))));

  // With true, existing sample files are replaced, so the changed quotes give way to the generated
  // ones.
  ASSERT_TRUE(tools::writeSampleData(target.path(), true).ok());
  EXPECT_EQ(readBytes(target.filePath(QStringLiteral("999999.txt"))),
            readBytes(dir().filePath(QStringLiteral("999999.txt"))));
  EXPECT_EQ(readBytes(target.filePath(QStringLiteral("quorvel.ini"))), settings);  // never replaced
}

}  // namespace
