#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <string>
#include <vector>

#include "base/cell.h"
#include "base/large_block_allocator.h"

namespace base {

// A rectangular table indexed [column, row], stored column by column so that cutting or
// growing the number of rows keeps every existing cell.
template <class T>
class Table {
 public:
  using Column = std::vector<T, LargeBlockAllocator<T>>;

  Table() = default;
  Table(std::size_t columns, std::size_t rows) : m_columns(columns, Column(rows)) {}

  std::size_t columns() const { return m_columns.size(); }
  std::size_t rows() const { return m_columns.empty() ? 0 : m_columns.front().size(); }
  bool empty() const { return rows() == 0; }

  T& operator()(std::size_t column, std::size_t row) {
    assert(column < m_columns.size() && row < m_columns[column].size());
    return m_columns[column][row];
  }
  const T& operator()(std::size_t column, std::size_t row) const {
    assert(column < m_columns.size() && row < m_columns[column].size());
    return m_columns[column][row];
  }

  // Makes the table `rows` long: rows below keep their cells, new rows are default (empty).
  void resizeRows(std::size_t rows) {
    for (auto& column : m_columns) column.resize(rows);
  }

  // Drops the first `count` rows (all when there are fewer); the others move up in order.
  void dropFirstRows(std::size_t count) {
    for (auto& column : m_columns)
      column.erase(column.begin(),
                   column.begin() + static_cast<std::ptrdiff_t>(std::min(count, column.size())));
  }

  // Makes room for `rows` rows in every column without creating them: later growth up to
  // that many rows neither allocates nor moves cells, and untouched room costs no page.
  void reserveRows(std::size_t rows) {
    for (auto& column : m_columns) column.reserve(rows);
  }

  // Gives back memory held beyond the current number of rows.
  void shrinkToFit() {
    for (auto& column : m_columns) column.shrink_to_fit();
  }

  const Column& column(std::size_t column) const { return m_columns[column]; }

  friend bool operator==(const Table&, const Table&) = default;

 private:
  std::vector<Column> m_columns;
};

using NumberTable = Table<Cell>;
using TextTable = Table<std::string>;

}  // namespace base
