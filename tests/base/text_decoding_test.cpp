/*
 * Pins down how raw bytes become UTF-8 text: the ASCII and UTF-8 checks, GB18030 conversion both
 * ways, line splitting, code point counting and UTF-32. Most tests share one text held in both
 * encodings, so decoding the one must give the other. The line tests cover the choice between
 * them: bytes that are valid UTF-8 stay as they are, others are decoded as GB18030. Bad bytes
 * never make decoding fail; they come out as U+FFFD with the text around them kept.
 */
#include "base/text_decoding.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::string_literals;

const std::string kIndexUtf8 = "上证指数";
// The same four characters as above in two bytes each, 8 bytes against 12 in UTF-8.
const std::string kIndexGb18030 = "\xC9\xCF\xD6\xA4\xD6\xB8\xCA\xFD";
// U+FFFD encoded in UTF-8.
const std::string kReplacement = "\xEF\xBF\xBD";

TEST(IsAscii, FindsAHighByteAnywhere) {
  EXPECT_TRUE(base::isAscii(""));
  EXPECT_TRUE(base::isAscii("2019-06-28\t3414.52 plain text of some length"));
  // Twenty positions are more than two 8-byte words, so a check that reads several bytes at a time
  // is tested both in its blocks and in the remainder.
  for (std::size_t at = 0; at < 20; ++at) {
    std::string text(20, 'a');
    text[at] = '\x80';
    SCOPED_TRACE(at);
    EXPECT_FALSE(base::isAscii(text));
  }
}

TEST(IsValidUtf8, AcceptsOnlyWellFormedSequences) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  // The cases sit on both sides of each limit: U+D7FF and U+E000 pass while the surrogates between
  // them fail, and U+10FFFF passes while U+110000 fails. A literal is split where a hex digit
  // follows an escape, since "\xB8b" would be read as one escape.
  const Case cases[] = {
      {"", true},
      {"abc", true},
      {kIndexUtf8, true},
      {"\xC2\x80", true},          // U+0080
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
      {"\xED\x9F\xBF", true},      // U+D7FF
      {"\xEE\x80\x80", true},      // U+E000
      {"\xF0\x9F\x98\x80", true},  // U+1F600
      {kIndexGb18030, false},
      {"\x80", false},  // lone continuation byte
      {"\xFF", false},
      {"\xC0\xAF", false},          // overlong '/'
      {"\xC1\xBF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong
      {"\xF0\x80\x80\xAF", false},  // overlong
      {"\xED\xA0\x80", false},      // surrogate U+D800
      {"\xED\xBF\xBF", false},      // surrogate U+DFFF
      {"\xF4\x90\x80\x80", false},  // U+110000
      {"\xF5\x80\x80\x80", false},
      {"\xE4\xB8", false},  // cut off
      {"a\xE4\xB8"
       "b",
       false},                  // cut off inside the text
      {"\xE4\x41\x8A", false},  // bad continuation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(base::isValidUtf8(c.bytes), c.valid);
  }
}

TEST(Gb18030, DecodesAndEncodesChineseText) {
  EXPECT_EQ(base::decodeGb18030(kIndexGb18030), kIndexUtf8);
  EXPECT_EQ(base::encodeGb18030(kIndexUtf8), kIndexGb18030);
  EXPECT_EQ(base::decodeGb18030("600000 " + kIndexGb18030 + " 10.5"),
            "600000 " + kIndexUtf8 + " 10.5");
  // Four-byte sequences reach beyond GBK: U+20AC and U+1F600.
  const std::string beyond = "\xE2\x82\xAC\xF0\x9F\x98\x80";
  // A round trip, so the test fixes no GB18030 bytes for these two characters.
  EXPECT_EQ(base::decodeGb18030(base::encodeGb18030(beyond)), beyond);
}

TEST(Gb18030, BadBytesBecomeReplacementsAndTheRestIsKept) {
  struct Case {
    std::string bytes;
    std::string expected;
  };
  // A bad byte costs one replacement and decoding resumes at the very next byte. In C9 "3414" the
  // digit 3 could be the second byte of a four-byte sequence, but the 4 after it cannot be the
  // third, so just C9 is replaced and the four digits survive.
  const Case cases[] = {
      {"\x80"
       "abc",
       kReplacement + "abc"},
      {"ab\xFF"
       "cd",
       "ab" + kReplacement + "cd"},
      {"\xC9\xCF\x80\xD6\xA4", "上" + kReplacement + "证"},
      // A lead byte whose partner is ASCII: the ASCII byte is kept.
      {"\xC9 A\xD6\xA4", kReplacement + " A证"},
      {"\xC9"
       "3414",
       kReplacement + "3414"},
      {"\xC9\t3414", kReplacement + "\t3414"},
      // Cut off at the end.
      {"abc\xC9", "abc" + kReplacement},
      {"\xC9\xCF\xD6", "上" + kReplacement},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(base::decodeGb18030(c.bytes), c.expected);
  }
}

