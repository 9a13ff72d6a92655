/*
 * Checks the date functions, which hold a date as a double: whole days since 1899-12-30, with the
 * time of day as a fraction. The tests go from building a day number and reading text, through
 * whole minutes and rounding, to splitting a number into parts and writing it as text. Impossible
 * days and unreadable text give an empty optional, not a special number. Most expectations compare
 * doubles exactly, so the expected fractions have to be computed with care.
 */
#include "base/date.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double kJune28 = 43644;  // 2019-06-28

// Gives a fraction of a day, not a count of minutes. The seconds are summed as integers and
// divided once, so there is a single rounding: 9:35 is 34500 / 86400. Adding separately divided
// hours and minutes could differ in the last bit and fail the exact comparisons in the ReadDate
// cases.
double minutes(int hour, int minute, int second = 0) {
  return (hour * 3600 + minute * 60 + second) / 86400.0;
}

TEST(SerialDay, CountsDaysFrom1899December30) {
  EXPECT_EQ(base::serialDay(1899, 12, 30), 0.0);
  EXPECT_EQ(base::serialDay(1899, 12, 31), 1.0);
  // 1900 is not a leap year: 1 January is day 2, 1 February day 33, and 28 days later 1 March is
  // day 61.
  EXPECT_EQ(base::serialDay(1900, 3, 1), 61.0);
  EXPECT_EQ(base::serialDay(1970, 1, 1), 25569.0);
  EXPECT_EQ(base::serialDay(2019, 6, 28), kJune28);
  EXPECT_EQ(base::serialDay(2000, 3, 1), 36586.0);
  EXPECT_EQ(base::serialDay(1800, 1, 1), -36522.0);
}

// EXPECT_FALSE asks whether the optional is empty, not whether the day is 0; 1899-12-30 is a valid
// day with the value 0. Century years are leap only when divisible by 400, hence 2000 but not
// 1900.
TEST(SerialDay, RefusesDaysThatDoNotExist) {
  EXPECT_FALSE(base::serialDay(2019, 2, 29));
  EXPECT_EQ(base::serialDay(2020, 2, 29), 43890.0);
  EXPECT_EQ(base::serialDay(2000, 2, 29), 36585.0);
  EXPECT_FALSE(base::serialDay(1900, 2, 29));
  EXPECT_FALSE(base::serialDay(2019, 4, 31));
  EXPECT_FALSE(base::serialDay(2019, 0, 1));
  EXPECT_FALSE(base::serialDay(2019, 13, 1));
  EXPECT_FALSE(base::serialDay(2019, 1, 0));
}

struct DateCase {
  const char* text;
  std::optional<double> expected;
};

TEST(ReadDate, ReadsTheAcceptedForms) {
  // Month, day and hour may have one digit. Runs of spaces or dashes count as one separator,
  // whereas a doubled slash is among the refused texts below. The time may follow a space, a dash
  // or a T.
  const DateCase cases[] = {
      {"2019-06-28", kJune28},
      {"2019/06/28", kJune28},
      {"2019 06 28", kJune28},
      {"2019 6 28", kJune28},
      {"2019-6-8", kJune28 - 20},
      {"2019   06  28", kJune28},
      {"2019--06--28", kJune28},
      {"  2019-06-28\t", kJune28},
      {"\t2019/06/28  ", kJune28},
      {"2020-02-29", 43890},
      {"1899-12-31", 1},
      {"1000-01-01", *base::serialDay(1000, 1, 1)},
      {"9999-12-31", 2958465},
      {"2019-06-28-09:35", kJune28 + minutes(9, 35)},
      {"2019-06-28 09:35", kJune28 + minutes(9, 35)},
      {"2019-06-28   9:05", kJune28 + minutes(9, 5)},
      {"2019/06/28-09:35:00", kJune28 + minutes(9, 35)},
      {"2019/06/28 09:35:59", kJune28 + minutes(9, 35, 59)},
      {"2019-06-28T09:35", kJune28 + minutes(9, 35)},
      {"2019-06-28T23:59:59", kJune28 + minutes(23, 59, 59)},
      {"2019-06-28 0:0", kJune28},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(std::string("text: \"") + c.text + "\"");
    EXPECT_EQ(base::readDate(c.text), c.expected);
  }
}

