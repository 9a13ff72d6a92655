/*
 * Checks the building of longer bars from shorter ones and the recognition of a file's period. A
 * second, simpler implementation (groupOf and referenceBars) finds the groups from calendar rules,
 * and expectBuiltAsReference compares its bars with those of buildPeriodBars over hand-made and
 * seeded random series. Further tests compare the newest-bars build with the tail of a full build,
 * pin a few results by hand, and check which periods a file allows, how the vote over gaps is
 * decided and how extreme dates are grouped.
 */
#include "analysis/period_bars.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/cell.h"
#include "base/date.h"
#include "quotes/price_series.h"

namespace analysis {
namespace {

// One source bar; an empty cell is nullopt.
struct Bar {
  // The order matters, as the tests fill this struct by position. A bar may have a date and no
  // value, or values and no date; both are used as cases.
  base::Cell date, open, high, low, close, volume;
};

// An empty list gives a series without rows, which the tests use as the empty file.
quotes::PriceSeries seriesOf(const std::vector<Bar>& bars) {
  quotes::PriceSeries series(quotes::kPriceColumns, bars.size());
  for (std::size_t k = 0; k < bars.size(); ++k) {
    series(quotes::kDate, k) = bars[k].date;
    series(quotes::kOpen, k) = bars[k].open;
    series(quotes::kHigh, k) = bars[k].high;
    series(quotes::kLow, k) = bars[k].low;
    series(quotes::kClose, k) = bars[k].close;
    series(quotes::kVolume, k) = bars[k].volume;
  }
  return series;
}

// The date must exist in the calendar, because the optional is dereferenced unchecked.
double day(int year, int month, int dayOfMonth) {
  return *base::serialDay(year, month, dayOfMonth);
}

// As the loader stores a time of day.
double at(int year, int month, int dayOfMonth, int hour, int minute) {
  // The time is a fraction of a day: 10:30 is 37800 / 86400 = 0.4375. A built date is later
  // compared exactly with a date that was read from text, so this arithmetic has to follow the
  // loader's.
  return day(year, month, dayOfMonth) + (hour * 3600 + minute * 60) / 86400.0;
}

// A full bar whose prices are around `base`.
Bar bar(double date, double base) { return {date, base, base + 2, base - 2, base + 1, base * 100}; }

// ---- The reference: which built bar each source bar belongs to, found another way ----------

// 0 Monday ... 6 Sunday, from the calendar date (Sakamoto's rule).
int weekdayOf(const base::DateParts& parts) {
  static constexpr int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  int year = parts.year;
  // January and February count with the year before, which puts the leap day at the end of the
  // counted year.
  if (parts.month < 3) --year;
  const int sunday0 =
      (year + year / 4 - year / 100 + year / 400 + kOffsets[parts.month - 1] + parts.day) % 7;
  // The sum gives 0 for Sunday, and adding 6 moves Monday to 0. For 2025-03-03 it is 2025 + 506 -
  // 20 + 5 + 2 + 3 = 2521, which leaves 1 after division by 7, and (1 + 6) % 7 = 0, a Monday.
  return (sunday0 + 6) % 7;
}

// The bar end times of each minute period, from the sessions 09:30-11:30 and 13:00-15:00.
std::vector<int> endTimes(BuiltPeriod period) {
  // Times are minutes after midnight: 630 is 10:30 and 900 is 15:00. Every list holds 690 and 900,
  // the ends of the two sessions, and groupOf relies on this when it dereferences its search
  // results. The lists are ascending, so the first match is the nearest end.
  switch (period) {
    case BuiltPeriod::Minutes60:
      return {630, 690, 840, 900};
    case BuiltPeriod::Minutes30:
      return {600, 630, 660, 690, 810, 840, 870, 900};
    case BuiltPeriod::Minutes15:
      return {585, 600, 615, 630, 645, 660, 675, 690, 795, 810, 825, 840, 855, 870, 885, 900};
    default:
      return {};
  }
}

struct Group {
  std::string key;   // what makes two source bars one built bar
  base::Cell label;  // the built bar's date for minute bars; empty: the last trading day
};

// Gives the group of one dated source bar by calendar rules alone. Bars with equal keys belong
// together, provided they follow one another in the file.
Group groupOf(double date, BuiltPeriod period) {
  const base::DateParts parts = base::dateParts(date);
  const double calendarDay = day(parts.year, parts.month, parts.day);
  switch (period) {
    case BuiltPeriod::Week: {
      // The key is the Monday of the week. A week across the year's end thus stays whole:
      // 2024-12-30 and 2025-01-03 both give the Monday 2024-12-30.
      const double monday = calendarDay - weekdayOf(parts);
      return {std::to_string(static_cast<long long>(monday)), std::nullopt};
    }
    case BuiltPeriod::Month:
      // The year is part of the key, or the same month of two years could run together.
      return {std::to_string(parts.year) + "-" + std::to_string(parts.month), std::nullopt};
    default: {
      const std::vector<int> ends = endTimes(period);
      const int minute = parts.hour * 60 + parts.minute;
      int end = ends.back();  // after 15:00: the day's last bar
      if (minute <= 11 * 60 + 30) {
        // Anything up to 11:30 goes to the first end not before it, so the auction at 09:25 (565)
        // joins the first bar of the day, which ends at 10:00 (600) for half-hours.
        end = *std::find_if(ends.begin(), ends.end(), [&](int e) { return minute <= e; });
      } else if (minute <= 13 * 60) {
        // Times from 11:31 to 13:00 lie between the sessions and go to the first bar of the
        // afternoon: 11:31 joins the half-hour bar ending at 13:30 (810).
        end = *std::find_if(ends.begin(), ends.end(), [](int e) { return e > 13 * 60; });
      } else if (minute <= 15 * 60) {
        end = *std::find_if(ends.begin(), ends.end(), [&](int e) { return minute <= e; });
      }
      // The label is the end time even when no source bar carries that time.
      return {std::to_string(static_cast<long long>(calendarDay)) + "@" + std::to_string(end),
              calendarDay + (end * 60) / 86400.0};
    }
  }
}

// The cells are tested for presence, not for their number, so a stored 0 counts as a value.
bool hasValue(const Bar& b) { return b.open || b.high || b.low || b.close || b.volume; }

// The built bars computed straight from their source bars: consecutive bars of one group,
// each value by its definition.
std::vector<Bar> referenceBars(const std::vector<Bar>& source, BuiltPeriod period) {
  // Groups are runs of neighbouring bars, and nothing is sorted. In a file out of order the same
  // week can therefore give two built bars.
  std::vector<Bar> built;
  std::size_t k = 0;
  while (k < source.size()) {
    if (!source[k].date) {
      ++k;
      continue;
    }
    const Group group = groupOf(*source[k].date, period);
    std::vector<Bar> members;
    // A bar without a date does not end the run; it is stepped over and its values are dropped.
    while (k < source.size() &&
           (!source[k].date || groupOf(*source[k].date, period).key == group.key)) {
      // A dated bar without any value is left out too, so it cannot lend its date to the built
      // bar.
      if (source[k].date && hasValue(source[k])) members.push_back(source[k]);
      ++k;
    }
    // A group whose bars are all without values makes no built bar.
    if (members.empty()) continue;
    Bar out;
    out.date = group.label ? group.label : members.back().date;
    // Open is the first one present and close the last, high and low ignore empty cells, and
    // volume stays empty unless some member has one. Opens of empty, 10 and 11 give 10; closes of
    // empty, 11 and 12 give 12.
    for (const Bar& m : members) {
      if (!out.open) out.open = m.open;
      if (m.high) out.high = out.high ? std::max(*out.high, *m.high) : *m.high;
      if (m.low) out.low = out.low ? std::min(*out.low, *m.low) : *m.low;
      if (m.close) out.close = m.close;
      if (m.volume) out.volume = base::valueOr0(out.volume) + *m.volume;
    }
    built.push_back(out);
  }
  return built;
}

// Six decimals are compared, so tiny rounding differences do not matter. An empty cell has its own
// text and cannot pass for a 0.
std::string text(const base::Cell& cell) { return cell ? std::to_string(*cell) : "(empty)"; }

void expectBuiltAsReference(const std::vector<Bar>& source, BuiltPeriod period) {
  const quotes::PriceSeries built = buildPeriodBars(seriesOf(source), period);
  const std::vector<Bar> expected = referenceBars(source, period);
  ASSERT_EQ(built.columns(), static_cast<std::size_t>(quotes::kPriceColumns));
  // The row counts must agree before the loop, which reads both sides by the same index.
  ASSERT_EQ(built.rows(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE("built bar " + std::to_string(k) + " " +
                 (expected[k].date ? base::formatDate(*expected[k].date) : ""));
    ASSERT_TRUE(built(quotes::kDate, k));
    // Date and minute are compared apart from the raw number, so a rounding error in the fraction
    // of a day does not fail the test.
    EXPECT_EQ(base::formatDate(*built(quotes::kDate, k)), base::formatDate(*expected[k].date));
    EXPECT_EQ(base::minuteOfDate(*built(quotes::kDate, k)), base::minuteOfDate(*expected[k].date));
    EXPECT_EQ(text(built(quotes::kOpen, k)), text(expected[k].open));
    EXPECT_EQ(text(built(quotes::kHigh, k)), text(expected[k].high));
    EXPECT_EQ(text(built(quotes::kLow, k)), text(expected[k].low));
    EXPECT_EQ(text(built(quotes::kClose, k)), text(expected[k].close));
    EXPECT_EQ(text(built(quotes::kVolume, k)), text(expected[k].volume));
  }
}

// ---- Generated series ---------------------------------------------------------------------

// Daily bars on the weekdays from `first`, `days` calendar days long; a weekday is dropped
// with probability `holidays`, a cell is emptied with probability `emptyCells`.
std::vector<Bar> randomDaily(double first, int days, double holidays, double emptyCells,
                             unsigned seed) {
  // The fixed seed repeats the same sequence on each run, so a failing case can be run again.
  std::mt19937 engine(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<Bar> bars;
  double price = 20;
  for (int k = 0; k < days; ++k) {
    const double date = first + k;
    // On a weekend the test stops before the random draw, so such days use up no number of the
    // sequence.
    if (weekdayOf(base::dateParts(date)) >= 5 || unit(engine) < holidays) continue;
    price = std::max(1.0, price + (unit(engine) - 0.5));
    // Draws inside braces run from left to right, which keeps the sequence fixed. Prices need not
    // fit together: the close may lie above the high, which does no harm because each column is
    // folded by itself.
    Bar b{date,
          price,
          price + unit(engine),
          price - unit(engine),
          price + unit(engine) - 0.5,
          std::round(unit(engine) * 1e6)};
    // The date is not in this list, so the generated bars all have one and callers may dereference
    // it.
    for (base::Cell* cell : {&b.open, &b.high, &b.low, &b.close, &b.volume}) {
      if (unit(engine) < emptyCells) cell->reset();
    }
    bars.push_back(b);
  }
  return bars;
}

// Minute bars of `step` minutes over the sessions of `days` weekdays from `first`, the opening
// auction at 09:25 on some days, bars dropped with probability `missing` and cells emptied with
// probability `emptyCells`.
std::vector<Bar> randomMinutes(double first, int days, int step, double missing, double emptyCells,
                               unsigned seed) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<Bar> bars;
  double price = 50;
  int done = 0;
  // The loop counts weekdays, not calendar days: a weekend moves `date` on but not `done`.
  for (double date = first; done < days; date += 1) {
    const base::DateParts parts = base::dateParts(date);
    if (weekdayOf(parts) >= 5) continue;
    ++done;
    std::vector<int> times;
    if (unit(engine) < 0.5) times.push_back(9 * 60 + 25);
    // A bar carries its end time, so the first one is 09:30 plus the step. With 5 minutes each
    // session has 24 bars, which makes 48 a day without the auction.
    for (int t = 9 * 60 + 30 + step; t <= 11 * 60 + 30; t += step) times.push_back(t);
    for (int t = 13 * 60 + step; t <= 15 * 60; t += step) times.push_back(t);
    for (const int t : times) {
      if (unit(engine) < missing) continue;
      price = std::max(1.0, price + (unit(engine) - 0.5) * 0.1);
      Bar b{at(parts.year, parts.month, parts.day, t / 60, t % 60),
            price,
            price + unit(engine) * 0.1,
            price - unit(engine) * 0.1,
            price + unit(engine) * 0.1,
            std::round(unit(engine) * 1e4)};
      for (base::Cell* cell : {&b.open, &b.high, &b.low, &b.close, &b.volume}) {
        if (unit(engine) < emptyCells) cell->reset();
      }
      bars.push_back(b);
    }
  }
  return bars;
}

// ---- The property table -------------------------------------------------------------------

struct PropertyCase {
  const char* name;
  // A function, so that the bars are made when the case runs. The result is used for all the
  // periods of the case.
  std::function<std::vector<Bar>()> source;
  std::vector<BuiltPeriod> periods;
};

TEST(PeriodBars, EveryBuiltBarIsItsSourceBarsFoldedByTheRules) {
  using enum BuiltPeriod;
  const std::vector<PropertyCase> cases = {
      {"a week with one trading day (the others holidays)",
       [] {
         // The three weeks hold one, one and two trading days; by month they are one bar for
         // September and one for October.
         return std::vector<Bar>{bar(day(2024, 9, 27), 10),  // Friday
                                 bar(day(2024, 10, 2), 11),  // Wednesday, the week's only day
                                 bar(day(2024, 10, 8), 12), bar(day(2024, 10, 9), 13)};
       },
       {Week, Month}},
      {"a week across the year's end",
       [] {
         return std::vector<Bar>{bar(day(2024, 12, 27), 10), bar(day(2024, 12, 30), 11),
                                 bar(day(2024, 12, 31), 12), bar(day(2025, 1, 2), 13),
                                 bar(day(2025, 1, 3), 14),   bar(day(2025, 1, 6), 15)};
       },
       {Week, Month}},
      {"a month whose first trading day is missing",
       [] {
         // 2025-03-01 is a Saturday, so Monday the 3rd would have been the first trading day of
         // March. With it gone, the month must open with the 4th.
         std::vector<Bar> bars = randomDaily(day(2025, 2, 20), 40, 0.0, 0.0, 7);
         std::erase_if(bars, [](const Bar& b) { return *b.date == day(2025, 3, 3); });
         return bars;
       },
       {Week, Month}},
      {"a file starting on a Thursday",
       [] { return randomDaily(day(2025, 3, 6), 30, 0, 0, 8); },
       {Week, Month}},
      {"empty cells, a week with no value at all, a bar without a date",
       [] {
         // The first week folds to open 10, high 13, low 8, close 12 and volume 500, dated the
         // 5th. The week of the 10th vanishes, so the next built bar is dated the 17th.
         std::vector<Bar> bars = {
             {day(2025, 3, 3), std::nullopt, 12, 9, std::nullopt, std::nullopt},  // Monday
             {day(2025, 3, 4), 10, std::nullopt, 8, 11, 500},
             {day(2025, 3, 5), 11, 13, std::nullopt, 12, std::nullopt},
             {day(2025, 3, 7), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
              std::nullopt},  // Friday without values: the week is dated Wednesday
             {std::nullopt, 99, 99, 99, 99, 99},  // no date: belongs nowhere
             {day(2025, 3, 10), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
              std::nullopt},  // a week with no value makes no bar
             {day(2025, 3, 17), 14, 15, 13, 14, 0},
         };
         return bars;
       },
       {Week, Month}},
      {"years of daily bars with holidays and empty cells",
       [] { return randomDaily(day(2014, 12, 29), 3650, 0.08, 0.05, 9); },
       {Week, Month}},
      {"5-minute bars with the opening auction at 09:25",
       [] { return randomMinutes(day(2025, 4, 7), 5, 5, 0, 0, 10); },
       {Minutes15, Minutes30, Minutes60}},
      {"1-minute bars with missing bars and empty cells",
       [] { return randomMinutes(day(2025, 4, 7), 8, 1, 0.1, 0.05, 11); },
       {Minutes15, Minutes30, Minutes60}},
      {"5-minute bars with a missing half-hour (10:05 to 10:30)",
       [] {
         std::vector<Bar> bars = randomMinutes(day(2025, 4, 7), 2, 5, 0, 0, 12);
         // Six bars of the first day go, 10:05 to 10:30. The half-hour ending at 10:30 disappears,
         // while the hour ending then still has its earlier bars.
         std::erase_if(bars, [](const Bar& b) {
           const base::DateParts p = base::dateParts(*b.date);
           const int minute = p.hour * 60 + p.minute;
           return p.day == 7 && minute > 10 * 60 && minute <= 10 * 60 + 30;
         });
         return bars;
       },
       {Minutes15, Minutes30, Minutes60}},
      {"minute bars between the sessions and after the close",
       [] {
         // Five built bars result in each of the three periods: on the 7th one for 09:30, one
         // shared by 11:31, 13:00 and 13:01 and one shared by 15:00 and 15:05; then one each for
         // the 8th and the 9th.
         return std::vector<Bar>{bar(at(2025, 4, 7, 9, 30), 10), bar(at(2025, 4, 7, 11, 31), 11),
                                 bar(at(2025, 4, 7, 13, 0), 12), bar(at(2025, 4, 7, 13, 1), 13),
                                 bar(at(2025, 4, 7, 15, 0), 14), bar(at(2025, 4, 7, 15, 5), 15),
                                 bar(at(2025, 4, 8, 9, 25), 16), bar(at(2025, 4, 9, 9, 0), 17),
                                 bar(at(2025, 4, 9, 9, 31), 18)};
       },
       {Minutes15, Minutes30, Minutes60}},
  };
  for (const PropertyCase& c : cases) {
    const std::vector<Bar> source = c.source();
    for (const BuiltPeriod period : c.periods) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::string(periodName(period)));
      expectBuiltAsReference(source, period);
    }
  }
}

// The newest bars built from the newest source bars are the newest of all bars built, for every
// count: also where a file holds several bars a day, is out of order, has long runs without
// values or holds fewer bars than asked for.
TEST(PeriodBars, TheNewestBarsAloneAreTheNewestOfAllBars) {
  using enum BuiltPeriod;
  const auto severalADay = [] {
    std::vector<Bar> bars;
    // Four source bars per day mean that a built week needs up to 20 of them, so a build that
    // allowed for five a week would come up short.
    for (const Bar& b : randomDaily(day(2020, 1, 1), 900, 0.05, 0.02, 21))
      for (int k = 0; k < 4; ++k) bars.push_back(b);  // the same day four times
    return bars;
  };
  const auto outOfOrder = [] {
    std::vector<Bar> bars = randomDaily(day(2019, 1, 1), 1500, 0.05, 0, 22);
    // Moving the first 700 bars to the end makes the dates jump back once in the middle. The
    // series must hold at least 700 bars, which 1500 calendar days do.
    std::rotate(bars.begin(), bars.begin() + 700, bars.end());
    return bars;
  };
  const auto emptyRuns = [] {
    std::vector<Bar> bars = randomDaily(day(2017, 1, 2), 3000, 0, 0, 23);
    // The 400 bars keep their dates and lose their values, so about 80 weeks in a row make no
    // built bar. The newest bars asked for may then lie far back in the source.
    for (std::size_t k = 1500; k < 1900; ++k) bars[k] = Bar{bars[k].date, {}, {}, {}, {}, {}};
    return bars;
  };
  const std::vector<PropertyCase> cases = {
      {"years of daily bars",
       [] { return randomDaily(day(2010, 1, 4), 4000, 0.08, 0.05, 20); },
       {Week, Month}},
      {"several bars a day", severalADay, {Week, Month}},
      {"out of order", outOfOrder, {Week, Month}},
      {"a long run without values", emptyRuns, {Week, Month}},
      {"1-minute bars",
       [] { return randomMinutes(day(2025, 4, 7), 30, 1, 0.1, 0.05, 24); },
       {Minutes15, Minutes30, Minutes60}},
      {"5-minute bars",
       [] { return randomMinutes(day(2025, 4, 7), 60, 5, 0.02, 0, 25); },
       {Minutes15, Minutes30, Minutes60}},
  };
  for (const PropertyCase& c : cases) {
    const quotes::PriceSeries source = seriesOf(c.source());
    for (const BuiltPeriod period : c.periods) {
      const quotes::PriceSeries all = buildPeriodBars(source, period);
      // The counts include none, one, one fewer than all, all, and more than there are. all.rows()
      // - 1 needs at least one built bar, which each of these cases has, as the number is
      // unsigned.
      for (const std::size_t count :
           {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{149}, std::size_t{288},
            all.rows() - 1, all.rows(), all.rows() + 5}) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::string(periodName(period)) + ", " +
                     std::to_string(count));
        const quotes::PriceSeries newest = buildNewestPeriodBars(source, period, count);
        const std::size_t kept = std::min(count, all.rows());
        ASSERT_EQ(newest.rows(), kept);
        // Row 0 of the short result is row all.rows() - kept of the full one: with 205 bars and a
        // count of 7, row 198. Cells are compared exactly, so volumes have to be summed in the
        // same order in both builds.
        for (std::size_t row = 0; row < kept; ++row)
          for (std::size_t column = 0; column < quotes::kPriceColumns; ++column)
            ASSERT_EQ(newest(column, row), all(column, all.rows() - kept + row))
                << "row " << row << " column " << column;
      }
    }
  }
}

