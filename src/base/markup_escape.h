#pragma once

#include <string>
#include <string_view>

namespace base {

// Whether an apostrophe is written as "&#39;", as a text that may stand in an attribute value
// quoted with apostrophes needs; where attribute values are quoted with '"' only, it may stay.
enum class Apostrophe { Kept, Escaped };

// Text as XML or HTML character data or a quoted attribute value: "&", "<", ">" and '"' written
// as entities (and "'" as Apostrophe says), control characters other than tab left out (XML 1.0
// allows none but tab, line feed and carriage return, HTML none but white space, and the texts
// written are one line each). Other bytes, UTF-8 included, stay as they are.
std::string escapeMarkup(std::string_view text, Apostrophe apostrophe);

}  // namespace base
