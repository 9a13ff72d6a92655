/*
 * Builds the escaped copy byte by byte, replacing markup characters with entities and dropping
 * control characters except tab.
 */
#include "base/markup_escape.h"

namespace base {

std::string escapeMarkup(std::string_view text, Apostrophe apostrophe) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        if (apostrophe == Apostrophe::Escaped) {
          escaped += "&#39;";
        } else {
          escaped += c;
        }
        break;
      default:
        // Where char is signed, UTF-8 bytes are negative; without the cast they would be dropped
        // as control characters.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') escaped += c;
    }
  }
  return escaped;
}

}  // namespace base
