/*
 * Turns a fixed table of plans into the bytes of quote files. quoteFileBytes() finds the plan for
 * a code, and quoteBytes() lists the bar dates, walks the prices and then joins header, data lines
 * and trailer. Prices and blank runs come from two generators seeded from kSeed and the code, so a
 * file's bytes do not depend on which other files are made or in what order. Within a file the
 * order of the draws matters: adding, dropping or moving one changes the numbers after it.
 */
#include <QDate>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <string_view>

#include "tools/sample_data.h"

// The quote files of the sample directory: random walks from fixed seeds, written in the
// layouts quote exports have.
namespace tools {
namespace {

// Part of both seeds of every file. Another value gives new prices, volumes and blank runs, while
// the dates and line counts stay.
constexpr std::uint64_t kSeed = 0x51756f7276656c31ULL;

// Uniform and normal numbers from a 64-bit Mersenne twister, with transforms of our own so that
// the numbers do not depend on the standard library's distributions.
class Random {
 public:
  explicit Random(std::uint64_t seed) : m_engine(seed) {}

  // [0, 1)
  double uniform() { return static_cast<double>(m_engine() >> 11) * 0x1.0p-53; }
  double uniform(double low, double high) { return low + (high - low) * uniform(); }
  // [low, high]
  int uniformInt(int low, int high) {
    // Both ends can come out: for 2 to 10 the span is 9, and a remainder of 0 to 8 gives 2 to 10.
    // Needs low <= high. The slight bias of the remainder does not matter for spans this small
    // against 64 bits.
    const auto span = static_cast<std::uint64_t>(high - low) + 1;
    return low + static_cast<int>(m_engine() % span);
  }
  // Standard normal (Box-Muller).
  double normal() {
    // uniform() can return 0, whose logarithm is minus infinity, hence 1 - u. The two draws are
    // separate statements because inside one expression the compiler could choose their order.
    // Each call takes exactly two draws; the sine partner is not kept for the next one.
    const double u1 = 1.0 - uniform();  // (0, 1]
    const double u2 = uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
  }

