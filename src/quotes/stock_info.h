#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quotes/code_table.h"

// The information card's facts of a stock (StockInfo) and where the card writes them.
namespace quotes {

// The first row of the code table, from row 0 on, whose code has the numeric value `code`.
std::optional<std::size_t> firstRowOfCode(const CodeTable& table, double code);

// A code table field without its leading and trailing blanks.
std::string_view withoutBlanks(std::string_view field);

// The 12 fields of a code table row with leading and trailing blanks removed (StockInfo).
std::vector<std::string> stockInfoOfRow(const CodeTable& table, std::size_t row);

// One text of the card: its top-left corner in twips from the card's top-left corner.
struct CardText {
  double x = 0;
  double y = 0;
  std::string text;
};

// The texts of the card for `stockInfo`, in drawing order, on a card of the given size in twips:
// ten rows at r = (height - 50) / 12, columns at 3c and 11c with c = (width - 50) / 20; row 7
// stays empty and field 2 is never shown. Missing fields count as empty texts.
std::vector<CardText> cardTexts(const std::vector<std::string>& stockInfo, double widthTwips,
                                double heightTwips);

}  // namespace quotes
