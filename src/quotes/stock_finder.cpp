/*
 * Builds a sorted index of the listed quote files and answers typed queries from it. The
 * constructor runs the names through QuoteListNumbering, so the finder and the file list share one
 * rule, and entryOf adds the table's pinyin. find() then scans the entries in index order, sorts
 * the matches into ranked groups and joins the groups until the answer is full.
 */
#include "quotes/stock_finder.h"

#include <algorithm>
#include <array>
#include <optional>
#include <tuple>
#include <unordered_set>

#include "base/number_reading.h"
#include "quotes/quote_list.h"
#include "quotes/stock_info.h"

namespace quotes {
namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lowerAscii(text[i]) != lowerAscii(prefix[i])) return false;
  return true;
}

StockFinderEntry entryOf(const CodeTable& table, const QuoteListRow& row) {
  StockFinderEntry entry;
  entry.fileName = row.fileName;
  entry.code = row.names.code;
  entry.displayText = row.names.displayText;
  entry.name = withoutBlanks(row.names.name);
  // Row 0 counts as not found here and leaves the pinyin empty.
  if (const std::size_t tableRow = table.findRow(base::readNumberOr0(entry.code)); tableRow != 0)
    entry.pinyin = withoutBlanks(table.cell(kUnusedField, tableRow));
  return entry;
}

}  // namespace

StockMatch matchStockQuery(std::string_view query, std::string_view code, std::string_view pinyin,
                           std::string_view name) {
  // An empty query is a prefix of every code, so it has to be refused before the tests below.
  if (query.empty()) return StockMatch::None;
  if (code.starts_with(query)) return StockMatch::Code;
  if (startsWithIgnoringAsciiCase(withoutBlanks(pinyin), query)) return StockMatch::Pinyin;
  // Compared byte for byte, so unlike pinyin, Latin letters in a name must be typed in their own
  // case.
  if (withoutBlanks(name).find(query) != std::string_view::npos) return StockMatch::Name;
  return StockMatch::None;
}

StockFinder::StockFinder(const CodeTable& table, const std::vector<std::string>& fileNames) {
  QuoteListNumbering numbering(table);
  m_entries.reserve(fileNames.size());
  for (const std::string& name : fileNames)
    if (const std::optional<QuoteListRow> row = numbering.addName(name))
      m_entries.push_back(entryOf(table, *row));
  std::sort(m_entries.begin(), m_entries.end(),
            [](const StockFinderEntry& a, const StockFinderEntry& b) {
              // The file name settles equal codes, such as those of "600000.txt" and "600000.TXT",
              // so the order does not depend on the directory's.
              return std::tie(a.code, a.fileName) < std::tie(b.code, b.fileName);
            });
}

// A directory that cannot be opened gives an empty finder.
StockFinder StockFinder::ofDirectory(const CodeTable& table, const std::string& quoteDir) {
  std::vector<std::string> names;
  QuoteFileNames files(quoteDir);
  while (std::optional<std::string> name = files.next()) names.push_back(std::move(*name));
  return StockFinder(table, names);
}

// The pointers lead into m_entries, so they hold only while this finder lives and is not assigned
// to.
std::vector<const StockFinderEntry*> StockFinder::find(
    std::string_view query, const std::vector<std::string>& listedCodes) const {
  const std::unordered_set<std::string_view> listed(listedCodes.begin(), listedCodes.end());
  // The first kMaxMatches of each group are all that can be shown: the listed entries' three
  // groups, then the others'.
  constexpr std::size_t kKinds = 3;
  std::array<std::vector<const StockFinderEntry*>, 2 * kKinds> groups;
  for (auto& group : groups) group.reserve(kMaxMatches);
  for (const StockFinderEntry& entry : m_entries) {
    const StockMatch match = matchStockQuery(query, entry.code, entry.pinyin, entry.name);
    // Must come before the group is chosen: None has the value 3, which for a listed code would
    // select the unlisted code matches.
    if (match == StockMatch::None) continue;
    const bool isListed = listed.contains(entry.code);
    // StockMatch's order gives the rank. A name match (2) goes to group 2 when listed and to group
    // 2 + 3 = 5 when not.
    auto& group = groups[static_cast<std::size_t>(match) + (isListed ? 0 : kKinds)];
    // Entries arrive in index order, so a full group already holds its first matches and later
    // ones can be dropped.
    if (group.size() < kMaxMatches) group.push_back(&entry);
    // Listed code matches come first: once there are enough of them, nothing else is shown.
    if (match == StockMatch::Code && group.size() == kMaxMatches && (isListed || listed.empty()))
      break;
  }
  std::vector<const StockFinderEntry*> found;
  found.reserve(kMaxMatches);
  for (const auto& group : groups)
    for (const StockFinderEntry* entry : group)
      if (found.size() < kMaxMatches) found.push_back(entry);
  return found;
}

}  // namespace quotes
