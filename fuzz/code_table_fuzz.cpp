// The code table reader on arbitrary text (decoded the way loadCodeTableFile decodes a
// dm.txt): the table has as many rows as the records read, a text without records leaves the
// table as it was, reading the same text twice gives the same table, and every code lookup
// finds the first row with that code.

#include <cstdint>
#include <string>
#include <vector>

#include "base/number_reading.h"
#include "base/text_decoding.h"
#include "fuzz_support.h"
#include "quotes/code_table.h"

namespace {

std::vector<std::string> cellsOf(const quotes::CodeTable& table) {
  std::vector<std::string> cells;
  for (std::size_t row = 0; row < table.rows(); ++row) {
    for (std::size_t column = 0; column < quotes::kCodeColumns; ++column) {
      cells.push_back(table.cell(column, row));
    }
  }
  return cells;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text.append(line).append("\n");
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = joinLines(base::decodeLines(fuzz::asText(data, size)));
  FUZZ_CHECK(base::isValidUtf8(text));

  quotes::CodeTable table;
  const std::size_t records = table.reload(text);
  FUZZ_CHECK(table.rows() == records);
  for (std::size_t row = 0; row < table.rows(); ++row) {
    // Codes of 1 to 5 characters are padded to six.
    const std::size_t length = base::countCharacters(table.cell(quotes::kCode, row));
    FUZZ_CHECK(length == 0 || length >= 6);
  }
  const std::vector<std::string> first = cellsOf(table);

  // Again over the filled table: the same records overwrite the same rows.
  FUZZ_CHECK(table.reload(text) == records);
  FUZZ_CHECK(table.rows() == records);
  FUZZ_CHECK(cellsOf(table) == first);

  // Lookups: row 0 is never found; any other row's code finds the first row from 1 on with
  // the same numeric value.
  for (std::size_t row = 1; row < table.rows(); ++row) {
    const double code = base::readNumberOr0(table.cell(quotes::kCode, row));
    const std::size_t found = table.findRow(code);
    FUZZ_CHECK(found >= 1 && found <= row);
    FUZZ_CHECK(base::readNumberOr0(table.cell(quotes::kCode, found)) == code);
    for (std::size_t earlier = 1; earlier < found; ++earlier) {
      FUZZ_CHECK(base::readNumberOr0(table.cell(quotes::kCode, earlier)) != code);
    }
  }

  // A table filled by a known text, then this one: the record count decides the rows; a
  // text without records changes nothing.
  quotes::CodeTable filled;
  const std::string known =
      "000000,\"代码名称\t备注\t流通市值\t收益率\t每股收益\t每股净资产\t市盈率\t行业\t地区\"\n"
      "600000,\"浦发银行\tx\t1000亿\t1.5\t0.80\t9.10\t6.5\t银行\t上海\t2023-12-31\t1999-11-10\"\n"
      "1,\"平安银行\tx\t2000亿\t1.2\t0.60\t8.20\t5.1\t银行\t深圳\t2023-12-31\t1991-04-03\"\n";
  FUZZ_CHECK(filled.reload(known) == 3);
  const std::vector<std::string> before = cellsOf(filled);
  FUZZ_CHECK(filled.reload(text) == records);
  if (records == 0) {
    FUZZ_CHECK(filled.rows() == 3);
    FUZZ_CHECK(cellsOf(filled) == before);
  } else {
    FUZZ_CHECK(filled.rows() == records);
    for (std::size_t row = 0; row < records; ++row) {
      FUZZ_CHECK(filled.cell(quotes::kCode, row) == table.cell(quotes::kCode, row));
    }
  }
  return 0;
}