// The cases above, pinned by hand where the reference could share a fault with the build.
TEST(PeriodBars, TheCasesThatMatterGiveTheseBars) {
  using enum BuiltPeriod;
  {
    SCOPED_TRACE("holiday week: the one day is the week");
    const quotes::PriceSeries weeks = buildPeriodBars(
        seriesOf({bar(day(2024, 9, 27), 10), bar(day(2024, 10, 2), 11), bar(day(2024, 10, 8), 12)}),
        Week);
    ASSERT_EQ(weeks.rows(), 3u);
    EXPECT_EQ(weeks(quotes::kDate, 1), day(2024, 10, 2));
    EXPECT_EQ(weeks(quotes::kOpen, 1), 11);
    EXPECT_EQ(weeks(quotes::kClose, 1), 12);
    // The helper makes the volume 100 times the base price, and the only bar of this week has base
    // 11.
    EXPECT_EQ(weeks(quotes::kVolume, 1), 1100);
  }
  {
    SCOPED_TRACE("year's end: one week, two months");
    const quotes::PriceSeries source = seriesOf(
        {bar(day(2024, 12, 30), 11), bar(day(2024, 12, 31), 12), bar(day(2025, 1, 3), 14)});
    const quotes::PriceSeries weeks = buildPeriodBars(source, Week);
    ASSERT_EQ(weeks.rows(), 1u);
    EXPECT_EQ(weeks(quotes::kDate, 0), day(2025, 1, 3));
    EXPECT_EQ(weeks(quotes::kOpen, 0), 11);
    // The bases are 11, 12 and 14, so the high is 14 + 2, the low 11 - 2 and the volume 1100 +
    // 1200 + 1400.
    EXPECT_EQ(weeks(quotes::kHigh, 0), 16);
    EXPECT_EQ(weeks(quotes::kLow, 0), 9);
    EXPECT_EQ(weeks(quotes::kClose, 0), 15);
    EXPECT_EQ(weeks(quotes::kVolume, 0), 3700);
    const quotes::PriceSeries months = buildPeriodBars(source, Month);
    ASSERT_EQ(months.rows(), 2u);
    EXPECT_EQ(months(quotes::kDate, 0), day(2024, 12, 31));
    EXPECT_EQ(months(quotes::kDate, 1), day(2025, 1, 3));
  }
  {
    SCOPED_TRACE("a Sunday belongs to the week that began on Monday");
    const quotes::PriceSeries weeks = buildPeriodBars(
        seriesOf({bar(day(2025, 3, 3), 10), bar(day(2025, 3, 9), 11), bar(day(2025, 3, 10), 12)}),
        Week);
    ASSERT_EQ(weeks.rows(), 2u);
    // The week is dated by its last trading bar, here the Sunday itself, and Monday the 10th
    // starts the next one.
    EXPECT_EQ(weeks(quotes::kDate, 0), day(2025, 3, 9));
  }
  {
    SCOPED_TRACE("opening auction and a missing half-hour");
    std::vector<Bar> bars = {bar(at(2025, 4, 7, 9, 25), 10), bar(at(2025, 4, 7, 9, 35), 11),
                             bar(at(2025, 4, 7, 10, 0), 12), bar(at(2025, 4, 7, 11, 0), 13)};
    const quotes::PriceSeries halves = buildPeriodBars(seriesOf(bars), Minutes30);
    ASSERT_EQ(halves.rows(), 2u);  // 10:00 and 11:00; 10:30 had no bar
    EXPECT_EQ(base::formatDate(*halves(quotes::kDate, 0)), "2025-04-07 10:00");
    EXPECT_EQ(halves(quotes::kOpen, 0), 10);  // the auction's open
    // The bars at 09:25, 09:35 and 10:00 add up: 1000 + 1100 + 1200.
    EXPECT_EQ(halves(quotes::kVolume, 0), 3300);
    EXPECT_EQ(base::formatDate(*halves(quotes::kDate, 1)), "2025-04-07 11:00");
    const quotes::PriceSeries hours = buildPeriodBars(seriesOf(bars), Minutes60);
    ASSERT_EQ(hours.rows(), 2u);
    // No source bar is later than 10:00 in this hour, yet the built bar carries the hour's end.
    EXPECT_EQ(base::formatDate(*hours(quotes::kDate, 0)), "2025-04-07 10:30");
    EXPECT_EQ(base::formatDate(*hours(quotes::kDate, 1)), "2025-04-07 11:30");
    // The built date is the one the loader reads from "2025-04-07-10:30".
    EXPECT_EQ(hours(quotes::kDate, 0), base::readDate("2025-04-07-10:30"));
  }
}

