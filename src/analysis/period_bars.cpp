#include "analysis/period_bars.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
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

// One bar being built from its source bars.
class BarBuilder {
 public:
  void add(const quotes::PriceSeries& source, std::size_t row) {
    const base::Cell& open = source(quotes::kOpen, row);
    const base::Cell& high = source(quotes::kHigh, row);
    const base::Cell& low = source(quotes::kLow, row);
    const base::Cell& close = source(quotes::kClose, row);
    const base::Cell& volume = source(quotes::kVolume, row);
    if (!open && !high && !low && !close && !volume) return;
    m_any = true;
    m_lastDate = source(quotes::kDate, row);
    if (open && !m_open) m_open = open;
    if (high && (!m_high || *high > *m_high)) m_high = high;
    if (low && (!m_low || *low < *m_low)) m_low = low;
    if (close) m_close = close;
    if (volume) m_volume = base::valueOr0(m_volume) + *volume;
  }

  // Appends the bar to `out` (when it holds a value), dated `date`, or by its last source bar
  // that had a value when `date` is empty; starts the next bar.
  void finish(quotes::PriceSeries& out, std::size_t& rows, const base::Cell& date) {
    if (m_any) {
      out.resizeRows(rows + 1);
      out(quotes::kDate, rows) = date ? date : m_lastDate;
      out(quotes::kOpen, rows) = m_open;
      out(quotes::kHigh, rows) = m_high;
      out(quotes::kLow, rows) = m_low;
      out(quotes::kClose, rows) = m_close;
      out(quotes::kVolume, rows) = m_volume;
      ++rows;
    }
    *this = BarBuilder();
  }

 private:
  bool m_any = false;
  base::Cell m_lastDate, m_open, m_high, m_low, m_close, m_volume;
};

// The bar of a minute of the day: its number on the day (0 is the first morning bar) and the
// minute it ends.
struct MinuteSlot {
  int index;
  int end;
};

MinuteSlot slotOfMinute(int minuteOfDay, int length) {
  const int morningBars = kSessionMinutes / length;
  const int lastBar = 2 * morningBars - 1;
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
    index = lastBar;
  }
  const int end = index < morningBars ? kMorningStart + (index + 1) * length
                                      : kAfternoonStart + (index - morningBars + 1) * length;
  return {index, end};
}

// Groups consecutive source bars by `keyOf(row)` (a key and, for minute bars, the bar's date)
// and builds one bar per group.
template <class KeyOf>
quotes::PriceSeries buildGroups(const quotes::PriceSeries& source, KeyOf keyOf) {
  quotes::PriceSeries out(quotes::kPriceColumns, 0);
  if (source.columns() < quotes::kPriceColumns) return out;
  // Room for one bar per source bar costs no memory until written.
  out.reserveRows(source.rows());
  std::size_t rows = 0;
  BarBuilder bar;
  bool open = false;
  std::int64_t currentKey = 0;
  base::Cell currentDate;
  for (std::size_t row = 0; row < source.rows(); ++row) {
    const base::Cell& date = source(quotes::kDate, row);
    if (!date) continue;
    const auto [key, barDate] = keyOf(*date);
    if (open && key != currentKey) bar.finish(out, rows, currentDate);
    open = true;
    currentKey = key;
    currentDate = barDate;
    bar.add(source, row);
  }
  if (open) bar.finish(out, rows, currentDate);
  out.shrinkToFit();
  return out;
}

std::int64_t dayOf(double date) { return floorDiv(base::minuteOfDate(date), kMinutesPerDay); }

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
  // Votes per name; the gap of the bar before is looked up again only when it changes.
  std::vector<std::pair<std::string, std::size_t>> votes;
  std::optional<std::int64_t> lastGap;
  std::optional<std::size_t> lastVote;
  for (std::size_t row = 1; row < series.rows(); ++row) {
    const base::Cell& earlier = series(quotes::kDate, row - 1);
    const base::Cell& later = series(quotes::kDate, row);
    if (!earlier || !later) continue;
    const std::int64_t gap = base::minutesBetween(*earlier, *later);
    if (gap != lastGap) {
      lastGap = gap;
      lastVote.reset();
      if (std::optional<std::string> name = periodNameOfMinutes(gap)) {
        auto found = std::find_if(votes.begin(), votes.end(),
                                  [&](const auto& vote) { return vote.first == *name; });
        if (found == votes.end()) found = votes.insert(votes.end(), {std::move(*name), 0});
        lastVote = static_cast<std::size_t>(found - votes.begin());
      }
    }
    if (lastVote) ++votes[*lastVote].second;
  }
  if (votes.empty()) return std::nullopt;
  // On a tie the finer period wins: the one whose bars are closer together.
  const auto finerFirst = [](std::string_view name) {
    static constexpr std::array<std::string_view, 8> kOrder = {
        "1分钟", "5分钟", "15分钟", "30分钟", "60分钟", "日线", "周线", "月线"};
    return std::find(kOrder.begin(), kOrder.end(), name) - kOrder.begin();
  };
  const auto best = std::max_element(votes.begin(), votes.end(), [&](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second < b.second;
    return finerFirst(a.first) > finerFirst(b.first);
  });
  return best->first;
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
  text += "生成, ";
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
  text += ' ' + std::to_string(builtBars) + " 根, 由 " + std::to_string(sourceBars) + " 根";
  text += filePeriod;
  text += "生成";
  return text;
}

quotes::PriceSeries buildPeriodBars(const quotes::PriceSeries& source, BuiltPeriod period) {
  using Key = std::pair<std::int64_t, base::Cell>;
  switch (period) {
    case BuiltPeriod::Week:
      return buildGroups(source, [](double date) {
        return Key{floorDiv(dayOf(date) - kFirstMonday, 7), std::nullopt};
      });
    case BuiltPeriod::Month: {
      // The month of the bar before is kept with its first and last day, so that a date in it
      // needs no calendar conversion.
      std::int64_t monthFirst = 1;
      std::int64_t monthEnd = 0;  // one past the month's last day
      std::int64_t month = 0;
      return buildGroups(source, [&](double date) {
        const std::int64_t day = dayOf(date);
        if (day < monthFirst || day >= monthEnd) {
          const base::DateParts parts = base::dateParts(static_cast<double>(day));
          month = std::int64_t{parts.year} * 12 + (parts.month - 1);
          monthFirst = day - (parts.day - 1);
          const int nextYear = parts.month == 12 ? parts.year + 1 : parts.year;
          const int nextMonth = parts.month == 12 ? 1 : parts.month + 1;
          const std::optional<double> next = base::serialDay(nextYear, nextMonth, 1);
          monthEnd = next ? static_cast<std::int64_t>(*next) : day + 1;
        }
        return Key{month, std::nullopt};
      });
    }
    case BuiltPeriod::Minutes15:
    case BuiltPeriod::Minutes30:
    case BuiltPeriod::Minutes60: {
      const int length = minutesOf(period);
      return buildGroups(source, [length](double date) {
        const std::int64_t minute = base::minuteOfDate(date);
        const std::int64_t day = floorDiv(minute, kMinutesPerDay);
        const MinuteSlot slot =
            slotOfMinute(static_cast<int>(minute - day * kMinutesPerDay), length);
        // The time as the loader stores a time of day, so that the dates compare equal.
        const double barDate =
            static_cast<double>(day) + static_cast<double>(slot.end * 60) / kSecondsPerDay;
        return Key{day * 16 + slot.index, barDate};
      });
    }
  }
  return quotes::PriceSeries(quotes::kPriceColumns, 0);
}

}  // namespace analysis
