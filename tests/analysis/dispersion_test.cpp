/*
 * Checks the moving mean, the population standard deviation and the bands built on them, both
 * through RANGEMEAN and RANGESD and through buildDispersionTable. The two routines take a count
 * and an end bar and cover count + 1 bars, so a count of 20 means the 21 bars from endBar - 20 to
 * endBar. The table has kn + 1 rows, and for shifts up to 0 row r belongs to bar (last bar - kn +
 * viewShift) + r. The tests build a series from a close function, empty some cells where needed,
 * and compare the results with closed formulas, a direct sum or the range routines themselves.
 */
#include "analysis/dispersion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace analysis {
namespace {

using quotes::PriceSeries;

// A series whose bar k has the close closeOf(k), high = close + 1 and low = close - 2.
PriceSeries makeBands(std::size_t bars, const std::function<double(std::size_t)>& closeOf) {
  PriceSeries series(quotes::kPriceColumns, bars);
  for (std::size_t k = 0; k < bars; ++k) {
    const double close = closeOf(k);
    // Dates rise by 1 and volumes by 100 per bar, so two bars differ in these columns even when
    // closeOf is constant.
    series(quotes::kDate, k) = 43000.0 + static_cast<double>(k);
    series(quotes::kOpen, k) = close + 0.5;
    series(quotes::kHigh, k) = close + 1.0;
    series(quotes::kLow, k) = close - 2.0;
    series(quotes::kClose, k) = close;
    series(quotes::kVolume, k) = 100.0 * static_cast<double>(k + 1);
  }
  return series;
}

// Bars whose close tells their number: close = bar + 1000.
PriceSeries makeNumberedBands(std::size_t bars) {
  return makeBands(bars, [](std::size_t k) { return static_cast<double>(k) + 1000.0; });
}

// The variance of n consecutive numbers is (n * n - 1) / 12; n = 21 gives 440 / 12 = 36.667 and a
// deviation of about 6.0553.
const double kSdOf21Steps = std::sqrt(440.0 / 12.0);  // population SD of 21 consecutive numbers

TEST(Dispersion, Closes1To21GiveThePopulationBands) {
  const PriceSeries series =
      makeBands(21, [](std::size_t k) { return static_cast<double>(k + 1); });
  // The run is bars 0 to 20, 21 closes with the sum 231, and 231 / 21 = 11 without rounding, so
  // exact equality holds.
  EXPECT_EQ(RANGEMEAN(series, quotes::kClose, 20, 20), 11.0);
  ASSERT_TRUE(RANGESD(series, quotes::kClose, 20, 20));
  EXPECT_NEAR(*RANGESD(series, quotes::kClose, 20, 20), kSdOf21Steps, 1e-12);
  // The squared deviations sum to 770. Divided by the 21 values the root is 6.055; the sample
  // formula would divide by 20 and give 6.205.
  EXPECT_NEAR(*RANGESD(series, quotes::kClose, 20, 20), 6.055, 5e-4);  // not 6.205

  const DispersionTable table = buildDispersionTable(series, 20, 0);  // row 20 is bar 20
  ASSERT_EQ(table.rows(), 21u);
  EXPECT_EQ(table(kAvgClose, 20), 11.0);
  EXPECT_EQ(table(kAvgHigh, 20), 12.0);
  EXPECT_EQ(table(kAvgLow, 20), 9.0);
  struct Band {
    std::size_t column;
    double factor;
    double rounded;
  };
  // The sign of the factor lets one formula serve all four bands: 11 + 2 * 6.0553 = 23.111 and 11
  // - 3 * 6.0553 = -7.166.
  for (const Band& band : {Band{kBandUp2, 2.0, 23.111}, Band{kBandUp3, 3.0, 29.166},
                           Band{kBandDown2, -2.0, -1.111}, Band{kBandDown3, -3.0, -7.166}}) {
    ASSERT_TRUE(table(band.column, 20)) << "column " << band.column;
    EXPECT_NEAR(*table(band.column, 20), 11.0 + band.factor * kSdOf21Steps, 1e-12);
    EXPECT_NEAR(*table(band.column, 20), band.rounded, 5e-4);
  }
}

TEST(Dispersion, ConstantCloseHasZeroDeviationAndBandsOnTheMean) {
  const PriceSeries series =
      makeBands(40, [](std::size_t) { return 12.25; });  // exact in binary, so the mean is exact
  const DispersionTable table = buildDispersionTable(series, 30, 0);
  for (std::size_t r = 0; r < table.rows(); ++r) {
    // With 40 bars and kn = 30 the first row is bar 39 - 30 = 9. Rows 0 to 10 are bars 9 to 19,
    // whose 21-bar windows would begin before bar 0, so row 11 is the first one checked.
    if (r + 9 < 20) continue;  // row r is bar r + 9
    ASSERT_TRUE(table(kAvgClose, r)) << "row " << r;
    const double mean = *table(kAvgClose, r);
    EXPECT_EQ(mean, 12.25);
    // The loop relies on the band columns having consecutive numbers. Exact equality holds only if
    // the deviation is exactly 0, since any remainder would be multiplied by 2 or 3.
    for (std::size_t column = kBandUp2; column <= kBandDown3; ++column)
      EXPECT_EQ(table(column, r), mean) << "row " << r << " column " << column;
  }
  EXPECT_EQ(RANGESD(series, quotes::kClose, 20, 39), 0.0);
}

TEST(Dispersion, In150BarsRow15IsTheFirstWithStatistics) {
  const PriceSeries series = makeNumberedBands(150);
  const DispersionTable table = buildDispersionTable(series, 144, 0);
  // The first row is bar 149 - 144 = 5, and both ends of the window are included, hence 145 rows.
  ASSERT_EQ(table.rows(), 145u);
  for (std::size_t r = 0; r < table.rows(); ++r) {
    const std::size_t bar = r + 5;
    // The quote columns keep their series numbers in the table, so one index serves both sides.
    for (std::size_t column = quotes::kDate; column <= quotes::kClose; ++column)
      EXPECT_EQ(table(column, r), series(column, bar)) << "row " << r << " column " << column;
    EXPECT_FALSE(table(12, r)) << "row " << r;
    // Row 15 is bar 20, the first bar with 20 bars before it. Rows 0 to 14 still show their
    // quotes, but no statistics.
    if (r < 15) {
      for (std::size_t column = kAvgHigh; column <= kBandDown3; ++column)
        EXPECT_FALSE(table(column, r)) << "row " << r << " column " << column;
      continue;
    }
    // Closes on a line: the mean of bars i - 20 ... i is the close of bar i - 10.
    const double centre = static_cast<double>(bar) - 10.0 + 1000.0;
    ASSERT_TRUE(table(kAvgClose, r) && table(kAvgHigh, r) && table(kAvgLow, r)) << "row " << r;
    EXPECT_NEAR(*table(kAvgClose, r), centre, 1e-9) << "row " << r;
    EXPECT_NEAR(*table(kAvgHigh, r), centre + 1.0, 1e-9) << "row " << r;
    EXPECT_NEAR(*table(kAvgLow, r), centre - 2.0, 1e-9) << "row " << r;
    ASSERT_TRUE(table(kBandUp3, r));
    EXPECT_NEAR(*table(kBandUp3, r), centre + 3.0 * kSdOf21Steps, 1e-9) << "row " << r;
  }
}

TEST(Dispersion, EmptyHighIsLeftOutOfTheMeanOfEveryWindowHoldingIt) {
  // The closes must not lie on a line: there, the window of bar 50 would have the same mean with
  // and without its middle bar 40, and a wrongly counted cell could go unnoticed.
  PriceSeries series =
      makeBands(80, [](std::size_t k) { return std::sqrt(static_cast<double>(k) + 3.0); });
  series(quotes::kHigh, 40) = std::nullopt;
  const DispersionTable table = buildDispersionTable(series, 79, 0);  // row r is bar r
  for (std::size_t bar = 20; bar < 80; ++bar) {
    double sum = 0.0;
    int values = 0;
    // bar starts at 20, so the unsigned bar - 20 cannot wrap around.
    for (std::size_t k = bar - 20; k <= bar; ++k) {
      if (k == 40) continue;
      sum += *series(quotes::kHigh, k);
      ++values;
    }
    // Bar 40's window is 20 to 40 and bar 60's is 40 to 60; these and the windows between them
    // contain bar 40.
    const bool holdsTheEmptyHigh = bar >= 40 && bar <= 60;
    EXPECT_EQ(values, holdsTheEmptyHigh ? 20 : 21);
    ASSERT_TRUE(table(kAvgHigh, bar)) << "bar " << bar;
    // The divisor is the number of values present, 20 or 21, not the length of the window.
    EXPECT_NEAR(*table(kAvgHigh, bar), sum / values, 1e-12) << "bar " << bar;
  }
}

TEST(Dispersion, ZeroIsAValueButAnEmptyCellIsNot) {
  PriceSeries withZero = makeBands(21, [](std::size_t) { return 21.0; });
  PriceSeries withEmpty = withZero;
  withZero(quotes::kClose, 7) = 0.0;
  withEmpty(quotes::kClose, 7) = std::nullopt;
  // 20 closes of 21 and a 0: mean 20 over 21 values.
  EXPECT_NEAR(*RANGEMEAN(withZero, quotes::kClose, 20, 20), 20.0, 1e-12);
  // Around the mean of 20, twenty closes deviate by 1 and the zero by 20: (20 + 400) / 21 = 20,
  // whose root is about 4.472.
  EXPECT_NEAR(*RANGESD(withZero, quotes::kClose, 20, 20),
              std::sqrt(20.0 * 1.0 + 400.0) / std::sqrt(21.0), 1e-12);
  // The empty close is skipped: 20 values of 21.
  EXPECT_EQ(RANGEMEAN(withEmpty, quotes::kClose, 20, 20), 21.0);
  EXPECT_EQ(RANGESD(withEmpty, quotes::kClose, 20, 20), 0.0);
}

struct RunCase {
  // Becomes the suffix of the generated test's name, so it has to be unique and made of letters
  // and digits.
  const char* name;
  std::size_t column;
  // Bars before endBar, so the run has count + 1 bars and a count of 0 is a single bar.
  int count;
  long endBar;
  bool computed;
};

class RangeLimits : public ::testing::TestWithParam<RunCase> {};

TEST_P(RangeLimits, EmptyExactlyWhenABarOfTheRunIsMissing) {
  const PriceSeries series = makeNumberedBands(50);
  const RunCase& c = GetParam();
  EXPECT_EQ(RANGEMEAN(series, c.column, c.count, c.endBar).has_value(), c.computed);
  EXPECT_EQ(RANGESD(series, c.column, c.count, c.endBar).has_value(), c.computed);
}

// The series has bars 0 to 49. A count of 20 ending at bar 20 just reaches bar 0, while ending at
// 19 it would need bar -1. kPriceColumns is one past the last column number.
INSTANTIATE_TEST_SUITE_P(
    Dispersion, RangeLimits,
    ::testing::Values(RunCase{"RunStartsAtFirstBar", quotes::kClose, 20, 20, true},
                      RunCase{"RunStartsBeforeFirstBar", quotes::kClose, 20, 19, false},
                      RunCase{"EndsAtLastBar", quotes::kHigh, 20, 49, true},
                      RunCase{"EndsAfterLastBar", quotes::kHigh, 20, 50, false},
                      RunCase{"SingleBar", quotes::kLow, 0, 0, true},
                      RunCase{"NegativeCount", quotes::kLow, -1, 10, false},
                      RunCase{"NoSuchColumn", quotes::kPriceColumns, 3, 10, false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(Dispersion, AllCellsEmptyLeavesTheStatisticsEmpty) {
  PriceSeries series = makeNumberedBands(30);
  for (std::size_t k = 0; k < 30; ++k) series(quotes::kLow, k) = std::nullopt;
  // Bars 5 to 25 are exactly the window of bar 25. The window of bar 26 is 6 to 26 and keeps one
  // close, which is enough for a result.
  for (std::size_t k = 5; k <= 25; ++k) series(quotes::kClose, k) = std::nullopt;
  EXPECT_FALSE(RANGEMEAN(series, quotes::kLow, 20, 29));
  EXPECT_FALSE(RANGESD(series, quotes::kClose, 20, 25));
  EXPECT_TRUE(RANGESD(series, quotes::kClose, 20, 26));  // bar 26 has a close

  const DispersionTable table = buildDispersionTable(series, 29, 0);  // row r is bar r
  EXPECT_FALSE(table(kAvgLow, 29));
  EXPECT_TRUE(table(kAvgHigh, 25));
  for (std::size_t column : {kAvgClose, kBandUp2, kBandUp3, kBandDown2, kBandDown3}) {
    EXPECT_FALSE(table(column, 25)) << "column " << column;
    EXPECT_TRUE(table(column, 26)) << "column " << column;
  }
}

TEST(Dispersion, TableHoldsTheRangeRoutinesOfEachRowsBar) {
  // The fixed seed repeats the same prices and gaps on every run with the same standard library;
  // the distributions may draw other numbers with another one.
  std::mt19937 engine(424242u);
  std::uniform_real_distribution<double> price(5.0, 15.0);
  std::bernoulli_distribution missing(0.05);
  PriceSeries series = makeBands(600, [&](std::size_t) { return price(engine); });
  for (std::size_t k = 0; k < 600; ++k)
    for (std::size_t column : {quotes::kHigh, quotes::kLow, quotes::kClose})
      if (missing(engine)) series(column, k) = std::nullopt;

  const DispersionTable table = buildDispersionTable(series, 377, -60);
  // This is bar 162, so every row has its full 21 bars; the last row is bar 539.
  const long firstBar = 599 - 377 - 60;
  for (std::size_t r = 0; r < table.rows(); ++r) {
    const long bar = firstBar + static_cast<long>(r);
    // Two empty cells also compare equal, so the table must agree with the routine both on the
    // value, to the last bit, and on when there is none.
    EXPECT_EQ(table(kAvgHigh, r), RANGEMEAN(series, quotes::kHigh, 20, bar)) << "row " << r;
    EXPECT_EQ(table(kAvgLow, r), RANGEMEAN(series, quotes::kLow, 20, bar)) << "row " << r;
    const base::Cell mean = RANGEMEAN(series, quotes::kClose, 20, bar);
    const base::Cell sd = RANGESD(series, quotes::kClose, 20, bar);
    ASSERT_TRUE(mean && sd) << "row " << r;
    EXPECT_EQ(table(kAvgClose, r), mean) << "row " << r;
    EXPECT_EQ(table(kBandUp2, r), *mean + 2.0 * *sd) << "row " << r;
    EXPECT_EQ(table(kBandDown3, r), *mean - 3.0 * *sd) << "row " << r;
  }
}

TEST(Dispersion, Kn987Has988RowsAndNoColumn12) {
  const PriceSeries series = makeNumberedBands(1200);
  // The shift of -1000 puts the first row at bar 1199 - 987 - 1000 = -788. The row count still
  // depends on kn alone.
  for (int viewShift : {0, -150, -1000}) {
    const DispersionTable table = buildDispersionTable(series, 987, viewShift);
    // Columns are numbered 0 to 12, so column 12 exists as the last one and merely stays empty.
    ASSERT_EQ(table.columns(), 13u);
    ASSERT_EQ(table.rows(), 988u);
    for (std::size_t r = 0; r < table.rows(); ++r) EXPECT_FALSE(table(12, r)) << "row " << r;
  }
}

TEST(Dispersion, RowsFollowTheWindowMapping) {
  const PriceSeries series = makeNumberedBands(1000);
  struct View {
    int kn;
    int viewShift;
    long firstBar;
  };
  // The last bar is 999, so firstBar is 999 - kn + viewShift: 999 - 144 - 30 = 825. The shift of
  // 30 gives the same 855 as 0, because the view does not run past the newest bar. With -2000 even
  // the last row is bar -1001, and the whole table is empty.
  for (const View& view : {View{144, 0, 855}, View{144, -30, 825}, View{144, 30, 855},
                           View{144, -900, -45}, View{144, -2000, -1145}}) {
    const DispersionTable table = buildDispersionTable(series, view.kn, view.viewShift);
    for (std::size_t r = 0; r < table.rows(); ++r) {
      // Signed arithmetic is needed here, since firstBar may lie before bar 0.
      const long bar = view.firstBar + static_cast<long>(r);
      if (bar < 0) {
        EXPECT_EQ(table(quotes::kClose, r), std::nullopt)
            << "shift " << view.viewShift << " row " << r;
        EXPECT_EQ(table(kAvgClose, r), std::nullopt) << "shift " << view.viewShift << " row " << r;
        continue;
      }
      EXPECT_EQ(table(quotes::kClose, r), static_cast<double>(bar) + 1000.0)
          << "shift " << view.viewShift << " row " << r;
      EXPECT_EQ(table(kAvgClose, r).has_value(), bar >= 20)
          << "shift " << view.viewShift << " row " << r;
    }
  }
}

}  // namespace
}  // namespace analysis