 private:
  // The standard fixes this engine's output for a given seed, so the raw 64-bit values agree
  // between libraries.
  std::mt19937_64 m_engine;
};

// FNV-1a over the bytes. std::hash would not do here, since its values may differ from one library
// to another. The unsigned cast keeps bytes above 127 from being sign-extended into the upper
// bits.
std::uint64_t hashText(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char ch : text) {
    hash ^= static_cast<unsigned char>(ch);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// What stands between the fields of a data line. The leading blank, the field order and the line
// end are the same in all layouts.
enum class Layout {
  SingleBlanks,    // " 2019-06-28 3414.52 3474.92 …"
  BlankRuns,       // " 2019-06-28   3414.52     3474.92 …" (runs of 2 to 10 blanks)
  AlignedColumns,  // numbers right-aligned in columns (runs of 1 to 10 blanks)
  Tabs,            // " 2019-06-28\t3414.52\t…" (daily and weekly files only: the loader
                   // takes the 11th character of a long date field as the separator)
};

// What tells one file from another. low must be above 0 and below high, since the walk takes
// logarithms and divides by the width of the band; start belongs inside the band. volumeBase is
// per day (per week when weekly), but volumeMin and volumeMax limit a single bar.
struct QuotePlan {
  const char* code;
  const char* name;  // 5 characters at most: the header line's second word
  BarPeriod period;
  int year, month, day;  // first bar
  int bars;
  double start, low, high;  // first close and the band the walk stays in
  double volatility;        // log-return standard deviation per day (per week when weekly)
  double volumeBase, volumeMin, volumeMax;
  Layout layout;
  bool gbHeader;  // header and trailer in GB18030, else UTF-8
};

const std::vector<QuotePlan>& quotePlans() {
  using enum BarPeriod;
  using enum Layout;
  // Codes must be unique, because quoteFileBytes() stops at the first match. Intraday counts are
  // days times bars per day: 20 * 48 is 20 days of 48 five-minute bars.
  static const std::vector<QuotePlan> plans = {
      {"999999", "上证指数", Daily, 2010, 1, 4, 4000, 3250, 2100, 6000, 0.013, 2.8e8, 1e8, 1e9,
       SingleBlanks, true},
      {"399001", "深证成指", Daily, 2010, 1, 4, 4000, 13200, 7000, 19500, 0.015, 3.4e8, 1e8, 1e9,
       BlankRuns, false},
      {"399006", "创业板指", Daily, 2010, 6, 1, 3894, 1000, 600, 3900, 0.019, 2.4e8, 1e8, 1e9, Tabs,
       true},
      {"000300", "沪深300", Daily, 2010, 1, 4, 4000, 3500, 2300, 5800, 0.014, 2.8e8, 1e8, 1e9,
       AlignedColumns, false},
      {"600000", "示例银行", Daily, 2010, 1, 4, 4000, 12.5, 6.5, 22, 0.016, 3e7, 2e6, 3e8,
       SingleBlanks, false},
      {"600036", "青岚银行", Daily, 2010, 1, 4, 4000, 14, 9, 52, 0.018, 4e7, 2e6, 3e8, Tabs, true},
      {"000001", "澄湾银行", Daily, 2010, 1, 4, 4000, 10, 7, 25, 0.017, 5e7, 2e6, 3e8, BlankRuns,
       true},
      {"000002", "栖梧地产", Daily, 2010, 1, 4, 4000, 9, 5.2, 36, 0.022, 6e7, 2e6, 3e8,
       AlignedColumns, true},
      {"300750", "星河储能", Daily, 2018, 6, 11, 1800, 35, 30, 300, 0.028, 2e7, 1e6, 2e8, Tabs,
       false},
      {"601318", "瑞衡保险", FiveMinutes, 2025, 4, 7, 20 * 48, 52, 40, 70, 0.016, 4e7, 1e5, 1e8,
       SingleBlanks, true},
      {"000858", "醴泉酒业", SixtyMinutes, 2025, 2, 10, 60 * 4, 130, 100, 180, 0.018, 2e7, 1e5, 1e8,
       BlankRuns, false},
      {"600900", "东岳能源", Weekly, 2015, 6, 5, 500, 13, 9, 32, 0.035, 1.5e8, 1e7, 1e9,
       AlignedColumns, true},
  };
  return plans;
}

// Minutes after midnight of the bars of one trading day.
std::vector<int> barTimes(BarPeriod period) {
  std::vector<int> times;
  if (period == BarPeriod::FiveMinutes) {
    // 09:35 to 11:30 and 13:05 to 15:00 give 24 bars each, so 48 a day.
    for (int t = 9 * 60 + 35; t <= 11 * 60 + 30; t += 5) times.push_back(t);
    for (int t = 13 * 60 + 5; t <= 15 * 60; t += 5) times.push_back(t);
  } else if (period == BarPeriod::SixtyMinutes) {
    times = {10 * 60 + 30, 11 * 60 + 30, 14 * 60, 15 * 60};
  } else {
    // One entry rather than none: barDates() then adds one bar per weekday, and walkBars() divides
    // by 1. dateText() leaves the time out for a negative minute.
    times = {-1};  // no time of day
  }
  return times;
}

std::string dateText(const QDate& date, int minuteOfDay) {
  char text[32];
  if (minuteOfDay < 0) {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year(), date.month(), date.day());
  } else {
    // Minute 575 becomes "-09:35", as 575 / 60 is 9 and 575 % 60 is 35.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d-%02d:%02d", date.year(), date.month(),
                  date.day(), minuteOfDay / 60, minuteOfDay % 60);
  }
  return text;
}

// Bar dates and times: weekdays (Monday to Friday, each one) for daily and intraday files,
// 7 calendar days apart for weekly files.
std::vector<std::string> barDates(const QuotePlan& plan) {
  std::vector<std::string> dates;
  dates.reserve(static_cast<std::size_t>(plan.bars));
  const std::vector<int> times = barTimes(plan.period);
  QDate date(plan.year, plan.month, plan.day);
  while (static_cast<int>(dates.size()) < plan.bars) {
    if (plan.period == BarPeriod::Weekly) {
      dates.push_back(dateText(date, -1));
      date = date.addDays(7);
      continue;
    }
    // Qt numbers the days from Monday = 1 to Sunday = 7.
    if (date.dayOfWeek() <= 5) {
      for (const int time : times) {
        // A count that is no multiple of the day's bars ends in mid-day. The list must be exactly
        // plan.bars long, because quoteBytes() reads dates and bars by the same index.
        if (static_cast<int>(dates.size()) == plan.bars) break;
        dates.push_back(dateText(date, time));
      }
    }
    date = date.addDays(1);
  }
  return dates;
}

struct Bar {
  std::int64_t open, high, low, close;  // in hundredths
  std::int64_t volume;
};

// Rounds to the nearest hundredth but not below 1, so no price is written as 0.00: 0.004 gives 1.
std::int64_t toHundredths(double price) {
  return std::max<std::int64_t>(1, std::llround(price * 100.0));
}

// A random walk of the log price with drift phases of random length and volatility clustering,
// reflected into the band [low, high].
std::vector<Bar> walkBars(const QuotePlan& plan, Random& random) {
  const std::size_t barsPerDay = barTimes(plan.period).size();
  // Variances of independent steps add up, so the daily figure is divided by the square root of
  // the bar count: with 48 bars 0.016 becomes about 0.0023. Volume simply adds up and is divided
  // by 48 itself. Daily and weekly plans divide by 1.
  const double volatility = plan.volatility / std::sqrt(static_cast<double>(barsPerDay));
  const double volumeBase = plan.volumeBase / static_cast<double>(barsPerDay);
  const double logLow = std::log(plan.low);
  const double logHigh = std::log(plan.high);
  const bool intraday = barsPerDay > 1;

  std::vector<Bar> bars;
  bars.reserve(static_cast<std::size_t>(plan.bars));
  double logPrice = std::log(plan.start);
  double previousClose = plan.start;
  double drift = 0;
  double volatilityScale = 1;
  int phaseLeft = 0;
  for (int i = 0; i < plan.bars; ++i) {
    // phaseLeft starts at 0, so the first bar draws the first phase.
    if (phaseLeft == 0) {
      phaseLeft = random.uniformInt(40, 220);
      drift = random.normal() * volatility * 0.12;
      volatilityScale = random.uniform(0.7, 1.5);
    }
    --phaseLeft;
    const double position = (logPrice - logLow) / (logHigh - logLow);
    // In the outer 15% of the band a drift towards the near edge is turned round and stays so for
    // the rest of the phase; otherwise the walk would keep pressing against the edge.
    if (position > 0.85 && drift > 0) drift = -drift;
    if (position < 0.15 && drift < 0) drift = -drift;

    const double barVolatility = volatility * volatilityScale;
    const double change = drift + barVolatility * random.normal();
    logPrice += change;
    // Folds the overshoot back: 0.01 above logHigh becomes 0.01 below it. One fold is enough as
    // long as the step is shorter than the band.
    if (logPrice > logHigh) logPrice = 2 * logHigh - logPrice;
    if (logPrice < logLow) logPrice = 2 * logLow - logPrice;

    const double close = std::exp(logPrice);
    const double gap = (intraday ? 0.05 : 0.3) * barVolatility * random.normal();
    // The gap is not reflected as the close is, so the open is clamped. The first bar opens around
    // plan.start.
    const double open = std::clamp(previousClose * std::exp(gap), plan.low, plan.high);
    // The exponent is not negative, so high is at least the larger of open and close; low mirrors
    // this. Neither is clamped, so both may stick out of the band a little.
    const double high =
        std::max(open, close) * std::exp(std::fabs(random.normal()) * 0.45 * barVolatility);
    const double low =
        std::min(open, close) * std::exp(-std::fabs(random.normal()) * 0.45 * barVolatility);

    Bar bar;
    bar.open = toHundredths(open);
    bar.close = toHundredths(close);
    // Keeps low <= open, close <= high in the rounded values that are written.
    bar.high = std::max({toHundredths(high), bar.open, bar.close});
    bar.low = std::min({toHundredths(low), bar.open, bar.close});
    // A bar that moves by one barVolatility gets 1.0, a bar that does not move 0.6. In the next
    // step a price at twice plan.start adds a factor of 2^0.4, about 1.32.
    const double activity = 0.6 + 0.4 * std::fabs(change) / barVolatility;
    const double volume =
        volumeBase * std::exp(0.3 * random.normal()) * activity * std::pow(close / plan.start, 0.4);
    bar.volume = std::llround(std::clamp(volume, plan.volumeMin, plan.volumeMax));
    bars.push_back(bar);
    previousClose = close;
  }
  return bars;
}

// Integer arithmetic keeps the decimals exact: 1205 gives "12.05", where %02 supplies the zero.
// Expects no negative value, which the floor in toHundredths() ensures.
std::string priceText(std::int64_t hundredths) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(hundredths / 100),
                static_cast<long long>(hundredths % 100));
  return text;
}

