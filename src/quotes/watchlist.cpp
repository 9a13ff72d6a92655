/*
 * Extracts six-digit stock codes from free text and keeps them as an ordered list without repeats.
 * codesOfText decodes the text line by line and scans each line for numbers, while Watchlist takes
 * codes through add(), which checks form and uniqueness. watchlistText writes one code a line, a
 * form codesOfText reads back in the same order.
 */
#include "quotes/watchlist.h"

#include <algorithm>
#include <unordered_set>

#include "base/text_decoding.h"

namespace quotes {
namespace {

constexpr std::size_t kCodeLength = 6;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Appends the codes of one decoded (UTF-8) line. Every byte of a UTF-8 sequence is 0x80 or
// above, so a digit byte is always the character itself.
void appendCodesOfLine(std::string_view line, std::unordered_set<std::string>& seen,
                       std::vector<std::string>& codes) {
  std::size_t at = 0;
  while (at < line.size()) {
    if (!isDigit(line[at])) {
      ++at;
      continue;
    }
    // A number: digit runs joined by single decimal points.
    const std::size_t start = at;
    bool joined = false;
    while (at < line.size()) {
      if (isDigit(line[at])) {
        ++at;
      } else if (line[at] == '.' && at + 1 < line.size() && isDigit(line[at + 1])) {
        joined = true;
        ++at;
      } else {
        break;
      }
    }
    // The length alone is not enough: "1234.5" is also six characters long, but it is joined. In
    // "600000.txt" no digit follows the point, so the number ends after six digits and counts.
    if (joined || at - start != kCodeLength) continue;
    std::string code(line.substr(start, kCodeLength));
    // The set keeps its own copy, so the string can still be moved into the result.
    if (seen.insert(code).second) codes.push_back(std::move(code));
  }
}

}  // namespace

bool isStockCode(std::string_view text) {
  return text.size() == kCodeLength && std::all_of(text.begin(), text.end(), isDigit);
}

std::vector<std::string> codesOfText(std::string_view bytes) {
  std::vector<std::string> codes;
  std::unordered_set<std::string> seen;
  std::string decoded;
  base::forEachLine(bytes, [&](std::string_view line) {
    // ASCII bytes mean the same in both encodings. Other lines must be decoded first, because
    // four-byte GB18030 characters contain bytes in the range of the digits.
    if (base::isAscii(line)) {
      appendCodesOfLine(line, seen, codes);
      return;
    }
    // The decoder appends, so the previous line has to go; the buffer keeps its capacity.
    decoded.clear();
    base::appendDecodedLine(decoded, line);
    appendCodesOfLine(decoded, seen, codes);
  });
  return codes;
}

Watchlist::Watchlist(const std::vector<std::string>& codes) { addAll(codes); }

std::optional<std::size_t> Watchlist::indexOf(std::string_view code) const {
  const auto found = std::find(m_codes.begin(), m_codes.end(), code);
  if (found == m_codes.end()) return std::nullopt;
  return static_cast<std::size_t>(found - m_codes.begin());
}

bool Watchlist::add(std::string_view code) {
  // Both tests together keep m_codes to distinct six-digit codes.
  if (!isStockCode(code) || contains(code)) return false;
  m_codes.emplace_back(code);
  return true;
}

std::size_t Watchlist::addAll(const std::vector<std::string>& codes) {
  std::size_t added = 0;
  for (const std::string& code : codes)
    if (add(code)) ++added;
  return added;
}

bool Watchlist::remove(std::string_view code) {
  const std::optional<std::size_t> at = indexOf(code);
  if (!at) return false;
  m_codes.erase(m_codes.begin() + static_cast<std::ptrdiff_t>(*at));
  return true;
}

bool Watchlist::move(std::size_t from, std::size_t to) {
  if (from >= m_codes.size() || to >= m_codes.size()) return false;
  const auto begin = m_codes.begin();
  const auto fromAt = begin + static_cast<std::ptrdiff_t>(from);
  const auto toAt = begin + static_cast<std::ptrdiff_t>(to);
  // The range between the two places turns by one. With A B C D, moving 0 to 2 gives B C A D, and
  // moving 3 to 1 gives A D B C. Equal indexes change nothing.
  if (from < to)
    std::rotate(fromAt, fromAt + 1, toAt + 1);
  else
    std::rotate(toAt, fromAt, fromAt + 1);
  return true;
}

std::string watchlistText(const Watchlist& list) {
  std::string text;
  // Six digits and the LF make seven bytes a code, so the text never has to grow.
  text.reserve(list.size() * (kCodeLength + 1));
  for (const std::string& code : list.codes()) {
    text += code;
    text += '\n';
  }
  return text;
}

std::string quoteFileNameOfCode(std::string_view code) { return std::string(code) + ".txt"; }

}  // namespace quotes
