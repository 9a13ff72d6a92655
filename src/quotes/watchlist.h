#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Watch lists (自选股): named lists of stock codes in the user's order.
namespace quotes {

// Whether `text` is a stock code of a watch list: exactly six ASCII digits.
bool isStockCode(std::string_view text);

// The codes a text names, by the import rule: the text is decoded line by line (UTF-8 stays,
// anything else is GB18030, base::decodeLine), and every run of exactly six ASCII digits that is
// not part of a longer number is a code. A longer number is a run of more digits, or digits
// joined by a decimal point ("12.345678", "600000.5"); other characters around a run do not count
// ("SH600000", "600000.txt", "600000 浦发银行" all give 600000). Codes come in the order of the
// text; a code met again is dropped.
std::vector<std::string> codesOfText(std::string_view bytes);

// One watch list: distinct stock codes in the user's order.
class Watchlist {
 public:
  Watchlist() = default;
  // The stock codes of `codes` in their order, repeats and anything else left out.
  explicit Watchlist(const std::vector<std::string>& codes);

  const std::vector<std::string>& codes() const { return m_codes; }
  std::size_t size() const { return m_codes.size(); }
  bool empty() const { return m_codes.empty(); }
  bool contains(std::string_view code) const { return indexOf(code).has_value(); }
  std::optional<std::size_t> indexOf(std::string_view code) const;

  // Appends `code` at the end; false (and no change) when it is no stock code or already listed.
  bool add(std::string_view code);
  // Appends the codes of `codes` that add() takes, in their order; how many it took.
  std::size_t addAll(const std::vector<std::string>& codes);
  // Takes `code` out; false when it is not listed.
  bool remove(std::string_view code);
  // Moves the code at `from` so that it stands at `to`, the others keeping their order; false
  // (and no change) when either index is outside the list.
  bool move(std::size_t from, std::size_t to);

  friend bool operator==(const Watchlist&, const Watchlist&) = default;

 private:
  std::vector<std::string> m_codes;
};

// The text of a watch list's file: its codes, one a line, each line ending with LF.
std::string watchlistText(const Watchlist& list);

// The quote file name of a code: "600000.txt".
std::string quoteFileNameOfCode(std::string_view code);

}  // namespace quotes
