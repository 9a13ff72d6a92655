#include "quotes/quote_list.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quotes {
namespace {

namespace fs = std::filesystem;

// A record item of dm.txt named `name`: eleven tab-separated fields.
std::string record(const std::string& name) {
  return name + "\tx\tfmv\trr\teps\tnav\tpe\tind\treg\trp\tld";
}

// Row 0 is never found by the name lookups, so the stocks of these tests start at row 1.
CodeTable sampleTable() {
  CodeTable table;
  // Code 1 stands twice, in row 0 and in row 2 under different names, so a lookup that wrongly
  // found row 0 would show 平安银行零 for 000001.txt.
  table.reload("1," + record("平安银行零") + "\r\n" + "600000," + record("浦发银行") + "\r\n" +
               "1," + record("平安银行") + "\r\n");
  return table;
}

std::optional<QuoteListRow> row(int number, const std::string& text, const std::string& file) {
  return QuoteListRow{number, text, file};
}

void expectRow(const std::optional<QuoteListRow>& actual,
               const std::optional<QuoteListRow>& expected, const std::string& name) {
  SCOPED_TRACE(name);
  // A failed ASSERT leaves only this function, so the caller's remaining steps still run; the
  // trace tells which step it was.
  ASSERT_EQ(actual.has_value(), expected.has_value());
  if (!expected) return;
  EXPECT_EQ(actual->number, expected->number);
  EXPECT_EQ(actual->text, expected->text);
  EXPECT_EQ(actual->fileName, expected->fileName);
}

TEST(QuoteListNames, ListedNamesAreTenCharacterQuoteFileNames) {
  const std::pair<const char*, bool> cases[] = {
      {"600000.txt", true},       {"600000.TXT", true}, {"浦发银行01.txt", true},
      {"SH600000.txt", false},    {"银123.txt", false}, {"600000.csv", false},
      {"600000.txt.part", false}, {"60000.txt", false}, {"", false},
  };
  for (const auto& [name, listed] : cases) EXPECT_EQ(isListedQuoteFileName(name), listed) << name;
}

TEST(QuoteListNumbering, CountsEveryNameAndListsOnlyTenCharacterNames) {
  const CodeTable table = sampleTable();
  QuoteListNumbering numbering(table);
  struct Step {
    std::string name;
    std::optional<QuoteListRow> row;
  };
  // The counted but unlisted SH600000.txt uses up number 2.
  const Step steps[] = {
      {"600000.txt", row(1, "1 600000 浦发银行", "600000.txt")},
      {"SH600000.txt", std::nullopt},
      {"000001.txt", row(3, "3 000001 平安银行", "000001.txt")},
      // An index is named even without a table row; an unknown code shows the bare name.
      {"999999.txt", row(4, "4 999999 上证指数", "999999.txt")},
      {"123456.txt", row(5, "5 123456.txt", "123456.txt")},
      // Characters, not bytes: ten characters in 16 bytes are listed, eight in ten are not.
      {"浦发银行01.txt", row(6, "6 浦发银行01.txt", "浦发银行01.txt")},
      {"银123.txt", std::nullopt},
      {"a.txt", std::nullopt},
      {"0000001.txt", std::nullopt},
      {"600000.TXT", row(10, "10 600000 浦发银行", "600000.TXT")},
  };
  // One object sees the steps in order, as each number is the count of names so far: ten names go
  // in and six come out as rows, numbered 1, 3, 4, 5, 6 and 10.
  for (const Step& step : steps) expectRow(numbering.addName(step.name), step.row, step.name);
  EXPECT_EQ(numbering.count(), 10);
}

TEST(QuoteListNumbering, ANewFillingStartsAtOne) {
  const CodeTable table = sampleTable();
  QuoteListNumbering first(table);
  first.addName("600000.txt");
  first.addName("000001.txt");
  QuoteListNumbering second(table);
  expectRow(second.addName("000001.txt"), row(1, "1 000001 平安银行", "000001.txt"), "again");
}

TEST(QuoteFileName, MatchesTxtInAnyCaseAtTheEndOnly) {
  struct Case {
    const char* name;
    bool matches;
  };
  const Case cases[] = {{"600000.txt", true}, {"600000.TXT", true}, {"SH600000.Txt", true},
                        {".txt", true},       {"a.tXT", true},      {"600000.txt.bak", false},
                        {"600000txt", false}, {"600000.tx", false}, {"600000.text", false},
                        {"txt", false},       {"", false},          {"600000.txt ", false}};
  for (const Case& c : cases) EXPECT_EQ(isQuoteFileName(c.name), c.matches) << '"' << c.name << '"';
}

TEST(QuoteFileName, ClearingTakesQuoteFilesButNeverTheCodeTable) {
  struct Case {
    const char* name;
    bool cleared;
  };
  const Case cases[] = {
      {"999999.txt", true},
      {"600000.TXT", true},
      {"SH600000.Txt", true},
      {"notes.txt", true},
      {".txt", true},
      {"dm.txt", false},
      {"DM.TXT", false},
      {"Dm.Txt", false},
      {"dm.txt.bak", false},
      {"dm.txt~", false},
      {"old-dm.txt", true},
      {"dm .txt", true},
      {"notes.doc", false},
      {"libquorvel-obv.so", false},
      {"quorvel", false},
      {"quorvel-server", false},
      {"set.ini", false},
      {"quorvel.ini", false},
      {"moban.jpg", false},
      {"server.log", false},
      {"600000.txt.bak", false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isClearableQuoteFileName(c.name), c.cleared) << '"' << c.name << '"';
}

TEST(QuoteListClick, ReadsTheNumberUpToTheFirstBlank) {
  struct Case {
    const char* text;
    std::optional<int> number;
  };
  // The digits must start the text and run up to a blank or the end. 99999999999 is above
  // 2147483647, the limit of a 32-bit int, and gives no number instead of a wrapped one.
  const Case cases[] = {{"3 000001 平安银行", 3},
                        {"12 123456.txt", 12},
                        {"7", 7},
                        {"", std::nullopt},
                        {" 3 000001", std::nullopt},
                        {"x3 000001", std::nullopt},
                        {"3x 000001", std::nullopt},
                        {"99999999999 600000", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(rowNumber(c.text), c.number) << '"' << c.text << '"';
}

TEST(QuoteListClick, OpensTheStoredNameOrKeepsTheCurrentFile) {
  // Number 2 has no entry, as when a counted name was not listed, so a click on it keeps the
  // current file.
  const std::map<int, std::string> names{{1, "600000.txt"}, {3, "000001.txt"}};
  EXPECT_EQ(fileOfRow(names, "3 000001 平安银行", "999999.txt"), "000001.txt");
  EXPECT_EQ(fileOfRow(names, "1 600000 浦发银行", "999999.txt"), "600000.txt");
  // The row's number decides, not its text.
  EXPECT_EQ(fileOfRow(names, "1 000001 平安银行", "999999.txt"), "600000.txt");
  EXPECT_EQ(fileOfRow(names, "2 SH600000.txt", "999999.txt"), "999999.txt");
  EXPECT_EQ(fileOfRow(names, "abc", "999999.txt"), "999999.txt");
}

using testing_support::TempDir;

std::vector<std::string> allNames(QuoteFileNames& names) {
  std::vector<std::string> found;
  while (std::optional<std::string> name = names.next()) found.push_back(*name);
  return found;
}

TEST(QuoteFileNames, NamesRegularTxtFilesAndLinksToThemInTheDirectorysOrder) {
  const TempDir dir;
  for (const char* name : {"600000.txt", "SH600000.TXT", "000001.Txt", "notes.md", "txt"})
    dir.touch(name);
  fs::create_directory(dir.path() / "300000.txt");
  // Link targets are relative to the directory that holds the links. A link counts by what it
  // leads to: link.txt reaches a file and is named, linkdir.txt reaches a directory and
  // dangling.txt nothing, so both are left out.
  fs::create_symlink("600000.txt", dir.path() / "link.txt");
  fs::create_symlink("300000.txt", dir.path() / "linkdir.txt");
  fs::create_symlink("missing.txt", dir.path() / "dangling.txt");
  ASSERT_EQ(::mkfifo((dir.path() / "fifo.txt").c_str(), 0600), 0);

  // What the file system returns, in its order, of the names that should come out.
  std::vector<std::string> expected;
  // The order readdir gives is not specified, so the expected order is read from the same
  // directory instead of being written down.
  DIR* raw = ::opendir(dir.path().c_str());
  ASSERT_NE(raw, nullptr);
  while (const dirent* entry = ::readdir(raw)) {
    const std::string name = entry->d_name;
    if (name == "600000.txt" || name == "SH600000.TXT" || name == "000001.Txt" ||
        name == "link.txt")
      expected.push_back(name);
  }
  ::closedir(raw);
  // Three files and one link. Without this check two empty lists would compare equal below.
  ASSERT_EQ(expected.size(), 4u);

  QuoteFileNames names(dir.path().string());
  EXPECT_EQ(allNames(names), expected);
  EXPECT_EQ(names.next(), std::nullopt) << "the end stays the end";

  // The quote directory usually ends with "/".
  QuoteFileNames withSlash(dir.path().string() + "/");
  EXPECT_EQ(allNames(withSlash), expected);
}

TEST(QuoteFileNames, AMissingOrEmptyDirectoryNamesNothing) {
  const TempDir dir;
  // Has to be read before touch adds 600000.txt below, while the directory is still empty.
  QuoteFileNames empty(dir.path().string());
  EXPECT_EQ(empty.next(), std::nullopt);
  QuoteFileNames missing((dir.path() / "gone").string());
  EXPECT_EQ(missing.next(), std::nullopt);
  dir.touch("600000.txt");
  // The path exists and ends in .txt, but a regular file cannot be opened as a directory, so
  // nothing is named.
  QuoteFileNames aFile((dir.path() / "600000.txt").string());
  EXPECT_EQ(aFile.next(), std::nullopt);
  QuoteFileNames noPath("");
  EXPECT_EQ(noPath.next(), std::nullopt);
}

}  // namespace
}  // namespace quotes
