/*
 * Checks how six-digit codes are picked out of raw bytes and how a list keeps them distinct and in
 * order. The import cases go through codesOfText and compare the whole result, so order and
 * repeats count as much as the codes themselves. The edit table runs against one list, each row
 * starting from what the row before it left. The last test joins both halves: text written from a
 * list is parsed again and must build an equal list.
 */
#include "quotes/watchlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text_decoding.h"

namespace quotes {
namespace {

using Codes = std::vector<std::string>;

struct ImportCase {
  // Printed when a case fails, since the generated test names carry only an index.
  const char* what;
  // The content before any decoding, so one table can hold both UTF-8 and GB18030 input.
  std::string bytes;
  Codes codes;
};

// A character GB18030 writes in four bytes, two of them ASCII digits: U+20000 is 95 32 82 36.
const std::string kFourByteCharacter = "\xF0\xA0\x80\x80";

class ImportRule : public ::testing::TestWithParam<ImportCase> {};

TEST_P(ImportRule, TakesTheSixDigitCodesInOrderOnce) {
  EXPECT_EQ(codesOfText(GetParam().bytes), GetParam().codes) << GetParam().what;
}

// A code is a run of exactly six digits, and what touches the run decides the rest. Letters,
// quotes and commas may stand beside it, as in SH600036. A dot is harmless in 600000.txt but rules
// out 600000.5 and 12.345678, where digits stand on both sides of it.
INSTANTIATE_TEST_SUITE_P(
    Texts, ImportRule,
    ::testing::Values(
        ImportCase{"empty file", "", {}}, ImportCase{"blank lines only", "\r\n\n \t\r\n", {}},
        ImportCase{"one code a line, CR LF", "600000\r\n000001\r\n", {"600000", "000001"}},
        ImportCase{"last line without its end", "600000\n000001", {"600000", "000001"}},
        ImportCase{"UTF-8 with names", "600000 浦发银行\n000001\t平安银行\n", {"600000", "000001"}},
        ImportCase{"GB18030 with names",
                   base::encodeGb18030("浦发银行600000\r\n平安银行 000001\r\n"),
                   {"600000", "000001"}},
        // Undecoded, the digit bytes of the four-byte character would join the five digits.
        ImportCase{
            "GB18030 four-byte character before five digits",
            base::encodeGb18030(kFourByteCharacter + "12345 " + kFourByteCharacter + "600000"),
            {"600000"}},
        ImportCase{"UTF-8 byte order mark",
                   "\xEF\xBB\xBF"
                   "600000\n",
                   {"600000"}},
        ImportCase{"codes inside other text",
                   "SH600036,SZ000002;600000.txt (601318)",
                   {"600036", "000002", "600000", "601318"}},
        ImportCase{"a CSV of another program",
                   "代码,名称,现价\r\n\"600519\",贵州茅台,1688.00\r\n",
                   {"600519"}},
        ImportCase{"duplicates keep the first place",
                   "600000\n000001\n600000\n000001 600000",
                   {"600000", "000001"}},
        ImportCase{"7-digit and 8-digit numbers are no codes",
                   "1234567 600000 12345678 0600000",
                   {"600000"}},
        ImportCase{"five digits are no code", "60000 00001", {}},
        ImportCase{"digits of a decimal number are no code", "12.345678 600000.5 3.141592", {}},
        ImportCase{"a price beside a code", "600519 10.50 成交 123.4", {"600519"}},
        ImportCase{"dates are no codes", "2024-01-02 20240102 2024/01/02", {}},
        ImportCase{"full-width digits are no code", "６０００００", {}}));

TEST(ImportRuleFixture, FourByteCharacterHoldsDigitBytes) {
  // The case above shows the decoding only while the raw bytes hold a code of their own.
  const std::string raw = base::encodeGb18030(kFourByteCharacter + "12345");
  // The last byte of the character, 0x36, is the digit 6, so a search of the raw bytes would find
  // 612345. The literal is split there because a hex escape also takes the hex digits that follow
  // it.
  EXPECT_EQ(raw,
            "\x95\x32\x82\x36"
            "12345");
}

TEST(Watchlist, KeepsDistinctCodesInTheGivenOrder) {
  const Watchlist list({"600000", "not a code", "000001", "600000", "1234567", "300750"});
  EXPECT_EQ(list.codes(), (Codes{"600000", "000001", "300750"}));
  // Positions count kept codes only: the rejected text before 000001 takes no place, so its index
  // is 1 and not 2.
  EXPECT_EQ(list.indexOf("000001"), 1U);
  EXPECT_FALSE(list.indexOf("601318"));
}

// An edit and the codes after it.
struct Edit {
  enum Kind { Add, Remove, Move } kind;
  std::string code;
  // Read by Move rows only. The code at `from` ends up at index `to` of the finished list: moving
  // 0 to 3 among four codes puts the first one last.
  std::size_t from = 0, to = 0;
  // The expected return value. For a move it means the indexes were accepted, not that the order
  // differs: 1 to 1 gives true, while index 4 in a list of four gives false on either side.
  bool changed;
  Codes after;
};

TEST(Watchlist, OrderAfterAddRemoveAndMove) {
  // Rows depend on their order, so one inserted or removed in the middle changes the expected
  // codes of those after it. Adding 300750 again after its removal puts it at the end, not back in
  // its old place.
  const std::vector<Edit> edits{
      {Edit::Add, "600000", 0, 0, true, {"600000"}},
      {Edit::Add, "000001", 0, 0, true, {"600000", "000001"}},
      {Edit::Add, "300750", 0, 0, true, {"600000", "000001", "300750"}},
      {Edit::Add, "000001", 0, 0, false, {"600000", "000001", "300750"}},
      {Edit::Add, "60000", 0, 0, false, {"600000", "000001", "300750"}},
      {Edit::Add, "601318", 0, 0, true, {"600000", "000001", "300750", "601318"}},
      {Edit::Move, {}, 0, 3, true, {"000001", "300750", "601318", "600000"}},
      {Edit::Move, {}, 2, 0, true, {"601318", "000001", "300750", "600000"}},
      {Edit::Move, {}, 1, 2, true, {"601318", "300750", "000001", "600000"}},
      {Edit::Move, {}, 1, 1, true, {"601318", "300750", "000001", "600000"}},
      {Edit::Move, {}, 4, 0, false, {"601318", "300750", "000001", "600000"}},
      {Edit::Move, {}, 0, 4, false, {"601318", "300750", "000001", "600000"}},
      {Edit::Remove, "300750", 0, 0, true, {"601318", "000001", "600000"}},
      {Edit::Remove, "300750", 0, 0, false, {"601318", "000001", "600000"}},
      {Edit::Add, "300750", 0, 0, true, {"601318", "000001", "600000", "300750"}},
      {Edit::Remove, "601318", 0, 0, true, {"000001", "600000", "300750"}},
      {Edit::Remove, "300750", 0, 0, true, {"000001", "600000"}},
  };
  Watchlist list;
  for (std::size_t step = 0; step < edits.size(); ++step) {
    const Edit& edit = edits[step];
    bool changed = false;
    switch (edit.kind) {
      case Edit::Add:
        changed = list.add(edit.code);
        break;
      case Edit::Remove:
        changed = list.remove(edit.code);
        break;
      case Edit::Move:
        changed = list.move(edit.from, edit.to);
        break;
    }
    EXPECT_EQ(changed, edit.changed) << "step " << step;
    // Stops at the first wrong list, because the later rows would start from it and fail as well.
    ASSERT_EQ(list.codes(), edit.after) << "step " << step;
  }
}

TEST(Watchlist, AddAllTakesNewCodesInOrder) {
  Watchlist list({"000001"});
  // Counts the codes really added: 000001 is already in the list and the second 600000 repeats one
  // from the same call, which leaves two.
  EXPECT_EQ(list.addAll({"600000", "000001", "600000", "300750"}), 2U);
  EXPECT_EQ(list.codes(), (Codes{"000001", "600000", "300750"}));
}

TEST(Watchlist, TextIsOneCodeALineAndReadsBackTheSame) {
  const Watchlist list({"600000", "000001", "300750"});
  // The last code has its line end too, while an empty list gives no text at all.
  EXPECT_EQ(watchlistText(list), "600000\n000001\n300750\n");
  EXPECT_EQ(Watchlist(codesOfText(watchlistText(list))), list);
  EXPECT_EQ(watchlistText(Watchlist()), "");
}

}  // namespace
}  // namespace quotes
