#include "quotes/code_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_decoding.h"
#include "support/temp_dir.h"

namespace quotes {
namespace {

// Fields joined by tabs, as a record item of dm.txt.
std::string fields(std::initializer_list<std::string_view> parts) {
  std::string joined;
  bool first = true;
  for (const std::string_view part : parts) {
    if (!first) joined += '\t';
    joined += part;
    first = false;
  }
  return joined;
}

// A complete record of eleven fields, named `name`; the other fields carry `tag` so that rows
// can be told apart.
std::string fullRecord(std::string_view name, std::string_view tag = "a") {
  const std::string t(tag);
  return fields({name, "x" + t, "fmv" + t, "rr" + t, "eps" + t, "nav" + t, "pe" + t, "ind" + t,
                 "reg" + t, "rp" + t, "ld" + t});
}

std::vector<std::string> rowOf(const CodeTable& table, std::size_t row) {
  std::vector<std::string> cells;
  for (std::size_t column = 0; column < kCodeColumns; ++column) {
    cells.push_back(table.cell(column, row));
  }
  return cells;
}

std::vector<std::string> codesOf(const CodeTable& table) {
  std::vector<std::string> codes;
  for (std::size_t row = 0; row < table.rows(); ++row) codes.push_back(table.cell(kCode, row));
  return codes;
}

std::vector<std::string> namesOf(const CodeTable& table) {
  std::vector<std::string> names;
  for (std::size_t row = 0; row < table.rows(); ++row) names.push_back(table.cell(kName, row));
  return names;
}

// --- Items -----------------------------------------------------------------------------------

TEST(CodeTableReload, ReadsCodeAndElevenFieldsIntoOneRowPerRecord) {
  CodeTable table;
  const std::string text = "1," + fullRecord("平安银行", "1") + "\r\n" + "600000," +
                           fullRecord("浦发银行", "2") + "\r\n";
  EXPECT_EQ(table.reload(text), 2u);
  ASSERT_EQ(table.rows(), 2u);
  EXPECT_EQ(rowOf(table, 0),
            (std::vector<std::string>{"000001", "平安银行", "x1", "fmv1", "rr1", "eps1", "nav1",
                                      "pe1", "ind1", "reg1", "rp1", "ld1"}));
  EXPECT_EQ(rowOf(table, 1),
            (std::vector<std::string>{"600000", "浦发银行", "x2", "fmv2", "rr2", "eps2", "nav2",
                                      "pe2", "ind2", "reg2", "rp2", "ld2"}));
}

enum class Kind { Code, Ignored, Record };

struct ItemCase {
  const char* label;
  std::string item;
  Kind kind;
  const char* expectedCode;  // the code a following record gets when the item is a code item
};

// Lengths are counted in characters: the Chinese items are chosen so that counting bytes
// (3 per character) would put them into another kind.
class ItemKindTest : public ::testing::TestWithParam<ItemCase> {};

TEST_P(ItemKindTest, ClassifiesByCharacterCount) {
  const ItemCase& c = GetParam();
  const std::string follower = fullRecord("后续记录名称");
  CodeTable table;
  table.reload("7\n" + c.item + "\n" + follower + "\n");

  switch (c.kind) {
    case Kind::Code:
      ASSERT_EQ(table.rows(), 1u);
      EXPECT_EQ(table.cell(kCode, 0), c.expectedCode);
      EXPECT_EQ(table.cell(kName, 0), "后续记录名称");
      break;
    case Kind::Ignored:
      ASSERT_EQ(table.rows(), 1u);
      EXPECT_EQ(table.cell(kCode, 0), "000007");
      EXPECT_EQ(table.cell(kName, 0), "后续记录名称");
      break;
    case Kind::Record:
      ASSERT_EQ(table.rows(), 2u);
      EXPECT_EQ(codesOf(table), (std::vector<std::string>{"000007", "000007"}));
      EXPECT_EQ(namesOf(table), (std::vector<std::string>{c.item, "后续记录名称"}));
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, ItemKindTest,
    ::testing::Values(ItemCase{"Empty", "", Kind::Code, ""},  // an empty line
                      ItemCase{"Blanks", "   ", Kind::Code, ""},
                      ItemCase{"Ascii9", "123456789", Kind::Code, "123456789"},
                      ItemCase{"Ascii10", "1234567890", Kind::Ignored, ""},
                      ItemCase{"Ascii20", std::string(20, 'n'), Kind::Ignored, ""},
                      ItemCase{"Ascii21", std::string(21, 'n'), Kind::Record, ""},
                      // 4 characters, 12 bytes: a code item (padded like any short code).
                      ItemCase{"Chinese4", "沪深指数", Kind::Code, "00沪深指数"},
                      // 7 characters, 21 bytes: still a code item.
                      ItemCase{"Chinese7", "七个汉字的名称", Kind::Code, "七个汉字的名称"},
                      // 10 characters, 30 bytes: ignored, not a record.
                      ItemCase{"Chinese10", "一二三四五六七八九十", Kind::Ignored, ""},
                      // 21 characters: a record.
                      ItemCase{"Chinese21", "一二三四五六七八九十一二三四五六七八九十一",
                               Kind::Record, ""}),
    [](const ::testing::TestParamInfo<ItemCase>& param) { return std::string(param.param.label); });

TEST(CodeTableReload, QuotedItemMayHoldCommas) {
  CodeTable table;
  const std::string record =
      fields({"示例股份", "x", "1,234.5", "a,b", "eps", "nav", "pe", "ind", "reg", "rp", "ld"});
  EXPECT_EQ(table.reload("600000,\"" + record + "\"\r\n"), 1u);
  ASSERT_EQ(table.rows(), 1u);
  EXPECT_EQ(table.cell(kCode, 0), "600000");
  EXPECT_EQ(table.cell(kName, 0), "示例股份");
  EXPECT_EQ(table.cell(kFloatMarketValue, 0), "1,234.5");
  EXPECT_EQ(table.cell(kReturnRate, 0), "a,b");
  EXPECT_EQ(table.cell(kListingDate, 0), "ld");
}

TEST(CodeTableReload, QuotedItemEndsAtItsClosingQuoteOrTheLineEnd) {
  CodeTable table;
  // A quoted code, text after its closing quote dropped up to the comma; then a record whose
  // closing quote is missing, which runs to the line end, commas included.
  const std::string text = "  \"2,\"rest of it," + fullRecord("丢掉引号", "q") + "\n" + "3,\"" +
                           fields({"无结束引号", "x", "1,2", "rr", "eps", "nav"}) + "\n";
  EXPECT_EQ(table.reload(text), 2u);
  EXPECT_EQ(codesOf(table), (std::vector<std::string>{"00002,", "000003"}));
  EXPECT_EQ(table.cell(kName, 0), "丢掉引号");
  EXPECT_EQ(table.cell(kName, 1), "无结束引号");
  EXPECT_EQ(table.cell(kFloatMarketValue, 1), "1,2");
}

TEST(CodeTableReload, SkipsBlanksBeforeItemsButKeepsBlanksInsideFields) {
  CodeTable table;
  const std::string record =
      fields({" 名称 ", "x", "  12.5 ", "rr", "eps", "nav", "pe", "ind", "reg", "rp", "ld  "});
  EXPECT_EQ(table.reload("   12,   " + record + "\n"), 1u);
  EXPECT_EQ(table.cell(kCode, 0), "000012");
  EXPECT_EQ(table.cell(kName, 0), "名称 ");  // the blanks before the item go, not those after
  EXPECT_EQ(table.cell(kFloatMarketValue, 0), "  12.5 ");
  EXPECT_EQ(table.cell(kListingDate, 0), "ld  ");
}

TEST(CodeTableReload, CrLfAndLfEndLinesAlike) {
  const std::string a = "1," + fullRecord("甲公司", "1");
  const std::string b = "2," + fullRecord("乙公司", "2");
  CodeTable crlf, lf, mixed;
  EXPECT_EQ(crlf.reload(a + "\r\n" + b + "\r\n"), 2u);
  EXPECT_EQ(lf.reload(a + "\n" + b + "\n"), 2u);
  EXPECT_EQ(mixed.reload(a + "\r\n\r\n" + b), 2u);  // an empty line, no final line end
  EXPECT_EQ(crlf.cell(kListingDate, 0), "ld1");     // no CR left on the last field
  for (const CodeTable* t : {&lf, &mixed}) {
    for (std::size_t row = 0; row < 2; ++row) EXPECT_EQ(rowOf(*t, row), rowOf(crlf, row));
  }
}

TEST(CodeTableReload, LineEndEndsAnItemAndCodesCarryOverToLaterLines) {
  CodeTable table;
  // The code on a line of its own, a record on the next; a record without a code item of its
  // own takes the last code read, which a record does not reset.
  const std::string text = "5\r\n" + fullRecord("第一个") + "\r\n" + fullRecord("第二个") + "\r\n" +
                           "6," + fullRecord("第三个") + "\r\n" + fullRecord("第四个");
  EXPECT_EQ(table.reload(text), 4u);
  EXPECT_EQ(codesOf(table), (std::vector<std::string>{"000005", "000005", "000006", "000006"}));
  EXPECT_EQ(namesOf(table), (std::vector<std::string>{"第一个", "第二个", "第三个", "第四个"}));
}

TEST(CodeTableReload, RecordBeforeAnyCodeGetsAnEmptyCode) {
  CodeTable table;
  EXPECT_EQ(table.reload(fullRecord("没有代码的记录") + "\n"), 1u);
  EXPECT_EQ(table.cell(kCode, 0), "");
}

TEST(CodeTableReload, DropsFieldsAfterTheEleventh) {
  CodeTable table;
  const std::string record = fullRecord("十二个字段") + "\ttwelfth\tthirteenth";
  EXPECT_EQ(table.reload("1," + record + "\n"), 1u);
  EXPECT_EQ(rowOf(table, 0),
            (std::vector<std::string>{"000001", "十二个字段", "xa", "fmva", "rra", "epsa", "nava",
                                      "pea", "inda", "rega", "rpa", "lda"}));
}

TEST(CodeTableReload, ShortRecordLeavesMissingCellsAsTheyWere) {
  CodeTable table;
  table.reload("1," + fullRecord("旧名称一", "old") + "\n2," + fullRecord("旧名称二", "old") +
               "\n");

  // Row 0 is overwritten field by field; the row after it is cut away by the first record and
  // grown again, so its missing fields are empty.
  const std::string shortRecord = fields({"新的股票名称很长", "y", "fmvnew", "rrnew"});  // 4 fields
  ASSERT_GE(base::countCharacters(shortRecord), 21u);
  EXPECT_EQ(table.reload("3," + shortRecord + "\n4," + shortRecord + "\n"), 2u);
  EXPECT_EQ(rowOf(table, 0), (std::vector<std::string>{"000003", "新的股票名称很长", "y", "fmvnew",
                                                       "rrnew", "epsold", "navold", "peold",
                                                       "indold", "regold", "rpold", "ldold"}));
  EXPECT_EQ(rowOf(table, 1), (std::vector<std::string>{"000004", "新的股票名称很长", "y", "fmvnew",
                                                       "rrnew", "", "", "", "", "", "", ""}));
}

TEST(CodeTableReload, ShorterReloadEndsWithFewerRowsAndForgetsTheirCodes) {
  CodeTable table;
  table.reload("1," + fullRecord("一") + "\n2," + fullRecord("二") + "\n3," + fullRecord("三") +
               "\n4," + fullRecord("四") + "\n");
  ASSERT_EQ(table.rows(), 4u);
  ASSERT_EQ(table.findRow(4), 3u);

  EXPECT_EQ(table.reload("7," + fullRecord("七") + "\n8," + fullRecord("八") + "\n"), 2u);
  EXPECT_EQ(codesOf(table), (std::vector<std::string>{"000007", "000008"}));
  EXPECT_EQ(table.findRow(8), 1u);
  EXPECT_EQ(table.findRow(2), 0u);
  EXPECT_EQ(table.findRow(4), 0u);
}

TEST(CodeTableReload, TextWithoutRecordsLeavesTheTableAsItWas) {
  CodeTable table;
  table.reload("1," + fullRecord("一") + "\n2," + fullRecord("二") + "\n");
  const std::vector<std::string> row0 = rowOf(table, 0);
  const std::vector<std::string> row1 = rowOf(table, 1);

  for (const std::string& text : {std::string(), std::string("\r\n\r\n"),
                                  std::string("9,8,1234567890,short\n"), std::string(20, 'z')}) {
    EXPECT_EQ(table.reload(text), 0u);
    ASSERT_EQ(table.rows(), 2u);
    EXPECT_EQ(rowOf(table, 0), row0);
    EXPECT_EQ(rowOf(table, 1), row1);
    EXPECT_EQ(table.findRow(2), 1u);
  }
}

TEST(CodeTableReload, EmptyItemsBetweenCommasAreCodeItems) {
  CodeTable table;
  EXPECT_EQ(table.reload("1,," + fullRecord("空代码") + "\n"), 1u);
  EXPECT_EQ(table.cell(kCode, 0), "");
}

// --- Lookup ----------------------------------------------------------------------------------

TEST(CodeTableFindRow, MatchesCodesByNumberFromRowOneOnFirstRowWinning) {
  CodeTable table;
  table.reload("600000," + fullRecord("零行") + "\n300," + fullRecord("沪深三百") + "\n" + "1," +
               fullRecord("一号") + "\n" + "000300," + fullRecord("重复代码") + "\n" + "600000," +
               fullRecord("零行的代码") + "\n");
  EXPECT_EQ(table.findRow(600000), 4u);  // row 0 is never matched, even holding the code first
  EXPECT_EQ(table.findRow(300), 1u);     // 000300 and 300 are the same code; first row wins
  EXPECT_EQ(table.findRow(1), 2u);
  EXPECT_EQ(table.findRow(2), 0u);
  EXPECT_EQ(CodeTable().findRow(0), 0u);
}

// --- PADCODE ---------------------------------------------------------------------------------

TEST(Padcode, PadsOneToFiveCharactersToSix) {
  const struct {
    const char* code;
    const char* padded;
  } cases[] = {
      {"1", "000001"},
      {"12", "000012"},
      {"123", "000123"},
      {"1234", "001234"},
      {"12345", "012345"},
      {"123456", "123456"},
      {"1234567", "1234567"},
      {"", ""},
      {"00", "000000"},
      {"中", "00000中"},
      {"中文代码六个", "中文代码六个"},  // counted in characters
  };
  for (const auto& c : cases) EXPECT_EQ(PADCODE(c.code), c.padded) << c.code;
}

// --- CODENAME / FINDCODE ---------------------------------------------------------------------

CodeTable sampleTable() {
  CodeTable table;
  table.reload("600001," + fullRecord("首行股份") + "\n" +  // row 0: never matched
               "600000," + fullRecord("示例股份") + "\n" + "1," + fullRecord("平安银行") + "\n" +
               "399001," + fullRecord("别的名字") + "\n" +  // an index code with another name
               "999999," + fullRecord("另一个名字") + "\n");
  return table;
}

TEST(Codename, NamesStocksAndIndexes) {
  const CodeTable table = sampleTable();
  const CodeTable empty;
  const struct {
    const CodeTable* table;
    const char* fileName;
    const char* expected;
  } cases[] = {
      {&table, "600000.txt", "600000 示例股份"},
      {&table, "000001.txt", "000001 平安银行"},      // padded in the table, matched by number
      {&table, "1.txt", "1 平安银行"},                // the code as written in the file name
      {&table, "600000", "600000 示例股份"},          // no ".": the whole name is the code
      {&table, "600000.day.txt", "600000 示例股份"},  // the code ends at the first "."
      {&table, "600001.txt", "600001.txt"},           // row 0 is never matched
      {&table, "880001.txt", "880001.txt"},           // unknown code: the file name unchanged
      {&table, "abc.txt", "abc.txt"},                 // reads 0, no row has code 0
      {&table, "999999.txt", "999999 上证指数"},      // index names win over the table's names
      {&table, "399001.txt", "399001 深证成指"},
      {&table, "399006.txt", "399006 创业板指"},
      {&table, "000300.txt", "000300 沪深300"},
      {&empty, "999999.txt", "999999 上证指数"},  // index names without any row
      {&empty, "399001.txt", "399001 深证成指"},
      {&empty, "399006.txt", "399006 创业板指"},
      {&empty, "300.txt", "300 沪深300"},
      {&empty, "000300", "000300 沪深300"},
      {&empty, "600000.txt", "600000.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(CODENAME(*c.table, c.fileName), c.expected) << c.fileName;
}

TEST(FileNamesRecord, CarriesTheCodeAndTheNameTheDisplayTextIsMadeOf) {
  // Names a cut of the display text would get wrong: a blank inside, a code-like beginning, a
  // name that is empty.
  CodeTable table;
  table.reload("600001," + fullRecord("首行股份") + "\n" +  // row 0: never matched
               "600000," + fullRecord("示例 股份") + "\n" + "600036," + fullRecord("600000 招商") +
               "\n" + "601398," + fullRecord("") + "\n");
  const struct {
    const char* fileName;
    FileNames expected;
  } cases[] = {
      {"600000.txt", {"600000", "示例 股份", "600000 示例 股份"}},
      {"600036.txt", {"600036", "600000 招商", "600036 600000 招商"}},
      {"601398.txt", {"601398", "", "601398 "}},
      {"999999.txt", {"999999", "上证指数", "999999 上证指数"}},
      {"000300.day.txt", {"000300", "沪深300", "000300 沪深300"}},
      {"880001.txt", {"880001", "", "880001.txt"}},  // unknown code: shown by its bare name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileName);
    EXPECT_EQ(namesOfFile(table, c.fileName), c.expected);
    EXPECT_EQ(CODENAME(table, c.fileName), c.expected.displayText);
  }
}

TEST(Findcode, GivesTheCodeOnlyWhenTheTableHoldsIt) {
  const CodeTable table = sampleTable();
  const struct {
    const char* fileName;
    const char* expected;
  } cases[] = {
      {"600000.txt", "600000"},
      {"000001.txt", "000001"},
      {"1.txt", "1"},
      {"600001.txt", "600001.txt"},  // row 0
      {"880001.txt", "880001.txt"},
      {"000300.txt", "000300.txt"},  // an index name is no table row
      {"600000", "600000"},          // found, yet unchanged: callers see "not in the table"
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FINDCODE(table, c.fileName), c.expected) << c.fileName;
}

// --- Files -----------------------------------------------------------------------------------

class CodeTableFileTest : public ::testing::Test {
 protected:
  std::string write(const std::string& name, std::string_view bytes) {
    return m_dir.file(name, bytes);
  }

  testing_support::TempDir m_dir;
};

TEST_F(CodeTableFileTest, DecodesGb18030File) {
  // 平安银行 and 银行 in GBK bytes, the rest ASCII, CR LF line ends.
  const std::string pingAnYinHang = "\xC6\xBD\xB0\xB2\xD2\xF8\xD0\xD0";
  const std::string yinHang = "\xD2\xF8\xD0\xD0";
  const std::string bytes =
      "0,row zero record in plain ASCII\r\n"
      "1," +
      pingAnYinHang + "\tx\t1000\t2.5\t0.3\t5.1\t8.8\t" + yinHang +
      "\tSZ\t2024-06-30\t1991-04-03\r\n";
  ASSERT_FALSE(base::isValidUtf8(bytes));
  CodeTable table;
  EXPECT_TRUE(loadCodeTableFile(table, write("dm.txt", bytes)));
  ASSERT_EQ(table.rows(), 2u);
  EXPECT_EQ(rowOf(table, 1),
            (std::vector<std::string>{"000001", "平安银行", "x", "1000", "2.5", "0.3", "5.1", "8.8",
                                      "银行", "SZ", "2024-06-30", "1991-04-03"}));
  EXPECT_EQ(CODENAME(table, "000001.txt"), "000001 平安银行");
}

TEST_F(CodeTableFileTest, DecodesEachLineByItsOwnEncoding) {
  // One line in UTF-8, the next in GB18030: each is decoded by its own bytes.
  const std::string bytes = "1," + fullRecord("示例股份") + "\r\n" + "2," +
                            base::encodeGb18030(fullRecord("浦发银行")) + "\r\n";
  CodeTable table;
  EXPECT_TRUE(loadCodeTableFile(table, write("dm.txt", bytes)));
  EXPECT_EQ(namesOf(table), (std::vector<std::string>{"示例股份", "浦发银行"}));
}

TEST_F(CodeTableFileTest, UnreadablePathsLeaveTheTableAsItWas) {
  CodeTable table;
  table.reload("1," + fullRecord("一") + "\n2," + fullRecord("二") + "\n");
  const std::vector<std::string> row1 = rowOf(table, 1);

  std::filesystem::create_directory(m_dir.path("dm.txt"));
  const std::string oversized = m_dir.path("big.txt");
  {
    std::ofstream out(oversized, std::ios::binary);
    out << "3," << fullRecord("太大") << "\n";
  }
  std::filesystem::resize_file(oversized, 16u * 1024u * 1024u + 1u);

  for (const std::string& path : {m_dir.path("missing.txt"), m_dir.path("dm.txt"), oversized}) {
    EXPECT_FALSE(loadCodeTableFile(table, path)) << path;
    ASSERT_EQ(table.rows(), 2u);
    EXPECT_EQ(rowOf(table, 1), row1);
    EXPECT_EQ(table.findRow(2), 1u);
  }
}

// Line ends end items; an empty or blank-only line holds one empty item, a code item that
// clears the code, while the line end after a line's last item starts no item of its own.
// Each text is read whole and as a dm.txt file.
TEST_F(CodeTableFileTest, EmptyLinesClearTheCodeAndLineEndsAddNoItems) {
  struct Case {
    const char* text;  // "R" stands for a record item
    std::vector<std::string> codes;
  };
  const Case cases[] = {
      // The usual form: code and record on one line, no empty item between the lines.
      {"5,R\r\nR\r\n6,R\r\n", {"000005", "000005", "000006"}},
      {"5,R\nR\n", {"000005", "000005"}},
      {"5\r\nR\r\nR", {"000005", "000005"}},
      // An empty line clears the code: a record after it without a code gets none.
      {"5\r\n\r\nR\r\n", {""}},
      {"5\n\nR\n", {""}},
      {"5,R\r\n\r\nR\r\n", {"000005", ""}},
      {"5\r\n   \r\nR\r\n", {""}},
      {"5\r\n\r\n6\r\nR\r\n", {"000006"}},
      // Empty lines at the end change nothing.
      {"5,R\r\n\r\n\r\n", {"000005"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    std::string text;
    int records = 0;
    for (const char part : std::string_view(c.text))
      text += part == 'R' ? fullRecord("记录" + std::to_string(records++)) : std::string(1, part);

    CodeTable whole;
    EXPECT_EQ(whole.reload(text), c.codes.size());
    EXPECT_EQ(codesOf(whole), c.codes);
    CodeTable file;
    EXPECT_TRUE(loadCodeTableFile(file, write("dm.txt", text)));
    EXPECT_EQ(codesOf(file), c.codes);
    EXPECT_EQ(namesOf(file), namesOf(whole));
  }
}

TEST_F(CodeTableFileTest, EmptyFileIsReadAndChangesNothing) {
  CodeTable table;
  table.reload("1," + fullRecord("一") + "\n2," + fullRecord("二") + "\n");
  EXPECT_TRUE(loadCodeTableFile(table, write("dm.txt", "")));
  EXPECT_EQ(table.rows(), 2u);
}

// One dm.txt record: code, comma, eleven tab-separated fields.
std::string recordLine(const std::string& code, const std::string& name) {
  return code + "," + name +
         "\t-\t12.5\t3.1\t0.45\t5.20\t18.3\t银行\t上海\t2019-12-31\t1999-11-10\r\n";
}

TEST(StockRecordCountTest, CountsStockRecordsAsTheTableLoaderReadsThem) {
  const std::string table = recordLine("000000", "表头") + recordLine("600000", "浦发银行") +
                            recordLine("600036", "招商银行");
  EXPECT_EQ(countStockRecords(table), 3u);
  EXPECT_EQ(countStockRecords(base::encodeGb18030(recordLine("000000", "表头") +
                                                  recordLine("600036", "招行新名"))),
            2u)
      << "GB18030 text";
  EXPECT_EQ(countStockRecords("1,name\tfield of a short code item\r\n"), 1u) << "padded to 000001";
  // Long lines are record items, but none is a stock: no numeric code, or nothing after the name.
  const std::string title = "a page whose title is long enough";
  EXPECT_EQ(countStockRecords("<!DOCTYPE html><html><head><title>" + title +
                              "</title></head><body><p>" + title + "</p></body></html>"),
            0u);
  EXPECT_EQ(
      countStockRecords("<html>\r\n<meta content=\"a, b\">\r\n\t\t<div class=\"wide\">x</div>\r\n"),
      0u);
  EXPECT_EQ(countStockRecords("600000,a long name without any fields\r\n"), 0u);
  EXPECT_EQ(countStockRecords("600000,short\r\n"), 0u);
  EXPECT_EQ(countStockRecords({}), 0u);
}

}  // namespace
}  // namespace quotes