// ---- Which periods apply, and the recognised period of built bars ------------------------

TEST(PeriodBars, PeriodsApplyOnlyToFinerFilesTheyNestOn) {
  using enum BuiltPeriod;
  struct ApplyCase {
    const char* filePeriod;
    std::vector<BuiltPeriod> applies;
  };
  // A file must be finer than the bars built from it, so its own period is not offered. Daily bars
  // do not make minute bars, and minute bars do not make weeks or months.
  const ApplyCase cases[] = {
      {"日线", {Week, Month}},
      {"周线", {}},
      {"月线", {}},
      {"1分钟", {Minutes15, Minutes30, Minutes60}},
      {"5分钟", {Minutes15, Minutes30, Minutes60}},
      {"15分钟", {Minutes30, Minutes60}},
      {"30分钟", {Minutes60}},
      {"60分钟", {}},
      {"", {}},
  };
  for (const ApplyCase& c : cases) {
    SCOPED_TRACE(c.filePeriod);
    EXPECT_EQ(periodsThatApply(c.filePeriod), c.applies);
    // The list, the yes-or-no answer and the refusal text must agree for each period: the refusal
    // is empty exactly where the period applies.
    for (const BuiltPeriod period : builtPeriods()) {
      const bool applies = std::find(c.applies.begin(), c.applies.end(), period) != c.applies.end();
      EXPECT_EQ(periodApplies(period, c.filePeriod), applies);
      EXPECT_EQ(periodRefusal(period, c.filePeriod).empty(), applies);
    }
  }
  EXPECT_EQ(periodRefusal(Week, "周线"), "周线只能由日线生成，此文件是周线");
  EXPECT_EQ(periodRefusal(Minutes15, "60分钟"), "15分钟只能由1分钟或5分钟生成，此文件是60分钟");
  // When the file's period is unknown, the refusal says so instead of naming one.
  EXPECT_EQ(periodRefusal(Minutes60, ""),
            "60分钟只能由1分钟、5分钟、15分钟或30分钟生成，此文件的周期认不出");
}

