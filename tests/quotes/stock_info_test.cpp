/*
 * Checks how a stock's table row becomes the texts of its info card. One half feeds cardTexts
 * hand-made field lists and compares text and position; the other loads a small CodeTable, finds a
 * row by numeric code and reads its fields back through stockInfoOfRow.
 */
#include "quotes/stock_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quotes/code_table.h"

namespace quotes {
namespace {

TEST(InfoCardTexts, TenRowsAtTheirRowAndColumnUnits) {
  // Position decides meaning here: fields 8 and 9 are joined into the one text "银行上海", and field 2
  // is a marker that must not turn up in any text.
  const std::vector<std::string> info{"600000", "浦发银行", "unused",     "2900亿",
                                      "1.25",   "0.45",     "13.2",       "6.8",
                                      "银行",   "上海",     "2023-09-30", "1999-11-10"};
  const std::vector<CardText> texts = cardTexts(info, 6120, 6120);
  // Wc = Hc = 6070: r = 6070 / 12, c = 303.5; left column 3c = 910.5, right 11c = 3338.5.
  const double r = 6070.0 / 12;
  struct Row {
    int row;
    const char* left;
    const char* right;
  };
  // Row numbers are multiples of r, not indexes: 7 is absent, which leaves a gap, so row 8 is the
  // seventh pair in texts.
  const Row expected[] = {
      {1, "浦发银行", "600000"}, {2, "行业地区", "银行上海"},  {3, "流通市值", "2900亿"},
      {4, "收益率(%)", "1.25"},  {5, "报告期:", "2023-09-30"}, {6, "上市日期", "1999-11-10"},
      {8, "市盈率(动)", "6.8"},  {9, "每股收益", "0.45"},      {10, "每股净资", "13.2"}};
  // Has to stop the test on a mismatch, since the loop reads texts[2 * i + 1] unchecked.
  ASSERT_EQ(texts.size(), std::size(expected) * 2);
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].row);
    const CardText& left = texts[2 * i];
    const CardText& right = texts[2 * i + 1];
    EXPECT_EQ(left.text, expected[i].left);
    EXPECT_EQ(right.text, expected[i].right);
    EXPECT_DOUBLE_EQ(left.x, 910.5);
    EXPECT_DOUBLE_EQ(right.x, 3338.5);
    EXPECT_DOUBLE_EQ(left.y, expected[i].row * r);
    EXPECT_DOUBLE_EQ(right.y, expected[i].row * r);
  }
  for (const CardText& text : texts) EXPECT_NE(text.text, "unused") << "field 2 is never shown";
}

TEST(InfoCardTexts, UnitsFollowTheCardsSizeAndMissingFieldsAreEmpty) {
  // A card 2050 wide and -1250 high (the height counts by its absolute value): c = 100, r = 100.
  const std::vector<CardText> texts = cardTexts({"1", "名"}, 2050, -1250);
  ASSERT_EQ(texts.size(), 18u);
  EXPECT_DOUBLE_EQ(texts[0].x, 300);
  EXPECT_DOUBLE_EQ(texts[1].x, 1100);
  // Index 17 is the right text of the last pair, at row 10: 10 * (1250 - 50) / 12 = 1000.
  EXPECT_DOUBLE_EQ(texts[17].y, 1000);
  EXPECT_EQ(texts[0].text, "名");
  EXPECT_EQ(texts[1].text, "1");
  EXPECT_EQ(texts[3].text, "") << "industry and region missing";
}

TEST(StockInfoOfTable, TheCardsSearchStartsAtRowZeroAndComparesCodesAsNumbers) {
  CodeTable table;
  table.reload(
      "1,平安银行\tPAYH\t a\tb\tc\td\te\tf\tg\th\ti\r\n"
      "300, 沪深 300 \tHS\t a \tb\tc\td\te\tf\tg\th\ti\r\n");
  EXPECT_EQ(firstRowOfCode(table, 1), 0u) << "row 0 counts for the card";
  EXPECT_EQ(firstRowOfCode(table, 300), 1u) << "000300 and 300 are one code";
  EXPECT_EQ(firstRowOfCode(table, 600000), std::nullopt);

  const std::vector<std::string> info = stockInfoOfRow(table, 1);
  ASSERT_EQ(info.size(), kCodeColumns);
  // The table text says "300"; the code comes back padded to six digits.
  EXPECT_EQ(info[kCode], "000300");
  EXPECT_EQ(info[kName], "沪深 300") << "blanks go at both ends, not inside";
  EXPECT_EQ(info[kFloatMarketValue], "a");
}

}  // namespace
}  // namespace quotes
