/*
 * Builds small price series with known closes, turns them into window tables with
 * buildWindowTable, and checks each table cell by cell. The trend values are compared along
 * several independent routes: the fixed weights, the general FITPOLY fit, and fractions worked out
 * exactly. The same bar arithmetic runs through the table tests: row 0 holds the last bar minus kn
 * plus a shift of at most 0, and a row has trend values once 144 bars end at its bar. The last
 * group tests FITPOLY on its own, including the calls for which it must return no coefficients.
 */
#include "analysis/window_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace analysis {
namespace {

using quotes::PriceSeries;

// A series whose bar k has the close closeOf(k); the other columns are derived from the close
// and the bar number so that each copied cell can be told apart.
PriceSeries makeSeries(std::size_t bars, const std::function<double(std::size_t)>& closeOf) {
  // closeOf is called exactly once per bar in rising order, and makeRandomSeries depends on that
  // because its callback carries a running close.
  PriceSeries series(quotes::kPriceColumns, bars);
  for (std::size_t k = 0; k < bars; ++k) {
    const double close = closeOf(k);
    // Date and volume come from the bar number rather than the close, so bars stay distinguishable
    // even when their closes repeat. With a constant close of 7.25, bar 3 gets date 40003, open
    // 7.0, high 8.25, low 6.25 and volume 5003.
    series(quotes::kDate, k) = 40000.0 + static_cast<double>(k);
    series(quotes::kOpen, k) = close - 0.25;
    series(quotes::kHigh, k) = close + 1.0;
    series(quotes::kLow, k) = close - 1.0;
    series(quotes::kClose, k) = close;
    series(quotes::kVolume, k) = 5000.0 + static_cast<double>(k);
  }
  return series;
}

PriceSeries makeSeries(const std::vector<double>& closes) {
  // Capturing by reference is enough because the callback is used only while this call runs.
  return makeSeries(closes.size(), [&](std::size_t k) { return closes[k]; });
}

// Bars whose close tells their number: close = bar + 1000.
PriceSeries makeNumberedSeries(std::size_t bars) {
  return makeSeries(bars, [](std::size_t k) { return static_cast<double>(k) + 1000.0; });
}

// A seeded random walk around 50.
PriceSeries makeRandomSeries(std::size_t bars, unsigned seed) {
  std::mt19937 engine(seed);
  std::normal_distribution<double> step(0.0, 0.8);
  double close = 50.0;
  // The callback ignores the bar number and moves the walk one step on each call, so bar 0 already
  // holds 50 plus one step. The same seed and length rebuild an identical series, which the
  // empty-close test uses to get an untouched copy.
  return makeSeries(bars, [&](std::size_t) { return close += step(engine); });
}

// p(x) from FITPOLY's coefficients (highest power first), in long double.
long double evaluate(const std::vector<double>& coefficients, long double x) {
  long double value = 0.0L;
  // Horner's scheme: {2, 3, 4} at x = 2 goes 0, 2, 7, 18, which is 2 * 4 + 3 * 2 + 4. An empty
  // vector gives 0, so callers that could get one check the size first or compare with a value
  // that is not 0.
  for (double c : coefficients) value = value * x + c;
  return value;
}

::testing::AssertionResult relativelyNear(double actual, long double expected, double tolerance) {
  const long double error = std::fabs(static_cast<long double>(actual) - expected);
  // The tolerance is relative for expected values above 1 in size and absolute below that, so
  // values near 0 do not demand an impossible precision. With 1e-9, an expected 1143 allows
  // 1.143e-6 and an expected 0.01 allows 1e-9. A NaN makes the comparison false and so counts as a
  // failure.
  if (error <= tolerance * std::max(1.0L, std::fabs(expected)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << actual << " differs from " << static_cast<double>(expected) << " by "
         << static_cast<double>(error);
}

// Bar number that a row of a table built from makeNumberedSeries holds.
long barOfRow(const WindowTable& table, std::size_t row) {
  // Undoes the offset of 1000, so a close of 1999 gives bar 999. The cell is dereferenced without
  // a check, so the row must hold a real bar.
  return std::lround(*table(quotes::kClose, row) - 1000.0);
}

// ---- trend weights against the general fit ----

TEST(TrendWeights, AgreeWithFitpolyEvaluatedAtTheNewestPointOnRandomData) {
  const PriceSeries series = makeRandomSeries(400, 20240611u);
  for (int degree : {5, 4}) {
    const auto& weights = trendWeights(degree);
    // Bar 143 is the first with a full run of 144 bars behind it. Steps of 17 then give 16 runs
    // per degree, the last ending at bar 398.
    for (long endBar = 143; endBar < 400; endBar += 17) {
      // weights[0] belongs to the oldest bar of the run and weights[143] to endBar itself.
      // Reversing that order would still sum without an error but give a different value.
      long double weighted = 0.0L;
      for (std::size_t k = 0; k < weights.size(); ++k)
        weighted += static_cast<long double>(weights[k]) *
                    *series(quotes::kClose, static_cast<std::size_t>(endBar - 143) + k);
      const std::vector<double> c = FITPOLY(series, quotes::kClose, 144, endBar, degree);
      ASSERT_EQ(c.size(), static_cast<std::size_t>(degree) + 1);
      // FITPOLY numbers the bars of a run x = 1 to 144, so x = 144 is the newest bar, the point
      // for which the weights give the fitted value.
      EXPECT_TRUE(relativelyNear(static_cast<double>(weighted), evaluate(c, 144.0L), 1e-9))
          << "degree " << degree << ", end bar " << endBar;
    }
  }
}

TEST(TrendWeights, OnlyTheTwoTrendDegreesExist) {
  // 3 and 6 lie directly on either side of the accepted degrees 4 and 5.
  EXPECT_THROW(trendWeights(3), std::invalid_argument);
  EXPECT_THROW(trendWeights(6), std::invalid_argument);
}

// ---- trend values of the window ----

struct PolynomialCase {
  // Becomes the suffix of the generated test name, so it must be unique in its suite and made of
  // letters and digits.
  const char* name;
  std::vector<double> coefficients;  // lowest power first, in the bar number
};

class PolynomialCloses : public ::testing::TestWithParam<PolynomialCase> {};

// A polynomial of degree <= 4 in the bar number is a polynomial of the same degree in the fit's
// x, so both fits reproduce it and every row's trend values equal its own close.
TEST_P(PolynomialCloses, BothTrendValuesGiveBackTheClose) {
  const std::vector<double>& a = GetParam().coefficients;
  const PriceSeries series = makeSeries(400, [&](std::size_t k) {
    double value = 0.0;
    const double x = static_cast<double>(k) + 1.0;
    // Horner's scheme from the last coefficient down, because this list has the lowest power
    // first. The condition compares before it decrements, so the body sees size - 1 down to 0 and
    // the unsigned index never wraps inside it. {3.0, 0.5} at x = 2 gives 0.5, then 0.5 * 2 + 3 =
    // 4.
    for (std::size_t j = a.size(); j-- > 0;) value = value * x + a[j];
    return value;
  });
  // The window ends at bar 399 - 10 = 389 and starts at 389 - 233 = 156. That is past bar 143, so
  // each of its 234 rows has a full run.
  const WindowTable table = buildWindowTable(series, 233, -10);
  int rowsWithFits = 0;
  for (std::size_t r = 0; r < table.rows(); ++r) {
    if (!table(kFit5, r)) continue;
    ++rowsWithFits;
    const double close = *table(quotes::kClose, r);
    EXPECT_TRUE(relativelyNear(*table(kFit5, r), close, 1e-9)) << "row " << r;
    ASSERT_TRUE(table(kFit4, r));
    EXPECT_TRUE(relativelyNear(*table(kFit4, r), close, 1e-9)) << "row " << r;
  }
  // Rows without a fit are skipped above, so without this count a table with no trend values at
  // all would pass.
  EXPECT_EQ(rowsWithFits, 234);
}

INSTANTIATE_TEST_SUITE_P(
    WindowTable, PolynomialCloses,
    ::testing::Values(PolynomialCase{"Constant", {7.25}}, PolynomialCase{"Line", {3.0, 0.5}},
                      PolynomialCase{"Quadratic", {3.0, 0.5, -0.01}},
                      PolynomialCase{"Cubic", {3.0, 0.5, -0.01, 2e-5}},
                      PolynomialCase{"Quartic", {3.0, 0.5, -0.01, 1e-4, -2e-7}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(WindowTable, DegreeFiveClosesAreKeptByFit5ButSmoothedByFit4) {
  // (x - 72.5)^5 scaled: a pure fifth-degree shape over the 144 bars of the one fit.
  const PriceSeries series = makeSeries(
      144, [](std::size_t k) { return std::pow((static_cast<double>(k) - 71.5) / 50.0, 5); });
  // With 144 bars, row 0 would be bar -1 and row 144 is bar 143, the only row with a full run.
  const WindowTable table = buildWindowTable(series, 144, 0);
  // The newest close is (71.5 / 50)^5 = 1.43^5, about 5.98. A fourth-degree polynomial cannot
  // follow the shape, so its value there has to miss by a clear margin, while the fifth-degree one
  // must hit it.
  const double close = *table(quotes::kClose, 144);
  EXPECT_TRUE(relativelyNear(*table(kFit5, 144), close, 1e-9));
  EXPECT_GT(std::fabs(*table(kFit4, 144) - close), 0.1);
}

struct ExactCase {
  const char* name;
  std::vector<double> closes;  // the 144 closes of the fit, oldest first
  long double fit5;            // exact least-squares values, from rational arithmetic
  long double fit4;
  // The exact value to three decimals: 609059 / 60494 is 10.06809..., so 10.068.
  double fit5Rounded;
  double fit4Rounded;
};

// Odd positions hold 9.5 and even ones 10.5, so the newest close, at position 144, is 10.5.
// Neither fit can pass through such a zigzag, which makes this a real least-squares case.
std::vector<double> alternatingCloses() {
  std::vector<double> closes;
  for (int position = 1; position <= 144; ++position)
    closes.push_back(position % 2 == 1 ? 9.5 : 10.5);
  return closes;
}

// Rises from 1 to 100 and then stays at 100 for the last 44 positions. The kink keeps both fits
// off the data, so they give different values at the newest bar.
std::vector<double> rampThenFlatCloses() {
  std::vector<double> closes;
  for (int position = 1; position <= 144; ++position)
    closes.push_back(position <= 100 ? position : 100);
  return closes;
}

class ExactTrendValues : public ::testing::TestWithParam<ExactCase> {};

TEST_P(ExactTrendValues, MatchTheExactLeastSquaresSolution) {
  const ExactCase& c = GetParam();
  // Older bars in front of the fit run that must not take part in it.
  std::vector<double> closes(30, 1e6);
  closes.insert(closes.end(), c.closes.begin(), c.closes.end());
  const PriceSeries series = makeSeries(closes);
  // The series has 174 bars, so row 0 is bar 29 and row 144 is bar 173, whose run covers bars 30
  // to 173. A run that began one bar too early would take in a close of 1e6 and miss the expected
  // value by far.
  const WindowTable table = buildWindowTable(series, 144, 0);
  ASSERT_TRUE(table(kFit5, 144) && table(kFit4, 144));
  EXPECT_TRUE(relativelyNear(*table(kFit5, 144), c.fit5, 1e-9));
  EXPECT_TRUE(relativelyNear(*table(kFit4, 144), c.fit4, 1e-9));
  // Checks the value as it reads at three decimals, on top of the relative check above.
  EXPECT_DOUBLE_EQ(std::round(*table(kFit5, 144) * 1000.0) / 1000.0, c.fit5Rounded);
  EXPECT_DOUBLE_EQ(std::round(*table(kFit4, 144) * 1000.0) / 1000.0, c.fit4Rounded);

  const long endBar = static_cast<long>(closes.size()) - 1;
  // The general fit must reach the same fractions, so that an error shared by the weights and
  // FITPOLY cannot hide behind their agreement.
  EXPECT_TRUE(relativelyNear(
      static_cast<double>(evaluate(FITPOLY(series, quotes::kClose, 144, endBar, 5), 144.0L)),
      c.fit5, 1e-9));
  EXPECT_TRUE(relativelyNear(
      static_cast<double>(evaluate(FITPOLY(series, quotes::kClose, 144, endBar, 4), 144.0L)),
      c.fit4, 1e-9));
}

INSTANTIATE_TEST_SUITE_P(
    WindowTable, ExactTrendValues,
    ::testing::Values(ExactCase{"Alternating", alternatingCloses(), 609059.0L / 60494.0L,
                                12221.0L / 1218.0L, 10.068, 10.034},
                      ExactCase{"RampThenFlat", rampThenFlatCloses(), 8150253665.0L / 81697147.0L,
                                52783585.0L / 548303.0L, 99.762, 96.267}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(WindowTable, EveryTrendValueIsTheFitOfItsOwnBarAndThe143Before) {
  const PriceSeries series = makeRandomSeries(500, 7u);
  const WindowTable table = buildWindowTable(series, 233, -37);
  // The newest bar shown is 499 - 37 = 462, and row 0 lies 233 bars before it, at bar 229.
  const long firstBar = 499 - 233 - 37;
  for (std::size_t r = 0; r < table.rows(); ++r) {
    const long bar = firstBar + static_cast<long>(r);
    if (bar < 143) {
      EXPECT_FALSE(table(kFit5, r) || table(kFit4, r)) << "row " << r;
      continue;
    }
    ASSERT_TRUE(table(kFit5, r) && table(kFit4, r)) << "row " << r;
    EXPECT_TRUE(relativelyNear(
        *table(kFit5, r), evaluate(FITPOLY(series, quotes::kClose, 144, bar, 5), 144.0L), 1e-9))
        << "row " << r;
    EXPECT_TRUE(relativelyNear(
        *table(kFit4, r), evaluate(FITPOLY(series, quotes::kClose, 144, bar, 4), 144.0L), 1e-9))
        << "row " << r;
  }
}

// The trend values are the 144 weighted closes added oldest first, to the last bit: the
// window, the scan and the exports must give the same numbers however the sums are arranged.
// The views start and end their fit runs at every offset, so that no bar of a run is left out
// or summed with its neighbour's closes.
TEST(WindowTable, TrendValuesAreTheWeightedClosesAddedOldestFirstToTheLastBit) {
  struct View {
    std::size_t bars;
    int kn;
    int viewShift;
  };
  // The short series put the first full run at different rows. 144 bars with kn 5 cover bars 138
  // to 143 and fit one row, 145 bars fit two, and 150 bars fit all six. With 288 bars and kn 144,
  // row 0 is bar 143, so the very first row is already fitted.
  const std::vector<View> views = {{144, 5, 0},    {145, 5, 0},     {150, 5, 0},    {152, 89, 0},
                                   {153, 89, 0},   {160, 144, 0},   {300, 144, -3}, {500, 233, 0},
                                   {500, 233, -7}, {1300, 987, -1}, {288, 144, 0},  {289, 144, 0},
                                   {295, 144, 0},  {296, 144, -1},  {1000, 89, -30}};
  const std::array<double, kTrendFitLength>& w5 = trendWeights(5);
  const std::array<double, kTrendFitLength>& w4 = trendWeights(4);
  for (const View& view : views) {
    PriceSeries series = makeRandomSeries(view.bars, static_cast<unsigned>(view.bars));
    series(quotes::kClose, view.bars / 2) = std::nullopt;  // counts as 0
    const WindowTable table = buildWindowTable(series, view.kn, view.viewShift);
    // Holds because no view here has a positive shift, which the table would treat as 0.
    const long firstBar = static_cast<long>(view.bars) - 1 - view.kn + view.viewShift;
    std::size_t fitted = 0;
    for (std::size_t r = 0; r < table.rows(); ++r) {
      const long bar = firstBar + static_cast<long>(r);
      if (bar < kTrendFitLength - 1) continue;
      double fit5 = 0.0;
      double fit4 = 0.0;
      for (std::size_t k = 0; k < w5.size(); ++k) {
        const double close = base::valueOr0(
            series(quotes::kClose, static_cast<std::size_t>(bar - kTrendFitLength + 1) + k));
        // The order of the additions and the plain double sums are part of the expectation. Adding
        // newest first, or in a wider type, could round differently and fail the exact comparisons
        // below.
        fit5 += w5[k] * close;
        fit4 += w4[k] * close;
      }
      // The cell is optional, so an empty one is unequal to the number and fails here too.
      EXPECT_EQ(table(kFit5, r), fit5) << view.bars << " bars, row " << r;
      EXPECT_EQ(table(kFit4, r), fit4) << view.bars << " bars, row " << r;
      ++fitted;
    }
    // Makes sure the view reached the comparisons instead of skipping every row as too early.
    EXPECT_GT(fitted, 0u) << view.bars << " bars";
  }
}

TEST(WindowTable, EmptyCloseInsideAFitRunCountsAsZero) {
  PriceSeries withEmpty = makeRandomSeries(300, 99u);
  PriceSeries withZero = withEmpty;
  withEmpty(quotes::kClose, 200) = std::nullopt;
  withZero(quotes::kClose, 200) = 0.0;
  // The window starts at bar 299 - 144 = 155.
  const WindowTable a = buildWindowTable(withEmpty, 144, 0);
  const WindowTable b = buildWindowTable(withZero, 144, 0);
  const WindowTable untouched = buildWindowTable(makeRandomSeries(300, 99u), 144, 0);
  // Bar 200 is row 45: its close is copied empty, and its fits and those of the later rows
  // see a 0 where the close is missing.
  EXPECT_FALSE(a(quotes::kClose, 45));
  EXPECT_EQ(b(quotes::kClose, 45), 0.0);
  for (std::size_t r = 0; r < a.rows(); ++r) {
    EXPECT_EQ(a(kFit5, r), b(kFit5, r)) << "row " << r;
    EXPECT_EQ(a(kFit4, r), b(kFit4, r)) << "row " << r;
  }
  // Row 44 is bar 199, whose run ends just before the gap, so it must not change. Row 45 has the
  // gap as its newest bar, and row 144, bar 299, still has it in its run of bars 156 to 299.
  EXPECT_EQ(a(kFit5, 44), untouched(kFit5, 44));
  EXPECT_NE(a(kFit5, 45), untouched(kFit5, 45));
  EXPECT_NE(a(kFit4, 144), untouched(kFit4, 144));
  // The run ending at bar 250 covers bars 107 to 250, so FITPOLY meets the gap as well and must
  // also read it as 0.
  EXPECT_EQ(FITPOLY(withEmpty, quotes::kClose, 144, 250, 5),
            FITPOLY(withZero, quotes::kClose, 144, 250, 5));
}

// ---- rows of the window ----

struct ViewCase {
  const char* name;
  std::size_t bars;
  int kn;
  int viewShift;
  long firstBar;  // bar of row 0
};

class WindowRows : public ::testing::TestWithParam<ViewCase> {};

TEST_P(WindowRows, RowRHoldsBarFirstPlusR) {
  const ViewCase& c = GetParam();
  const PriceSeries series = makeNumberedSeries(c.bars);
  const WindowTable table = buildWindowTable(series, c.kn, c.viewShift);
  // kn counts the steps between the first and last row, so there is one row more than kn.
  ASSERT_EQ(table.columns(), 13u);
  ASSERT_EQ(table.rows(), static_cast<std::size_t>(c.kn) + 1);
  for (std::size_t r = 0; r < table.rows(); ++r) {
    const long bar = c.firstBar + static_cast<long>(r);
    // Rows before the start of the series exist but stay wholly empty, so row numbers keep their
    // meaning for short series.
    if (bar < 0) {
      for (std::size_t column = 0; column < 13; ++column)
        EXPECT_FALSE(table(column, r)) << "row " << r << " column " << column;
      continue;
    }
    const auto i = static_cast<std::size_t>(bar);
    // Date to close have the same column numbers in the series and the table. Volume does not go
    // through this loop and is looked up under kWindowVolume.
    for (std::size_t column = quotes::kDate; column <= quotes::kClose; ++column)
      EXPECT_EQ(table(column, r), series(column, i)) << "row " << r << " column " << column;
    EXPECT_EQ(table(kWindowVolume, r), series(quotes::kVolume, i)) << "row " << r;
    EXPECT_EQ(table(kFit5, r).has_value(), bar >= 143) << "row " << r;
    EXPECT_EQ(table(kFit4, r).has_value(), bar >= 143) << "row " << r;
    // buildWindowTable leaves these five columns empty, even in rows that hold a bar.
    for (std::size_t column = 7; column <= 11; ++column)
      EXPECT_FALSE(table(column, r)) << "row " << r << " column " << column;
  }
}

// firstBar is bars - 1 - kn + viewShift, with a positive shift taken as 0: Kn987 gives 999 - 987 -
// 5 = 7. In ReachesBeforeFirstBar it is 999 - 144 - 900 = -45, so rows 0 to 44 are empty and row
// 45 is bar 0. In EntirelyBeforeFirstBar even row 144 is bar -1001.
INSTANTIATE_TEST_SUITE_P(
    WindowTable, WindowRows,
    ::testing::Values(ViewCase{"Newest", 1000, 144, 0, 855},
                      ViewCase{"MovedBack30", 1000, 144, -30, 825},
                      ViewCase{"PositiveShiftClampedToZero", 1000, 144, 30, 855},
                      ViewCase{"Kn89", 1000, 89, 0, 910}, ViewCase{"Kn987", 1000, 987, -5, 7},
                      ViewCase{"ReachesBeforeFirstBar", 1000, 144, -900, -45},
                      ViewCase{"ShortFile", 200, 144, 0, 55},
                      ViewCase{"FileShorterThanWindow", 100, 144, 0, -45},
                      ViewCase{"EntirelyBeforeFirstBar", 1000, 144, -2000, -1145}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(WindowTable, NewestRowIsTheLastBarOfTheView) {
  const PriceSeries series = makeNumberedSeries(1000);
  EXPECT_EQ(barOfRow(buildWindowTable(series, 144, 0), 144), 999);
  EXPECT_EQ(barOfRow(buildWindowTable(series, 144, -30), 144), 969);
  // A window cannot move past the newest bar, so a positive shift must give the very same table as
  // no shift.
  EXPECT_EQ(buildWindowTable(series, 144, 30), buildWindowTable(series, 144, 0));
}

TEST(WindowTable, In200BarsRow88IsTheFirstWithTrendValues) {
  const WindowTable table = buildWindowTable(makeNumberedSeries(200), 144, 0);
  // 199 - 144 = 55, and 55 + 88 = 143, the first bar with 143 others before it.
  EXPECT_EQ(barOfRow(table, 0), 55);
  for (std::size_t r = 0; r <= 87; ++r)
    EXPECT_FALSE(table(kFit5, r) || table(kFit4, r)) << "row " << r;
  EXPECT_EQ(barOfRow(table, 88), 143);
  ASSERT_TRUE(table(kFit5, 88) && table(kFit4, 88));
  // The closes are a line, so the trend values are the close itself.
  EXPECT_NEAR(*table(kFit5, 88), 1143.0, 1e-9 * 1143.0);
  EXPECT_NEAR(*table(kFit4, 88), 1143.0, 1e-9 * 1143.0);
}

TEST(WindowTable, ShortWindowStillFits144Bars) {
  const PriceSeries series = makeRandomSeries(1000, 31u);
  const WindowTable shortView = buildWindowTable(series, 89, 0);  // bars 910 ... 999
  const WindowTable longView = buildWindowTable(series, 144, 0);  // bars 855 ... 999
  for (std::size_t r = 0; r <= 89; ++r) {
    ASSERT_TRUE(shortView(kFit5, r).has_value());
    // Both rows are the same bar, since 910 - 855 = 55. Row 0 of the short view is fitted over
    // bars 767 to 910, so the run reaches far outside the 90 rows shown.
    EXPECT_EQ(shortView(kFit5, r), longView(kFit5, r + 55)) << "row " << r;
    EXPECT_EQ(shortView(kFit4, r), longView(kFit4, r + 55)) << "row " << r;
  }
}

TEST(WindowTable, EmptySeriesGivesEmptyRows) {
  const WindowTable table = buildWindowTable(PriceSeries(quotes::kPriceColumns, 0), 144, 0);
  ASSERT_EQ(table.rows(), 145u);
  // The expected table is freshly made with nothing written to it, so one stray value in any cell
  // would show.
  EXPECT_EQ(table, WindowTable(13, 145));
}

TEST(WindowTable, EmptyCellsAreCopiedEmpty) {
  PriceSeries series = makeNumberedSeries(300);
  series(quotes::kOpen, 299) = std::nullopt;
  series(quotes::kVolume, 299) = std::nullopt;
  // A stored 0 is a value and must not turn into an empty cell on the way.
  series(quotes::kHigh, 298) = 0.0;
  const WindowTable table = buildWindowTable(series, 144, 0);
  EXPECT_FALSE(table(quotes::kOpen, 144));
  EXPECT_FALSE(table(kWindowVolume, 144));
  EXPECT_EQ(table(quotes::kHigh, 143), 0.0);
  // The trend values are computed from closes, so a missing open or volume in the same bar does
  // not remove them.
  EXPECT_TRUE(table(kFit5, 144));
}

// ---- FITPOLY ----

TEST(Fitpoly, RecoversTheCoefficientsOfADegree5Polynomial) {
  const std::vector<double> expected = {2e-9, -1e-6, 1.5e-4, -0.01, 0.3, 5.0};  // highest first
  std::vector<double> closes(20, -1e3);  // bars before the run
  for (int x = 1; x <= 144; ++x) closes.push_back(static_cast<double>(evaluate(expected, x)));
  const PriceSeries series = makeSeries(closes);
  // The 20 leading bars put x = 1 at bar 20 and x = 144 at bar 163, the end bar passed here.
  const std::vector<double> c = FITPOLY(series, quotes::kClose, 144, 163, 5);
  ASSERT_EQ(c.size(), 6u);
  // Each tolerance scales with its coefficient, as they differ by many powers of ten: 2e-9 may be
  // off by 2e-15, while 5.0 may be off by 5e-6.
  for (std::size_t j = 0; j < 6; ++j)
    EXPECT_NEAR(c[j], expected[j], 1e-6 * std::fabs(expected[j])) << "coefficient " << j;
  for (int x = 1; x <= 144; ++x)
    EXPECT_NEAR(static_cast<double>(evaluate(c, x)), closes[static_cast<std::size_t>(19 + x)],
                1e-10)
        << "x = " << x;
}

TEST(Fitpoly, FitsTheRequestedColumnOverTheRunEndingAtEndBar) {
  // High of bar 21 + x is 2 - 0.5 x + 0.25 x^2 for x = 1 ... 9; the bars around are far off.
  PriceSeries series = makeNumberedSeries(40);
  // Every high is first set far away, so taking in a single bar outside 22 to 30 would spoil the
  // coefficients.
  for (std::size_t k = 0; k < 40; ++k) series(quotes::kHigh, k) = 1e4;
  for (int x = 1; x <= 9; ++x)
    series(quotes::kHigh, std::size_t{21} + static_cast<std::size_t>(x)) =
        2.0 - 0.5 * x + 0.25 * x * x;
  const std::vector<double> c = FITPOLY(series, quotes::kHigh, 9, 30, 2);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_NEAR(c[0], 0.25, 1e-12);
  EXPECT_NEAR(c[1], -0.5, 1e-12);
  EXPECT_NEAR(c[2], 2.0, 1e-12);
}

TEST(Fitpoly, LeastSquaresLineThroughScatteredPoints) {
  // y = 1, 3, 2, 6 at x = 1 ... 4: slope 7 / 5 = 1.4, intercept 3 - 1.4 * 2.5 = -0.5.
  const PriceSeries series = makeSeries({1.0, 3.0, 2.0, 6.0});
  // Four bars ending at bar 3 are the whole series, so x = 1 is bar 0.
  const std::vector<double> c = FITPOLY(series, quotes::kClose, 4, 3, 1);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_NEAR(c[0], 1.4, 1e-14);
  EXPECT_NEAR(c[1], -0.5, 1e-14);
  // Degree 0 over one bar is the value itself.
  EXPECT_EQ(FITPOLY(series, quotes::kClose, 1, 2, 0), std::vector<double>{2.0});
}

struct FitpolyCall {
  const char* name;
  std::size_t column;
  int length;
  long endBar;
  int degree;
  // True if coefficients are expected, false if the result must be empty.
  bool computed;
};

class FitpolyLimits : public ::testing::TestWithParam<FitpolyCall> {};

TEST_P(FitpolyLimits, EmptyExactlyWhenTheRunOrDegreeIsImpossible) {
  // The last bar is 199, which the end-bar cases are chosen around.
  const PriceSeries series = makeRandomSeries(200, 5u);
  const FitpolyCall& c = GetParam();
  const std::vector<double> coefficients = FITPOLY(series, c.column, c.length, c.endBar, c.degree);
  if (c.computed)
    EXPECT_EQ(coefficients.size(), static_cast<std::size_t>(c.degree) + 1);
  else
    EXPECT_TRUE(coefficients.empty());
}

// The cases come in pairs around each limit. 144 bars ending at 143 start at bar 0, but ending at
// 142 they would start at -1. Degree 5 has six coefficients, so six bars just determine them and
// five do not. kPriceColumns is one past the last column number.
INSTANTIATE_TEST_SUITE_P(
    Fitpoly, FitpolyLimits,
    ::testing::Values(FitpolyCall{"RunStartsAtFirstBar", quotes::kClose, 144, 143, 5, true},
                      FitpolyCall{"RunStartsBeforeFirstBar", quotes::kClose, 144, 142, 5, false},
                      FitpolyCall{"EndsAtLastBar", quotes::kClose, 144, 199, 4, true},
                      FitpolyCall{"EndsAfterLastBar", quotes::kClose, 144, 200, 4, false},
                      FitpolyCall{"NegativeEndBar", quotes::kClose, 1, -1, 0, false},
                      FitpolyCall{"InterpolatingLength", quotes::kClose, 6, 50, 5, true},
                      FitpolyCall{"LengthEqualToDegree", quotes::kClose, 5, 50, 5, false},
                      FitpolyCall{"NegativeDegree", quotes::kClose, 144, 150, -1, false},
                      FitpolyCall{"ZeroLength", quotes::kClose, 0, 150, 0, false},
                      FitpolyCall{"OtherColumn", quotes::kVolume, 10, 150, 3, true},
                      FitpolyCall{"NoSuchColumn", quotes::kPriceColumns, 10, 150, 3, false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace analysis
