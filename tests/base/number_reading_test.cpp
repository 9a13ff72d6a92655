/*
 * Checks reading the number at the start of a text, where spaces, tabs and newlines are skipped
 * even between digits. A text without a leading number reads as 0, and only a number too large for
 * a double has no value. Tables fix the individual rules, and random texts are then compared with
 * a second reader built on strtod. readNumberOr0 turns the missing value into 0 as well.
 */
#include "base/number_reading.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

namespace {

// A plain double is enough here, as each text in this table has a value.
struct NumberCase {
  const char* text;
  double expected;
};

// Reading stops at the first character that cannot continue the number, and an exponent counts
// only if a digit follows: 1e+ is 1. Since blanks vanish first, "1e2 3" is 1e23, while "1.5 .5"
// becomes 1.5.5 and stops at the second point. A carriage return is not a blank, so "12\r34" gives
// 12. Numbers too small for a double read as 0.
TEST(ReadNumber, ReadsTheLeadingNumber) {
  const NumberCase cases[] = {
      {"10.50,", 10.5},
      {"35\t12", 3512},
      {" 3414.52 ", 3414.52},
      {"375555000", 375555000},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {".", 0},
      {"+", 0},
      {"-.", 0},
      {"e5", 0},
      {"-3.5e2", -350},
      {"2.5E-3", 0.0025},
      {"1e", 1},
      {"1e+", 1},
      {"1E-x", 1},
      {"1.2.3", 1.2},
      {"+ 7", 7},
      {"3\n4", 34},
      {" - 1 0.5", -10.5},
      {"1 e 3", 1000},
      {"1 e3", 1000},
      {"1\te-3", 0.001},
      {"-1 .5", -1.5},
      {"1e - 2", 0.01},
      {"1e2 3", 1e23},
      {".5", 0.5},
      {"-.5", -0.5},
      {"1.e2", 100},
      {"1e5 3", 1e53},
      {"1.5 .5", 1.5},
      {"0x10", 0},
      {"1e+-5", 1},
      {"2e3.5", 2000},
      {"7\t", 7},
      {"5.", 5},
      {"12abc34", 12},
      {"12\r34", 12},
      {"--5", 0},
      {"0012.50", 12.5},
      {"1e-400", 0},
      {"0.1", 0.1},
      {"123456789012345678", 123456789012345678.0},
      {"1.7976931348623157e308", 1.7976931348623157e308},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(std::string("text: \"") + c.text + "\"");
    const base::Cell value = base::readNumber(c.text);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, c.expected);
  }
}

// Size is judged after blanks are dropped and the exponent applied: "1e3 09" is 1e309, and
// ".5e+310" is 5e309.
TEST(ReadNumber, TooLargeForADoubleHasNoValue) {
  const char* cases[] = {"1e309",  "-1e309",  "1.8e308", "1 e 400", "1e99999999999999999999",
                         "1e+309", ".5e+310", "1e3 09",  "1 e+309"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(base::readNumber(text).has_value());
  }
  EXPECT_FALSE(base::readNumber(std::string(400, '9')).has_value());
  // Many digits that stay in range still read.
  EXPECT_EQ(base::readNumber("0." + std::string(300, '0') + "1"), 1e-301);
  EXPECT_EQ(base::readNumber(std::string(200, '0') + "42"), 42.0);
}

TEST(ReadNumber, NegativeZeroKeepsItsSign) {
  const base::Cell value = base::readNumber("-0");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(*value, 0.0);
  // Negative and positive zero compare equal, so only the sign bit can tell them apart.
  EXPECT_TRUE(std::signbit(*value));
}

TEST(ReadNumber, StopsAtTheEndOfTheView) {
  // The digits after the view's end belong to another field.
  const std::string line = "12|34";
  EXPECT_EQ(base::readNumber(std::string_view(line).substr(0, 2)), 12.0);
  // The view holds just the 3. Running on into the underlying string would give 34.
  EXPECT_EQ(base::readNumber(std::string_view(line).substr(3, 1)), 3.0);
}

// A plain reading of a text without blanks, written independently with strtod.
base::Cell referenceReading(const std::string& text) {
  std::size_t i = 0;
  std::string number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number.push_back(text[i++]);
  bool digits = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(text[i]))) {
      digits = true;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
    number.push_back(text[i]);
  }
  // A lone sign or point is not a number and counts as 0, not as empty.
  if (!digits) return 0.0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    const std::size_t exponentDigits = j;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    // The exponent is taken only when j moved past at least one digit; otherwise number keeps the
    // mantissa alone.
    if (j > exponentDigits) number += text.substr(i, j - i);
  }
  // The collected text has only signs, digits, points and an exponent, so strtod never meets words
  // like inf or hexadecimal, and an infinite result can only mean overflow.
  const double value = std::strtod(number.c_str(), nullptr);
  if (std::isinf(value)) return std::nullopt;
  return value;
}

TEST(ReadNumber, BlanksAnywhereReadAsIfTheyWereNotThere) {
  std::mt19937 random(628);
  // Digits make up 40 of the 53 characters, so many texts hold real numbers, while signs, points,
  // exponents and blanks still fall in odd places.
  const std::string alphabet = "0123456789012345678901234567890123456789..eE+-   \t\nx,";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 14);
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    for (int n = length(random); n > 0; --n) text.push_back(alphabet[pick(random)]);
    std::string withoutBlanks;
    for (char c : text) {
      // These are exactly the characters that readNumber must skip.
      if (c != ' ' && c != '\t' && c != '\n') withoutBlanks.push_back(c);
    }
    const base::Cell expected = referenceReading(withoutBlanks);
    const base::Cell value = base::readNumber(text);
    ASSERT_EQ(value.has_value(), expected.has_value()) << testing::PrintToString(text);
    // With both sides empty there is nothing to compare, and dereferencing would be undefined.
    if (value) {
      ASSERT_EQ(*value, *expected) << testing::PrintToString(text);
    }
  }
}

TEST(ReadNumberOr0, EmptyCountsAsZero) {
  EXPECT_EQ(base::readNumberOr0("1e309"), 0.0);
  EXPECT_EQ(base::readNumberOr0("600000"), 600000.0);
  EXPECT_EQ(base::readNumberOr0("sh600000"), 0.0);
}

}  // namespace
