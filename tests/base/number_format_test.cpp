#include "base/number_format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {

// Digits beyond those needed to identify the double become zeros. Near 123456789012345678
// neighbouring doubles are 16 apart, so 17 significant digits suffice and the last place is
// written as 0.
TEST(FormatNumber, WritesTheShortestPlainDecimal) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {12.3, "12.3"},
      {10.5, "10.5"},
      {375555000, "375555000"},
      {0.0001, "0.0001"},
      {0.1, "0.1"},
      {0.3, "0.3"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-3414.52, "-3414.52"},
      {1, "1"},
      {-0.0, "0"},
      {0.0, "0"},
      {1e21, "1000000000000000000000"},
      {1e23, "100000000000000000000000"},
      {1.5e-7, "0.00000015"},
      {123456789012345678.0, "123456789012345680"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(base::formatNumber(c.value), c.text);
  }
}

TEST(FormatNumber, NonFiniteIsEmpty) {
  EXPECT_EQ(base::formatNumber(std::numeric_limits<double>::infinity()), "");
  EXPECT_EQ(base::formatNumber(-std::numeric_limits<double>::infinity()), "");
  EXPECT_EQ(base::formatNumber(std::numeric_limits<double>::quiet_NaN()), "");
}

TEST(FormatNumber, ReadsBackAsTheSameDouble) {
  // The constant seed makes a failure repeatable with the same standard library.
  std::mt19937_64 random(20190628);
  std::uniform_real_distribution<double> exponent(-30, 30);
  for (int i = 0; i < 20000; ++i) {
    // Drawing the exponent instead of the value spreads the samples evenly over the magnitudes
    // from 1e-30 to 1e30. Odd rounds are negative.
    const double value = std::pow(10.0, exponent(random)) * (i % 2 ? -1 : 1);
    const std::string text = base::formatNumber(value);
    ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(back, value) << text;
    // No longer than the shortest fixed form the standard library gives.
    char fixed[400];
    const auto end =
        std::to_chars(fixed, fixed + sizeof fixed, value, std::chars_format::fixed).ptr;
    ASSERT_LE(text.size(), static_cast<std::size_t>(end - fixed)) << text;
  }
}

// Rounding looks at the decimal digits, not at the binary value behind them. The double nearest
// 0.015 lies slightly below it and would round to 0.01, but as a decimal it is a tie between 1 and
// 2 hundredths, and the even 2 wins. 2.3451 is past the tie and goes up to 2.35. A carry may
// lengthen the number, as 9.995 becomes 10.00, and a negative count of decimals acts as 0.
TEST(FormatFixed, RoundsTheShortestDecimalHalfToEven) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {2.345, 2, "2.34"},      {2.355, 2, "2.36"},   {0.125, 2, "0.12"},
      {0.375, 2, "0.38"},      {2.5, 0, "2"},        {3.5, 0, "4"},
      {0.5, 0, "0"},           {1.5, 0, "2"},        {1234567.891, 2, "1234567.89"},
      {-1.005, 2, "-1.00"},    {-2.355, 2, "-2.36"}, {2.3451, 2, "2.35"},
      {9.995, 2, "10.00"},     {99.5, 0, "100"},     {0.015, 2, "0.02"},
      {0.005, 2, "0.00"},      {0.0051, 2, "0.01"},  {0.001, 2, "0.00"},
      {0.0001, 2, "0.00"},     {-0.001, 2, "0.00"},  {-0.005, 2, "0.00"},
      {-0.0, 2, "0.00"},       {0.0, 0, "0"},        {3414.52, 2, "3414.52"},
      {3414.5, 3, "3414.500"}, {10, 2, "10.00"},     {375555000, 0, "375555000"},
      {0.1 + 0.2, 2, "0.30"},  {1e-20, 3, "0.000"},  {1e20, 1, "100000000000000000000.0"},
      {12.3456, 4, "12.3456"}, {5, -1, "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " from " << c.value << " with " << c.decimals);
    EXPECT_EQ(base::formatFixed(c.value, c.decimals), c.text);
  }
}

