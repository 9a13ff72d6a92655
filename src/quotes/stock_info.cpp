/*
 * Reads a stock's facts from the code table and lays them out as positioned texts for a card.
 * stockInfoOfRow copies one table row in column order, so cardTexts can index its result with the
 * same column constants. Positions scale with the card's size.
 */
#include "quotes/stock_info.h"

#include <cmath>

#include "base/number_reading.h"

namespace quotes {
namespace {

// The card's units: its size less this margin, in twips, is divided into rows and columns.
constexpr double kCardMargin = 50;
constexpr double kRowsPerCard = 12;
constexpr double kColumnsPerCard = 20;
constexpr double kLeftColumn = 3;
constexpr double kRightColumn = 11;

}  // namespace

// Strips only the space character, not tabs. The result is a view into the caller's text and must
// not outlive it; a field of blanks alone gives an empty view.
std::string_view withoutBlanks(std::string_view field) {
  const std::size_t first = field.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = field.find_last_not_of(' ');
  return field.substr(first, last - first + 1);
}

std::optional<std::size_t> firstRowOfCode(const CodeTable& table, double code) {
  // Codes are compared as numbers, so leading zeros do not matter: "000001" is found by 1.
  for (std::size_t row = 0; row < table.rows(); ++row)
    if (base::readNumberOr0(table.cell(kCode, row)) == code) return row;
  return std::nullopt;
}

std::vector<std::string> stockInfoOfRow(const CodeTable& table, std::size_t row) {
  std::vector<std::string> fields;
  fields.reserve(kCodeColumns);
  for (std::size_t column = 0; column < kCodeColumns; ++column)
    fields.emplace_back(withoutBlanks(table.cell(column, row)));
  return fields;
}

std::vector<CardText> cardTexts(const std::vector<std::string>& stockInfo, double widthTwips,
                                double heightTwips) {
  const auto field = [&stockInfo](std::size_t k) {
    return k < stockInfo.size() ? stockInfo[k] : std::string();
  };
  const double c = (widthTwips - kCardMargin) / kColumnsPerCard;
  // The sign of the height is ignored. A card 4050 wide and 3650 high gives c = 200 and r = 300,
  // so row 8 is at y = 2400 with its texts at x = 600 and 2200.
  const double r = (std::abs(heightTwips) - kCardMargin) / kRowsPerCard;
  struct Row {
    int row;
    std::string left;
    std::string right;
  };
  const Row rows[] = {
      {1, field(kName), field(kCode)},
      {2, "行业地区", field(kIndustry) + field(kRegion)},
      {3, "流通市值", field(kFloatMarketValue)},
      {4, "收益率(%)", field(kReturnRate)},
      {5, "报告期:", field(kReportPeriod)},
      {6, "上市日期", field(kListingDate)},
      {8, "市盈率(动)", field(kDynamicPE)},
      {9, "每股收益", field(kEarningsPerShare)},
      {10, "每股净资", field(kNetAssetsPerShare)},
  };
  std::vector<CardText> texts;
  for (const Row& row : rows) {
    const double y = row.row * r;
    texts.push_back({kLeftColumn * c, y, row.left});
    texts.push_back({kRightColumn * c, y, row.right});
  }
  return texts;
}

}  // namespace quotes