TEST(ReadDate, AnythingElseReadsEmpty) {
  // Out-of-range fields are refused, not carried over: 24:00 does not become the next day, nor
  // 09:60 ten o'clock. The year needs four digits and starts at 1000, an hour needs its minutes,
  // and a T must be followed directly by the time.
  const char* cases[] = {
      "",
      "   ",
      "abc",
      "2019-02-29",
      "2019-13-01",
      "2019-00-10",
      "2019-06-00",
      "2019-06-31",
      "1900-02-29",
      "999-01-01",
      "0999-01-01",
      "20190-06-28",
      "19-06-28",
      "2019-006-28",
      "2019-06-028",
      "2019-06",
      "2019",
      "2019/06-28x",
      "2019//06/28",
      "2019.06.28",
      "2019-06-28x",
      "2019-06-28 09",
      "2019-06-28 09:",
      "2019-06-28 24:00",
      "2019-06-28 09:60",
      "2019-06-28 09:35:60",
      "2019-06-28 123:00",
      "2019-06-28T 09:35",
      "2019-06-28 09:35 x",
      "2019-06-28/09:35",
      "2019-06-28 09:35:00:00",
      "date 2019-06-28",
      "2019-06-28T",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(std::string("text: \"") + text + "\"");
    EXPECT_EQ(base::readDate(text), std::nullopt);
  }
}

TEST(MinuteOfDate, IsExactForTimesStoredAsFractions) {
  const double at0930 = *base::readDate("2019-06-28 09:30");
  const double at0935 = *base::readDate("2019-06-28 09:35");
  EXPECT_EQ(base::minutesBetween(at0930, at0935), 5);
  EXPECT_EQ(base::minutesBetween(at0935, at0930), -5);
  // Minutes are counted from the same day zero as the serial: 43644 * 1440 + 575 = 62847935.
  EXPECT_EQ(base::minuteOfDate(at0935), 43644LL * 1440 + 9 * 60 + 35);

  // Sums of fractions drift off the exact value; the minute does not.
  double drifting = kJune28 + minutes(9, 30);
  for (int i = 0; i < 5; ++i) drifting += 1.0 / 1440.0;
  EXPECT_EQ(base::minutesBetween(at0930, drifting), 5);
  EXPECT_EQ(base::minuteOfDate(drifting), base::minuteOfDate(at0935));

  // Across a day boundary.
  EXPECT_EQ(base::minutesBetween(*base::readDate("2019-06-27 15:00"),
                                 *base::readDate("2019-06-28 09:30")),
            18 * 60 + 30);
}