TEST(FormatFixed, NonFiniteIsEmpty) {
  EXPECT_EQ(base::formatFixed(std::numeric_limits<double>::infinity(), 2), "");
  EXPECT_EQ(base::formatFixed(std::numeric_limits<double>::quiet_NaN(), 0), "");
}

// The rounding looks at every digit of the double itself, with the point moved: a tie of the
// exact value goes to even even when the double quotient lies on the other side of it, and a
// double just below a tie rounds down although its shortest form ends in 5.
TEST(FormatScaledFixed, RoundsTheExactDecimalValueHalfToEven) {
  struct Case {
    double value;
    int powerOfTen;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {214500000, 8, 2, "2.14"},  // 2.145 exactly, a tie to even; the double 2.145 lies above
      {215500000, 8, 2, "2.16"},  // 2.155 exactly, a tie to even; the double 2.155 lies below
      {213500000, 8, 2, "2.14"},  // the double 2.135 lies below the tie
      {2.675, 0, 2, "2.67"},      // the double 2.675 lies below: formatFixed gives 2.68
      {1.005, 0, 2, "1.00"},      // below 1.005
      {3.345, 0, 2, "3.35"},      // above 3.345
      {772584589, 8, 3, "7.726"},
      {257528196.33333334, 8, 3, "2.575"},
      {25757220, 4, 0, "2576"},
      {6375000, 4, 0, "638"},  // 637.5: a tie, 7 odd
      {2125000, 4, 0, "212"},  // 212.5: a tie, 2 even
      {99995000, 4, 0, "10000"},
      {999500000, 8, 2, "10.00"},
      {5000, 4, 0, "0"},  // 0.5 to even
      {5001, 4, 0, "1"},
      {0.1, -1, 0, "1"},  // the double 0.1 lies above 0.1: 1.000000000000000055...
      {0.3, -1, 16, "2.9999999999999999"},  // the double 0.3 lies below 0.3
      {-215500000, 8, 2, "-2.16"},
      {-4000, 4, 0, "0"},
      {-0.0, 4, 1, "0.0"},
      {0, 8, 2, "0.00"},
      {5e-324, 0, 2, "0.00"},  // the smallest double, 767 significant digits at most
      {1e22, 8, 0, "100000000000000"},
      {375555000, 0, 0, "375555000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " from " << c.value << " / 10^" << c.powerOfTen
                                    << " with " << c.decimals);
    EXPECT_EQ(base::formatScaledFixed(c.value, c.powerOfTen, c.decimals), c.text);
  }
  EXPECT_EQ(base::formatFixed(2.675, 2), "2.68");  // the shortest form's tie, for contrast
}

// The standard library's fixed form with a precision rounds the exact binary value too: the same
// text for random values, apart from the sign of a result of zero.
TEST(FormatScaledFixed, AgreesWithTheStandardLibrarysExactRounding) {
  std::mt19937_64 random(20270102);
  std::uniform_real_distribution<double> exponent(-6, 15);
  for (int i = 0; i < 20000; ++i) {
    // Every fourth value a multiple of 1/8, so that exact ties occur.
    double value = std::pow(10.0, exponent(random)) * (i % 2 ? -1 : 1);
    if (i % 4 < 2) value = std::round(value * 8) / 8;
    const int decimals = i % 5;
    char fixed[400];
    const auto end =
        std::to_chars(fixed, fixed + sizeof fixed, value, std::chars_format::fixed, decimals).ptr;
    std::string expected(fixed, end);
    if (expected.find_first_not_of("-0.") == std::string::npos && expected.front() == '-')
      expected.erase(0, 1);
    ASSERT_EQ(base::formatScaledFixed(value, 0, decimals), expected)
        << base::formatNumber(value) << " with " << decimals;
  }
}

TEST(FormatScaledFixed, NonFiniteIsEmpty) {
  EXPECT_EQ(base::formatScaledFixed(std::numeric_limits<double>::infinity(), 4, 0), "");
  EXPECT_EQ(base::formatScaledFixed(std::numeric_limits<double>::quiet_NaN(), 8, 2), "");
}

}  // namespace
