/*
 * Checks dropping rows from the top of a table against an untouched copy: a filled cell's value
 * encodes its column and row, so a cell that lands in the wrong place shows up as a wrong number.
 */
#include "base/table.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace base {
namespace {

// A table of `rows` rows whose cell (c, r) holds 100 c + r, row 2 of column 1 empty.
NumberTable numberedTable(std::size_t rows) {
  NumberTable table(3, rows);
  for (std::size_t c = 0; c < 3; ++c)
    for (std::size_t r = 0; r < rows; ++r) table(c, r) = static_cast<double>(100 * c + r);
  // The gap has to move with its row: after dropping 1 row it is expected at (1, 1).
  if (rows > 2) table(1, 2) = std::nullopt;
  return table;
}

TEST(Table, DroppingFirstRowsMovesTheRestUpInOrderInEveryColumn) {
  struct Case {
    std::size_t rows;
    std::size_t dropped;
  };
  for (const Case c : std::vector<Case>{{6, 0}, {6, 1}, {6, 2}, {6, 3}, {6, 6}, {6, 9}, {0, 1}}) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.dropped << " dropped");
    const NumberTable whole = numberedTable(c.rows);
    NumberTable table = whole;
    table.dropFirstRows(c.dropped);
    // Compared first because 6 - 9 would wrap around in std::size_t.
    const std::size_t left = c.rows > c.dropped ? c.rows - c.dropped : 0;
    ASSERT_EQ(table.rows(), left);
    ASSERT_EQ(table.columns(), 3u);
    for (std::size_t col = 0; col < 3; ++col)
      for (std::size_t r = 0; r < left; ++r)
        EXPECT_EQ(table(col, r), whole(col, r + c.dropped)) << "column " << col << " row " << r;
  }
}

}  // namespace
}  // namespace base
