#include "quotes/stock_finder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "quotes/stock_info.h"
#include "support/temp_dir.h"

namespace quotes {
namespace {

// A dm.txt record: the code item, then the name, the pinyin initials and nine more fields.
std::string record(const std::string& code, const std::string& name, const std::string& pinyin) {
  return code + "," + name + "\t" + pinyin + "\tfmv\trr\teps\tnav\tpe\tind\treg\trp\tld\r\n";
}

// Row 0 is never found by the lookups, so the stocks start at row 1.
CodeTable sampleTable() {
  CodeTable table;
  table.reload(record("600111", "零行股份", "LHGF") + record("600000", "示例银行", "SLYH") +
               record("600036", "招商银行", " zsyh ") + record("1", " 平安银行 ", "PAYH") +
               record("601398", "工商银行", "GSYH") + record("300750", "宁德时代", "NDSD") +
               record("399001", "表里深成", "BLSC") + record("600600", "示例600", "SL600") +
               record("600221", "*ST海航", "*STHH") + record("600007", "深天马", "STM") +
               record("300059", "东方财富", "DFCF"));
  return table;
}

// The quote directory's names in the order a file system might give them.
const std::vector<std::string> kFileNames{"601398.txt", "999999.txt", "SH600000.txt", "600036.txt",
                                          "000001.txt", "600000.txt", "123456.txt",   "399001.txt",
                                          "600600.txt", "600221.txt", "600007.txt",   "ST0001.txt",
                                          "300059.txt", "000300.TXT", "600111.txt"};

std::vector<std::string> displayTexts(const std::vector<const StockFinderEntry*>& found) {
  std::vector<std::string> texts;
  texts.reserve(found.size());
  for (const StockFinderEntry* entry : found) texts.push_back(entry->displayText);
  return texts;
}

TEST(StockFinder, EntriesTakeTheFilesNamesRecord) {
  // A name with a blank inside and one that begins like a code: the entry's name is the table's
  // (blanks around it dropped), never a cut of its display text.
  CodeTable table;
  table.reload(record("600111", "零行股份", "LHGF") + record("600000", "示例 股份", "SLGF") +
               record("600036", "600000 招商", "ZS") + record("601398", " 工商银行 ", "GSYH"));
  const StockFinder finder(table, {"600000.txt", "600036.txt", "601398.txt", "123456.txt"});
  ASSERT_EQ(finder.entries().size(), 4u);
  for (const StockFinderEntry& entry : finder.entries()) {
    SCOPED_TRACE(entry.fileName);
    const FileNames names = namesOfFile(table, entry.fileName);
    EXPECT_EQ(entry.code, names.code);
    EXPECT_EQ(entry.displayText, names.displayText);
    EXPECT_EQ(entry.name, withoutBlanks(names.name));
  }
  EXPECT_EQ(finder.entries()[0].name, "");  // 123456.txt: shown by its bare name
  EXPECT_EQ(finder.entries()[1].name, "示例 股份");
  EXPECT_EQ(finder.entries()[2].name, "600000 招商");
  EXPECT_EQ(finder.entries()[3].name, "工商银行");
  EXPECT_EQ(displayTexts(finder.find("例 股")), std::vector<std::string>{"600000 示例 股份"});
}

TEST(StockFinder, FindsByCodePinyinAndNameInThatOrderEachByCode) {
  const CodeTable table = sampleTable();
  const StockFinder finder(table, kFileNames);
  struct Case {
    std::string query;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      // Code prefix, in ascending code whatever the directory's order; 601398 ends the group.
      {"6",
       {"600000 示例银行", "600007 深天马", "600036 招商银行", "600111.txt", "600221 *ST海航",
        "600600 示例600", "601398 工商银行"}},
      {"6000", {"600000 示例银行", "600007 深天马", "600036 招商银行"}},
      {"60000", {"600000 示例银行", "600007 深天马"}},
      {"600000", {"600000 示例银行"}},
      {"6000000", {}},
      // Pinyin prefix in either case, also where the table holds it in lower case with blanks.
      {"sl", {"600000 示例银行", "600600 示例600"}},
      {"SLY", {"600000 示例银行"}},
      {"ZsY", {"600036 招商银行"}},
      {"lyh", {}},  // inside the pinyin, not its start
      // Part of the name, also a name the table holds with blanks around it (shown as CODENAME
      // gives it).
      {"银行", {"000001 平安银行 ", "600000 示例银行", "600036 招商银行", "601398 工商银行"}},
      {"平安银行", {"000001 平安银行 "}},
      {"平安银行 ", {}},
      // Indices by their fixed names, also where the table names the code otherwise.
      {"上证", {"999999 上证指数"}},
      {"深证成指", {"399001 深证成指"}},
      {"表里", {}},
      {"BLSC", {"399001 深证成指"}},  // the pinyin of the table's row still applies
      // Code matches first, then pinyin, then name, though the name's code is lower: 000300's
      // name 沪深300 after 300059 by code; ST0001 (no table row, shown by its file name) by code,
      // then 600007 by pinyin, then 600221 by name.
      {"300", {"300059 东方财富", "000300 沪深300"}},
      {"ST", {"ST0001.txt", "600007 深天马", "600221 *ST海航"}},
      // A stock matching by code and by name is shown once.
      {"600600", {"600600 示例600"}},
      // A file with no table row matches by code only, shown by its bare name.
      {"12", {"123456.txt"}},
      // Files that are not in the directory, or not listed, are never found.
      {"300750", {}},
      {"宁德", {}},
      {"SH", {}},
      {"零行", {}},  // row 0 is never found: 600111 is shown by its bare name
      {"", {}},
      {"xyz", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(displayTexts(finder.find(c.query)), c.found) << "query \"" << c.query << "\"";
}

TEST(StockFinder, EntriesCarryCodeNamePinyinAndFile) {
  const CodeTable table = sampleTable();
  const StockFinder finder(table, kFileNames);
  const std::vector<const StockFinderEntry*> found = finder.find("ZSYH");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->code, "600036");
  EXPECT_EQ(found[0]->pinyin, "zsyh");
  EXPECT_EQ(found[0]->name, "招商银行");
  EXPECT_EQ(found[0]->fileName, "600036.txt");
  const std::vector<const StockFinderEntry*> index = finder.find("300");
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index[1]->fileName, "000300.TXT");
  EXPECT_EQ(index[1]->name, "沪深300");
  EXPECT_EQ(index[1]->pinyin, "");
  // Every listed name once, none of the unlisted.
  EXPECT_EQ(finder.entries().size(), kFileNames.size() - 1);
}

TEST(StockFinder, ShowsTenMatchesTheBestGroupsFirst) {
  CodeTable table;
  std::string dm = record("1", "零行", "LH");
  std::vector<std::string> names;
  // 12 stocks by code 6000xx, listed backwards; 8 stocks 0000xx whose names hold "6".
  for (int i = 12; i >= 1; --i) {
    const std::string code = std::to_string(600000 + i);
    dm += record(code, "股份" + std::to_string(i), "GF");
    names.push_back(code + ".txt");
  }
  for (int i = 1; i <= 8; ++i) {
    const std::string code = std::string(5, '0').append(std::to_string(i));
    dm += record(code, "第6号" + std::to_string(i), "DLH");
    names.push_back(code + ".txt");
  }
  table.reload(dm);
  const StockFinder finder(table, names);

  std::vector<std::string> byCode;
  for (int i = 1; i <= 10; ++i) byCode.push_back(std::to_string(600000 + i));
  std::vector<std::string> codes;
  for (const StockFinderEntry* entry : finder.find("6")) codes.push_back(entry->code);
  EXPECT_EQ(codes, byCode) << "the first ten codes, no name matches after them";

  codes.clear();
  for (const StockFinderEntry* entry : finder.find("60001")) codes.push_back(entry->code);
  EXPECT_EQ(codes, (std::vector<std::string>{"600010", "600011", "600012"}));

  codes.clear();
  for (const StockFinderEntry* entry : finder.find("6号")) codes.push_back(entry->code);
  EXPECT_EQ(codes.size(), 8u);

  // 3 by code (60001x), then the first 7 of the 8 whose names hold the query.
  std::string mixedDm = record("1", "零行", "LH");
  for (int i = 10; i <= 12; ++i)
    mixedDm += record(std::to_string(600000 + i), "股份" + std::to_string(i), "GF");
  for (int i = 1; i <= 8; ++i)
    mixedDm +=
        record(std::string(5, '0').append(std::to_string(i)), "60001的" + std::to_string(i), "D");
  CodeTable mixedTable;
  mixedTable.reload(mixedDm);
  const StockFinder mixedFinder(mixedTable, names);
  codes.clear();
  for (const StockFinderEntry* entry : mixedFinder.find("60001")) codes.push_back(entry->code);
  EXPECT_EQ(codes, (std::vector<std::string>{"600010", "600011", "600012", "000001", "000002",
                                             "000003", "000004", "000005", "000006", "000007"}));
}

TEST(StockFinder, IndexesTheQuoteFilesTheDirectoryHolds) {
  namespace fs = std::filesystem;
  const testing_support::TempDir dir;
  for (const char* name : {"600036.txt", "999999.txt", "SH600000.txt", "000001.txt", "notes.md"})
    dir.touch(name);
  fs::create_directory(dir.path() / "600000.txt");  // a directory, not a quote file
  const CodeTable table = sampleTable();

  const StockFinder finder = StockFinder::ofDirectory(table, dir.path().string());
  std::vector<std::string> files;
  for (const StockFinderEntry& entry : finder.entries()) files.push_back(entry.fileName);
  EXPECT_EQ(files, (std::vector<std::string>{"000001.txt", "600036.txt", "999999.txt"}));
  EXPECT_EQ(displayTexts(finder.find("银行")),
            (std::vector<std::string>{"000001 平安银行 ", "600036 招商银行"}));

  EXPECT_TRUE(StockFinder::ofDirectory(table, dir.path("missing")).entries().empty());
  EXPECT_TRUE(StockFinder::ofDirectory(table, "").find("6").empty());
}

TEST(MatchesStockQuery, IsTheFindersRuleForOneStock) {
  struct Case {
    const char* query;
    const char* code;
    const char* pinyin;
    const char* name;
    StockMatch match;
  };
  const Case cases[] = {
      {"60", "600000", "SLYH", "示例银行", StockMatch::Code},
      {"600000", "600000", "SLYH", "示例银行", StockMatch::Code},
      {"6000001", "600000", "SLYH", "示例银行", StockMatch::None},
      {"00", "600000", "SLYH", "示例银行", StockMatch::None},
      {"sl", "600000", "SLYH", "示例银行", StockMatch::Pinyin},
      {"SLYH", "600000", " slyh ", "示例银行", StockMatch::Pinyin},
      {"slyhx", "600000", "SLYH", "示例银行", StockMatch::None},
      {"例银", "600000", "SLYH", " 示例银行 ", StockMatch::Name},
      {"示例银行", "600000", "", "示例银行", StockMatch::Name},
      {"sl", "600000", "", "slyh", StockMatch::Name},  // only the pinyin ignores case
      {"SL", "600000", "", "slyh", StockMatch::None},
      {"", "600000", "SLYH", "示例银行", StockMatch::None},
      {" ", "600000", " ", " ", StockMatch::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchStockQuery(c.query, c.code, c.pinyin, c.name), c.match) << c.query;
    EXPECT_EQ(matchesStockQuery(c.query, c.code, c.pinyin, c.name), c.match != StockMatch::None)
        << c.query;
  }
}

}  // namespace
}  // namespace quotes
