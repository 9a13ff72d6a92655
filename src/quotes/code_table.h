#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/table.h"

namespace quotes {

// CodeTable columns.
enum CodeColumn : std::size_t {
  kCode = 0,
  kName,
  kUnusedField,
  kFloatMarketValue,
  kReturnRate,
  kEarningsPerShare,
  kNetAssetsPerShare,
  kDynamicPE,
  kIndustry,
  kRegion,
  kReportPeriod,
  kListingDate,
  kCodeColumns
};

// The stock code table of dm.txt: one row per record, 12 text columns.
class CodeTable {
 public:
  CodeTable();

  std::size_t rows() const { return m_cells.rows(); }
  const std::string& cell(std::size_t column, std::size_t row) const {
    return m_cells(column, row);
  }

  // Reads the items of a dm.txt text (already decoded to UTF-8). Rows are overwritten from
  // row 0 on; the table ends with as many rows as the text has records, and a cell whose field
  // a record lacks keeps what it held. A text without any record leaves the table as it was.
  // Returns the number of records read.
  std::size_t reload(std::string_view utf8Text);

  // reload, fed one line at a time: addLine for each line of the text in order (UTF-8, without
  // its line end), then finish(), which returns the records read. The table ends as reload of
  // the whole text leaves it.
  class LineReader {
   public:
    explicit LineReader(CodeTable& table) : m_table(table) {}
    void addLine(std::string_view utf8Line);
    std::size_t finish();

   private:
    CodeTable& m_table;
    std::size_t m_records = 0;
    std::string m_currentCode;
  };

  // The first row from row 1 on whose code has the numeric value `code`; 0 when none
  // (row 0 is never matched).
  std::size_t findRow(double code) const;

 private:
  void rebuildIndex();

  base::TextTable m_cells;
  std::unordered_map<double, std::size_t> m_rowByCode;
};

// Loads `table` from the dm.txt at `path` (read safely, decoded). A missing, unreadable or
// oversized file leaves the table as it was; returns whether the file was read.
bool loadCodeTableFile(CodeTable& table, const std::string& path);

// Reads the dm.txt at `path` as loadCodeTableFile does, without making a table: calls
// `onRecord(code, name)` for each record in order, with the code as the table's Code column
// holds it (padded) and the record's Name field as it stands. Returns whether the file was
// read; nothing is called when it was not.
bool forEachCodeTableRecord(
    const std::string& path,
    const std::function<void(std::string_view code, std::string_view name)>& onRecord);

// Pads a code of 1 to 5 characters with zeros on the left to six; any other length unchanged.
std::string PADCODE(std::string_view code);

// The code part of a quote file name: the text before its first ".", all of it when none.
std::string_view codeOfFileName(std::string_view fileName);

// The names of one quote file, made once where the file is named: everything that shows the
// file (the quote list, the finder, the window's caption, the market scan) reads these values.
struct FileNames {
  std::string code;  // codeOfFileName: the file name before its first "."
  // The name shown after the code: the table's name of the code, or an index's fixed one;
  // empty when the file is shown by its bare name.
  std::string name;
  std::string displayText;  // CODENAME: the code, a blank and the name; or the bare file name

  friend bool operator==(const FileNames&, const FileNames&) = default;
};

// The names of the quote file `fileName`: fixed names for the index codes 999999, 399001, 399006
// and 300, otherwise the stock's name from the table; the display text is the file name
// unchanged when the code is neither.
FileNames namesOfFile(const CodeTable& table, std::string_view fileName);

// Display text of a quote file name (namesOfFile(...).displayText): the code, a blank and the
// stock's name from the table, the index's fixed name, or the file name unchanged.
std::string CODENAME(const CodeTable& table, std::string_view fileName);

// The code part of the file name when the table holds that code; the file name unchanged otherwise.
std::string FINDCODE(const CodeTable& table, std::string_view fileName);

// Number of stock records in the bytes of a dm.txt, read as the table loader reads it (each line
// decoded on its own, then its items): records whose code is a number written in digits and
// that carry fields after the name. Any long line counts as a record item, so an HTML page
// would pass a bare count of records; it has no such stock record and gives 0.
std::size_t countStockRecords(std::string_view bytes);

}  // namespace quotes