// The rounding behind every minute and second of a date: std::llround's result (halves away
// from zero) wherever it is defined, 0 beyond 9e18 and for what is not a number.
TEST(RoundedToWhole, RoundsAsLlroundAtHalvesAndTheEdgesOfPrecision) {
  const double half = 0.5;
  // The values sit where adding 0.5 and cutting off goes wrong. The double just below 0.5 would
  // become 1 instead of 0, because the sum itself rounds up to 1. 4503599627370495.5 is the last
  // half before 2^52, from where doubles are whole numbers; adding 0.5 to the odd 4503599627370497
  // would already round to its even neighbour.
  const std::vector<double> values = {0.0,
                                      -0.0,
                                      1e-300,
                                      -1e-300,
                                      half,
                                      -half,
                                      std::nextafter(half, 0.0),
                                      std::nextafter(half, 1.0),
                                      -std::nextafter(half, 0.0),
                                      1.5,
                                      2.5,
                                      -2.5,
                                      3.4999999999999996,
                                      4503599627370495.5,
                                      -4503599627370495.5,
                                      4503599627370497.0,
                                      9007199254740993.0,
                                      62879399.49999999,
                                      62879399.5,
                                      62879399.50000001,
                                      -62879399.5,
                                      kJune28 * 1440.0 + 575.0000000001,
                                      8.99e18,
                                      -8.99e18};
  for (const double value : values) {
    // hexfloat shows the exact bits of a failing value; neighbours of 0.5 would look alike in the
    // default decimal output.
    EXPECT_EQ(base::roundedToWhole(value), std::llround(value)) << std::hexfloat << value;
  }
  // The limit itself already gives 0, while 8.99e18 above still rounds normally. The expected
  // value is written out because std::llround has no defined result for infinities and NaN.
  for (const double value :
       {9.0e18, -9.0e18, 1e300, std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(base::roundedToWhole(value), 0) << value;
  }
}

TEST(DateParts, InvertsTheSerial) {
  const base::DateParts parts = base::dateParts(*base::readDate("2019-06-28 09:35:07"));
  EXPECT_EQ(parts.year, 2019);
  EXPECT_EQ(parts.month, 6);
  EXPECT_EQ(parts.day, 28);
  EXPECT_EQ(parts.hour, 9);
  EXPECT_EQ(parts.minute, 35);
  EXPECT_EQ(parts.second, 7);

  // A hair below 09:35 still is 09:35:00, and a hair below midnight is the next day.
  const base::DateParts below = base::dateParts(kJune28 + minutes(9, 35) - 1e-9);
  EXPECT_EQ(below.hour, 9);
  EXPECT_EQ(below.minute, 35);
  EXPECT_EQ(below.second, 0);
  // The rounding has to carry into the date as well: the last instant of the 28th reads as the
  // 29th at hour 0, not as hour 24 of the 28th.
  const base::DateParts beforeMidnight = base::dateParts(kJune28 + 1 - 1e-9);
  EXPECT_EQ(beforeMidnight.day, 29);
  EXPECT_EQ(beforeMidnight.hour, 0);
}

TEST(DateParts, RoundTripsEveryDayOfSeveralCenturies) {
  // The range runs from the 1790s to 2173, so it crosses the century years 1800, 1900 and 2100
  // without a leap day and 2000 with one. It also covers negative serials, where division towards
  // zero would pick the wrong day.
  for (int serial = -40000; serial < 100000; ++serial) {
    const base::DateParts parts = base::dateParts(serial);
    ASSERT_EQ(base::serialDay(parts.year, parts.month, parts.day), serial) << serial;
  }
}

// A time at midnight is left out, and seconds appear only when they are not 0. One second past
// midnight therefore needs the full 00:00:01.
TEST(FormatDate, ShowsTheTimeOnlyWhenThereIsOne) {
  EXPECT_EQ(base::formatDate(kJune28), "2019-06-28");
  EXPECT_EQ(base::formatDate(kJune28 + minutes(9, 35)), "2019-06-28 09:35");
  EXPECT_EQ(base::formatDate(kJune28 + minutes(9, 35, 7)), "2019-06-28 09:35:07");
  EXPECT_EQ(base::formatDate(kJune28 + minutes(0, 0, 1)), "2019-06-28 00:00:01");
  EXPECT_EQ(base::formatDate(*base::readDate("2019-06-28T14:05")), "2019-06-28 14:05");
  EXPECT_EQ(base::formatDate(*base::readDate("1000/1/2")), "1000-01-02");
  EXPECT_EQ(base::formatDate(1), "1899-12-31");
}

TEST(FormatDay, TheDayOfFormatDateWithoutItsTime) {
  const double dates[] = {kJune28,
                          kJune28 + minutes(9, 35),
                          kJune28 + minutes(23, 59, 59),
                          *base::readDate("1000/1/2"),
                          1,
                          -40000.5};
  for (const double date : dates) {
    // Without a time there is no space to find, and substr with npos then keeps the whole text.
    // The negative date with a half day checks that the day is chosen the same way before day
    // zero.
    const std::string full = base::formatDate(date);
    EXPECT_EQ(base::formatDay(date), full.substr(0, full.find(' '))) << date;
  }
  EXPECT_EQ(base::formatDay(kJune28 + minutes(9, 35)), "2019-06-28");
  EXPECT_EQ(base::formatDay(std::numeric_limits<double>::quiet_NaN()), "");
}

}  // namespace
