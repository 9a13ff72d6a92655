/*
 * Runs readCommandArguments over tables of argument lists, all against one set of option specs. A
 * successful reading is flattened by wordsOf into plain strings, so that options, values and
 * operands are compared in one step; a refused one is compared by its reason text. The last test
 * makes two calls in a row to show that the first leaves nothing behind.
 */
#include "base/command_options.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace base {
namespace {

// Each spec gives the long name, the short letter (0 for none) and the number of values the option
// takes. shift and status both begin with s on purpose: --s is ambiguous, while --stat can only be
// status. Another name beginning with stat would break the abbreviation case.
constexpr std::array<OptionSpec, 6> kSpecs{{{"kn", 0, 1},
                                            {"shift", 0, 1},
                                            {"status", 0, 0},
                                            {"extent", 0, 2},
                                            {"help", 'h', 0},
                                            {"version", 'v', 0}}};

// Options as "name=value,value" words and operands, for comparing a whole reading at once.
std::vector<std::string> wordsOf(const CommandArguments& read) {
  std::vector<std::string> words;
  for (const GivenOption& option : read.options) {
    std::string word = option.name;
    // The first value follows "=" and later ones a comma, as in extent=100,50. An empty value
    // still leaves "kn=", which keeps it apart from an option without values.
    for (std::size_t k = 0; k < option.values.size(); ++k)
      word += (k == 0 ? "=" : ",") + option.values[k];
    words.push_back(word);
  }
  // Brackets tell an operand from an option of the same spelling. Operands come after the options
  // here, so their place among the options on the command line is not compared.
  for (const std::string& operand : read.operands) words.push_back("[" + operand + "]");
  return words;
}

TEST(ReadCommandArguments, TakesEveryFormOfTheOneGrammar) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> words;
  };
  // A word after an option that still needs a value is taken as that value even with a leading
  // dash, as -30 after --shift. After a bare -- the same kind of word is an operand.
  const std::vector<Case> cases = {
      {"nothing", {}, {}},
      {"value apart", {"--kn", "233", "a.txt"}, {"kn=233", "[a.txt]"}},
      {"value after =", {"--kn=233", "a.txt"}, {"kn=233", "[a.txt]"}},
      {"operand first", {"a.txt", "--kn", "89"}, {"kn=89", "[a.txt]"}},
      {"a negative value", {"--shift", "-30", "a.txt"}, {"shift=-30", "[a.txt]"}},
      {"a negative value after =", {"--shift=-30"}, {"shift=-30"}},
      {"an abbreviation", {"--stat", "a.txt"}, {"status", "[a.txt]"}},
      {"two values", {"--extent", "100", "50", "a.txt"}, {"extent=100,50", "[a.txt]"}},
      {"two values, the first after =", {"--extent=100", "50"}, {"extent=100,50"}},
      {"short forms", {"-h", "-v"}, {"help", "version"}},
      {"short forms together", {"-hv"}, {"help", "version"}},
      {"-- ends the options", {"--", "--kn", "-1.txt"}, {"[--kn]", "[-1.txt]"}},
      {"a lone dash is an operand", {"-"}, {"[-]"}},
      {"repeated, in order", {"--kn", "89", "--kn", "144"}, {"kn=89", "kn=144"}},
      {"an empty value", {"--kn="}, {"kn="}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<CommandArguments> read = readCommandArguments(c.arguments, kSpecs);
    // value() is read only once the reading is known to be good; a failure ends the test and
    // prints the reason.
    ASSERT_TRUE(read.ok()) << read.reason();
    EXPECT_EQ(wordsOf(read.value()), c.words);
  }
}

TEST(ReadCommandArguments, NamesTheArgumentThatIsWrong) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string reason;
  };
  // The reason repeats the argument as it was typed, with its "=1" for a flag given a value. For
  // missing values it names the option, and gives the number needed when that is more than one.
  const std::vector<Case> cases = {
      {"unknown long", {"a.txt", "--bogus"}, "unknown or ambiguous option: --bogus"},
      {"unknown short", {"-x"}, "unknown or ambiguous option: -x"},
      {"ambiguous", {"--s"}, "unknown or ambiguous option: --s"},
      {"a value given to a flag", {"--status=1"}, "unknown or ambiguous option: --status=1"},
      {"a missing value", {"--kn"}, "--kn needs a value"},
      {"a missing second value", {"--extent", "100"}, "--extent needs 2 values"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<CommandArguments> read = readCommandArguments(c.arguments, kSpecs);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.reason(), c.reason);
  }
}

TEST(ReadCommandArguments, AReadingAfterAFailedOneStartsAfresh) {
  // This reading fails after --kn 1 has already gone by, so a leftover would show up as an extra
  // word in the next result.
  ASSERT_FALSE(readCommandArguments({"--kn", "1", "--bogus", "x"}, kSpecs).ok());
  const Result<CommandArguments> read = readCommandArguments({"--kn", "233"}, kSpecs);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(wordsOf(read.value()), (std::vector<std::string>{"kn=233"}));
}

}  // namespace
}  // namespace base