TEST(DecodeLine, KeepsUtf8AndDecodesEverythingElse) {
  EXPECT_EQ(base::decodeLine("plain 123"), "plain 123");
  EXPECT_EQ(base::decodeLine(kIndexUtf8 + " 000001"), kIndexUtf8 + " 000001");
  EXPECT_EQ(base::decodeLine(kIndexGb18030 + " 000001"), kIndexUtf8 + " 000001");
  // C9 CF is not valid UTF-8, so the line goes through GB18030: the pair gives one character, FF
  // one replacement, and x is kept.
  EXPECT_EQ(base::decodeLine("\xC9\xCF\xFF"
                             "x"),
            "上" + kReplacement + "x");
  // Bytes that are GB18030 by chance but valid UTF-8 stay as they are.
  EXPECT_EQ(base::decodeLine("\xC2\xA9"), "\xC2\xA9");
}

TEST(DecodeLine, LongLinesDecodeCompletely) {
  std::string bytes;
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    // Each round adds 9 bytes of input and 15 of output, 45,000 against 75,000 in the end, so an
    // output buffer no larger than the input would cut the text short.
    bytes += kIndexGb18030 + "\x80";
    expected += kIndexUtf8 + kReplacement;
  }
  EXPECT_EQ(base::decodeLine(bytes), expected);
}

TEST(DecodeLine, WorksFromSeveralThreads) {
  std::vector<std::thread> threads;
  threads.reserve(4);
  // Sized before the threads start, with one element for each thread, so the counters need no
  // lock.
  std::vector<int> good(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&good, t] {
      for (int i = 0; i < 200; ++i) {
        good[static_cast<std::size_t>(t)] += base::decodeLine(kIndexGb18030) == kIndexUtf8 ? 1 : 0;
      }
    });
  }
  // The counts may be read only after the joins; before them the threads could still be writing.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(good, std::vector<int>(4, 200));
}

TEST(SplitLines, HandlesLineEnds) {
  struct Case {
    std::string bytes;
    std::vector<std::string_view> lines;
  };
  // A final line end does not open another empty line, and a single CR is dropped just before LF
  // or elsewhere kept: "a\r\r\nb" leaves "a\r". The byte order mark goes at the start of the text
  // but stays in the middle.
  const Case cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\r\r\nb", {"a\r", "b"}},
      {"a\rb\n", {"a\rb"}},
      {"\xEF\xBB\xBF"
       "a\r\nb",
       {"a", "b"}},
      {"\xEF\xBB\xBF", {}},
      {"a\xEF\xBB\xBF", {"a\xEF\xBB\xBF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(base::splitLines(c.bytes), c.lines);
  }
}

TEST(WithoutCarriageReturn, DropsOneTrailingCr) {
  EXPECT_EQ(base::withoutCarriageReturn("abc\r"), "abc");
  EXPECT_EQ(base::withoutCarriageReturn("abc\r\r"), "abc\r");
  EXPECT_EQ(base::withoutCarriageReturn("a\rc"), "a\rc");
  EXPECT_EQ(base::withoutCarriageReturn(""), "");
}

TEST(DecodeLines, DecodesEachLineByItsOwnEncoding) {
  // The byte order mark announces UTF-8, yet the second line must still be decoded as GB18030. In
  // the third, C9 CF is a character, 80 a replacement and the 1 plain text.
  const std::string bytes = "\xEF\xBB\xBF" + kIndexUtf8 + "\r\n" + kIndexGb18030 +
                            "\r\n\xC9\xCF\x80"
                            "1\n";
  const std::vector<std::string> expected = {kIndexUtf8, kIndexUtf8, "上" + kReplacement + "1"};
  EXPECT_EQ(base::decodeLines(bytes), expected);
}

TEST(CountCharacters, CountsCodePoints) {
  EXPECT_EQ(base::countCharacters(""), 0u);
  EXPECT_EQ(base::countCharacters("2019-06-28"), 10u);
  EXPECT_EQ(base::countCharacters(kIndexUtf8), 4u);
  // Seven ASCII characters with the space, plus four Chinese ones.
  EXPECT_EQ(base::countCharacters("600000 " + kIndexUtf8), 11u);
  EXPECT_EQ(base::countCharacters("\xF0\x9F\x98\x80"
                                  "a"),
            2u);
}

TEST(Utf32, ConvertsBothWays) {
  // Characters of 1, 3, 2 and 4 UTF-8 bytes, so each sequence length is converted in both
  // directions.
  const std::u32string text = U"a上\u00e9\U0001F600";
  const std::string utf8 = "a\xE4\xB8\x8A\xC3\xA9\xF0\x9F\x98\x80";
  EXPECT_EQ(base::toUtf32(utf8), text);
  EXPECT_EQ(base::toUtf8(text), utf8);
  EXPECT_EQ(base::toUtf32(""), U"");
  EXPECT_EQ(base::toUtf8(base::toUtf32(kIndexUtf8)), kIndexUtf8);
  // Not a character: written as U+FFFD.
  EXPECT_EQ(base::toUtf8(std::u32string(1, char32_t{0xD800})), kReplacement);
  EXPECT_EQ(base::toUtf32("a\xFF"
                          "b"),
            U"a\uFFFDb");
}

}  // namespace
