#include "base/markup_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using base::Apostrophe;
using base::escapeMarkup;

// The texts of both writers: the chart pictures' SVG (Apostrophe::Kept, its attribute values are
// quoted with '"' and its font list is written with apostrophes) and the server's HTML pages
// (Apostrophe::Escaped).
TEST(MarkupEscape, EntitiesForMarkupAndQuotesControlCharactersOtherThanTabLeftOut) {
  struct Case {
    std::string text;
    const char* kept;     // Apostrophe::Kept
    const char* escaped;  // Apostrophe::Escaped
  };
  const Case cases[] = {
      {"a<b>&\"'c", "a&lt;b&gt;&amp;&quot;'c", "a&lt;b&gt;&amp;&quot;&#39;c"},
      {"&amp;", "&amp;amp;", "&amp;amp;"},
      {"A&B <日线>\x01\"", "A&amp;B &lt;日线&gt;&quot;", "A&amp;B &lt;日线&gt;&quot;"},
      {"浦发银行 600000", "浦发银行 600000", "浦发银行 600000"},
      {"'DejaVu Sans', sans-serif", "'DejaVu Sans', sans-serif",
       "&#39;DejaVu Sans&#39;, sans-serif"},
      // Of the control characters only tab stays; DEL and bytes above it are left alone.
      {"a\tb\nc\rd\x1f"
       "e\x7f"
       "f\xE4",
       "a\tbcde\x7f"
       "f\xE4",
       "a\tbcde\x7f"
       "f\xE4"},
      {std::string("\0x", 2), "x", "x"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escapeMarkup(c.text, Apostrophe::Kept), c.kept) << c.text;
    EXPECT_EQ(escapeMarkup(c.text, Apostrophe::Escaped), c.escaped) << c.text;
  }
}

}  // namespace
