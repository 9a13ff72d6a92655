#include "analysis/period_bars.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "analysis/caption.h"
#include "base/cell.h"
#include "base/date.h"

namespace analysis {
namespace {

constexpr std::int64_t kMinutesPerDay = 24 * 60;
constexpr double kSecondsPerDay = 24 * 60 * 60;

// The A-share sessions, in minutes after midnight.
constexpr int kMorningStart = 9 * 60 + 30;
constexpr int kMorningEnd = 11 * 60 + 30;
constexpr int kAfternoonStart = 13 * 60;
constexpr int kAfternoonEnd = 15 * 60;
constexpr int kSessionMinutes = 120;  // each session

// The file's period is recognised from its newest bars, as many as this: enough to outvote
// weekends and holidays, few enough for a load of any length.
constexpr std::size_t kRecognisedBars = 4096;

// Serial day 2 (1900-01-01) is a Monday.
constexpr std::int64_t kFirstMonday = 2;

std::int64_t floorDiv(std::int64_t value, std::int64_t divisor) {
  const std::int64_t quotient = value / divisor;
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

int minutesOf(BuiltPeriod period) {
  switch (period) {
    case BuiltPeriod::Minutes15:
      return 15;
    case BuiltPeriod::Minutes30:
      return 30;
    case BuiltPeriod::Minutes60:
      return 60;
    case BuiltPeriod::Week:
    case BuiltPeriod::Month:
      break;
  }
  return 0;
}

// The file periods each built period can be made from.
std::vector<std::string_view> sourcesOf(BuiltPeriod period) {
  switch (period) {
    case BuiltPeriod::Week:
    case BuiltPeriod::Month:
      return {"日线"};
    case BuiltPeriod::Minutes15:
      return {"1分钟", "5分钟"};
    case BuiltPeriod::Minutes30:
      return {"1分钟", "5分钟", "15分钟"};
    case BuiltPeriod::Minutes60:
      return {"1分钟", "5分钟", "15分钟", "30分钟"};
  }
  return {};
}

// The values of one bar being built, as plain numbers and flags so that they stay in
// registers while the source bars are read.
struct BarValues {
  double date = 0, open = 0, high = 0, low = 0, close = 0, volume = 0;
  bool any = false, hasOpen = false, hasHigh = false, hasLow = false, hasClose = false,
       hasVolume = false;

  void add(double barDate, const base::Cell& o, const base::Cell& h, const base::Cell& l,
           const base::Cell& c, const base::Cell& v) {
    if (!(o.has_value() | h.has_value() | l.has_value() | c.has_value() | v.has_value())) return;
    any = true;
    date = barDate;
    if (o && !hasOpen) {
      open = *o;
      hasOpen = true;
    }
    if (h) {
      high = hasHigh ? std::max(high, *h) : *h;
      hasHigh = true;
    }
    if (l) {
      low = hasLow ? std::min(low, *l) : *l;
      hasLow = true;
    }
    if (c) {
      close = *c;
      hasClose = true;
    }
    if (v) {
      volume += *v;
      hasVolume = true;
    }
  }

  // Writes the bar into row `row` of `out`, dated `barDate`, or by its last source bar that
  // had a value when that is empty.
  void writeRow(quotes::PriceSeries& out, std::size_t row, const base::Cell& barDate) const {
    const auto cell = [](bool has, double value) { return has ? base::Cell(value) : base::Cell(); };
    out(quotes::kDate, row) = barDate ? *barDate : date;
    out(quotes::kOpen, row) = cell(hasOpen, open);
    out(quotes::kHigh, row) = cell(hasHigh, high);
    out(quotes::kLow, row) = cell(hasLow, low);
    out(quotes::kClose, row) = cell(hasClose, close);
    out(quotes::kVolume, row) = cell(hasVolume, volume);
  }
};

// The minutes of the day a minute bar collects, first to last, and the minute it ends.
struct MinuteSlot {
  int first, last, end;
};

MinuteSlot slotOfMinute(int minuteOfDay, int length) {
  const int morningBars = kSessionMinutes / length;
  int index = 0;
  if (minuteOfDay <= kMorningStart) {
    index = 0;
  } else if (minuteOfDay <= kMorningEnd) {
    index = (minuteOfDay - kMorningStart - 1) / length;
  } else if (minuteOfDay <= kAfternoonStart) {
    index = morningBars;
  } else if (minuteOfDay <= kAfternoonEnd) {
    index = morningBars + (minuteOfDay - kAfternoonStart - 1) / length;
  } else {
    index = 2 * morningBars - 1;
  }
  const bool morning = index < morningBars;
  const int end = morning ? kMorningStart + (index + 1) * length
                          : kAfternoonStart + (index - morningBars + 1) * length;
  // The first bar of a session also takes the minutes before it; the day's last bar the rest
  // of the day.
  const int first = index == 0 ? 0 : index == morningBars ? kMorningEnd + 1 : end - length + 1;
  const int last = index == 2 * morningBars - 1 ? static_cast<int>(kMinutesPerDay) - 1 : end;
  return {first, last, end};
}

// The source bars one built bar collects: those whose whole minute (base::minuteOfDate) lies in
// first ... last; the built bar's date, or empty for the date of its last trading bar.
struct Group {
  std::int64_t firstMinute = 0;
  std::int64_t lastMinute = -1;
  base::Cell date;
};

// Groups consecutive source bars by `groupOf(date)` and builds one bar per group. A date is
// tested against the group of the bar before on the minute scale, which costs no conversion:
// the whole minute m of a date x is m = round(x * minutes per day), so m lies in first ... last
// exactly when x * minutes per day lies in [first - 0.5, last + 0.5).
//
// The source bars are read from row `firstRow` on; of the bars built, the newest `keepLast` are
// returned, and `built` says how many there were.
template <class GroupOf>
quotes::PriceSeries buildGroups(const quotes::PriceSeries& source, GroupOf groupOf,
                                std::size_t firstRow, std::size_t keepLast, std::size_t& built) {
  built = 0;
  if (source.columns() < quotes::kPriceColumns)
    return quotes::PriceSeries(quotes::kPriceColumns, 0);
  const base::Cell* const dates = source.column(quotes::kDate).data();
  const base::Cell* const opens = source.column(quotes::kOpen).data();
  const base::Cell* const highs = source.column(quotes::kHigh).data();
  const base::Cell* const lows = source.column(quotes::kLow).data();
  const base::Cell* const closes = source.column(quotes::kClose).data();
  const base::Cell* const volumes = source.column(quotes::kVolume).data();
  const std::size_t rows = source.rows();
  constexpr double kMinutes = static_cast<double>(kMinutesPerDay);

  // Each bar goes into the table as soon as its group ends, cell by cell; the oldest beyond
  // `keepLast` are dropped at the end. The group's bounds and date are plain locals: copied
  // whole as records they would be written in parts and read back at once, which the
  // processor cannot forward from its store buffer.
  quotes::PriceSeries out(quotes::kPriceColumns, 0);
  out.reserveRows((rows - std::min(firstRow, rows)) / 4 + 16);
  std::size_t row = firstRow;
  while (row < rows && !dates[row]) ++row;
  if (row == rows) return out;
  Group first = groupOf(*dates[row]);
  std::int64_t groupFirst = first.firstMinute;
  std::int64_t groupLast = first.lastMinute;
  base::Cell groupDate = first.date;
  while (row < rows) {
    // The group takes the bars from `row` up to the first of another group.
    const double low = static_cast<double>(groupFirst) - 0.5;
    const double high = static_cast<double>(groupLast) + 0.5;
    std::int64_t nextFirst = groupFirst;
    std::int64_t nextLast = groupLast;
    base::Cell nextDate;
    BarValues values;
    for (; row < rows; ++row) {
      const base::Cell& date = dates[row];
      if (!date) continue;
      const double minutes = *date * kMinutes;
      if (!(minutes >= low && minutes < high)) {
        const Group next = groupOf(*date);
        nextFirst = next.firstMinute;
        nextLast = next.lastMinute;
        nextDate = next.date;
        if (nextFirst != groupFirst) break;
      }
      values.add(*date, opens[row], highs[row], lows[row], closes[row], volumes[row]);
    }
    if (values.any) {
      out.resizeRows(built + 1);
      values.writeRow(out, built, groupDate);
      ++built;
    }
    groupFirst = nextFirst;
    groupLast = nextLast;
    groupDate = nextDate;
  }
  out.dropFirstRows(built - std::min(keepLast, built));
  return out;
}

std::int64_t dayOf(double date) { return floorDiv(base::minuteOfDate(date), kMinutesPerDay); }

// The days first ... last as whole minutes.
Group daysGroup(std::int64_t firstDay, std::int64_t lastDay) {
  return {firstDay * kMinutesPerDay, (lastDay + 1) * kMinutesPerDay - 1, std::nullopt};
}

}  // namespace

const std::vector<BuiltPeriod>& builtPeriods() {
  static const std::vector<BuiltPeriod> periods = {BuiltPeriod::Week, BuiltPeriod::Month,
                                                   BuiltPeriod::Minutes15, BuiltPeriod::Minutes30,
                                                   BuiltPeriod::Minutes60};
  return periods;
}

std::string_view periodName(BuiltPeriod period) {
  switch (period) {
    case BuiltPeriod::Week:
      return "周线";
    case BuiltPeriod::Month:
      return "月线";
    case BuiltPeriod::Minutes15:
      return "15分钟";
    case BuiltPeriod::Minutes30:
      return "30分钟";
    case BuiltPeriod::Minutes60:
      return "60分钟";
  }
  return {};
}

std::string_view periodWord(BuiltPeriod period) {
  switch (period) {
    case BuiltPeriod::Week:
      return "week";
    case BuiltPeriod::Month:
      return "month";
    case BuiltPeriod::Minutes15:
      return "15";
    case BuiltPeriod::Minutes30:
      return "30";
    case BuiltPeriod::Minutes60:
      return "60";
  }
  return {};
}

std::optional<BuiltPeriod> periodOfWord(std::string_view word) {
  for (const BuiltPeriod period : builtPeriods()) {
    if (periodWord(period) == word) return period;
  }
  return std::nullopt;
}

std::optional<std::string> recognisedPeriodOfSeries(const quotes::PriceSeries& series) {
  if (series.columns() <= quotes::kDate) return std::nullopt;
  // The names a gap can get, finest first: on a tie of votes the finer period wins, the one
  // whose bars are closer together.
  static constexpr std::array<std::string_view, 8> kFinestFirst = {
      "1分钟", "5分钟", "15分钟", "30分钟", "60分钟", "日线", "周线", "月线"};
  using Votes = std::array<std::size_t, kFinestFirst.size()>;
  constexpr int kNoName = -1;
  const auto nameOfGap = [](std::int64_t gap) {
    const std::optional<std::string> name = periodNameOfMinutes(gap);
    if (!name) return kNoName;
    const auto place = std::find(kFinestFirst.begin(), kFinestFirst.end(), *name);
    return place == kFinestFirst.end() ? kNoName : static_cast<int>(place - kFinestFirst.begin());
  };
  const auto addVotes = [](Votes& to, int name, std::size_t count) {
    if (name != kNoName) to[static_cast<std::size_t>(name)] += count;
  };
  Votes votes{};

  // A file has few distinct gaps (a day, a weekend; five minutes, the lunch break, the night):
  // the last four distinct gaps are counted here with their names, newest first, without a
  // branch on which one a bar's gap is and in locals that stay in registers; a gap not among
  // them takes the first place and the oldest one's count goes to its name's votes (the rest
  // at the end). The places start with gaps of their own, told apart, which count nothing.
  std::int64_t gap0 = -1, gap1 = -2, gap2 = -3, gap3 = -4;
  std::size_t count0 = 0, count1 = 0, count2 = 0, count3 = 0;
  int name0 = kNoName, name1 = kNoName, name2 = kNoName, name3 = kNoName;
  const auto tally = [&] {
    Votes all = votes;
    addVotes(all, name0, count0);
    addVotes(all, name1, count1);
    addVotes(all, name2, count2);
    addVotes(all, name3, count3);
    return all;
  };

  const base::Cell* const dates = series.column(quotes::kDate).data();
  const std::size_t rows = series.rows();
  const std::size_t first = rows > kRecognisedBars ? rows - kRecognisedBars : 0;
  // The rows are read in runs; after each, the vote stops once its leader is ahead of every
  // other name by more than the rows left, each of which gives at most one vote: the rest can
  // no longer change the winner. A daily file is decided a little past its middle.
  constexpr std::size_t kRun = 256;
  bool havePrevious = false;
  std::int64_t previous = 0;
  for (std::size_t row = first; row < rows;) {
    const std::size_t runEnd = std::min(rows, row + kRun);
    for (; row < runEnd; ++row) {
      const base::Cell& date = dates[row];
      if (!date) {
        havePrevious = false;
        continue;
      }
      const std::int64_t minute = base::minuteOfDate(*date);
      if (havePrevious) {
        const std::int64_t gap = minute - previous;
        // As numbers, so that the test for none of them is one instruction more, not a branch
        // each.
        const std::size_t same0 = gap == gap0 ? 1 : 0;
        const std::size_t same1 = gap == gap1 ? 1 : 0;
        const std::size_t same2 = gap == gap2 ? 1 : 0;
        const std::size_t same3 = gap == gap3 ? 1 : 0;
        count0 += same0;
        count1 += same1;
        count2 += same2;
        count3 += same3;
        if ((same0 | same1 | same2 | same3) == 0) {
          addVotes(votes, name3, count3);
          gap3 = gap2;
          count3 = count2;
          name3 = name2;
          gap2 = gap1;
          count2 = count1;
          name2 = name1;
          gap1 = gap0;
          count1 = count0;
          name1 = name0;
          gap0 = gap;
          count0 = 1;
          name0 = nameOfGap(gap);
        }
      }
      previous = minute;
      havePrevious = true;
    }
    if (row == rows) break;
    Votes sorted = tally();
    std::partial_sort(sorted.begin(), sorted.begin() + 2, sorted.end(), std::greater<>());
    if (sorted[0] > sorted[1] + (rows - row)) break;
  }

  const Votes all = tally();
  const auto best = std::max_element(all.begin(), all.end());  // the first, on a tie
  if (*best == 0) return std::nullopt;
  return std::string(kFinestFirst[static_cast<std::size_t>(best - all.begin())]);
}

bool periodApplies(BuiltPeriod period, std::string_view filePeriod) {
  const std::vector<std::string_view> sources = sourcesOf(period);
  return std::find(sources.begin(), sources.end(), filePeriod) != sources.end();
}

std::vector<BuiltPeriod> periodsThatApply(std::string_view filePeriod) {
  std::vector<BuiltPeriod> found;
  for (const BuiltPeriod period : builtPeriods()) {
    if (periodApplies(period, filePeriod)) found.push_back(period);
  }
  return found;
}

std::string periodRefusal(BuiltPeriod period, std::string_view filePeriod) {
  if (periodApplies(period, filePeriod)) return {};
  std::string text(periodName(period));
  text += "只能由";
  const std::vector<std::string_view> sources = sourcesOf(period);
  for (std::size_t k = 0; k < sources.size(); ++k) {
    if (k > 0) text += k + 1 == sources.size() ? "或" : "、";
    text += sources[k];
  }
  text += "生成，";
  if (filePeriod.empty()) {
    text += "此文件的周期认不出";
  } else {
    text += "此文件是";
    text += filePeriod;
  }
  return text;
}

std::string builtBarsSummary(BuiltPeriod period, std::string_view filePeriod,
                             std::size_t sourceBars, std::size_t builtBars) {
  std::string text(periodName(period));
  text += ' ' + std::to_string(builtBars) + " 根，由 " + std::to_string(sourceBars) + " 根";
  text += filePeriod;
  text += "生成";
  return text;
}

namespace {

// The bars of `period` built from source rows `firstRow` on, the newest `keepLast` of them;
// `built` says how many were built.
quotes::PriceSeries buildPeriodBarsFrom(const quotes::PriceSeries& source, BuiltPeriod period,
                                        std::size_t firstRow, std::size_t keepLast,
                                        std::size_t& built) {
  switch (period) {
    case BuiltPeriod::Week:
      return buildGroups(
          source,
          [](double date) {
            const std::int64_t day = dayOf(date);
            const std::int64_t monday =
                day - (day - kFirstMonday - floorDiv(day - kFirstMonday, 7) * 7);
            return daysGroup(monday, monday + 6);
          },
          firstRow, keepLast, built);
    case BuiltPeriod::Month:
      return buildGroups(
          source,
          [](double date) {
            const std::int64_t day = dayOf(date);
            const base::DateParts parts = base::dateParts(static_cast<double>(day));
            const int nextYear = parts.month == 12 ? parts.year + 1 : parts.year;
            const int nextMonth = parts.month == 12 ? 1 : parts.month + 1;
            const std::optional<double> next = base::serialDay(nextYear, nextMonth, 1);
            const std::int64_t end = next ? static_cast<std::int64_t>(*next) : day + 1;
            return daysGroup(day - (parts.day - 1), end - 1);
          },
          firstRow, keepLast, built);
    case BuiltPeriod::Minutes15:
    case BuiltPeriod::Minutes30:
    case BuiltPeriod::Minutes60: {
      const int length = minutesOf(period);
      return buildGroups(
          source,
          [length](double date) {
            const std::int64_t minute = base::minuteOfDate(date);
            const std::int64_t day = floorDiv(minute, kMinutesPerDay);
            const MinuteSlot slot =
                slotOfMinute(static_cast<int>(minute - day * kMinutesPerDay), length);
            // The time as the loader stores a time of day, so that the dates compare equal.
            const double barDate =
                static_cast<double>(day) + static_cast<double>(slot.end * 60) / kSecondsPerDay;
            return Group{day * kMinutesPerDay + slot.first, day * kMinutesPerDay + slot.last,
                         barDate};
          },
          firstRow, keepLast, built);
    }
  }
  built = 0;
  return quotes::PriceSeries(quotes::kPriceColumns, 0);
}

// Source bars that make one bar of `period` in a file of its usual source: a day a week with
// no two bars on one day, and so on; a guess, which buildNewestPeriodBars checks.
std::size_t sourceBarsPerBar(BuiltPeriod period) {
  switch (period) {
    case BuiltPeriod::Week:
      return 7;
    case BuiltPeriod::Month:
      return 31;
    case BuiltPeriod::Minutes15:
    case BuiltPeriod::Minutes30:
    case BuiltPeriod::Minutes60:
      return static_cast<std::size_t>(minutesOf(period)) + 2;  // the opening auction, the end
  }
  return 1;
}

}  // namespace

quotes::PriceSeries buildPeriodBars(const quotes::PriceSeries& source, BuiltPeriod period) {
  std::size_t built = 0;
  return buildPeriodBarsFrom(source, period, 0, source.rows(), built);
}

quotes::PriceSeries buildNewestPeriodBars(const quotes::PriceSeries& source, BuiltPeriod period,
                                          std::size_t count) {
  // Built from the newest source bars only: the oldest bar built from them may lack the source
  // bars before them and is dropped; when fewer than `count` stay, from more source bars.
  std::size_t take = (count + 1) * sourceBarsPerBar(period);
  for (;;) {
    std::size_t built = 0;
    if (take >= source.rows()) return buildPeriodBarsFrom(source, period, 0, count, built);
    quotes::PriceSeries newest =
        buildPeriodBarsFrom(source, period, source.rows() - take, count, built);
    if (built > count) return newest;
    take *= 2;
  }
}

base::Result<PeriodBars> periodBarsOfFile(const quotes::PriceSeries& series, BuiltPeriod period) {
  return periodBarsOfFile(series, period, recognisedPeriodOfSeries(series).value_or(""));
}

base::Result<PeriodBars> periodBarsOfFile(const quotes::PriceSeries& series, BuiltPeriod period,
                                          std::string_view filePeriod) {
  if (!periodApplies(period, filePeriod))
    return base::Result<PeriodBars>::failure(periodRefusal(period, filePeriod));
  PeriodBars built{buildPeriodBars(series, period), {}};
  built.summary = builtBarsSummary(period, filePeriod, series.rows(), built.series.rows());
  return base::Result<PeriodBars>::success(std::move(built));
}

}  // namespace analysis
