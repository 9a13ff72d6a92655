#pragma once

// Longer bars built from the bars of one quote file: weekly and monthly bars from a daily file,
// 15-, 30- and 60-minute bars from a minute file. The result is an ordinary price series, so
// the window table, the fits, the verdict, the bands and the caption work on it unchanged.
//
//   const std::optional<std::string> own = analysis::recognisedPeriodOfSeries(series);
//   if (analysis::periodApplies(analysis::BuiltPeriod::Week, own.value_or(""))) {
//     quotes::PriceSeries weeks = analysis::buildPeriodBars(series, analysis::BuiltPeriod::Week);
//     view.periodName = analysis::periodName(analysis::BuiltPeriod::Week);  // see periodName
//     analysis::rebuildWindow(view, weeks, displayName, panels);
//   }

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/outcome.h"
#include "quotes/price_series.h"

namespace analysis {

enum class BuiltPeriod { Week, Month, Minutes15, Minutes30, Minutes60 };

// Every period, in the order a menu lists them: Week, Month, Minutes15, Minutes30, Minutes60.
const std::vector<BuiltPeriod>& builtPeriods();

// The caption's name of the period: "周线", "月线", "15分钟", "30分钟", "60分钟".
// A view of built bars starts from this name as its period: the caption keeps its period when
// the two bars it looks at match no rule, and bars dated by the last trading day of a month
// are 28 to 31 days apart, of which only 30 days is recognised as monthly.
std::string_view periodName(BuiltPeriod period);

// The period of a series' own bars: the caption's rule (periodNameOfMinutes) applied to the
// time between each two consecutive bars of the newest 4096, the name most of them give (the
// finer one on a tie); empty when no two bars match a rule. A daily file's weekends, a minute
// file's lunch break and night do not outvote its ordinary bars.
std::optional<std::string> recognisedPeriodOfSeries(const quotes::PriceSeries& series);

// Whether bars of `period` can be built from a file whose own period is `filePeriod` (a caption
// name): weekly and monthly bars from "日线"; 15-minute bars from "1分钟" and "5分钟"; 30-minute
// bars also from "15分钟"; 60-minute bars also from "30分钟". A period never applies to a file
// of its own length or a longer one, nor to a file whose period is not recognised.
bool periodApplies(BuiltPeriod period, std::string_view filePeriod);

// The periods that apply to a file of period `filePeriod`, in the order of builtPeriods().
std::vector<BuiltPeriod> periodsThatApply(std::string_view filePeriod);

// Why `period` cannot be built from a file of period `filePeriod` (empty when unrecognised):
// "周线只能由日线生成，此文件是5分钟". Empty when it can.
std::string periodRefusal(BuiltPeriod period, std::string_view filePeriod);

// What the built bars were made from: "周线 800 根，由 4000 根日线生成".
std::string builtBarsSummary(BuiltPeriod period, std::string_view filePeriod,
                             std::size_t sourceBars, std::size_t builtBars);

// The bars of `period` built from `source`, oldest first, in the columns of a price series.
//
// Weeks run Monday to Sunday and months are calendar months; such a bar carries the date of
// its last source bar that has a value (the last trading day). Minute bars lie on the
// sessions 09:30 to 11:30 and 13:00 to 15:00 and are dated by their end time (60-minute bars
// end at 10:30, 11:30, 14:00 and 15:00); a source bar belongs to the bar whose interval
// (start, end] holds its time. A source bar at or before a session's start (the opening
// auction at 09:25 or 09:30, or one between the sessions) joins that session's first bar, and
// one after 15:00 joins the day's last bar.
//
// Open is the first non-empty open, high the largest high, low the smallest low, close the
// last non-empty close and volume the sum of the volumes; empty cells are skipped, and a cell
// with no value among its source bars stays empty. A bar whose source bars hold no value, and a
// source bar without a date, make no bar. Consecutive source bars of one period make one bar:
// the bars keep the file's order.
quotes::PriceSeries buildPeriodBars(const quotes::PriceSeries& source, BuiltPeriod period);

// The newest `count` bars of buildPeriodBars(source, period), all of them when it builds fewer,
// made from the newest source bars they need (and a few more), not from the whole file.
quotes::PriceSeries buildNewestPeriodBars(const quotes::PriceSeries& source, BuiltPeriod period,
                                          std::size_t count);

// The bars of `period` in place of a loaded file's bars `series`, with what they were built
// from (builtBarsSummary); a failure with periodRefusal's reason when the period does not apply
// to the file's recognised period.
struct PeriodBars {
  quotes::PriceSeries series;
  std::string summary;
};
base::Result<PeriodBars> periodBarsOfFile(const quotes::PriceSeries& series, BuiltPeriod period);
// The same for a file whose recognised period (recognisedPeriodOfSeries) is `filePeriod`.
base::Result<PeriodBars> periodBarsOfFile(const quotes::PriceSeries& series, BuiltPeriod period,
                                          std::string_view filePeriod);

// The command-line word of a period ("week", "month", "15", "30", "60") and back.
std::string_view periodWord(BuiltPeriod period);
std::optional<BuiltPeriod> periodOfWord(std::string_view word);

}  // namespace analysis