TEST(PeriodBars, AWeeklyFileIsRecognisedAsWeeklyAndNothingApplies) {
  std::vector<Bar> weekly;
  weekly.reserve(60);
  // Fridays, seven days apart, so each gap is 10080 minutes.
  for (int k = 0; k < 60; ++k) weekly.push_back(bar(day(2024, 1, 5) + 7 * k, 10 + k));
  const std::optional<std::string> period = recognisedPeriodOfSeries(seriesOf(weekly));
  EXPECT_EQ(period, "周线");
  EXPECT_TRUE(periodsThatApply(period.value_or("")).empty());
  EXPECT_FALSE(periodApplies(BuiltPeriod::Week, period.value_or("")));
}

TEST(PeriodBars, BuiltBarsAreRecognisedAsTheirPeriod) {
  using enum BuiltPeriod;
  // Daily bars with weekends and some holidays: the weekends do not outvote the days.
  const quotes::PriceSeries daily = seriesOf(randomDaily(day(2010, 1, 4), 3650, 0.03, 0, 21));
  // A weekend gap of three days has no name and casts no vote, so the one-day gaps decide.
  EXPECT_EQ(recognisedPeriodOfSeries(daily), "日线");
  EXPECT_EQ(recognisedPeriodOfSeries(buildPeriodBars(daily, Week)), "周线");
  // Month ends are 28 to 31 days apart; those 30 days apart are the only ones recognised.
  EXPECT_EQ(recognisedPeriodOfSeries(buildPeriodBars(daily, Month)), "月线");
  for (const int step : {1, 5}) {
    SCOPED_TRACE(std::to_string(step) + "-minute source");
    const quotes::PriceSeries minutes =
        seriesOf(randomMinutes(day(2025, 4, 7), 10, step, 0, 0, 22));
    EXPECT_EQ(recognisedPeriodOfSeries(minutes), std::to_string(step) + "分钟");
    // Hourly bars end at 10:30, 11:30, 14:00 and 15:00. The gaps within a day are 60, 150 and 60
    // minutes, all under the same name, and the night of 1170 minutes has none.
    for (const BuiltPeriod period : {Minutes15, Minutes30, Minutes60}) {
      EXPECT_EQ(recognisedPeriodOfSeries(buildPeriodBars(minutes, period)),
                std::string(periodName(period)));
    }
  }
  // The newest bars decide: older 5-minute bars, outnumbering them, do not.
  std::vector<Bar> mixed = randomMinutes(day(1990, 1, 1), 200, 5, 0, 0, 23);
  // 6000 calendar days hold 4286 weekdays. That is more than the 4096 newest bars that vote, so no
  // minute bar takes part.
  const std::vector<Bar> days = randomDaily(day(2000, 1, 3), 6000, 0, 0, 24);
  // Guards the point of the case: the minute bars have to be the majority of the whole file.
  ASSERT_GT(mixed.size(), days.size());
  mixed.insert(mixed.end(), days.begin(), days.end());
  EXPECT_EQ(recognisedPeriodOfSeries(seriesOf(mixed)), "日线");
  EXPECT_EQ(recognisedPeriodOfSeries(seriesOf({})), std::nullopt);
  // Four days have no name, and a single gap without one leaves the period unrecognised.
  EXPECT_EQ(recognisedPeriodOfSeries(seriesOf({bar(day(2025, 1, 1), 1), bar(day(2025, 1, 5), 1)})),
            std::nullopt);
}

