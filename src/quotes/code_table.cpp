#include "quotes/code_table.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/file_reading.h"
#include "base/number_reading.h"
#include "base/text_decoding.h"

namespace quotes {

namespace {

// Item lengths, in characters: shorter than this is a code item ...
constexpr std::size_t kCodeItemLimit = 10;
// ... longer than this is a record item; lengths in between are ignored.
constexpr std::size_t kRecordItemMinimum = 21;

// dm.txt files are small (a few thousand stocks); anything beyond this is not a code table.
constexpr std::size_t kMaxCodeTableBytes = 16u * 1024u * 1024u;

constexpr std::size_t kRecordFields = kCodeColumns - 1;  // Name ... ListingDate

// Calls `onItem` for every item of one line (without its line end).
//
// Items are separated by commas. Blanks (' ') before an item are skipped. An item that begins
// with a double quote runs to the closing quote, or to the line end when there is none; it may
// hold commas, and the quotes are not part of it. What follows the closing quote up to the next
// comma is dropped. A comma and the line end both end an item, so "a,,b" holds an empty item
// between a and b, a line ending in a comma ends with an empty item, and a line that is empty
// or blank only holds one empty item (a code item: it clears the current code). The line end
// after the last item ends that item and starts no other.
template <class OnItem>
void readItemsOfLine(std::string_view line, OnItem&& onItem) {
  std::size_t pos = 0;
  for (;;) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    std::string_view item;
    std::size_t separator = 0;
    if (pos < line.size() && line[pos] == '"') {
      const std::size_t start = pos + 1;
      const std::size_t closing = line.find('"', start);
      if (closing == std::string_view::npos) {
        item = line.substr(start);
        separator = std::string_view::npos;
      } else {
        item = line.substr(start, closing - start);
        separator = line.find(',', closing + 1);
      }
    } else {
      separator = line.find(',', pos);
      item = line.substr(
          pos, separator == std::string_view::npos ? std::string_view::npos : separator - pos);
    }
    onItem(item);
    if (separator == std::string_view::npos) return;
    pos = separator + 1;
  }
}

// Splits a record item at its tabs into at most kRecordFields parts; a further part and
// everything after it are dropped. Returns the number of parts.
std::size_t splitRecord(std::string_view item, std::array<std::string_view, kRecordFields>& parts) {
  std::size_t count = 0;
  std::size_t pos = 0;
  while (count < kRecordFields) {
    const std::size_t tab = item.find('\t', pos);
    if (tab == std::string_view::npos) {
      parts[count++] = item.substr(pos);
      break;
    }
    parts[count++] = item.substr(pos, tab - pos);
    pos = tab + 1;
  }
  return count;
}

// Calls `onRecord(code, item)` for each record item of one line, with the code item that
// came last before it (on this line or an earlier one; `currentCode` carries it from line to
// line). Items shorter than kCodeItemLimit characters are code items, those of at least
// kRecordItemMinimum record items; lengths in between are ignored.
template <class OnRecord>
void readRecordsOfLine(std::string_view line, std::string& currentCode, OnRecord&& onRecord) {
  readItemsOfLine(line, [&](std::string_view item) {
    const std::size_t length = base::countCharacters(item);
    if (length < kCodeItemLimit) {
      currentCode.assign(item);
    } else if (length >= kRecordItemMinimum) {
      onRecord(std::string_view(currentCode), item);
    }
  });
}

// Calls `onLine(text)` for each line of the bytes of a dm.txt, decoded on its own, without
// its line end: line by line, never the whole text at once. reload of the decoded text would
// drop a CR left at a line's end and a byte order mark the first line decodes to; so does
// this.
template <class OnLine>
void forEachDecodedLine(std::string_view bytes, OnLine&& onLine) {
  std::string line;
  bool first = true;
  base::forEachLine(bytes, [&](std::string_view lineBytes) {
    if (lineBytes.empty()) {  // nothing to decode
      first = false;
      onLine(std::string_view());
      return;
    }
    line.clear();
    // Room for the decoded line at once (at most three bytes, U+FFFD, for each byte), so that
    // a long line is not copied through ever larger buffers.
    line.reserve(3 * lineBytes.size());
    base::appendDecodedLine(line, lineBytes);
    std::string_view text = base::withoutCarriageReturn(line);
    if (first && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    first = false;
    onLine(text);
  });
}

}  // namespace

std::string_view codeOfFileName(std::string_view fileName) {
  return fileName.substr(0, fileName.find('.'));
}

CodeTable::CodeTable() : m_cells(kCodeColumns, 0) {}

std::size_t CodeTable::reload(std::string_view utf8Text) {
  LineReader reader(*this);
  base::forEachLine(utf8Text, [&](std::string_view line) { reader.addLine(line); });
  return reader.finish();
}

void CodeTable::LineReader::addLine(std::string_view utf8Line) {
  readRecordsOfLine(utf8Line, m_currentCode, [&](std::string_view code, std::string_view item) {
    // Rows before this record stay; rows after it (left from an earlier load) go, while the
    // record's own row keeps the cells of fields it lacks.
    base::TextTable& cells = m_table.m_cells;
    const std::size_t row = m_records++;
    cells.resizeRows(row + 1);
    cells(kCode, row) = PADCODE(code);
    std::array<std::string_view, kRecordFields> parts;
    const std::size_t count = splitRecord(item, parts);
    for (std::size_t k = 0; k < count; ++k) cells(kName + k, row).assign(parts[k]);
  });
}

std::size_t CodeTable::LineReader::finish() {
  if (m_records > 0) m_table.rebuildIndex();
  return m_records;
}

std::size_t CodeTable::findRow(double code) const {
  const auto found = m_rowByCode.find(code + 0.0);  // -0 and 0 are the same code
  return found == m_rowByCode.end() ? 0 : found->second;
}

void CodeTable::rebuildIndex() {
  m_rowByCode.clear();
  const std::size_t count = m_cells.rows();
  m_rowByCode.reserve(count);
  // Row 0 is never matched by a lookup; of equal codes the first row wins.
  for (std::size_t row = 1; row < count; ++row) {
    m_rowByCode.try_emplace(base::readNumberOr0(m_cells(kCode, row)) + 0.0, row);
  }
}

bool loadCodeTableFile(CodeTable& table, const std::string& path) {
  const base::FileRead read = base::readRegularFile(path, kMaxCodeTableBytes);
  if (!read.ok()) return false;
  CodeTable::LineReader reader(table);
  forEachDecodedLine(read.value(), [&](std::string_view text) { reader.addLine(text); });
  reader.finish();
  return true;
}

bool forEachCodeTableRecord(
    const std::string& path,
    const std::function<void(std::string_view code, std::string_view name)>& onRecord) {
  const base::FileRead read = base::readRegularFile(path, kMaxCodeTableBytes);
  if (!read.ok()) return false;
  std::string currentCode;
  forEachDecodedLine(read.value(), [&](std::string_view text) {
    readRecordsOfLine(text, currentCode, [&](std::string_view code, std::string_view item) {
      std::array<std::string_view, kRecordFields> parts;
      splitRecord(item, parts);
      onRecord(PADCODE(code), parts[0]);
    });
  });
  return true;
}

std::string PADCODE(std::string_view code) {
  const std::size_t length = base::countCharacters(code);
  std::string padded;
  if (length >= 1 && length <= 5) padded.assign(6 - length, '0');
  padded += code;
  return padded;
}

FileNames namesOfFile(const CodeTable& table, std::string_view fileName) {
  const std::string_view code = codeOfFileName(fileName);
  const double number = base::readNumberOr0(code);

  FileNames names;
  names.code = std::string(code);
  bool named = false;
  if (const std::size_t row = table.findRow(number); row != 0) {
    names.name = table.cell(kName, row);
    named = true;
  }

  const char* indexName = nullptr;
  if (number == 999999) {
    indexName = "上证指数";
  } else if (number == 399001) {
    indexName = "深证成指";
  } else if (number == 399006) {
    indexName = "创业板指";
  } else if (number == 300) {
    indexName = "沪深300";
  }
  if (indexName != nullptr) {
    names.name = indexName;
    named = true;
  }

  names.displayText = named ? names.code + " " + names.name : std::string(fileName);
  return names;
}

std::string CODENAME(const CodeTable& table, std::string_view fileName) {
  return namesOfFile(table, fileName).displayText;
}

std::string FINDCODE(const CodeTable& table, std::string_view fileName) {
  const std::string_view code = codeOfFileName(fileName);
  if (table.findRow(base::readNumberOr0(code)) != 0) return std::string(code);
  return std::string(fileName);
}

std::size_t countStockRecords(std::string_view bytes) {
  // The loader's reading: each line decoded on its own, then the items of the lines.
  std::string text;
  for (const std::string& line : base::decodeLines(bytes)) {
    text += line;
    text += '\n';
  }
  CodeTable scratch;
  const std::size_t records = scratch.reload(text);
  std::size_t stocks = 0;
  for (std::size_t row = 0; row < records; ++row) {
    const std::string& code = scratch.cell(kCode, row);
    const bool numeric = !code.empty() && std::all_of(code.begin(), code.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
    bool fields = false;
    for (std::size_t column = kUnusedField; column < kCodeColumns; ++column)
      fields = fields || !scratch.cell(column, row).empty();
    if (numeric && fields) ++stocks;
  }
  return stocks;
}

}  // namespace quotes