const char* periodWord(BarPeriod period) {
  switch (period) {
    case BarPeriod::Daily:
      return "日线";
    case BarPeriod::Weekly:
      return "周线";
    case BarPeriod::FiveMinutes:
      return "5分钟线";
    case BarPeriod::SixtyMinutes:
      return "60分钟线";
  }
  // Reached only by a value outside the enumerators. Without a default label, compilers can warn
  // when a new period has no case.
  return "";
}

// If gb18030Bytes() returns nothing, the line is still ended, so the number of lines in the file
// stays the same.
QByteArray headerBytes(const QString& text, bool gb) {
  return (gb ? gb18030Bytes(text) : text.toUtf8()) + "\r\n";
}

QByteArray quoteBytes(const QuotePlan& plan) {
  Random random(kSeed ^ hashText(plan.code));
  // Blank runs have a generator of their own, so giving a plan another layout leaves its prices
  // and volumes as they were.
  Random spacing(kSeed ^ hashText(std::string(plan.code) + ".layout"));
  const std::vector<std::string> dates = barDates(plan);
  const std::vector<Bar> bars = walkBars(plan, random);

  QByteArray out;
  // An estimate; longer lines just make the array grow.
  out.reserve(static_cast<qsizetype>(bars.size()) * 64 + 256);
  // Header: code and name, then the column titles (their second word is short, so the loader
  // drops both lines).
  out += headerBytes(QStringLiteral("%1 %2 %3 前复权")
                         .arg(QString::fromLatin1(plan.code), QString::fromUtf8(plan.name),
                              QString::fromUtf8(periodWord(plan.period))),
                     plan.gbHeader);
  const bool intraday =
      plan.period == BarPeriod::FiveMinutes || plan.period == BarPeriod::SixtyMinutes;
  out += headerBytes(intraday ? QStringLiteral(" 时间  开盘  最高  最低  收盘  成交量")
                              : QStringLiteral(" 日期  开盘  最高  最低  收盘  成交量"),
                     plan.gbHeader);

  constexpr int kColumnWidths[] = {0, 10, 10, 10, 10, 12};  // right-aligned columns after the date
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const Bar& bar = bars[i];
    const std::string fields[] = {
        dates[i],           priceText(bar.open),  priceText(bar.high),
        priceText(bar.low), priceText(bar.close), std::to_string(bar.volume)};
    std::string line = " ";
    for (std::size_t f = 0; f < std::size(fields); ++f) {
      if (f > 0) {
        switch (plan.layout) {
          case Layout::SingleBlanks:
            line += ' ';
            break;
          case Layout::BlankRuns:
            line.append(static_cast<std::size_t>(spacing.uniformInt(2, 10)), ' ');
            break;
          case Layout::AlignedColumns: {
            // "3414.52" has 7 characters and gets 3 blanks in a column of 10. A field as wide as
            // its column still gets one, so that neighbours do not run together. The first width
            // is unused, as the date has no separator before it.
            const int blanks = kColumnWidths[f] - static_cast<int>(fields[f].size());
            line.append(static_cast<std::size_t>(std::clamp(blanks, 1, 10)), ' ');
            break;
          }
          case Layout::Tabs:
            line += '\t';
            break;
        }
      }
      line += fields[f];
    }
    line += "\r\n";
    out.append(line.data(), static_cast<qsizetype>(line.size()));
  }
  // With two header lines and this trailer the file has plan.bars + 3 lines.
  out += headerBytes(QStringLiteral("数据来源:Quorvel示例行情(随机生成,仅供演示)"), plan.gbHeader);
  return out;
}

}  // namespace

std::vector<SampleQuoteFile> sampleQuoteFiles() {
  std::vector<SampleQuoteFile> files;
  // Reads the table that quoteFileBytes() searches, so names, periods and line counts agree with
  // the files without making any bars.
  for (const QuotePlan& plan : quotePlans())
    files.push_back({QString::fromLatin1(plan.code), plan.period, plan.bars});
  return files;
}

QByteArray quoteFileBytes(const QString& code) {
  for (const QuotePlan& plan : quotePlans()) {
    // Nothing is cached: each call makes the whole file again, with new generators and therefore
    // the same bytes.
    if (code == QLatin1String(plan.code)) return quoteBytes(plan);
  }
  return {};
}

}  // namespace tools