// The vote over the gaps between neighbouring dated bars, with more distinct gaps than a file
// usually has, gaps that several share one name, ties, and empty dates that break the chain.
// Each case is a pattern of gaps in minutes repeated; 0 stands for a bar with an empty date,
// after which the next gap is not counted.
TEST(PeriodBars, TheNameWithTheMostGapsWinsWhateverTheMixOfGaps) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> pattern;
    int repeats;
    std::optional<std::string> expected;
  };
  // In the case with empty dates the gap of 5 always follows an undated bar, so only days are
  // counted. If the undated bar were skipped instead, days and 5 minutes would tie at 80 each and
  // the finer one would win. The hour case has five gaps of that name against two days in each
  // round.
  const std::vector<Case> cases = {
      {"DaysAmongFiveUnnamedGaps", {1440, 2, 3, 4, 6, 7}, 50, "日线"},
      {"DaysOutvoteMinutesAmongUnnamedGaps", {1440, 1440, 5, 2, 3, 4, 6}, 30, "日线"},
      {"FiveMinutesOutvoteDaysAmongUnnamedGaps", {5, 1440, 5, 2, 3, 4, 6, 5}, 30, "5分钟"},
      {"ATieGoesToTheFinerPeriod", {5, 1440}, 30, "5分钟"},
      {"ATieOfDaysAndWeeks", {10080, 1440, 9, 11}, 20, "日线"},
      {"EveryGapOfAnHourToTheLunchBreakIsOneName",
       {60, 90, 120, 150, 61, 1440, 1440},
       20,
       "60分钟"},
      {"AnEmptyDateBreaksTheChain", {1440, 0, 5, 1440, 0, 5}, 40, "日线"},
      {"NoNamedGap", {0, 2, 3, 4, 6, 7, 8, 9, -1440}, 10, std::nullopt},
      {"BackwardsSteps", {1440, 1440, -1440, -5, 1440, 1440}, 15, "日线"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bar> bars;
    // The clock runs in whole minutes and is turned into days for each bar, so the gaps come back
    // as minutes only after rounding.
    double minute = day(2020, 1, 6) * 1440.0;
    bars.push_back(bar(minute / 1440.0, 10));
    for (int r = 0; r < c.repeats; ++r) {
      for (const std::int64_t gap : c.pattern) {
        if (gap == 0) {
          bars.push_back({std::nullopt, 1.0, 2.0, 0.5, 1.5, 100.0});
          // The clock stands still here, so the next gap is added to the time of the last dated
          // bar.
          continue;
        }
        minute += static_cast<double>(gap);
        bars.push_back(bar(minute / 1440.0, 10));
      }
    }
    EXPECT_EQ(recognisedPeriodOfSeries(seriesOf(bars)), c.expected);
  }
}

