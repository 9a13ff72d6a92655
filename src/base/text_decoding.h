#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// Text files arrive as bytes in UTF-8 or in GB18030 (a superset of GBK and GB2312).
// The rule, applied line by line: a line that is valid UTF-8 stays as it is, any other line is
// decoded as GB18030. Bytes that are not valid GB18030 either become U+FFFD and the line is
// kept; the ASCII byte after a bad byte is kept.

bool isAscii(std::string_view bytes);
bool isValidUtf8(std::string_view bytes);

// Decodes one line (without its line end) to UTF-8 by the rule above.
std::string decodeLine(std::string_view bytes);

// Decodes GB18030 bytes to UTF-8 (no UTF-8 test first).
std::string decodeGb18030(std::string_view bytes);

// Encodes UTF-8 text as GB18030 (used to write sample files in the code page of the
// quotation software). Characters GB18030 cannot hold do not occur: it covers all of Unicode.
std::string encodeGb18030(std::string_view utf8);

// Appends decodeLine(bytes) to `out`, decoding through a small buffer of its own.
void appendDecodedLine(std::string& out, std::string_view bytes);

// Drops a CR at the end of a line taken up to its LF (inline: it runs twice for every line a
// load reads).
inline std::string_view withoutCarriageReturn(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// Splits bytes into lines: LF ends a line, a CR directly before the LF belongs to the line end.
// A last line without a line end is a line too; a UTF-8 byte order mark at the start is dropped.
std::vector<std::string_view> splitLines(std::string_view bytes);

// Calls onLine(line) for each line splitLines would give, in order, without collecting them
// (a text of line feeds only would otherwise cost 16 bytes of views per byte).
template <class OnLine>
void forEachLine(std::string_view bytes, OnLine&& onLine) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  while (!bytes.empty()) {
    const std::size_t lineFeed = bytes.find('\n');
    if (lineFeed == std::string_view::npos) {
      onLine(bytes);
      return;
    }
    onLine(withoutCarriageReturn(bytes.substr(0, lineFeed)));
    bytes.remove_prefix(lineFeed + 1);
  }
}

// Decodes a whole text (splitLines, then decodeLine) into UTF-8 lines.
std::vector<std::string> decodeLines(std::string_view bytes);

// Number of characters (code points) of UTF-8 text.
std::size_t countCharacters(std::string_view utf8);

// UTF-8 text as code points, and back.
std::u32string toUtf32(std::string_view utf8);
std::string toUtf8(std::u32string_view text);

}  // namespace base
