// The sample directory's weekly and 60-minute files beside bars built from its daily and
// 5-minute files. The files are separate random walks of different stocks, so their prices
// differ; what must agree is the calendar: over the dates both cover, the built bars fall on
// exactly the dates and times of the file's own bars, and both are recognised as one period.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/period_bars.h"
#include "base/date.h"
#include "quotes/quote_file.h"
#include "tools/sample_data.h"

namespace {

quotes::PriceSeries loadSample(const QTemporaryDir& dir, const char* code) {
  const quotes::LoadResult load = quotes::loadQuoteFile(
      QDir(dir.path()).filePath(QString::fromLatin1(code) + ".txt").toStdString());
  EXPECT_TRUE(load.ok()) << load.reason();
  return load.value().series;
}

// The whole minutes of the bars dated first ... last (whole minutes too).
std::vector<std::int64_t> minutesWithin(const quotes::PriceSeries& series, std::int64_t first,
                                        std::int64_t last) {
  std::vector<std::int64_t> found;
  for (std::size_t row = 0; row < series.rows(); ++row) {
    const std::int64_t minute = base::minuteOfDate(*series(quotes::kDate, row));
    if (minute >= first && minute <= last) found.push_back(minute);
  }
  return found;
}

// Every built bar spans its prices: high above and low below its open and close.
void expectBarsSpanTheirPrices(const quotes::PriceSeries& bars) {
  for (std::size_t row = 0; row < bars.rows(); ++row) {
    SCOPED_TRACE(base::formatDate(*bars(quotes::kDate, row)));
    const double high = *bars(quotes::kHigh, row);
    const double low = *bars(quotes::kLow, row);
    for (const std::size_t column : {quotes::kOpen, quotes::kClose}) {
      EXPECT_LE(*bars(column, row), high);
      EXPECT_GE(*bars(column, row), low);
    }
  }
}

struct PairCase {
  const char* builtFrom;  // the finer file
  const char* own;        // the file of the longer period
  analysis::BuiltPeriod period;
  const char* sourceName;
  std::size_t sharedBars;  // the file's bars on the dates both cover
};

TEST(SamplePeriods, BuiltBarsFallOnTheDatesOfTheSampleFilesOfThatPeriod) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const tools::SampleDataReport report = tools::writeSampleData(dir.path(), false);
  ASSERT_TRUE(report.ok()) << report.failed.join(u'\n').toStdString();

  const PairCase cases[] = {
      // 500 weeks from 2015-06-05, all within the 4000 weekdays from 2010-01-04.
      {"600000", "600900", analysis::BuiltPeriod::Week, "日线", 500},
      // The 20 days of 5-minute bars from 2025-04-07 lie within the 60 days of hourly bars.
      {"601318", "000858", analysis::BuiltPeriod::Minutes60, "5分钟", 20 * 4},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(std::string(c.builtFrom) + " -> " + c.own);
    const quotes::PriceSeries source = loadSample(dir, c.builtFrom);
    const quotes::PriceSeries own = loadSample(dir, c.own);
    ASSERT_GT(source.rows(), 0u);
    ASSERT_GT(own.rows(), 0u);
    EXPECT_EQ(analysis::recognisedPeriodOfSeries(source), c.sourceName);
    const std::string name(analysis::periodName(c.period));
    EXPECT_EQ(analysis::recognisedPeriodOfSeries(own), name);
    EXPECT_TRUE(analysis::periodsThatApply(name).empty()) << "nothing is built from " << name;

    const base::Result<analysis::PeriodBars> built = analysis::periodBarsOfFile(source, c.period);
    ASSERT_TRUE(built.ok()) << built.reason();
    const quotes::PriceSeries& bars = built.value().series;
    EXPECT_EQ(analysis::recognisedPeriodOfSeries(bars), name);
    expectBarsSpanTheirPrices(bars);

    // The dates both cover: from the later first bar to the earlier last one.
    const auto minuteOf = [](const quotes::PriceSeries& s, std::size_t row) {
      return base::minuteOfDate(*s(quotes::kDate, row));
    };
    const std::int64_t first = std::max(minuteOf(bars, 0), minuteOf(own, 0));
    const std::int64_t last =
        std::min(minuteOf(bars, bars.rows() - 1), minuteOf(own, own.rows() - 1));
    const std::vector<std::int64_t> ownMinutes = minutesWithin(own, first, last);
    EXPECT_EQ(ownMinutes.size(), c.sharedBars);
    EXPECT_EQ(minutesWithin(bars, first, last), ownMinutes);
  }
}

}  // namespace
