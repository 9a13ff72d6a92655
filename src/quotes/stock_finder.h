#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "quotes/code_table.h"

// The stock finder: what a trader types (a code, the pinyin initials of a name, or part of the
// name) matched against the quote files of the quote directory.
namespace quotes {

// How a query matches one stock, best first.
enum class StockMatch { Code, Pinyin, Name, None };

// The one rule of the finder and of every filter by a typed stock: the query is a prefix of the
// code, or a prefix of the pinyin initials with ASCII letters in any case, or a part of the name
// (UTF-8 bytes, so a Chinese query matches as typed). `pinyin` and `name` are taken as the code
// table holds them: blanks around them do not count. An empty query matches nothing.
StockMatch matchStockQuery(std::string_view query, std::string_view code, std::string_view pinyin,
                           std::string_view name);

inline bool matchesStockQuery(std::string_view query, std::string_view code,
                              std::string_view pinyin, std::string_view name) {
  return matchStockQuery(query, code, pinyin, name) != StockMatch::None;
}

// One quote file the finder can open.
struct StockFinderEntry {
  std::string code;         // the file name before its first "."
  std::string displayText;  // CODENAME of the file name, as the quote file list shows it
  std::string pinyin;       // the table's pinyin initials (kUnusedField), empty when none
  std::string name;         // the name shown after the code (the table's, or an index's fixed
                            // one), empty when the file is shown by its bare name
  std::string fileName;
};

// The finder's index: one entry per listed quote file (QuoteListNumbering's rule), in ascending
// code order (then file name), named from the code table.
class StockFinder {
 public:
  static constexpr std::size_t kMaxMatches = 10;

  StockFinder() = default;
  // The entries of `fileNames`, names of quote files as the directory gives them (listed or not).
  StockFinder(const CodeTable& table, const std::vector<std::string>& fileNames);

  // The entries of the quote files that `quoteDir` holds now.
  static StockFinder ofDirectory(const CodeTable& table, const std::string& quoteDir);

  // At most kMaxMatches entries matching `query`: those by code first, then by pinyin, then by
  // name, each group in the index's order; an entry appears once, in its best group. With
  // `listedCodes` (a watch list's), the matches of those codes come before all others, in the
  // same order among themselves.
  std::vector<const StockFinderEntry*> find(std::string_view query,
                                            const std::vector<std::string>& listedCodes = {}) const;

  const std::vector<StockFinderEntry>& entries() const { return m_entries; }

 private:
  std::vector<StockFinderEntry> m_entries;
};

}  // namespace quotes