// Long files: the gaps of the newest 4096 bars decide even when the winner only takes the lead
// in the last of them, or ties there (the finer period wins the tie).
TEST(PeriodBars, TheLastBarsCanStillTurnTheVote) {
  struct Run {
    std::int64_t gap;
    int count;
  };
  struct Case {
    const char* name;
    std::vector<Run> runs;  // oldest first
    std::string expected;
  };
  // The newest 4096 bars have 4095 gaps between them. In the last case these are 2047 days and
  // 2048 steps of 5 minutes, so the minutes win by one although days lead in the whole file. In
  // the case of weeks, 1905 weekly gaps lose to 2000 daily ones, and the lead changes within the
  // last run.
  const std::vector<Case> cases = {
      {"MinutesOvertakeDaysAtTheEnd", {{1440, 1500}, {5, 1501}}, "5分钟"},
      {"MinutesTieDaysAtTheEnd", {{1440, 1000}, {5, 1000}}, "5分钟"},
      {"DaysStayAheadByOne", {{1440, 2001}, {5, 2000}}, "日线"},
      {"AWeekOfGapsTurnsItInTheLastRun",
       {{10080, 1900}, {1440, 300}, {10080, 5}, {1440, 1700}},
       "日线"},
      {"DaysFarAhead", {{1440, 3000}, {5, 500}}, "日线"},
      {"OnlyTheNewest4096Count", {{1440, 3000}, {5, 2000}, {1440, 2095}}, "日线"},
      {"OnlyTheNewest4096CountTheOtherWay", {{1440, 3000}, {5, 2048}, {1440, 2047}}, "5分钟"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bar> bars;
    double minute = day(1990, 1, 1) * 1440.0;
    // One bar before the first gap, so that n gaps make n + 1 bars.
    bars.push_back(bar(minute / 1440.0, 10));
    for (const Run& run : c.runs) {
      for (int k = 0; k < run.count; ++k) {
        minute += static_cast<double>(run.gap);
        bars.push_back(bar(minute / 1440.0, 10));
      }
    }
    EXPECT_EQ(recognisedPeriodOfSeries(seriesOf(bars)), c.expected);
  }
}

// Dates a hostile file can hold: far outside the calendar, not finite, out of order. Every
// dated source volume still lands in exactly one built bar, and nothing overflows.
TEST(PeriodBars, HostileDatesKeepEveryVolumeOnce) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<Bar> bars;
  double total = 0;
  int k = 0;
  // The two smallest dates lie half a minute before and after day 0, where rounding to the minute
  // could move a bar to the neighbouring day.
  for (const double date :
       {1e300, -1e300, nan, inf, -inf, 6.3e15, -6.3e15, 4e15, 0.0, -0.5, day(2025, 4, 7),
        day(2025, 1, 1), at(2025, 4, 7, 23, 59), 1e15 + 0.3, -1.0 / 2880, 1.0 / 2880}) {
    bars.push_back(bar(date, 10 + k));
    // The bases run from 10 to 25, so the total is 100 * 280 = 28000. These are whole numbers,
    // which a double adds exactly, so the sums can be compared with == in any order.
    total += *bars.back().volume;
    ++k;
  }
  for (const BuiltPeriod period : builtPeriods()) {
    SCOPED_TRACE(std::string(periodName(period)));
    const quotes::PriceSeries built = buildPeriodBars(seriesOf(bars), period);
    // Groups can merge bars but not add any.
    ASSERT_LE(built.rows(), bars.size());
    double sum = 0;
    // Each source bar has a volume, so each built bar has one and may be dereferenced.
    for (std::size_t row = 0; row < built.rows(); ++row) sum += *built(quotes::kVolume, row);
    EXPECT_EQ(sum, total);
  }
  // Its answer for such dates is left open; the call just has to return without an exception.
  EXPECT_NO_THROW(recognisedPeriodOfSeries(seriesOf(bars)));
}

TEST(PeriodBars, WordsAndNamesOfEveryPeriod) {
  for (const BuiltPeriod period : builtPeriods()) {
    // A round trip through the word must give the period back, which also shows that no two
    // periods share a word.
    EXPECT_EQ(periodOfWord(periodWord(period)), period);
  }
  EXPECT_EQ(periodOfWord("weekly"), std::nullopt);
  EXPECT_EQ(periodOfWord(""), std::nullopt);
  // The arguments are the built period, the file's period, the number of source bars and the
  // number of built bars; the text names the built ones first.
  EXPECT_EQ(builtBarsSummary(BuiltPeriod::Week, "日线", 4000, 800),
            "周线 800 根，由 4000 根日线生成");
}

}  // namespace
}  // namespace analysis
